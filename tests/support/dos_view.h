// The caller's screen as a DOS ANSI terminal (the kind BBS callers use)
// shows it: FF clears the screen and ED 2 homes the cursor as it clears.
// libvterm, an xterm-like emulator, takes FF for a line feed and leaves the
// cursor where it was on ED 2, so the bytes are fed to it with the home
// made explicit.
#pragma once

#include <cstddef>

#include "tests/support/io_pump.h"
#include "tests/support/vterm_screen.h"

class DosView {
 public:
  DosView() : screen_(25, 80, ScreenEncoding::kCp437) {}

  // Feeds what arrived in the log since the last update.
  void Update(const ByteLog& log);
  const VtermScreen& screen() const { return screen_; }

 private:
  VtermScreen screen_;
  size_t fed_ = 0;
};
