// libFuzzer target: any bytes as DORINFO1.DEF.
#include <cstddef>
#include <cstdint>

#include "doorkit/dropfiles/formats.h"
#include "fuzz/dropfile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunDropFileReader(ReadDorinfoDef, {"dorinfo1.def"}, data, size);
  return 0;
}
