// The sysop's keys end to end: the real binary waiting at the wall's prompt
// for a caller on a socket, the sysop pressing keys on the pseudo-terminal,
// and the ends that come from outside (a signal, a dropped line).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/dos_view.h"
#include "tests/support/window_picture.h"
#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;
// The sign-off alone pauses two seconds.
constexpr auto kEnded = 10s;
constexpr std::string_view kTitle = " =Tavrel=  ";
constexpr std::string_view kCallerName = "Key Tester";

// COM1 at 19200 with 45 minutes left; graphics "GR" for ANSI, "NG" plain.
std::string DoorSys(const std::string& graphics) {
  return DoorSysFile({.name = std::string(kCallerName),
                      .location = "Keytown",
                      .phone = "555-0142",
                      .graphics = graphics,
                      .alias = "Keys"});
}

// A door for a caller on a socket, started on the scratch directory's
// files; env adds to the door's environment.
struct RemoteDoor : DoorRun {
  explicit RemoteDoor(const std::string& graphics = "GR")
      : DoorRun(DoorFiles{.drop = {{"DOOR.SYS", DoorSys(graphics)}}}) {}

  void Start(const std::vector<std::pair<std::string, std::string>>& env = {}) {
    for (const auto& e : env) options.env.push_back(e);
    StartWithCaller();
  }

  // Both sides show the prompt, and the sysop's status line is painted.
  ::testing::AssertionResult AtThePrompt() { return DoorRun::AtThePrompt(kCallerName, kShown); }
};

// ---- Alt-D: the DOS shell ------------------------------------------------------------

// A command interpreter that leaves proof that it ran and where it started,
// stays long enough for its terminal to be looked at, and wanders off to
// another directory before it ends, as a sysop would.
std::string ShellScript(const ScratchDir& dir) {
  return "#!/bin/sh\n"
         "pwd > '" +
         dir.PathOf("shell-marker") +
         "'\n"
         "echo SHELL RAN\n"
         "sleep 0.5\n"
         "cd /tmp\n"
         "exit 0\n";
}

TEST(SysopKeysShell, AltDRunsTheShellAndBringsTheDoorBack) {
  RemoteDoor run("GR");
  const std::string script = run.dir.WriteFile("fake-command.sh", ShellScript(run.dir));
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  run.Start({{"COMSPEC", script}});
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  CallerLine& caller = run.caller;
  ConsoleHold console(door.pid());
  ASSERT_GE(console.fd, 0);
  EXPECT_EQ(console.Cooked(), false) << "the door runs its console raw";

  DosView caller_view;
  caller_view.Update(caller.received());
  const Picture sysop_before = Snap(door.screen());
  const Picture caller_before = Snap(caller_view.screen());
  const size_t caller_mark = caller.mark();

  const size_t door_mark = door.output().size();
  door.SendKeys(keys::kAltD);
  // The shell's screen lasts only while it runs, and what it prints scrolls
  // the door's note away: the terminal's bytes tell the order.
  ASSERT_TRUE(door.WaitForOutput("SHELL RAN", kShown, door_mark));
  // The shell has the terminal in its normal mode while it runs.
  EXPECT_EQ(console.Cooked(), true);
  EXPECT_FALSE(Differences(sysop_before, Snap(door.screen())).empty()) << "the shell's screen is not the door's";
  const std::string& painted = door.output().bytes();
  const size_t note = painted.find("Type EXIT to return to the door.....", door_mark);
  EXPECT_LT(note, painted.find("SHELL RAN", door_mark)) << EscapedTail(painted.substr(door_mark), 2000);
  EXPECT_TRUE(caller.WaitForBytes("Your sysop has dropped to DOS.....", kShown, caller_mark)) << door.Dump();
  EXPECT_EQ(caller.received().bytes().find("SHELL RAN"), std::string::npos) << "the shell is the sysop's alone";

  // Back from the shell, the door window is as it was, cell for cell.
  const bool back = door.WaitFor([&](const VtermScreen& s) { return Differences(sysop_before, Snap(s)).empty(); },
                                 kShown, "the sysop's screen as it was before the shell");
  EXPECT_TRUE(back) << Differences(sysop_before, Snap(door.screen()));
  EXPECT_EQ(console.Cooked(), false) << "the door takes its raw console back";
  EXPECT_EQ(run.dir.ReadFile("shell-marker"), run.dir.path() + "\n");

  // The caller's rows 1-23 come back in the same colours too.
  const bool caller_back = PumpUntil(
      [&] {
        caller_view.Update(caller.received());
        return Differences(caller_before, Snap(caller_view.screen())).empty();
      },
      kShown);
  EXPECT_TRUE(caller_back) << Differences(caller_before, Snap(caller_view.screen())) << caller_view.screen().Dump();

  // Still in the scratch directory: the wall files are found and written.
  caller.Send("Y");
  ASSERT_TRUE(caller.WaitForText("Enter:", kShown)) << run.Dumps();
  caller.Send("after the shell\r");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << run.Dumps();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(WallCommentsAToK(), "after the shell"));
  EXPECT_EQ(run.dir.ReadFile("user.log"), LogRecord(kCallerName, "after the shell"));
}

// The caller is told before the shell runs, not when it is over: the shell
// here waits until the test has seen the notice on the caller's line.
TEST(SysopKeysShell, TheCallerIsToldBeforeTheShellRuns) {
  RemoteDoor run("GR");
  const std::string script = run.dir.WriteFile("waiting-command.sh",
                                               "#!/bin/sh\n"
                                               ": > '" +
                                                   run.dir.PathOf("shell-started") +
                                                   "'\n"
                                                   "i=0\n"
                                                   "while [ ! -e '" +
                                                   run.dir.PathOf("release") +
                                                   "' ] && [ $i -lt 600 ]; do\n"
                                                   "  sleep 0.05; i=$((i+1))\n"
                                                   "done\n"
                                                   ": > '" +
                                                   run.dir.PathOf("shell-ended") + "'\n");
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  run.Start({{"COMSPEC", script}});
  ASSERT_TRUE(run.AtThePrompt());
  const size_t caller_mark = run.caller.mark();
  run.door->SendKeys(keys::kAltD);
  EXPECT_TRUE(run.caller.WaitForBytes("Your sysop has dropped to DOS.....", kShown, caller_mark)) << run.door->Dump();
  EXPECT_TRUE(run.dir.Exists("shell-started"));
  EXPECT_FALSE(run.dir.Exists("shell-ended")) << "the notice came only after the shell";
  run.dir.WriteFile("release", "");
  EXPECT_TRUE(PumpUntil([&] { return run.dir.Exists("shell-ended"); }, kShown));
  run.caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
}

// ---- F6, F7, F9, HOME ---------------------------------------------------------------

TEST(SysopKeys, F9SignsOffOnBothScreensAndExitsZero) {
  RemoteDoor run("GR");
  run.Start();
  ASSERT_TRUE(run.AtThePrompt());
  const size_t caller_mark = run.caller.mark();
  run.door->SendKeys(keys::kF9);
  EXPECT_TRUE(run.caller.WaitForText(kTitle, kShown)) << run.door->Dump();
  EXPECT_TRUE(run.door->WaitForText(kTitle, kShown));
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
  EXPECT_NE(run.caller.received().bytes().find(kTitle, caller_mark), std::string::npos) << run.caller.Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
  EXPECT_EQ(run.dir.ReadFile("user.log"), "");
}

TEST(SysopKeys, F6TakesAndF7GivesFiveMinutes) {
  RemoteDoor run("GR");
  run.Start();
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  auto time_left = [&door](const std::string& expected) {
    return door.WaitFor([&](const VtermScreen& s) { return s.TextAt(25, 66, 14) == expected; }, kShown,
                        "\"" + expected + "\" at row 25, column 66");
  };
  ASSERT_TRUE(time_left("Time Left : 45"));
  door.SendKeys(keys::kF6);
  EXPECT_TRUE(time_left("Time Left : 40"));
  door.SendKeys(keys::kF6);
  EXPECT_TRUE(time_left("Time Left : 35"));
  door.SendKeys(keys::kF7);
  EXPECT_TRUE(time_left("Time Left : 40"));
  door.SendKeys(keys::kF7);
  door.SendKeys(keys::kF7);
  EXPECT_TRUE(time_left("Time Left : 50"));
  // The caller's screen knows nothing of it, and the door still waits.
  EXPECT_FALSE(run.caller.screen().Contains("Time Left")) << run.caller.Dump();
  EXPECT_FALSE(door.exited());
  run.caller.Send("N");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << run.Dumps();
}

TEST(SysopKeys, HomeSwitchesTheStatusLineToKeyHelpAndBack) {
  RemoteDoor run("GR");
  run.Start();
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  auto caller_mode = [](const VtermScreen& s) {
    return s.TextAt(24, 2, static_cast<int>(kCallerName.size())) == kCallerName &&
           s.TextAt(24, 35, 11) == "Tavrel Wall" && s.TextAt(24, 66, 11) == "Time On  : " &&
           s.TextAt(25, 33, 15) == "[HOME] For Help" && s.TextAt(25, 52, 7) == "(19200)" && !s.Contains("[F6]");
  };
  auto help_mode = [](const VtermScreen& s) {
    return s.TextAt(24, 2, 19) == "[F6] Take 5 Minutes" && s.TextAt(24, 30, 21) == "[ALT]+[D] Drop To DOS" &&
           s.TextAt(24, 65, 14) == "[F9] Quit Door" && s.TextAt(25, 2, 19) == "[F7] Give 5 Minutes" &&
           s.TextAt(25, 30, 15) == "[F10] Chat Mode" &&
           // A full repaint: nothing of the caller's line is left.
           !s.Contains(kCallerName) && !s.Contains("Time Left") && !s.Contains("[HOME] For Help");
  };
  ASSERT_TRUE(door.WaitFor(caller_mode, kShown, "the caller's line on rows 24-25"));
  door.SendKeys(keys::kHome);
  EXPECT_TRUE(door.WaitFor(help_mode, kShown, "the key help on rows 24-25"));
  // Whichever cursor-key mode the terminal is in, HOME is HOME.
  door.SendKeys(keys::kHomeApp);
  EXPECT_TRUE(door.WaitFor(caller_mode, kShown, "the caller's line back on rows 24-25"));
  for (int col = 1; col <= kColumns; ++col) {
    ASSERT_EQ(door.screen().Cell(24, col).PcAttribute(), 0x70) << "row 24 column " << col << "\n" << door.Dump();
  }
  // The help never reached the caller.
  EXPECT_FALSE(run.caller.screen().Contains("[F6]")) << run.caller.Dump();
  run.caller.Send("n");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << run.Dumps();
}

// ---- Ends from outside ----------------------------------------------------------------

// SIGTERM, SIGINT (a kill from the BBS or the sysop) and SIGQUIT (which
// would otherwise dump core and leave the terminal raw) all end the door
// the orderly way, the sign-off sent without its pause.
TEST(SysopKeysSignal, EndSignalsSignOffAndRestoreTheTerminal) {
  for (int signal : {SIGTERM, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    RemoteDoor run("GR");
    run.Start();
    ASSERT_TRUE(run.AtThePrompt());
    DoorProcess& door = *run.door;
    ConsoleHold console(door.pid());
    ASSERT_GE(console.fd, 0);
    EXPECT_EQ(console.Cooked(), false) << "the door runs its console raw";

    const size_t caller_mark = run.caller.mark();
    const size_t door_mark = door.output().size();
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(door.pid(), signal), 0);
    EXPECT_TRUE(run.caller.WaitForText("=Tavrel=", kShown)) << door.Dump();
    EXPECT_EQ(door.WaitForExit(kEnded), 0) << run.Dumps();
    // A BBS that shuts down does not wait for the sign-off's 2 s pause.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms);
    EXPECT_NE(run.caller.received().bytes().find(kTitle, caller_mark), std::string::npos) << run.caller.Dump();
    EXPECT_TRUE(door.screen().Contains(kTitle)) << door.Dump();

    // The terminal library's end gave the terminal back: line editing and
    // echo on again (the pty's own modes, read through the descriptor held
    // on its slave), and the normal screen back (xterm-256color's rmcup,
    // which the harness's TERM makes the one the door writes).
    EXPECT_EQ(console.Cooked(), true) << "the door left its console raw";
    EXPECT_NE(door.output().bytes().find("\x1B[?1049l", door_mark), std::string::npos)
        << EscapedTail(door.output().bytes());
    EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
  }
}

// A caller's XOFF at the prompt holds the spinner's next byte. SIGTERM then
// ends the door at once: no sign-off, which could only wait for the pause,
// and no busy loop inside the held send.
TEST(SysopKeysSignal, SigtermEndsADoorHeldByXoff) {
  RemoteDoor run("GR");
  run.Start();
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  run.caller.Send("\x13");
  // The spinner stops: nothing more comes once the pause holds.
  run.caller.Idle(200ms);
  const size_t caller_mark = run.caller.mark();
  run.caller.Idle(300ms);
  ASSERT_EQ(run.caller.mark(), caller_mark) << "still sending under XOFF\n" << run.caller.Dump();

  ASSERT_EQ(kill(door.pid(), SIGTERM), 0);
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << run.Dumps();
  run.caller.Idle(50ms);
  EXPECT_EQ(run.caller.received().bytes().find("=Tavrel=", caller_mark), std::string::npos) << run.caller.Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
}

TEST(SysopKeysSignal, HangupAtThePromptIsALostCarrier) {
  RemoteDoor run("GR");
  run.Start();
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  const size_t door_mark = door.output().size();
  const auto hung_up_at = TestClock::now();
  run.caller.Hangup();
  // The prompt's animation looks at the carrier every 560 ms or so.
  constexpr std::string_view kLost = "Loss of Carrier Detected!  Returning to BBS!";
  EXPECT_TRUE(door.WaitForText(kLost, kShown));
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  // Ended at once: no sign-off and none of its two-second pause.
  EXPECT_LT(door.exited_at() - hung_up_at, 2s) << door.Dump();
  EXPECT_EQ(door.output().bytes().find("=Tavrel=", door_mark), std::string::npos) << door.Dump();
  EXPECT_FALSE(door.screen().Contains("=Tavrel=")) << door.Dump();
  // In yellow, at the start of a row of the door window.
  const auto at = door.screen().Find(kLost);
  ASSERT_TRUE(at.has_value()) << door.Dump();
  EXPECT_EQ(at->col, 1);
  EXPECT_LE(at->row, 23);
  EXPECT_EQ(door.screen().Cell(at->row, at->col).pc_fg, 14) << door.Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
  EXPECT_EQ(run.dir.ReadFile("user.log"), "");
}

}  // namespace
