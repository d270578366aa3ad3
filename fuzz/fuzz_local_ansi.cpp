// The local ANSI interpreter on any bytes: the cursor never leaves the
// window and nothing is written outside the screen.
#include <cstdint>
#include <cstdlib>

#include "doorkit/output/local_ansi.h"
#include "platform/console/console.h"
#include "tests/support/door_kit_reset.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualClock clock;
  ResetDoorKit(clock);
  OpenDoorWindow();
  std::size_t pos = 0;
  while (pos < size) {
    // Pieces of up to 255 bytes, split where the input says, so sequences
    // cross the calls.
    std::size_t n = 1 + data[pos] % 255;
    ++pos;
    if (n > size - pos) n = size - pos;
    LocalAnsiWrite(ShortString(data + pos, n));
    pos += n;
    int x = con_where_x(), y = con_where_y();
    if (x < 1 || x > 80 || y < 1 || y > 23) std::abort();
  }
  return 0;
}
