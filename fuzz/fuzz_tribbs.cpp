// libFuzzer target: any bytes as TRIBBS.SYS.
#include <cstddef>
#include <cstdint>

#include "doorkit/dropfiles/formats.h"
#include "fuzz/dropfile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The upper-case name is the main one here and the lower-case its alias; no second file is set.
  RunDropFileReader(ReadTribbsSys, {.firstName = "TRIBBS.SYS", .firstAlias = "tribbs.sys"}, data, size);
  return 0;
}
