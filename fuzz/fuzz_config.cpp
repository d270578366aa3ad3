// The configuration file as start-up reads it, from any bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/core/startup.h"
#include "doorkit/kit_state.h"
#include "fuzz/scratch_file.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "tests/support/door_kit_reset.h"

// Each input replaces the contents of door.cfg in the scratch directory, and ReadConfig runs with
// a command line that names this file. A HaltException counts as an ordinary end, while an
// overlong drop-file path or a leaked descriptor aborts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ScratchFileFill("door.cfg", data, size);
  // Taken after the fill, since the first fill opens door.cfg and keeps it open.
  int free_fd = LowestFreeDescriptor();
  static std::string path = std::string(ScratchDirectory()) + "/door.cfg";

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
  CheckNoDescriptorLeft(free_fd);
  return 0;
}
