// libFuzzer target: the first 128 bytes as PCBOARD.SYS, the rest as USERS.
#include <cstddef>
#include <cstdint>

#include "doorkit/dropfiles/formats.h"
#include "fuzz/dropfile_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RunDropFileReader(ReadPcboardSys,
                    {.firstName = "pcboard.sys", .secondName = "users", .split = 128, .secondAlias = "USERS"}, data,
                    size);
  return 0;
}
