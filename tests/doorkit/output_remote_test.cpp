// What the caller receives from the output operations, byte for byte, over
// a real backend: a socketpair wired to COM1 as a BBS hands one over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/local_ansi.h"
#include "doorkit/output/output.h"
#include "doorkit/output/video.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/status_line.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace {

// Drives the output calls with the port opened on one end of a socketpair and compares what
// arrives at the other. Received empties that far end, so the same call both throws away earlier
// traffic and collects the result of the action under test. The last test makes the call local and
// reads the emulated screen as well as the socket.
class OutputRemoteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv_), 0);
    // The variable carries the descriptor's number, so it has to be set before the port is opened
    // below.
    setenv("TAVREL_COM1", ("fd:" + std::to_string(sv_[0])).c_str(), 1);
    machine_reset();
    con_reset_headless();
    con_window(1, 1, 80, 23);
    DoorInfo = {};
    localAnsi = {};
    video = {};
    statusState = {};
    comState = {};
    DoorInfo.baudRate = 19200;
    DoorInfo.comPort = 1;
    ComOpen(1);
    ComSetParams(19200, 8, 0, 1);
    Received();  // whatever opening the port sent (nothing) is not the case's
  }
  void TearDown() override {
    ComClose();
    machine_reset();
    unsetenv("TAVREL_COM1");
    close(sv_[0]);
    close(sv_[1]);
  }
  // Everything the caller has received so far.
  std::string Received() {
    machine_flush();
    std::string got;
    char buf[4096];
    pollfd p{sv_[1], POLLIN, 0};
    while (poll(&p, 1, 20) == 1) {
      ssize_t n = read(sv_[1], buf, sizeof buf);
      // A closed far end stays readable and reads as 0 bytes, so without this the loop would not
      // end.
      if (n <= 0) break;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
  }
  // If socketpair fails, TearDown still runs; closing -1 does nothing, while closing 0 would shut
  // standard input.
  int sv_[2] = {-1, -1};
};

struct SentCase {
  const char* name;
  bool ansi;
  std::function<void()> before;  // sets the scene; what it sends is not checked
  std::function<void()> act;
  std::string sent;
};

TEST_F(OutputRemoteTest, BytesTheCallerReceives) {
  // PC colours count blue as 1 and red as 4, ANSI the other way round: 12 on 9 is 8 + 4, sent as
  // 1;31, on 8 + 1, sent as 5 and 44.
  const SentCase cases[] = {
      {"cursor move, row first", true, [] {}, [] { DoorGotoXY(5, 10); }, "\x1B[10;5H"},
      {"yellow on blue", true, [] {}, [] { DoorSetColor(14, 1); }, "\x1B[0;1;33;44m"},
      {"a background of 8 or more blinks", true, [] {}, [] { DoorSetColor(12, 8); }, "\x1B[0;5;1;31;40m"},
      {"a line end in grey, then the colour back", true, [] { DoorSetColor(14, 1); }, [] { DoorWriteLn("text"); },
       "text\x1B[0;37;40m\r\n\x1B[0;1;33;44m"},
      {"an empty line still resets and restores", true, [] {}, [] { DoorWriteLn(""); },
       "\x1B[0;37;40m\r\n\x1B[0;37;40m"},
      {"an empty write sends nothing", true, [] {}, [] { DoorWrite(""); }, ""},
      {"the clear with ANSI, and the home", true, [] {}, [] { DoorClearScreen(); }, "\x1B[2J\x1B[H"},
      {"the clear without ANSI is a form feed", false, [] {}, [] { DoorClearScreen(); }, "\x0C"},
      {"no colour without ANSI", false, [] {}, [] { DoorSetColor(14, 1); }, ""},
      {"no cursor move without ANSI", false, [] {}, [] { DoorGotoXY(5, 10); }, ""},
      {"a plain line end without ANSI", false, [] {}, [] { DoorWriteLn("text"); }, "text\r\n"},
      {"escape sequences in text go out unchanged without ANSI", false, [] {}, [] { DoorWrite("\x1B[1;31mred"); },
       "\x1B[1;31mred"},
      {"the saved colours put back, blink included", true, [] { DoorSetColor(12, 9); },
       [] { DoorSetColor(CurrentForeground(), CurrentBackground()); }, "\x1B[0;5;1;31;44m"},
  };
  for (const SentCase& c : cases) {
    SCOPED_TRACE(c.name);
    DoorInfo.ansiEnabled = c.ansi;
    con_set_text_attr(0x07);
    c.before();
    Received();
    c.act();
    EXPECT_EQ(Received(), c.sent);
  }
}

TEST_F(OutputRemoteTest, ALocalCallSendsNothingButTheLocalScreenStillInterprets) {
  // The port stays open, so the silence on the socket comes from the rate of 0 alone.
  DoorInfo.baudRate = 0;
  DoorSetColor(14, 1);
  DoorGotoXY(5, 10);
  DoorWriteLn("local only");
  DoorClearScreen();
  DoorWrite("\x1B[1;31mred");
  EXPECT_EQ(Received(), "");
  EXPECT_EQ(con_text_attr(), 0x1C);  // bright red, the blue background kept
  // The clear took the cursor home, so the first letter of the text lands in the first cell; the
  // escape sequence before it takes up none.
  EXPECT_EQ(video_memory(0xB800)[0], 'r');
}

}  // namespace
