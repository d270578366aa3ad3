/*
 * Rewrites newly logged bytes so that both kinds of clear become erase plus home, then feeds them
 * to the screen; fed_ keeps the place between calls.
 */
#include "tests/support/dos_view.h"

#include <string>
#include <string_view>

void DosView::Update(const ByteLog& log) {
  static constexpr std::string_view kEraseDisplay = "\x1B[2J";
  static constexpr std::string_view kClearAndHome = "\x1B[2J\x1B[H";
  const std::string& bytes = log.bytes();
  std::string out;
  size_t i = fed_;
  for (; i < bytes.size(); ++i) {
    const std::string_view rest(bytes.data() + i, bytes.size() - i);
    // A log ending in ESC [ stops at the ESC, so the next update sees the sequence whole.
    if (rest.size() < kEraseDisplay.size() && kEraseDisplay.starts_with(rest)) break;  // the rest comes later
    if (rest.starts_with(kEraseDisplay)) {
      out += kClearAndHome;
      i += kEraseDisplay.size() - 1;
    } else if (bytes[i] == '\x0C') {
      out += kClearAndHome;
    } else {
      out += bytes[i];
    }
  }
  fed_ = i;
  screen_.Feed(out);
}
