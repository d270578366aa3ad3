// The board's header fitted to the wall's screen, on any art: what is kept
// fits its buffer and its room, ends outside any sequence and fits again
// unchanged; and the real local ANSI interpreter, given the kept bytes one
// at a time, moves its cursor after every byte exactly as the fit's screen
// says, so the sysop's window never scrolls and nothing lands below it.
// The first byte chooses the screen (bit 0: ANSI) and a small buffer
// (bit 1), so that cuts at the buffer's end are reached too.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "doorkit/kit_state.h"
#include "doorkit/output/local_ansi.h"
#include "platform/console/console.h"
#include "tests/support/door_kit_reset.h"
#include "wall/banner.h"
#include "wall/header_art_state.h"
#include "wall/header_fit.h"

namespace {

constexpr int kRoomAnsi = kBannerRows;
constexpr int kRoomPlain = kArtRows + 2;
constexpr std::size_t kSmallBuffer = 64;

std::size_t Fit(const std::uint8_t* art, std::size_t size, std::uint8_t* out, std::size_t capacity, int room, bool ansi,
                ArtFit& fit) {
  fit = ArtFitInto(out, capacity, room);
  for (std::size_t i = 0; i < size && ArtFitByte(fit, art[i]); ++i) {
  }
  ArtFitFinish(fit, ansi);
  return fit.length;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ManualClock clock;
  static std::uint8_t kept[kHeaderArtCapacity], again[kHeaderArtCapacity + kArtReserve];
  if (size == 0) return 0;
  const bool ansi = (data[0] & 1) != 0;
  const std::size_t capacity = (data[0] & 2) != 0 ? kSmallBuffer : kHeaderArtCapacity;
  const int room = ansi ? kRoomAnsi : kRoomPlain;

  ArtFit fit;
  const std::size_t n = Fit(data + 1, size - 1, kept, capacity, room, ansi, fit);
  if (n > capacity || fit.screen.rows > room || fit.screen.state != ArtState::Idle) std::abort();
  // What the end added came out of the reserve; with that much more room
  // the kept art is taken whole.
  ArtFit refit;
  if (Fit(kept, n, again, capacity + kArtReserve, room, ansi, refit) != n || std::memcmp(kept, again, n) != 0)
    std::abort();

  ResetDoorKit(clock);
  OpenDoorWindow();
  ArtScreen screen;
  for (std::size_t i = 0; i < n; ++i) {
    ArtStep(screen, kept[i]);
    LocalAnsiChar(kept[i]);
    if (con_where_x() != screen.col || con_where_y() != screen.row || screen.rows > room) std::abort();
  }
  return 0;
}
