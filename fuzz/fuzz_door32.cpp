// libFuzzer target: any bytes as DOOR32.SYS.
#include <cstddef>
#include <cstdint>

#include "doorkit/dropfiles/formats.h"
#include "fuzz/dropfile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunDropFileReader(ReadDoor32Sys, {"door32.sys"}, data, size);
  return 0;
}
