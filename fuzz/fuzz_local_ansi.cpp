// The local ANSI interpreter on any bytes: the cursor never leaves the
// window and nothing is written outside the screen; and the runs of text it
// takes in one step leave exactly what the state machine leaves taking the
// same bytes one at a time.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "doorkit/kit_state.h"
#include "doorkit/output/local_ansi.h"
#include "platform/console/console.h"
#include "tests/support/door_kit_reset.h"

namespace {

struct Outcome {
  std::uint8_t colour[kScreenBytes];
  std::uint8_t mono[kScreenBytes];
  int col, row;
  std::uint8_t attr;
  LocalAnsiState ansi;
};

void Observe(Outcome& out) {
  std::memcpy(out.colour, video_memory(0xB800), kScreenBytes);
  std::memcpy(out.mono, video_memory(0xB000), kScreenBytes);
  out.col = con_where_x();
  out.row = con_where_y();
  out.attr = con_text_attr();
  out.ansi = localAnsi;
}

bool Same(const Outcome& a, const Outcome& b) {
  return std::memcmp(a.colour, b.colour, kScreenBytes) == 0 && std::memcmp(a.mono, b.mono, kScreenBytes) == 0 &&
         a.col == b.col && a.row == b.row && a.attr == b.attr && a.ansi.state == b.ansi.state &&
         a.ansi.ansiPending == b.ansi.ansiPending && a.ansi.ansiSavedRow == b.ansi.ansiSavedRow &&
         a.ansi.ansiSavedCol == b.ansi.ansiSavedCol;
}

// Pieces of up to 255 bytes, split where the input says, so sequences and
// runs of text cross the calls. Each piece goes to LocalAnsiWrite, or with
// by_machine byte by byte to LocalAnsiChar.
void Run(const std::uint8_t* data, std::size_t size, bool by_machine) {
  std::size_t pos = 0;
  while (pos < size) {
    std::size_t n = 1 + data[pos] % 255;
    ++pos;
    if (n > size - pos) n = size - pos;
    if (by_machine) {
      for (std::size_t i = 0; i < n; ++i) LocalAnsiChar(data[pos + i]);
    } else {
      LocalAnsiWrite(ShortString(data + pos, n));
    }
    pos += n;
    int x = con_where_x(), y = con_where_y();
    if (x < 1 || x > 80 || y < 1 || y > 23) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualClock clock;
  static Outcome fast, machine;
  ResetDoorKit(clock);
  OpenDoorWindow();
  Run(data, size, false);
  Observe(fast);
  ResetDoorKit(clock);
  OpenDoorWindow();
  Run(data, size, true);
  Observe(machine);
  if (!Same(fast, machine)) std::abort();
  return 0;
}
