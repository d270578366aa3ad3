// The animated prompt on a scripted call under the manual clock: what the
// caller sends while the spinner turns, and how the call ends there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/serial/com.h"
#include "platform/pc/machine.h"
#include "tests/support/door_files.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_memory.h"
#include "wall/wall_flow.h"

namespace {

constexpr const char* kCarrierText = "Loss of Carrier Detected!  Returning to BBS!";
constexpr const char* kIdleText = "Keyboard input time has expired!";

class AnimatedPromptTest : public ScriptedCallTest {
 protected:
  void SetUp() override {
    ScriptedCallTest::SetUp();
    dir_.WriteFile("wall.dat", ElevenWallLines());
    ASSERT_EQ(getcwd(home_, sizeof home_), home_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    DoorInfo.ansiEnabled = true;
    Remote(19200);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(home_), 0);
    ScriptedCallTest::TearDown();
  }

  // Where the door window shows text, or -1.
  static int RowOf(const std::string& text) {
    for (int row = 1; row <= 23; ++row) {
      if (TextAt(1, row, text.size()) == text) return row;
    }
    return -1;
  }

  ScratchDir dir_;
  char home_[4096] = {};
};

// A telnet client's negotiation or line noise before the answer is all
// taken at one look, not one byte every two cycles.
TEST_F(AnimatedPromptTest, JunkBeforeTheAnswerIsTakenAtOneLook) {
  CallerSends(1.0, std::string(30, 'x') + "\xFF\xFB\x01\xFF\xFD\x03N");
  EXPECT_EQ(ShowAnsiWall(), 'N');
  // The wall's half-second pause, the look after the keys came, and one
  // more pair of cycles at most.
  EXPECT_LT(SecondsWaited(), 1.0 + 2 * 0.6);
}

// A hang-up in the middle of the spinner's pauses ends the call then, not
// at the next look two cycles later.
TEST_F(AnimatedPromptTest, HangUpCutsTheSpinnerShort) {
  const double dropAt = 3.013;
  wire_.DropCarrierAt(At(dropAt));
  auto end = RunToHalt([] { ShowAnsiWall(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_GE(SecondsWaited(), dropAt);
  EXPECT_LT(SecondsWaited(), dropAt + 0.005);
  EXPECT_GT(RowOf(kCarrierText), 0);
}

// One XOFF from the caller at the prompt: the spinner's next byte waits two
// minutes at most, then sending goes on and the idle watchdog ends the door
// on time. (The carrier drops after an hour, so a door that waited for XON
// for ever ends the test too, with the wrong message.)
TEST_F(AnimatedPromptTest, XoffAtThePromptIsEndedByTheIdleWatchdog) {
  wire_.DropCarrierAt(At(3600));
  CallerSends(1.0, "\x13");
  auto end = RunToHalt([] { ShowAnsiWall(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_GT(RowOf(kIdleText), 0) << "ended otherwise after " << SecondsWaited() << " s";
  EXPECT_EQ(RowOf(kCarrierText), -1);
  // Three idle periods of more than a minute counted from the prompt, and
  // the message's one-second pause: the line takes bytes again.
  EXPECT_GT(SecondsWaited(), 184.0);
  EXPECT_LT(SecondsWaited(), 185.0);
  EXPECT_EQ(comState.xoffPaused, 0) << "the pause is forgotten";
  EXPECT_NE(Sent().find(kIdleText), std::string::npos);
}

// A caller whose line takes nothing once its buffers are full: the spinner's
// next frame waits to be sent, and the idle end still comes on time, with
// no pause for a message or a sign-off that cannot go out.
TEST_F(AnimatedPromptTest, ACallerWhoNeverReadsIsEndedAtTheIdleLimit) {
  wire_.DropCarrierAt(At(3600));
  line_.SetAcceptLimit(20'000);  // what the socket's buffers hold
  auto end = RunToHalt([] { ShowAnsiWall(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  // Three idle periods of more than a minute counted from the prompt, then
  // no pause.
  EXPECT_GT(SecondsWaited(), 183.0);
  EXPECT_LT(SecondsWaited(), 184.5);
  EXPECT_EQ(RowOf(kCarrierText), -1);
  EXPECT_GT(RowOf(kIdleText), 0) << "the local screen shows why the door ended";
}

}  // namespace
