// The end-to-end harness itself, run on small programs whose behaviour is
// known, so that a failing door test points at the door and not here.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

// The script's exit status becomes the program's, and everything else keeps the defaults of
// DoorOptions. Tests that need another size, directory or console change the returned options
// before they build a DoorProcess, which starts the program from them.
DoorOptions Shell(const std::string& script) {
  DoorOptions options;
  options.program = "/bin/sh";
  options.args = {"-c", script};
  return options;
}

TEST(VtermScreenTest, RendersTextColoursAndCursor) {
  VtermScreen screen;
  // The text starts at column 5, so A to E fill columns 5 to 9 and the cursor rests on 10. Black
  // on white packs as background 7 in the high half and foreground 0 in the low half, 0x70. C is
  // ANSI blue 4, PC 1, plus 8 for bold, giving 9.
  screen.Feed("\x1b[2;5H\x1b[30;47mAB\x1b[0m\x1b[1;34mC\x1b[94mD\x1b[0;38;5;6mE");
  EXPECT_EQ(screen.RowText(2), "    ABCDE");
  EXPECT_EQ(screen.TextAt(2, 5, 2), "AB");
  EXPECT_EQ(screen.Cell(2, 5).ch, U'A');
  EXPECT_EQ(screen.Cell(2, 5).PcAttribute(), 0x70);
  EXPECT_EQ(screen.Cell(2, 7).pc_fg, 9) << "bold blue is light blue";
  EXPECT_EQ(screen.Cell(2, 8).pc_fg, 9);
  EXPECT_EQ(screen.Cell(2, 9).pc_fg, 3) << "ANSI 6 is PC cyan";
  EXPECT_EQ(screen.Cell(1, 1).PcAttribute(), 0x07) << "default colours read as light grey on black";
  EXPECT_EQ(screen.Cursor(), (ScreenPos{2, 10}));
}

TEST(VtermScreenTest, FindsTextByColumnAcrossMultibyteCharacters) {
  VtermScreen screen;
  // The square is three bytes but one column wide, so "Local" is at column 3; a search that
  // counted bytes would say 5. Row 4 holds the same text, and Find gives the upper one.
  screen.Feed("\x1b[3;1H\xE2\x96\xA0 Local Logon\r\n\xE2\x96\xA0 Local Logon");
  EXPECT_EQ(screen.Find("Local"), (ScreenPos{3, 3}));
  EXPECT_EQ(screen.Cell(3, 1).ch, U'\u25A0');
  EXPECT_EQ(screen.Count("Local Logon"), 2);
  EXPECT_FALSE(screen.Contains("Remote"));
}

TEST(VtermScreenTest, AnswersCursorPositionQuery) {
  VtermScreen screen;
  screen.Feed("\x1b[5;7H\x1b[6n");
  EXPECT_EQ(screen.TakeReplies(), "\x1b[5;7R");
  // Taking the replies empties the queue, so an answer cannot be sent to the program twice.
  EXPECT_EQ(screen.TakeReplies(), "");
}

TEST(VtermScreenTest, Cp437TerminalShowsEachHighByteAsItsGlyph) {
  VtermScreen screen(25, 80, ScreenEncoding::kCp437);
  // 0x80 would be a control code in some encodings and 0xFF shows as a blank, yet each must take
  // one cell: four bytes from column 1 leave the cursor on column 5.
  screen.Feed("\xDA\xC4\xBF\x1b[2;1H\xAE\xFE\x80\xFF");
  EXPECT_EQ(screen.RowText(1), "\u250C\u2500\u2510");
  EXPECT_EQ(screen.Cell(2, 1).ch, U'\u00AB');
  EXPECT_EQ(screen.Cell(2, 2).ch, U'\u25A0');
  EXPECT_EQ(screen.Cell(2, 3).ch, U'\u00C7');
  EXPECT_EQ(screen.Cursor(), (ScreenPos{2, 5}));
  EXPECT_EQ(Cp437Glyph(0x41), U'A');
}

TEST(PcColourTest, SwapsRedAndBlueBits) {
  EXPECT_EQ(AnsiToPcColour(1), 4);    // red
  EXPECT_EQ(AnsiToPcColour(3), 6);    // yellow reads as brown
  EXPECT_EQ(AnsiToPcColour(11), 14);  // bright yellow
  EXPECT_EQ(AnsiToPcColour(12), 9);   // bright blue
  // Swapping bits 0 and 2 undoes itself, and the bright bit stays put: 11 is 1011, becomes 1110,
  // which is 14, and swaps back to 11.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(PcToAnsiColour(AnsiToPcColour(c)), c);
}

TEST(DoorProcessTest, ShowsOutputAndExitCode) {
  // The doubled backslashes leave the escapes for the shell's printf to expand. Exit code 3 cannot
  // be mistaken for an ordinary success.
  DoorProcess p(Shell("printf 'hello\\r\\nworld'; exit 3"));
  ASSERT_TRUE(p.WaitForText("world", 5s));
  EXPECT_EQ(p.WaitForExit(5s), 3);
  EXPECT_EQ(p.screen().RowText(1), "hello");
  EXPECT_EQ(p.screen().RowText(2), "world");
  // The terminal's output processing turns LF into CR LF, as on any tty.
  EXPECT_NE(p.output().bytes().find("hello\r\r\nworld"), std::string::npos) << p.Dump();
}

TEST(DoorProcessTest, RunsUnderATerminalOfTheGivenSize) {
  // stty prints rows before columns. The word "tty" appears only if all three standard streams are
  // terminals.
  DoorOptions options = Shell("stty size; echo \"$TERM\"; test -t 0 && test -t 1 && test -t 2 && echo tty");
  options.rows = 30;
  options.cols = 100;
  DoorProcess p(options);
  EXPECT_EQ(p.WaitForExit(5s), 0);
  EXPECT_TRUE(p.screen().Contains("30 100")) << p.Dump();
  EXPECT_TRUE(p.screen().Contains("xterm-256color")) << p.Dump();
  EXPECT_TRUE(p.screen().Contains("tty")) << p.Dump();
  EXPECT_EQ(p.screen().rows(), 30);
}

TEST(DoorProcessTest, TypedKeysReachTheProgram) {
  // Raw mode hands over bytes without waiting for a newline, which is never typed here. Six bytes
  // are sent and head takes five, so od shows everything but the closing tilde, with ESC as octal
  // 033.
  DoorProcess p(Shell("stty raw -echo; head -c 5 | od -An -c; exit 0"));
  p.SendKeys("a\x1b[20~");
  ASSERT_TRUE(p.WaitForText("033", 5s));
  EXPECT_EQ(p.WaitForExit(5s), 0);
  EXPECT_TRUE(p.screen().Contains("a 033   [   2   0")) << p.Dump();
}

TEST(DoorProcessTest, PassesEnvironmentAndWorkingDirectory) {
  ScratchDir dir;
  // LANG is not among the variables set below, so its value has to come from the harness.
  DoorOptions options = Shell("echo \"[$TAVREL_COM1][$EXTRA][$LANG]\"; pwd");
  options.working_dir = dir.path();
  options.env = {{"TAVREL_COM1", "fd:5"}, {"EXTRA", "yes"}};
  DoorProcess p(options);
  EXPECT_EQ(p.WaitForExit(5s), 0);
  EXPECT_TRUE(p.screen().Contains("[fd:5][yes][C.UTF-8]")) << p.Dump();
  EXPECT_TRUE(p.screen().Contains(dir.path())) << p.Dump();
}

TEST(DoorProcessTest, ClosesEveryOtherDescriptorInTheChild) {
  ScratchDir dir;
  // Without the close-on-exec flag this descriptor would survive into the child, so a "-" after
  // its number proves that the harness closed it. It stays open here until the child has ended.
  const int stray = open(dir.WriteFile("stray", "x").c_str(), O_RDONLY);  // no O_CLOEXEC
  ASSERT_GE(stray, 0);
  CallerLine line;
  DoorOptions options = Shell("for n in 0 1 2 7 " + std::to_string(stray) +
                              "; do [ -e /proc/$$/fd/$n ] && printf '%s+ ' $n || printf '%s- ' $n; done");
  line.AttachTo(options, 1, 7);
  DoorProcess p(options);
  EXPECT_EQ(p.WaitForExit(5s), 0);
  close(stray);
  EXPECT_EQ(p.screen().RowText(1), "0+ 1+ 2+ 7+ " + std::to_string(stray) + "-") << p.Dump();
}

TEST(DoorProcessTest, StderrToAPipeKeepsTheScreenClean) {
  DoorOptions options = Shell("echo on-screen; echo to-log >&2");
  options.console = ConsoleMode::kPtyStderrPipe;
  DoorProcess p(options);
  ASSERT_TRUE(p.WaitForErrors("to-log", 5s));
  EXPECT_EQ(p.WaitForExit(5s), 0);
  EXPECT_TRUE(p.screen().Contains("on-screen"));
  EXPECT_FALSE(p.screen().Contains("to-log")) << p.Dump();
}

TEST(DoorProcessTest, NoTerminalMeansNullInputAndPipes) {
  // cat returns at once only because its input is at end of file; on an open input it would hang
  // until the deadline. The bare LF in the expected output shows that no terminal processed it.
  DoorOptions options = Shell("test -t 0 || echo no-tty; cat; echo done; echo err >&2");
  options.console = ConsoleMode::kNoTerminal;
  DoorProcess p(options);
  EXPECT_EQ(p.WaitForExit(5s), 0);
  EXPECT_EQ(p.output().bytes(), "no-tty\ndone\n");
  EXPECT_EQ(p.errors().bytes(), "err\n");
}

TEST(DoorProcessTest, QuietMeansNoOutputForTheWholeSpell) {
  // The 200 ms pause is shorter than the 400 ms spell, so the count must start again when b
  // arrives. The final sleep keeps the program alive, so the quiet is not merely its end.
  DoorProcess p(Shell("printf a; sleep 0.2; printf b; sleep 5"));
  ASSERT_TRUE(p.WaitForOutput("a", 5s));
  ASSERT_TRUE(p.WaitForQuiet(400ms, 5s));
  EXPECT_EQ(p.output().bytes(), "ab");
  EXPECT_GE(TestClock::now() - *p.output().TimeOfSequence("b"), 400ms);
}

TEST(DoorProcessTest, AHungProgramIsKilledAtTheDeadline) {
  DoorProcess p(Shell("echo waiting; sleep 30"));
  const auto before = TestClock::now();
  // The timeout has its own return value, while exit_code() reports the kill in the shell's style,
  // 128 + 9 = 137.
  EXPECT_EQ(p.WaitForExit(300ms), DoorProcess::kTimedOut);
  EXPECT_LT(TestClock::now() - before, 3s);
  EXPECT_TRUE(p.exited());
  EXPECT_EQ(p.exit_code(), 128 + SIGKILL);
  EXPECT_NE(p.Dump().find("killed"), std::string::npos);
}

TEST(DoorProcessTest, DestructionEndsWhatTheProgramStarted) {
  ScratchDir dir;
  // The sleep is a grandchild of the test. Its pid is written before "started" is printed, so the
  // file is complete once that text shows, and wait keeps the shell running until the destructor
  // acts.
  DoorOptions options = Shell("sleep 30 & echo $! > child.pid; echo started; wait");
  options.working_dir = dir.path();
  {
    DoorProcess p(options);
    ASSERT_TRUE(p.WaitForText("started", 5s));
  }
  const auto pid = dir.ReadFile("child.pid");
  ASSERT_TRUE(pid.has_value());
  const std::string stat = "/proc/" + pid->substr(0, pid->find('\n')) + "/stat";
  // Killed, and at most a zombie left for init to reap.
  bool gone = false;
  // The kill may take a moment to show, so this polls for up to about a second (100 times 10 ms).
  // An unreadable stat file means the process has gone.
  for (int i = 0; i < 100 && !gone; ++i) {
    std::ifstream in(stat);
    std::string pid_field, name, state;
    gone = !(in >> pid_field >> name >> state) || state == "Z";
    if (!gone) usleep(10000);
  }
  EXPECT_TRUE(gone) << stat;
}

TEST(DoorProcessTest, AWaitEndsWhenTheProgramEnds) {
  DoorProcess p(Shell("echo bye"));
  const auto before = TestClock::now();
  const auto result = p.WaitForText("never shown", 10s);
  EXPECT_FALSE(result);
  EXPECT_LT(TestClock::now() - before, 5s);
  EXPECT_NE(std::string(result.message()).find("ended first"), std::string::npos) << result.message();
  EXPECT_NE(std::string(result.message()).find("bye"), std::string::npos) << "the dump shows the screen";
}

TEST(DoorProcessTest, AMissingProgramFailsToStart) {
  DoorOptions options;
  options.program = "/nonexistent/program";
  ::testing::TestPartResultArray failures;
  {
    ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    // The start failure is reported as a test failure, so the object must live inside the
    // reporter's scope; outside it, the expected failure would fail this test.
    DoorProcess p(options);
    EXPECT_FALSE(p.WaitForText("x", 1s));
  }
  ASSERT_GE(failures.size(), 1);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("could not start"), std::string::npos);
}

TEST(DoorProcessTest, TimesTheArrivalOfOutput) {
  DoorProcess p(Shell("printf first; sleep 0.3; printf second"));
  ASSERT_TRUE(p.WaitForOutput("second", 5s));
  const auto first = p.output().TimeOfSequence("first");
  const auto second = p.output().TimeOfSequence("second");
  ASSERT_TRUE(first && second);
  // The sleep is 300 ms; the 50 ms of slack allows for the first piece being noticed late.
  EXPECT_GE(*second - *first, 250ms);
  EXPECT_GE(*first, p.started_at());
}

TEST(CallerLineTest, SocketIsTheChildsDescriptorN) {
  CallerLine line;
  DoorOptions options = Shell("echo \"$TAVREL_COM1\" >&5; head -c 3 <&5 | tr a-z A-Z >&5");
  line.AttachTo(options, 1, 5);
  DoorProcess p(options);
  ASSERT_TRUE(line.WaitForBytes("fd:5\n", 5s));
  line.Send("abc");
  ASSERT_TRUE(line.WaitForBytes("ABC", 5s));
  EXPECT_EQ(p.WaitForExit(5s), 0);
  // End of file arrives only when no process holds the door's end any more, so the harness must
  // not keep a copy of it open.
  ASSERT_TRUE(line.WaitFor([](const CallerLine& l) { return l.door_closed(); }, 5s, "the close"));
  EXPECT_EQ(line.received().bytes(), "fd:5\nABC");
  EXPECT_TRUE(line.screen().Contains("ABC"));
}

TEST(CallerLineTest, StdioPutsTheLineOnInputAndOutput) {
  CallerLine line;
  DoorOptions options = Shell("echo \"$TAVREL_COM1\"; test -t 2 && echo console >&2; head -c 2 | tr a-z A-Z");
  line.AttachAsStdio(options);
  DoorProcess door(options);
  ASSERT_TRUE(line.WaitForBytes("stdio\n", 5s));
  line.Send("ok");
  ASSERT_TRUE(line.WaitForBytes("stdio\nOK", 5s));
  EXPECT_EQ(door.WaitForExit(5s), 0);
  EXPECT_TRUE(door.screen().Contains("console")) << door.Dump();
}

TEST(CallerLineTest, HangupIsSeenByTheChild) {
  CallerLine line;
  // cat ends only at end of file, so the text can appear only after the hang-up, not after the
  // typing.
  DoorOptions options = Shell("cat <&3 >/dev/null; echo carrier-lost");
  line.AttachTo(options);
  DoorProcess p(options);
  line.Send("some typing");
  line.Hangup();
  ASSERT_TRUE(p.WaitForText("carrier-lost", 5s));
  EXPECT_EQ(p.WaitForExit(5s), 0);
}

TEST(CallerLineTest, CallerScreenRendersAndAnswersQueries) {
  CallerLine line;
  // "Hi" leaves the cursor at column 3, so the answer is ESC[1;3R, exactly the six bytes head
  // takes. The test waits on the door, so that wait must also serve the caller's line for the
  // answer to be sent.
  DoorOptions options = Shell("printf '\\033[1;33mHi\\033[6n' >&3; head -c 6 <&3 | od -An -c");
  line.AttachTo(options);
  DoorProcess p(options);
  ASSERT_TRUE(p.WaitForText("033", 5s));
  EXPECT_EQ(p.WaitForExit(5s), 0);
  EXPECT_EQ(line.screen().Cell(1, 1).pc_fg, 14) << line.Dump();
  EXPECT_TRUE(p.screen().Contains("033   [   1   ;   3   R")) << p.Dump();
}

TEST(CallerLineTest, PtyVariantNamesTheSlave) {
  CallerLine line(CallerLine::Kind::kPty);
  // Port 2 is announced in TAVREL_COM2, here as a path the script opens itself. "ok" is sent
  // without a newline, so the line must not be buffering whole lines or head would never finish.
  DoorOptions options = Shell("exec 4<>\"$TAVREL_COM2\"; printf ready >&4; head -c 2 <&4 >&4");
  line.AttachTo(options, 2);
  EXPECT_EQ(line.slave_path().rfind("/dev/pts/", 0), 0u);
  DoorProcess p(options);
  ASSERT_TRUE(line.WaitForBytes("ready", 5s));
  line.Send("ok");
  ASSERT_TRUE(line.WaitForBytes("readyok", 5s));
  EXPECT_EQ(p.WaitForExit(5s), 0);
}

TEST(ScratchDirTest, WritesReadsAndRemoves) {
  std::string path;
  {
    ScratchDir dir;
    path = dir.path();
    // The explicit length keeps the NUL; built from the literal alone, the string would stop after
    // "x". The file's parent directory is created on the way.
    dir.WriteFile("sub/a.txt", std::string("x\0y\r\n", 5));
    EXPECT_EQ(dir.ReadFile("sub/a.txt"), std::string("x\0y\r\n", 5));
    EXPECT_FALSE(dir.ReadFile("missing").has_value());
    dir.MakeDir("locked");
    // An ordinary user cannot list a directory with mode 0, so the removal when dir goes out of
    // scope has to cope with that too.
    chmod(dir.PathOf("locked").c_str(), 0);
    dir.CopyExamples("ex");
    EXPECT_TRUE(dir.Exists("ex"));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
