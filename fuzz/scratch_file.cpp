#include "fuzz/scratch_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Few enough for a fixed table: a target writes one or two names.
constexpr int kMaxFiles = 4;

struct ScratchFiles {
  std::string dir;
  struct Entry {
    std::string name;
    int fd = -1;
    std::size_t size = 0;
  } files[kMaxFiles];
  int count = 0;
  std::string aliases[kMaxFiles];
  int alias_count = 0;
};

ScratchFiles& Scratch() {
  static ScratchFiles scratch;
  return scratch;
}

void RemoveScratch() {
  ScratchFiles& s = Scratch();
  for (int i = 0; i < s.count; ++i) {
    close(s.files[i].fd);
    unlink((s.dir + "/" + s.files[i].name).c_str());
  }
  for (int i = 0; i < s.alias_count; ++i) unlink(s.aliases[i].c_str());
  rmdir(s.dir.c_str());
}

bool UsableDirectory(const char* path) {
  struct stat st;
  return path != nullptr && path[0] != '\0' && stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, W_OK) == 0;
}

// tmpfs keeps the files in memory; a machine without /dev/shm still runs,
// only slower. TAVREL_FUZZ_SCRATCH names another place (fuzz/run-long gives
// each run one it removes afterwards, since a fuzzer ended by a signal
// leaves its directory behind).
std::string MakeDirectory() {
  const char* chosen = std::getenv("TAVREL_FUZZ_SCRATCH");
  std::string base = UsableDirectory(chosen) ? chosen : UsableDirectory("/dev/shm") ? "/dev/shm" : "/tmp";
  std::string templ = base + "/tavrel-fuzz-XXXXXX";
  if (mkdtemp(templ.data()) == nullptr) std::abort();
  std::atexit(RemoveScratch);
  return templ;
}

ScratchFiles::Entry& FileFor(const char* name) {
  ScratchFiles& s = Scratch();
  ScratchDirectory();
  for (int i = 0; i < s.count; ++i) {
    if (s.files[i].name == name) return s.files[i];
  }
  if (s.count == kMaxFiles) std::abort();
  int fd = open((s.dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  s.files[s.count] = {name, fd, 0};
  return s.files[s.count++];
}

}  // namespace

const char* ScratchDirectory() {
  ScratchFiles& s = Scratch();
  if (s.dir.empty()) s.dir = MakeDirectory();
  return s.dir.c_str();
}

void ScratchFileFill(const char* name, const std::uint8_t* data, std::size_t size) {
  ScratchFiles::Entry& file = FileFor(name);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(file.fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  // Only a shorter input needs the cut; a write past the end grows the file.
  if (size < file.size && ftruncate(file.fd, static_cast<off_t>(size)) != 0) std::abort();
  file.size = size;
}

void ScratchFileAlias(const char* name, const char* alias) {
  ScratchFiles& s = Scratch();
  FileFor(name);
  if (s.alias_count == kMaxFiles) std::abort();
  std::string link_name = s.dir + "/" + alias;
  if (link((s.dir + "/" + name).c_str(), link_name.c_str()) != 0) std::abort();
  s.aliases[s.alias_count++] = link_name;
}

int LowestFreeDescriptor() {
  int fd = dup(2);
  if (fd < 0) std::abort();
  close(fd);
  return fd;
}

void CheckNoDescriptorLeft(int lowest_free_before) {
  if (LowestFreeDescriptor() != lowest_free_before) std::abort();
}
