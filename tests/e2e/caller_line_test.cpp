// The caller's line end to end: the built binary, started from a DOOR.SYS
// that names COM1, on each kind of line a BBS can leave it (an inherited
// socket, a pty by its path, the standard streams), and on a line that goes
// away or was never there.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kShown = 10s;
// The sign-off alone pauses two seconds.
constexpr auto kEnded = 10s;
constexpr std::string_view kTitle = " =Tavrel=  ";
constexpr std::string_view kCallerName = "Line Tester";

// COM1 at 19200 for an ANSI caller.
std::string DoorSysOnCom1() {
  return DoorSysFile({.name = std::string(kCallerName),
                      .location = "Linetown",
                      .phone = "555-0199",
                      .security = "20",
                      .minutes = "30",
                      .graphics = "GR",
                      .alias = "Tester"});
}

// A working directory with everything the door needs for a call on COM1.
DoorFiles CallOnCom1(const std::string& locked_rate = "0") {
  return DoorFiles{.drop = {{"DOOR.SYS", DoorSysOnCom1()}}, .locked_rate = locked_rate};
}

class CallerLineDoorTest : public ::testing::Test {
 protected:
  // The caller sees the prompt, answers N and is signed off; the door ends
  // cleanly and the wall is as it was.
  void AnswerNAndExpectSignOff(DoorRun& run) {
    CallerLine& caller = run.caller;
    DoorProcess& door = *run.door;
    ASSERT_TRUE(caller.WaitForText("[Y/N]", kShown)) << door.Dump();
    const size_t before_answer = caller.mark();
    caller.Send("N");
    EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump() << caller.Dump();
    // What the door sent before it let the line go is all read by now.
    caller.Idle(50ms);
    EXPECT_NE(caller.received().bytes().find(kTitle, before_answer), std::string::npos) << caller.Dump();
    EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
    EXPECT_EQ(run.dir.ReadFile("user.log"), "");
  }
};

TEST_F(CallerLineDoorTest, SocketHandedOverAsADescriptor) {
  DoorRun run(CallOnCom1(), CallerLine::Kind::kSocket);
  run.StartWithCaller(3);
  CallerLine& caller = run.caller;
  DoorProcess& door = *run.door;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", kShown)) << door.Dump();
  auto status_shown = [](const VtermScreen& s) {
    return s.TextAt(24, 2, static_cast<int>(kCallerName.size())) == kCallerName && s.TextAt(25, 52, 7) == "(19200)";
  };
  EXPECT_TRUE(door.WaitFor(status_shown, kShown, "the caller's name and rate on the status line"));
  AnswerNAndExpectSignOff(run);
  // The sysop saw the same sign-off.
  EXPECT_TRUE(door.screen().Contains(kTitle)) << door.Dump();
}

TEST_F(CallerLineDoorTest, PtyOpenedByItsPath) {
  DoorRun run(CallOnCom1(), CallerLine::Kind::kPty);
  CallerLine& caller = run.caller;
  ASSERT_FALSE(caller.slave_path().empty());
  run.StartWithCaller(3);
  DoorProcess& door = *run.door;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", kShown)) << door.Dump();
  // From here on the door holds the only copy of the slave, so its close
  // shows at the master.
  caller.ReleaseSlave();
  AnswerNAndExpectSignOff(run);
  EXPECT_TRUE(caller.WaitFor([](const CallerLine& l) { return l.door_closed(); }, 2s, "the door's close of the pty"));
}

TEST_F(CallerLineDoorTest, StandardStreamsAsTheLine) {
  // A locked rate gives start-up something to say.
  DoorRun run(CallOnCom1("38400"), CallerLine::Kind::kSocket);
  // Standard input and output become the line; standard error alone stays
  // on the terminal, so whatever shows there came through it.
  run.options.console = ConsoleMode::kPty;
  run.StartWithCallerOnStdio();
  CallerLine& caller = run.caller;
  DoorProcess& door = *run.door;
  AnswerNAndExpectSignOff(run);
  const std::string locked = "\xE2\x96\xA0 Serial port locked at: 38400";
  EXPECT_NE(door.output().bytes().find(locked), std::string::npos) << door.Dump();
  EXPECT_EQ(caller.received().bytes().find("Serial port locked"), std::string::npos)
      << "start-up messages are the sysop's alone\n"
      << caller.Dump();
  // The console is headless: the wall and the status line were never
  // painted on the sysop's terminal.
  EXPECT_EQ(door.output().bytes().find("[Y/N]"), std::string::npos) << door.Dump();
  EXPECT_EQ(door.output().bytes().find(kCallerName), std::string::npos) << door.Dump();
  EXPECT_EQ(door.output().bytes().find("[HOME] For Help"), std::string::npos) << door.Dump();
}

// The caller's side closes while the door waits at the prompt: a lost
// carrier ends the door at once, with no sign-off to anyone.
TEST_F(CallerLineDoorTest, ClosedCallerSideIsALostCarrier) {
  for (const CallerLine::Kind kind : {CallerLine::Kind::kSocket, CallerLine::Kind::kPty}) {
    SCOPED_TRACE(kind == CallerLine::Kind::kSocket ? "socket" : "pty");
    DoorRun run(CallOnCom1(), kind);
    run.StartWithCaller(3);
    CallerLine& caller = run.caller;
    DoorProcess& door = *run.door;
    ASSERT_TRUE(caller.WaitForText("[Y/N]", kShown)) << door.Dump();
    caller.ReleaseSlave();
    const auto hung_up_at = TestClock::now();
    caller.Hangup();
    EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
    // The sign-off's two-second pause never came.
    EXPECT_LT(door.exited_at() - hung_up_at, 1500ms) << door.Dump();
    EXPECT_EQ(door.output().bytes().find("=Tavrel="), std::string::npos) << door.Dump();
    EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
  }
}

TEST_F(CallerLineDoorTest, LineThatCannotBeOpenedEndsAsALostCarrier) {
  DoorDir files(CallOnCom1());
  const std::string missing = files.dir.PathOf("no-such-port");
  DoorOptions options = files.options;
  options.console = ConsoleMode::kPtyStderrPipe;
  options.env.emplace_back("TAVREL_COM1", missing);
  DoorProcess door(options);
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  EXPECT_NE(door.errors().bytes().find(missing), std::string::npos)
      << "standard error: " << EscapeBytes(door.errors().bytes());
  EXPECT_EQ(door.output().bytes().find("=Tavrel="), std::string::npos) << door.Dump();
  EXPECT_EQ(files.dir.ReadFile("wall.dat"), ElevenWallLines());
}

}  // namespace
