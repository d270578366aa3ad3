// libFuzzer target: any bytes as DOOR.SYS.
#include <cstddef>
#include <cstdint>

#include "doorkit/dropfiles/formats.h"
#include "fuzz/dropfile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunDropFileReader(ReadDoorSys, {"door.sys"}, data, size);
  return 0;
}
