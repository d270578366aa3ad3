#include "fuzz/dropfile_harness.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/core/door_info.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"

namespace {

char g_dir[] = "/tmp/tavrel-fuzz-XXXXXX";
const char* g_names[2] = {};

void RemoveScratchDir() {
  for (const char* name : g_names) {
    if (name != nullptr) unlink((std::string(g_dir) + "/" + name).c_str());
  }
  rmdir(g_dir);
}

const std::string& ScratchDir(const DropFileInput& files) {
  static const std::string dir = [&files] {
    if (mkdtemp(g_dir) == nullptr) std::abort();
    g_names[0] = files.firstName;
    g_names[1] = files.secondName;
    std::atexit(RemoveScratchDir);
    return std::string(g_dir);
  }();
  return dir;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  close(fd);
}

}  // namespace

void RunDropFileReader(void (*reader)(), const DropFileInput& files, const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    halt_throw_in_tests(true);
    con_reset_headless();
    return true;
  }();
  (void)ready;

  const std::string& dir = ScratchDir(files);
  std::size_t first = files.secondName == nullptr || size < files.split ? size : files.split;
  WriteFile(dir + "/" + files.firstName, data, first);
  if (files.secondName != nullptr) WriteFile(dir + "/" + files.secondName, data + first, size - first);

  DoorInfo = {};
  DoorInfo.dropFilePath = ShortString(dir + "\\");
  halt_reset();
  dos_io_result();
  try {
    reader();
  } catch (const HaltException& end) {
    // Every failure of a reader is a report and an orderly end.
    if (end.code != 0 || end.fatal_io) std::abort();
  }
  // Nothing may be left pending for the next file operation.
  if (dos_io_result() != 0) std::abort();
  if (DoorInfo.userName.size() > ShortString::kCapacity) std::abort();
}
