// A caller who hangs up, end to end: on every hand-off a BBS uses (a socket
// handed over as a descriptor, a pty by its path, the standard streams), in
// every wait of a visit (the plain and the animated prompt, the comment
// entry, chat), by every kind of hang-up (the caller's side closed, end of
// file with the line still open for output, SIGHUP from the BBS). The door
// ends with exit code 0 and no sign-off, and what the caller sent just
// before hanging up is taken first: a comment finished a moment before the
// hang-up is on the wall.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;
// Far below the idle watchdog's three minutes, which is how long a door
// that missed the hang-up would wait.
constexpr auto kEnded = 10s;
constexpr std::string_view kCallerName = "Gone Caller";
constexpr std::string_view kComment = "said just before hanging up";
constexpr std::string_view kLost = "Loss of Carrier Detected!  Returning to BBS!";

enum class Kind { kSocket, kPty, kStdio };
enum class Hangup { kClose, kEndOfFile, kSighup };
enum class Wait { kPlainPrompt, kAnimatedPrompt, kCommentEntry, kChat };

struct HandOff {
  const char* name;
  Kind kind;
  Hangup hangup;
};

constexpr HandOff kHandOffs[] = {
    {"SocketClosed", Kind::kSocket, Hangup::kClose},      {"SocketEndOfFile", Kind::kSocket, Hangup::kEndOfFile},
    {"SocketSighup", Kind::kSocket, Hangup::kSighup},     {"PtyClosed", Kind::kPty, Hangup::kClose},
    {"PtySighup", Kind::kPty, Hangup::kSighup},           {"StdioClosed", Kind::kStdio, Hangup::kClose},
    {"StdioEndOfFile", Kind::kStdio, Hangup::kEndOfFile}, {"StdioSighup", Kind::kStdio, Hangup::kSighup},
};

struct Case {
  HandOff handOff;
  Wait wait;
};

const char* WaitName(Wait w) {
  switch (w) {
    case Wait::kPlainPrompt: return "PlainPrompt";
    case Wait::kAnimatedPrompt: return "AnimatedPrompt";
    case Wait::kCommentEntry: return "CommentEntry";
    case Wait::kChat: return "Chat";
  }
  return "";
}

// Every hand-off in every wait, except chat on the standard streams: the
// console is headless there, so no sysop can press F10.
std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const HandOff& h : kHandOffs) {
    for (Wait w : {Wait::kPlainPrompt, Wait::kAnimatedPrompt, Wait::kCommentEntry, Wait::kChat}) {
      if (w == Wait::kChat && h.kind == Kind::kStdio) continue;
      cases.push_back({h, w});
    }
  }
  return cases;
}

// The door's files for a call from kCallerName, with or without ANSI.
DoorFiles CallFiles(bool ansi) {
  return DoorFiles{.drop = {{"DOOR.SYS", NumberedLines(38,
                                                       {{1, "COM1:"},
                                                        {2, "19200"},
                                                        {4, "1"},
                                                        {10, std::string(kCallerName)},
                                                        {11, "Hangtown"},
                                                        {15, "30"},
                                                        {19, "45"},
                                                        {20, ansi ? "GR" : "NG"}},
                                                       "\r\n")}}};
}

class HangupTest : public ::testing::TestWithParam<Case> {
 protected:
  // The caller's last bytes, then the hang-up a moment later. A pty's
  // hang-up throws away what its slave has not read yet, so there the
  // hang-up waits until the door has read them (into the UART's queue: they
  // are still on their way to the ring when the carrier drops).
  void SendThenHangUp(CallerLine& caller, DoorProcess& door, std::string_view last) {
    const long long before = door.BytesRead();
    caller.Send(last);
    if (caller.kind() == CallerLine::Kind::kPty) {
      const auto n = static_cast<long long>(last.size());
      ASSERT_TRUE(PumpUntil([&] { return door.BytesRead() >= before + n && caller.UnreadOnSlave() == 0; }, kShown))
          << door.Dump();
    }
    // From here on the door holds the only copy of a pty's slave.
    caller.ReleaseSlave();
    usleep(1000);
    switch (GetParam().handOff.hangup) {
      case Hangup::kClose: caller.Hangup(); break;
      case Hangup::kEndOfFile: caller.EndOfFile(); break;
      case Hangup::kSighup: ASSERT_EQ(kill(door.pid(), SIGHUP), 0); break;
    }
  }
};

TEST_P(HangupTest, EndsAtOnceWithoutSignOffAndKeepsTheLastWords) {
  const Case& c = GetParam();
  DoorRun run(CallFiles(c.wait != Wait::kPlainPrompt),
              c.handOff.kind == Kind::kPty ? CallerLine::Kind::kPty : CallerLine::Kind::kSocket);
  if (c.handOff.kind == Kind::kStdio) {
    run.StartWithCallerOnStdio();
  } else {
    run.StartWithCaller();
  }
  CallerLine& caller = run.caller;
  DoorProcess& door = *run.door;
  const ScratchDir& dir = run.dir;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", kShown)) << door.Dump();
  const std::string comment(kComment);

  switch (c.wait) {
    case Wait::kPlainPrompt:
    case Wait::kAnimatedPrompt: SendThenHangUp(caller, door, "Y" + comment + "\r"); break;
    case Wait::kCommentEntry:
      caller.Send("Y");
      ASSERT_TRUE(caller.WaitForText("Enter:", kShown)) << door.Dump();
      SendThenHangUp(caller, door, comment + "\r");
      break;
    case Wait::kChat:
      ASSERT_TRUE(door.WaitFor([](const VtermScreen& s) { return s.Contains("[Y/N]"); }, kShown,
                               "the prompt on the sysop's screen"));
      door.SendKeys(keys::kF10);
      ASSERT_TRUE(caller.WaitForText(" Chat Mode ", kShown)) << door.Dump();
      SendThenHangUp(caller, door, "bye");
      break;
  }
  const size_t caller_mark = caller.mark();
  const size_t door_mark = door.output().size();

  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump() << caller.Dump();
  caller.Idle(50ms);
  // No sign-off on either side (a caller who only ended its sending half,
  // or whose line the BBS left open, would still have read one).
  EXPECT_EQ(caller.received().bytes().find("=Tavrel=", caller_mark), std::string::npos) << caller.Dump();
  EXPECT_EQ(door.output().bytes().find("=Tavrel=", door_mark), std::string::npos) << door.Dump();
  if (c.wait == Wait::kChat) {
    // What the caller typed before going reached the sysop's half.
    EXPECT_TRUE(door.screen().Contains("bye")) << door.Dump();
    EXPECT_TRUE(door.screen().Contains(kLost)) << door.Dump();
    EXPECT_EQ(dir.ReadFile("wall.dat"), ElevenWallLines());
    EXPECT_EQ(dir.ReadFile("user.log"), "");
  } else {
    EXPECT_EQ(dir.ReadFile("wall.dat"), WallAfterPost(WallCommentsAToK(), comment)) << door.Dump() << caller.Dump();
    EXPECT_EQ(dir.ReadFile("user.log"), LogRecord(kCallerName, comment));
  }
}

INSTANTIATE_TEST_SUITE_P(EveryHandOffAndWait, HangupTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.handOff.name) + WaitName(info.param.wait);
                         });

// A hang-up behind bytes the door has not read yet: a burst at a prompt, or
// a flood into the comment entry, and the caller closes. Paced in at the
// line's 19200 bps the bytes would hold the node for many seconds (64 KiB:
// 34 s); the door ends at once. What came first is still taken, up to a
// bound: a comment entered before the burst is posted.
struct PendingCase {
  const char* name;
  Wait wait;
  std::string before;  // sent once the wait is reached, before the burst
  std::size_t burst;   // bytes of junk behind it, as many as the line takes
  bool posted;
  friend void PrintTo(const PendingCase& c, std::ostream* os) { *os << c.name; }
};

class PendingHangup : public ::testing::TestWithParam<PendingCase> {};

TEST_P(PendingHangup, EndsAtOnceWhateverIsQueued) {
  const PendingCase& c = GetParam();
  DoorRun run(CallFiles(c.wait != Wait::kPlainPrompt));
  run.StartWithCaller();
  CallerLine& caller = run.caller;
  DoorProcess& door = *run.door;
  const ScratchDir& dir = run.dir;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", kShown)) << door.Dump();
  if (c.wait == Wait::kCommentEntry) {
    caller.Send("Y");
    ASSERT_TRUE(caller.WaitForText("Enter:", kShown)) << door.Dump();
  }
  // Junk without an answer or a line end in it.
  const std::size_t sent = caller.SendWhatFits(c.before + std::string(c.burst, 'z'));
  ASSERT_GT(sent, c.before.size() + 60'000) << "the burst must lie far behind the door's reading";
  caller.Hangup();
  EXPECT_EQ(door.WaitForExit(3s), 0) << door.Dump();
  const std::string comment(kComment);
  if (c.posted) {
    EXPECT_EQ(dir.ReadFile("wall.dat"), WallAfterPost(WallCommentsAToK(), comment));
    EXPECT_EQ(dir.ReadFile("user.log"), LogRecord(kCallerName, comment));
  } else {
    EXPECT_EQ(dir.ReadFile("wall.dat"), ElevenWallLines());
    EXPECT_EQ(dir.ReadFile("user.log"), "");
  }
}

const PendingCase kPendingCases[] = {
    {"PlainPrompt64KiB", Wait::kPlainPrompt, "", 64 * 1024, false},
    {"AnimatedPrompt128KiB", Wait::kAnimatedPrompt, "", 128 * 1024, false},
    {"CommentEntryFlood", Wait::kCommentEntry, "", 10 * 1024 * 1024, false},
    {"CommentEnteredBeforeTheBurst", Wait::kCommentEntry, std::string(kComment) + "\r", 64 * 1024, true},
    {"AnswerAndCommentBeforeTheBurst", Wait::kAnimatedPrompt, "Y" + std::string(kComment) + "\r", 64 * 1024, true},
};
INSTANTIATE_TEST_SUITE_P(Bursts, PendingHangup, ::testing::ValuesIn(kPendingCases),
                         [](const ::testing::TestParamInfo<PendingCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
