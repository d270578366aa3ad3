// libFuzzer target: any bytes as CALLINFO.BBS.
#include <cstddef>
#include <cstdint>

#include "doorkit/dropfiles/formats.h"
#include "fuzz/dropfile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunDropFileReader(ReadCallinfoBbs, {"callinfo.bbs"}, data, size);
  return 0;
}
