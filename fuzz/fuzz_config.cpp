// The configuration file as start-up reads it, from any bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/core/startup.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "tests/support/door_kit_reset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::string dir = [] {
    char tmpl[] = "/tmp/tavrel-fuzz-config-XXXXXX";
    return std::string(mkdtemp(tmpl));
  }();
  std::string path = dir + "/door.cfg";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  static char program[] = "tavrel-wall";
  char* argv[] = {program, path.data(), nullptr};
  dos_set_command_line(2, argv);
  static ManualClock clock;
  ResetDoorKit(clock);
  try {
    ReadConfig();
  } catch (const HaltException&) {
  }
  dos_io_result();
  if (DoorInfo.dropFilePath.size() > 255) std::abort();
  return 0;
}
