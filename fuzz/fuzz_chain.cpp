// libFuzzer target: any bytes as CHAIN.TXT.
#include <cstddef>
#include <cstdint>

#include "doorkit/dropfiles/formats.h"
#include "fuzz/dropfile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunDropFileReader(ReadChainTxt, {"CHAIN.TXT"}, data, size);
  return 0;
}
