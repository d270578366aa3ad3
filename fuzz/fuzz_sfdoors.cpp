// libFuzzer target: any bytes as SFDOORS.DAT.
#include <cstddef>
#include <cstdint>

#include "doorkit/dropfiles/formats.h"
#include "fuzz/dropfile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunDropFileReader(ReadSfdoorsDat, {"sfdoors.dat"}, data, size);
  return 0;
}
