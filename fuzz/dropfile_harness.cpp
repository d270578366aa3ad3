#include "fuzz/dropfile_harness.h"

#include <cstdlib>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "fuzz/scratch_file.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"

void RunDropFileReader(void (*reader)(), const DropFileInput& files, const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    halt_throw_in_tests(true);
    con_reset_headless();
    return true;
  }();
  (void)ready;

  std::size_t first = files.secondName == nullptr || size < files.split ? size : files.split;
  ScratchFileFill(files.firstName, data, first);
  if (files.secondName != nullptr) ScratchFileFill(files.secondName, data + first, size - first);
  static const bool aliased = [&files] {
    if (files.firstAlias != nullptr) ScratchFileAlias(files.firstName, files.firstAlias);
    if (files.secondAlias != nullptr) ScratchFileAlias(files.secondName, files.secondAlias);
    return true;
  }();
  (void)aliased;
  int free_fd = LowestFreeDescriptor();

  // Only what a reader touches is put back: the drop-file record and the
  // end's once-only guard. The console only gathers the failure reports.
  DoorInfo = {};
  DoorInfo.dropFilePath = ShortString(ScratchDirectory());
  DoorInfo.dropFilePath.Append('\\');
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
  CheckNoDescriptorLeft(free_fd);
}
