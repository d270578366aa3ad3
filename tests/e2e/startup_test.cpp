// The door's start-up as the sysop meets it: the built binary on a
// pseudo-terminal, its working directory a scratch directory.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

// Code page 437's 0xFE as the terminal shows it.
constexpr std::string_view kSquare = "\xE2\x96\xA0";

// The square and one blank go before the text, so a search for the result matches a message only
// together with its marker. The square is three bytes in UTF-8 but one cell on the screen, so
// columns still count from it.
std::string Boxed(std::string_view text) { return std::string(kSquare) + " " + std::string(text); }

constexpr auto kShown = 5s;
// The sign-off alone pauses two seconds.
constexpr auto kEnded = 10s;

// A local call: the port field reads COM0:, so the rate on line 2 is
// never looked at.
std::string LocalDoorSys() {
  const std::vector<std::string> lines = {"COM0:", "2400", "N",         "1",         "Y",        "Y",        "Y",
                                          "Y",     "1",    "Jo Caller", "Somewhere", "555-0100", "555-0100", "secret",
                                          "100",   "12",   "12/22/26",  "2700",      "45",       "GR"};
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

// Each test gets a fixture of its own and with it a fresh scratch directory, so files written by
// one test are not there for the next.
class DoorStartupTest : public ::testing::Test {
 protected:
  DoorOptions Options(std::vector<std::string> args) const {
    DoorOptions options;
    options.args = std::move(args);
    // Relative names such as x.cfg are looked up from here, which is why the tests can pass bare
    // file names and still find what WriteConfig wrote.
    options.working_dir = dir_.path();
    return options;
  }

  // The first line is the BBS type and the fifth the locked rate. With the default "0" no rate is
  // asked for; "19200" locks the port and "19200word" is an error. The drop file is looked for in
  // the scratch directory itself.
  void WriteConfig(const std::string& name, const std::string& first_line, const std::string& fifth_line = "0") {
    dir_.WriteFile(name, DoorConfig(first_line, dir_.path(), fifth_line));
  }

  // The message shows at the start of a row and the door ends cleanly.
  static void ExpectErrorAndCleanEnd(DoorProcess& door, const std::string& message) {
    // A failed ASSERT leaves only this helper, not the test that called it. It has to come first:
    // the next line dereferences what Find returns, which is empty when the message is not on the
    // screen.
    ASSERT_TRUE(door.WaitForText(message, kShown));
    // Columns count from 1, so callers pass the text through Boxed; without the square the match
    // would begin further right and fail.
    EXPECT_EQ(door.screen().Find(message)->col, 1) << door.Dump();
    EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  }

  ScratchDir dir_;
};

TEST_F(DoorStartupTest, NoParameterIsReported) {
  DoorProcess door(Options({}));
  ExpectErrorAndCleanEnd(door, Boxed("ERROR: Config file name not specified on command line!"));
}

TEST_F(DoorStartupTest, TwoBellsPrecedeTheMessage) {
  DoorProcess door(Options({}));
  const std::string message = Boxed("ERROR: Config file name not specified on command line!");
  // The raw bytes are searched here, since the screen can count bells but cannot tell whether they
  // came before or after the text.
  ASSERT_TRUE(door.WaitForOutput(message, kShown));
  const std::string& raw = door.output().bytes();
  const auto at = raw.find(message);
  // Only the bytes ahead of the message are counted, so the number must be exactly two. The
  // screen's own count also takes in bells that come later, hence the looser check below.
  EXPECT_EQ(std::count(raw.begin(), raw.begin() + static_cast<long>(at), '\a'), 2) << EscapeBytes(raw.substr(0, at));
  EXPECT_GE(door.screen().Bells(), 2);
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
}

TEST_F(DoorStartupTest, MissingConfigurationFileIsReported) {
  DoorProcess door(Options({"nosuch.cfg"}));
  ExpectErrorAndCleanEnd(door, Boxed("ERROR: Unable to open file 'nosuch.cfg'!"));
}

TEST_F(DoorStartupTest, DirectoryAsConfigurationFileIsReported) {
  // A directory exists under the name and, unlike a missing file, can often be opened for reading
  // on Linux; only the read then fails. The door must report it in the same words.
  dir_.MakeDir("configs");
  DoorProcess door(Options({"configs"}));
  ExpectErrorAndCleanEnd(door, Boxed("ERROR: Unable to open file 'configs'!"));
}

TEST_F(DoorStartupTest, UnreadableConfigurationFileIsReported) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads a file whatever its permissions";
  WriteConfig("x.cfg", "GAP");
  // Mode 0 takes away the owner's read permission too. The scratch directory can still be emptied,
  // because removing a file needs permission on its directory, not on the file.
  ASSERT_EQ(chmod(dir_.PathOf("x.cfg").c_str(), 0), 0);
  DoorProcess door(Options({"x.cfg"}));
  ExpectErrorAndCleanEnd(door, Boxed("ERROR: Unable to open file 'x.cfg'!"));
}

TEST_F(DoorStartupTest, ConfigurationFileNameIsQuotedUnchanged) {
  // The directory exists, so only the file is missing. The name mixes cases and holds a blank,
  // which shows up any change of case or split at the blank in the quoted text.
  dir_.MakeDir("Sub");
  DoorProcess door(Options({"Sub/No Such.CFG"}));
  ExpectErrorAndCleanEnd(door, Boxed("ERROR: Unable to open file 'Sub/No Such.CFG'!"));
}

TEST_F(DoorStartupTest, LockedRateWithLettersJoinedIsAConfigurationError) {
  // The digits alone would make a valid rate. The door must refuse the whole line rather than read
  // 19200 and drop the rest.
  WriteConfig("x.cfg", "GAP", "19200word");
  DoorProcess door(Options({"x.cfg"}));
  ExpectErrorAndCleanEnd(door, Boxed("Error in configuration file 'x.cfg'!"));
}

TEST_F(DoorStartupTest, ConfigurationErrorComesBeforeTheLocalLogon) {
  WriteConfig("x.cfg", "GAP", "19200word");
  DoorProcess door(Options({"x.cfg", "/L"}));
  ExpectErrorAndCleanEnd(door, Boxed("Error in configuration file 'x.cfg'!"));
  // Checked after the door has ended, so a logon heading that came late would be seen as well.
  EXPECT_FALSE(door.screen().Contains("Local Logon")) << door.Dump();
}

TEST_F(DoorStartupTest, BlankBeforeTheBbsTypeIsQuotedInCapitals) {
  // Without the blank this would be the valid type GAP. The expected text keeps the blank but has
  // capitals, so the name is not trimmed, and it is raised to capitals before it is quoted.
  WriteConfig("x.cfg", " gap");
  DoorProcess door(Options({"x.cfg"}));
  ExpectErrorAndCleanEnd(door, Boxed("Error in configuration--invalid BBS type ' GAP'!"));
}

TEST_F(DoorStartupTest, IrqAbove15IsReportedAfterTheDropFile) {
  WriteConfig("x.cfg", "GAP");
  // A readable drop file leaves the IRQ as the only thing wrong; 16 is the first number above the
  // highest one allowed.
  dir_.WriteFile("DOOR.SYS", LocalDoorSys());
  DoorProcess door(Options({"x.cfg", "16"}));
  ExpectErrorAndCleanEnd(door, Boxed("ERROR: Invalid Nonstandard IRQ!"));
}

TEST_F(DoorStartupTest, IrqErrorFollowsTheLockedRate) {
  WriteConfig("x.cfg", "GAP", "19200");
  dir_.WriteFile("DOOR.SYS", LocalDoorSys());
  DoorProcess door(Options({"x.cfg", "16"}));
  const std::string error = Boxed("ERROR: Invalid Nonstandard IRQ!");
  // The error is the later of the two messages, so once it shows, the line about the locked rate
  // must already be on the screen.
  ASSERT_TRUE(door.WaitForText(error, kShown));
  const auto locked = door.screen().Find(Boxed("Serial port locked at: 19200"));
  ASSERT_TRUE(locked.has_value()) << door.Dump();
  // With the rate on row 5, say, the error must be at row 6, column 1: directly below, with no
  // blank row or other message between.
  EXPECT_EQ(door.screen().Find(error), (ScreenPos{locked->row + 1, 1})) << door.Dump();
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
}

TEST_F(DoorStartupTest, NegativeIrqIsReported) {
  WriteConfig("x.cfg", "GAP");
  dir_.WriteFile("DOOR.SYS", LocalDoorSys());
  // The minus sign must not make the argument pass for a switch; it is read as a number below the
  // range.
  DoorProcess door(Options({"x.cfg", "-1"}));
  ExpectErrorAndCleanEnd(door, Boxed("ERROR: Invalid Nonstandard IRQ!"));
}

TEST_F(DoorStartupTest, SignOffFollowsAnErrorOnALocalCall) {
  DoorProcess door(Options({"nosuch.cfg"}));
  const std::string message = Boxed("ERROR: Unable to open file 'nosuch.cfg'!");
  // Read during the sign-off's pause, while the door's picture is whole; a
  // repaint may arrive in pieces, so wait for all of it.
  auto signed_off = [&](const VtermScreen& s) {
    const auto title = s.Find(" =Tavrel=  ");
    // The row test guards the look one row down: a title on the last row has no row below it. The
    // credit counts as shown once that next row has any text.
    return s.Contains(message) && title && title->row < s.rows() && !s.RowText(title->row + 1).empty();
  };
  ASSERT_TRUE(door.WaitFor(signed_off, kShown, "the message, the title and the credit"));
  const VtermScreen& screen = door.screen();
  const ScreenPos error_at = *screen.Find(message);
  const ScreenPos title_at = *screen.Find(" =Tavrel=  ");
  EXPECT_EQ(title_at, (ScreenPos{error_at.row + 1, 1})) << door.Dump();
  // The title text starts with a blank, so its first visible character is in column 2; the credit
  // below is read at column 1.
  EXPECT_EQ(screen.Cell(title_at.row, 2).pc_fg, 10) << "the title is light green\n" << door.Dump();
  EXPECT_EQ(screen.Cell(title_at.row + 1, 1).pc_fg, 14) << "the credit is yellow\n" << door.Dump();
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
}

class LocalLogonTest : public DoorStartupTest {
 protected:
  void SetUp() override {
    // No drop file is written anywhere in this fixture: the name comes from the keyboard, so /L
    // has to work without one. The wall and an empty user log lie in the working directory.
    dir_.WriteFile("x.cfg", DoorConfig("GAP", "/tmp/x"));
    dir_.WriteFile("wall.dat", ElevenWallLines());
    dir_.WriteFile("user.log", "");
  }
};

TEST_F(LocalLogonTest, AsksForTheNameUntilOneIsGiven) {
  DoorProcess door(Options({"x.cfg", "/L"}));
  const std::string prompt = Boxed("Please enter your name: ");
  ASSERT_TRUE(door.WaitForText(prompt, kShown));
  const auto logon = door.screen().Find(Boxed("Local Logon"));
  ASSERT_TRUE(logon.has_value()) << door.Dump();
  EXPECT_EQ(door.screen().Find(prompt)->row, logon->row + 1) << door.Dump();

  door.SendKeys(keys::kEnter);
  // Enter alone gives an empty name, which is not accepted. A count of two means the first prompt
  // is still on the screen and the question was put again below it.
  ASSERT_TRUE(door.WaitFor([](const VtermScreen& s) { return s.Count("Please enter your name: ") == 2; }, kShown,
                           "the prompt a second time"));

  door.SendKeys("Jo Sysop");
  door.SendKeys(keys::kEnter);
  auto status_shown = [](const VtermScreen& s) {
    // The arguments are row, column and length: "Jo Sysop" fills columns 2 to 9 of row 24. Both
    // ends of the status line are awaited, as one row may be painted before the other.
    return s.TextAt(24, 2, 8) == "Jo Sysop" && s.TextAt(25, 66, 11) == "Time Left :";
  };
  ASSERT_TRUE(door.WaitFor(status_shown, kShown, "the whole status line"));
  // The wait above covers two fields only; a short silence lets the remaining cells arrive before
  // all 160 are compared.
  ASSERT_TRUE(door.WaitForQuiet(50ms, kShown));
  const VtermScreen& screen = door.screen();
  EXPECT_FALSE(screen.Contains("Please enter your name")) << "the screen was cleared\n" << door.Dump();
  EXPECT_EQ(screen.TextAt(25, 52, 7), "(LOCAL)") << door.Dump();
  EXPECT_EQ(screen.TextAt(25, 33, 15), "[HOME] For Help") << door.Dump();
  EXPECT_EQ(screen.TextAt(25, 2, 16), "Security Level: ") << door.Dump();
  for (int row = 24; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // In a PC attribute the high digit is the background and the low one the foreground, so 0x70
      // is black on light grey. Blank cells count too: the bar must have no gaps.
      EXPECT_EQ(screen.Cell(row, col).PcAttribute(), 0x70) << "status cell at row " << row << " column " << col << "\n"
                                                           << door.Dump();
      // Stops at the first wrong cell, so a bar in the wrong colour gives one failure with one
      // screen dump and not 160.
      if (screen.Cell(row, col).PcAttribute() != 0x70) return;
    }
  }
}

TEST_F(LocalLogonTest, SwitchInSmallLettersWorks) {
  DoorProcess door(Options({"x.cfg", "/l"}));
  ASSERT_TRUE(door.WaitForText(Boxed("Please enter your name: "), kShown));
  EXPECT_TRUE(door.screen().Contains(Boxed("Local Logon"))) << door.Dump();
}

TEST_F(LocalLogonTest, GoesOnIntoTheWallAndF9EndsTheDoor) {
  DoorProcess door(Options({"x.cfg", "/L"}));
  ASSERT_TRUE(door.WaitForText(Boxed("Please enter your name: "), kShown));
  door.SendKeys("Jo Sysop\r");
  // K is the eleventh letter, so waiting for that comment lets the wall be shown to its end before
  // the status line is checked for damage.
  ASSERT_TRUE(door.WaitForText("Wall comment K", kShown));
  // The wall's output stays inside the door window: the status line is
  // still in its place.
  EXPECT_EQ(door.screen().TextAt(24, 2, 8), "Jo Sysop") << door.Dump();
  EXPECT_EQ(door.screen().TextAt(25, 33, 15), "[HOME] For Help") << door.Dump();

  door.SendKeys(keys::kF9);
  ASSERT_TRUE(door.WaitForText(" =Tavrel=  ", kShown));
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
}

// The keyboard's own wait, for the sysop's name, ends on a kill from the
// BBS as every other wait does.
TEST_F(LocalLogonTest, AKillWhileTheNameIsAskedEndsTheDoor) {
  DoorProcess door(Options({"x.cfg", "/L"}));
  ASSERT_TRUE(door.WaitForText(Boxed("Please enter your name: "), kShown));
  // Taken before the signal is sent, so the measured time covers the whole way from the kill to
  // the exit.
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(door.pid(), SIGTERM), 0);
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  // Shorter than the sign-off's two-second pause: a door that ended properly but sat through that
  // pause would fail here, though kEnded would let it pass.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, 1500ms);
}

TEST_F(LocalLogonTest, WithoutATerminalTheDoorEndsWithAMessage) {
  DoorOptions options = Options({"x.cfg", "/L"});
  options.console = ConsoleMode::kNoTerminal;
  DoorProcess door(options);
  // Any exit status will do, as long as the door does not hang; what matters is the message
  // checked below.
  EXPECT_NE(door.WaitForExit(kEnded), DoorProcess::kTimedOut) << "the door waited for a keyboard\n" << door.Dump();
  std::string errors = door.errors().bytes();
  // Lower case makes the search below independent of how the message is capitalised. The lambda
  // takes unsigned char because tolower is undefined for negative values, which bytes above 0x7F
  // can be in a plain char.
  std::transform(errors.begin(), errors.end(), errors.begin(), [](unsigned char c) { return std::tolower(c); });
  EXPECT_TRUE(errors.find("terminal") != std::string::npos || errors.find("keyboard") != std::string::npos)
      << "standard error: " << EscapeBytes(door.errors().bytes());
}

// The sysop's terminal hangs up under a local call (an ssh session that
// drops): the door ends at once, as on a lost carrier.
TEST_F(LocalLogonTest, ATerminalThatHangsUpEndsTheCall) {
  DoorProcess door(Options({"x.cfg", "/L"}));
  ASSERT_TRUE(door.WaitForText(Boxed("Please enter your name: "), kShown));
  door.SendKeys("Jo Sysop\r");
  // The question shows that the logon is over and the call is in the wall, so the hang-up meets a
  // different wait from the one for the name.
  ASSERT_TRUE(door.WaitForText("[Y/N]", kShown));
  door.CloseTerminal();
  EXPECT_EQ(door.WaitForExit(3s), 0) << door.Dump();
  // A hang-up in the middle of the question must not post anything or leave the wall half written.
  EXPECT_EQ(dir_.ReadFile("wall.dat"), ElevenWallLines());
}

// A DOOR32.SYS local call (comm type 0, or one the door does not know)
// with no terminal: nobody can ever answer it, so the door ends at once
// with a message for the BBS's log.
TEST_F(DoorStartupTest, ALocalCallWithoutATerminalEndsAtOnce) {
  struct Case {
    const char* type;
    const char* also;  // a further line on standard error, or ""
  };
  for (const Case& c : {Case{"0", ""}, Case{"7", "comm type 7 is not known"}}) {
    SCOPED_TRACE(c.type);
    // Each pass builds its own directory with its own drop file, so the second type does not run
    // on what the first left behind. The fixture's directory is not used here.
    DoorDir files(DoorFiles{.config_name = "d.cfg",
                            .keyword = "DOOR32",
                            .drop = {{"door32.sys", NumberedLines(11,
                                                                  {{1, c.type},
                                                                   {2, "0"},
                                                                   {3, "0"},
                                                                   {4, "Some BBS"},
                                                                   {6, "Lo Cal"},
                                                                   {8, "50"},
                                                                   {9, "30"},
                                                                   {10, "1"},
                                                                   {11, "1"}},
                                                                  "\r\n")}}});
    DoorOptions options = files.options;
    options.console = ConsoleMode::kNoTerminal;
    DoorProcess door(options);
    EXPECT_EQ(door.WaitForExit(3s), 0) << door.Dump();
    // The door has already ended; the short wait is for its last bytes to be read from standard
    // error.
    EXPECT_TRUE(door.WaitForErrors("A local call needs the sysop's keyboard, and no terminal is attached!", 1s));
    if (*c.also != '\0') {
      EXPECT_TRUE(door.WaitForErrors(c.also, 1s));
    }
  }
}

// The drop file cannot be read, but the sysop named the caller's line: the
// caller gets one line instead of a blank screen, the sysop the report.
TEST_F(DoorStartupTest, AMissingDropFileTellsTheCallerOnTheNamedLine) {
  // The subdirectory is not created, so the configuration is sound and the drop file is what
  // start-up fails on.
  dir_.WriteFile("x.cfg", DoorConfig("GAP", dir_.path() + "/nowhere"));
  DoorOptions options = Options({"x.cfg"});
  options.console = ConsoleMode::kNoTerminal;
  CallerLine caller;
  // Has to come before the door is started, since it changes the options the process is started
  // with.
  caller.AttachTo(options, 1, 5);
  DoorProcess door(options);
  EXPECT_TRUE(caller.WaitForText("The wall could not start; your sysop has been told.", kShown)) << caller.Dump();
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  // Only the tail of the path is matched, as the scratch directory in front of it differs from run
  // to run.
  EXPECT_TRUE(door.WaitForErrors("/nowhere/DOOR.SYS not found!", 1s)) << door.Dump();
}

}  // namespace
