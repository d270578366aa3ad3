#include "platform/dos/file_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/pc/machine.h"

namespace {

// Paths as C strings in fixed room: a post makes no heap allocation.
struct CPath {
  char text[ShortString::kCapacity + 8];
};

CPath Mapped(const ShortString& path, const char* suffix = "") {
  ShortString mapped = dos_map_path(path);
  CPath out;
  std::memcpy(out.text, mapped.data(), mapped.size());
  std::size_t n = mapped.size();
  std::size_t extra = std::strlen(suffix);
  std::memcpy(out.text + n, suffix, extra);
  out.text[n + extra] = '\0';
  return out;
}

// The directory part of a path: "." when it has none, "/" for the root.
CPath DirectoryOf(const CPath& path) {
  CPath out;
  const char* slash = std::strrchr(path.text, '/');
  if (slash == nullptr) {
    std::strcpy(out.text, ".");
  } else if (slash == path.text) {
    std::strcpy(out.text, "/");
  } else {
    std::size_t n = static_cast<std::size_t>(slash - path.text);
    std::memcpy(out.text, path.text, n);
    out.text[n] = '\0';
  }
  return out;
}

constexpr const char* kReplacementSuffix = ".new";

}  // namespace

UpdateLock::~UpdateLock() { update_lock_release(*this); }

void update_lock_acquire(UpdateLock& lock, const ShortString& path) {
  // The directory itself carries the lock: it exists whenever the files do,
  // is never replaced, and leaves no lock file behind.
  lock.fd = ::open(DirectoryOf(Mapped(path)).text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock.fd < 0) return;
  // Another node may hold the lock a while: what the door has written for
  // the caller goes out before it waits outside its own waits.
  machine_flush();
  while (::flock(lock.fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(lock.fd);
      lock.fd = -1;
      return;
    }
  }
}

void update_lock_release(UpdateLock& lock) {
  if (lock.fd < 0) return;
  ::flock(lock.fd, LOCK_UN);
  ::close(lock.fd);
  lock.fd = -1;
}

void dos_text_create_replacement(DosTextFile& f, const ShortString& path) {
  ShortString name = dos_map_path(path);
  name.Append(kReplacementSuffix);
  dos_text_create(f, name);
}

void dos_text_commit_replacement(DosTextFile& f, const ShortString& path) {
  dos_text_close(f);
  if (dos_error_pending()) return;
  CPath target = Mapped(path);
  CPath replacement = Mapped(path, kReplacementSuffix);
  bool ok = true;
  int fd = ::open(replacement.text, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ok = false;
  } else {
    struct stat old_file;
    if (::stat(target.text, &old_file) == 0) ::fchmod(fd, old_file.st_mode & 07777);
    if (::fsync(fd) != 0) ok = false;
    ::close(fd);
  }
  if (ok && std::rename(replacement.text, target.text) != 0) ok = false;
  if (!ok) {
    ::unlink(replacement.text);
    dos_set_error(kDosWriteError);
    return;
  }
  // The rename itself is only durable once the directory is.
  int dir = ::open(DirectoryOf(target).text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}
