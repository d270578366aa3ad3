// Start-up: the command line, the configuration file, the local logon, the
// IRQ override, and the state the door is left in; and the sign-off at the end.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/core/exit.h"
#include "doorkit/core/startup.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/video.h"
#include "doorkit/serial/com.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/door_run.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_memory.h"

namespace {

namespace fs = std::filesystem;

// Whichever segment the console writes through: B000h in mode 7.
std::string ScreenRow(int row) { return RowText(row, video_segment_in_use()); }

int RowOf(const std::string& text) {
  for (int r = 1; r <= 25; ++r) {
    if (ScreenRow(r).find(text) != std::string::npos) return r;
  }
  return 0;
}

int Count(const std::string& text) {
  int n = 0;
  for (int r = 1; r <= 25; ++r) n += ScreenRow(r).find(text) != std::string::npos;
  return n;
}

// A DOOR.SYS of a local call (COM0:) for Jo Caller.
const char* kLocalDoorSys = "COM0:\r\n0\r\n8\r\n1\r\n\r\n\r\n\r\n\r\n\r\nJo Caller\r\n";

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    old_ = fs::current_path();
    fs::current_path(dir_);
    ResetDoorKit(clock_);
  }
  void TearDown() override {
    ReleaseDoorKit();
    fs::current_path(old_);
  }
  void Write(const std::string& name, const std::string& bytes) {
    fs::create_directories(fs::path(name).parent_path().empty() ? "." : fs::path(name).parent_path());
    std::ofstream(name, std::ios::binary) << bytes;
  }
  void CommandLine(std::vector<std::string> args) {
    args_ = std::move(args);
    args_.insert(args_.begin(), "tavrel-wall");
    argv_.clear();
    for (auto& a : args_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    dos_set_command_line(static_cast<int>(args_.size()), argv_.data());
  }
  // The drop directory start-up makes of a configuration's line 2 (the drop
  // file itself may well be missing: only the path matters).
  ShortString DropPathFrom(const std::string& line2) {
    halt_reset();
    DoorInfo = {};
    Write("door.cfg", "GAP\r\n" + line2 + "\r\n");
    CommandLine({"door.cfg"});
    Run(ReadConfig);
    return DoorInfo.dropFilePath;
  }
  // Runs f; returns the exit code it ended with, or -1 when it returned.
  int Run(const std::function<void()>& f) {
    try {
      f();
    } catch (const HaltException& e) {
      return e.code;
    }
    return -1;
  }

  ManualClock clock_;
  ScratchDir scratch_;
  fs::path dir_, old_;
  std::vector<std::string> args_;
  std::vector<char*> argv_;
};

TEST_F(StartupTest, UpperCaseChangesOnlyAToZ) {
  EXPECT_EQ(UpperCase("abc xyz ABC 09 {|}"), "ABC XYZ ABC 09 {|}");
  EXPECT_EQ(UpperCase("\x82t\xA0"), "\x82T\xA0");  // code page 437 letters stay
  EXPECT_EQ(UpperCase(""), "");
}

int OpenDescriptors() {
  return static_cast<int>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
}

struct FailureCase {
  const char* name;
  std::vector<std::string> args;
  std::string config;  // written as door.cfg unless empty
  std::string message;
};

TEST_F(StartupTest, FailuresReportAndEndWithZero) {
  const std::string gap = DoorConfig("GAP", "drop");
  const FailureCase cases[] = {
      {"no parameter", {}, "", "\xFE ERROR: Config file name not specified on command line!"},
      {"missing file", {"nosuch.cfg"}, "", "\xFE ERROR: Unable to open file 'nosuch.cfg'!"},
      {"a directory", {"drop"}, gap, "\xFE ERROR: Unable to open file 'drop'!"},
      {"letters joined to the rate",
       {"door.cfg"},
       DoorConfig("GAP", "drop", "19200word"),
       "\xFE Error in configuration file 'door.cfg'!"},
      {"a bad rate comes before the logon",
       {"door.cfg", "/L"},
       DoorConfig("GAP", "drop", "$xyz"),
       "\xFE Error in configuration file 'door.cfg'!"},
      {"a blank before the keyword",
       {"door.cfg"},
       DoorConfig(" gap", "drop"),
       "\xFE Error in configuration--invalid BBS type ' GAP'!"},
      {"IRQ 16", {"door.cfg", "16"}, gap, "\xFE ERROR: Invalid Nonstandard IRQ!"},
      {"IRQ -1", {"door.cfg", "-1"}, gap, "\xFE ERROR: Invalid Nonstandard IRQ!"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    con_reset_headless();
    halt_reset();
    DoorInfo = {};
    Write("drop/door.sys", kLocalDoorSys);
    if (!c.config.empty()) Write("door.cfg", c.config);
    CommandLine(c.args);
    int open_before = OpenDescriptors();
    EXPECT_EQ(Run(DoorInit), 0);
    // Every failure gives the configuration file back.
    EXPECT_EQ(OpenDescriptors(), open_before);
    int row = RowOf(c.message);
    ASSERT_NE(row, 0) << "not on the screen: " << c.message;
    // The two bells sound; they are not glyphs on the screen.
    EXPECT_EQ(ScreenRow(row).find('\x07'), std::string::npos);
    fs::remove("door.cfg");
  }
}

// A FIFO named as the configuration file is refused at once, as a file that
// cannot be opened; the alarm fails the test if the open waits instead.
TEST_F(StartupTest, AFifoAsTheConfigurationIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo("fifo.cfg", 0666), 0);
  CommandLine({"fifo.cfg"});
  alarm(10);
  EXPECT_EQ(Run(DoorInit), 0);
  alarm(0);
  EXPECT_NE(RowOf("\xFE ERROR: Unable to open file 'fifo.cfg'!"), 0);
}

// A local call with no keyboard behind the console can never be answered:
// it ends at once, before the driver or the screen, and without the pause
// of a sign-off that nobody would see.
TEST_F(StartupTest, ALocalCallWithNoKeyboardEndsAtOnce) {
  con_reset_headless();
  Write("drop/door.sys", kLocalDoorSys);
  Write("door.cfg", "GAP\r\ndrop\r\n");
  CommandLine({"door.cfg"});
  const std::int64_t before = clock_.NowMicros();
  EXPECT_EQ(Run(DoorInit), 0);
  EXPECT_NE(RowOf("\xFE ERROR: A local call needs the sysop's keyboard, and no terminal is attached!"), 0);
  EXPECT_EQ(RowOf(" =Tavrel="), 0) << "nobody is there to read a sign-off";
  EXPECT_LT(clock_.NowMicros() - before, 100'000);
}

TEST_F(StartupTest, ConfigurationLinesAndTheLockedRate) {
  struct Case {
    const char* name;
    std::string config;
    std::int32_t locked;
    std::string line3;
    bool locked_line;
  };
  const Case cases[] = {
      {"two lines only", "GAP\r\ndrop\r\n", 0, "", false},
      {"the rate ends at a blank", "GAP\r\ndrop\r\nthree\r\n\r\n19200 baud locked\r\n", 19200, "three", true},
      {"empty lines before the rate are passed over", "GAP\ndrop\n\n\n\n9600\n", 9600, "", true},
      {"lower-case keyword", "gap\r\ndrop\r\n free \r\n\r\n0\r\n", 0, " free ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con_reset_headless();
    halt_reset();
    DoorInfo = {};
    Write("drop/door.sys", kLocalDoorSys);
    Write("door.cfg", c.config);
    CommandLine({"door.cfg"});
    ReadConfig();
    EXPECT_EQ(DoorInfo.lockedBaud, c.locked);
    EXPECT_EQ(DoorInfo.configLine3, c.line3);
    EXPECT_EQ(DoorInfo.dropFilePath, "drop\\");
    EXPECT_EQ(DoorInfo.userName, "Jo Caller");
    EXPECT_EQ(RowOf("\xFE Serial port locked at: " + std::to_string(c.locked)) != 0, c.locked_line);
  }
}

TEST_F(StartupTest, DropDirectoryGetsOneBackslash) {
  const struct {
    std::string line2;
    std::string path;
  } cases[] = {{"C:\\BBS", "C:\\BBS\\"}, {"sub\\", "sub\\"}, {"sub/", "sub/\\"}};
  for (const auto& c : cases) EXPECT_EQ(DropPathFrom(c.line2), c.path) << c.line2;
  // An empty line stands for the root.
  EXPECT_EQ(DropPathFrom(""), "\\");
}

// One configuration for every node: the drop directory from the environment.
TEST_F(StartupTest, DropDirectoryTakesVariables) {
  setenv("TVW_BASE", "/bbs/node", 1);
  setenv("TVW_NODE", "2", 1);
  setenv("TVW_INNER", "${TVW_NODE}", 1);
  const struct {
    std::string line2;
    std::string path;
  } cases[] = {
      {"${TVW_BASE}", "/bbs/node\\"},
      {"${TVW_BASE}${TVW_NODE}/drop", "/bbs/node2/drop\\"},
      {"x${TVW_NODE}\\", "x2\\"},
      // The value is text, never expanded again.
      {"${TVW_INNER}", "${TVW_NODE}\\"},
      // What is no ${NAME} stays as written.
      {"$TVW_NODE", "$TVW_NODE\\"},
      {"${TVW_NODE", "${TVW_NODE\\"},
      {"${}", "${}\\"},
      {"${2X}", "${2X}\\"},
      {"$${TVW_NODE}}", "$2}\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(DropPathFrom(c.line2), c.path) << c.line2;
  unsetenv("TVW_BASE");
  unsetenv("TVW_NODE");
  unsetenv("TVW_INNER");
}

TEST_F(StartupTest, UnsetVariableInTheDropDirectoryIsAFailure) {
  unsetenv("TVW_UNSET");
  setenv("TVW_EMPTY", "", 1);
  for (const char* name : {"TVW_UNSET", "TVW_EMPTY"}) {
    SCOPED_TRACE(name);
    con_reset_headless();
    halt_reset();
    DoorInfo = {};
    Write("drop/door.sys", kLocalDoorSys);
    Write("door.cfg", std::string("GAP\r\ndrop/${") + name + "}\r\n");
    CommandLine({"door.cfg"});
    EXPECT_EQ(Run(ReadConfig), 0);
    EXPECT_EQ(RowOf(std::string("\xFE ERROR: Environment variable '") + name + "' in the configuration is not set!"),
              1);
    EXPECT_EQ(DoorInfo.userName, "");
  }
  unsetenv("TVW_EMPTY");
}

TEST_F(StartupTest, VariableThatMakesThePathTooLongIsAFailure) {
  setenv("TVW_LONG", std::string(200, 'a').c_str(), 1);
  Write("door.cfg", "GAP\r\n${TVW_LONG}/${TVW_LONG}\r\n");
  CommandLine({"door.cfg"});
  EXPECT_EQ(Run(ReadConfig), 0);
  EXPECT_EQ(RowOf("\xFE ERROR: Drop file path is too long with 'TVW_LONG' put in!"), 1);
  unsetenv("TVW_LONG");
}

TEST_F(StartupTest, IrqOverride) {
  const struct {
    const char* param;
    std::int16_t irq;
  } cases[] = {{"5", 5}, {"0", 0}, {"abc", 0}, {"$A", 10}, {"65541", 5}, {" 7", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.param);
    con_reset_headless();
    halt_reset();
    machine_reset();
    DoorInfo = {};
    Write("drop/door.sys", kLocalDoorSys);
    Write("door.cfg", "GAP\r\ndrop\r\n");
    CommandLine({"door.cfg", c.param});
    kbd_script("");  // the sysop's keyboard, for the local call
    DoorInit();
    EXPECT_EQ(DoorInfo.irqNumber, c.irq);
    EXPECT_EQ(DoorInfo.userName, "Jo Caller");  // a number never means a local logon
  }
}

TEST_F(StartupTest, LocalLogonAsksUntilANameIsTyped) {
  Write("door.cfg", DoorConfig("GAP", "drop", "19200"));
  CommandLine({"door.cfg", "/l"});
  kbd_script("\rAnn Marie Smith\r");
  ReadConfig();
  EXPECT_EQ(RowOf("\xFE Local Logon"), 1);
  EXPECT_EQ(Count("\xFE Please enter your name:"), 2);
  EXPECT_EQ(DoorInfo.userName, "Ann Marie Smith");
  // No drop file, no backslash, no locked-rate line.
  EXPECT_EQ(DoorInfo.dropFilePath, "drop");
  EXPECT_EQ(RowOf("locked"), 0);
  EXPECT_EQ(DoorInfo.baudRate, 0);
  EXPECT_EQ(DoorInfo.comPort, 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 60);
  EXPECT_TRUE(DoorInfo.ansiEnabled);
  EXPECT_EQ(DoorInfo.nodeNumber, 1);
  EXPECT_FALSE(DoorInfo.errorCorrected);
}

// The logon returns before the keyword is looked at, so a local logon works
// whatever line 1 says.
TEST_F(StartupTest, LocalLogonComesBeforeTheBbsType) {
  Write("door.cfg", "NOSUCHBBS\r\n");
  CommandLine({"door.cfg", "/L"});
  kbd_script("Jo\r");
  ReadConfig();
  EXPECT_EQ(DoorInfo.userName, "Jo");
  EXPECT_EQ(RowOf("invalid BBS type"), 0);
}

TEST_F(StartupTest, LocalLogonWithoutAKeyboardEndsInsteadOfWaiting) {
  Write("door.cfg", "GAP\r\ndrop\r\n");
  CommandLine({"door.cfg", "/L"});
  EXPECT_EQ(Run(ReadConfig), 0);
  EXPECT_NE(RowOf("no terminal is attached"), 0);
}

TEST_F(StartupTest, FirstName) {
  const struct {
    const char* name;
    const char* first;
  } cases[] = {{"Ann Marie Smith", "Ann"}, {"Solo", "Solo"}, {" Leading", ""}, {"", ""}};
  for (const auto& c : cases) {
    DoorInfo.userName = c.name;
    SetFirstName();
    EXPECT_EQ(DoorInfo.firstName, c.first) << c.name;
  }
}

TEST_F(StartupTest, DoorInitLeavesTheDoorWindowAndTheStatusLine) {
  Write("door.cfg", "GAP\r\ndrop\r\n");
  CommandLine({"door.cfg", "/L"});
  kbd_script("Jo Sysop\r");
  DoorInit();
  EXPECT_EQ(ScreenRow(1), "");  // the logon dialogue was cleared away
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 1);
  EXPECT_EQ(con_text_attr(), 0x07);
  EXPECT_EQ(ScreenRow(24).substr(0, 10), " Jo Sysop ");
  EXPECT_NE(ScreenRow(25).find("(LOCAL)"), std::string::npos);
  // The window is rows 1-23: a move to row 24 is outside it.
  con_goto_xy(1, 24);
  EXPECT_EQ(con_where_y(), 1);
  EXPECT_EQ(video.videoSegment, 0xB800);
}

TEST_F(StartupTest, MonochromeDisplayUsesSegmentB000) {
  con_reset_headless(7);
  Write("door.cfg", "GAP\r\ndrop\r\n");
  CommandLine({"door.cfg", "/L"});
  kbd_script("Mono\r");
  DoorInit();
  EXPECT_EQ(video.videoSegment, 0xB000);
}

TEST_F(StartupTest, SignOffOnALocalCall) {
  Write("door.cfg", "GAP\r\ndrop\r\n");
  CommandLine({"door.cfg", "/L"});
  kbd_script("Jo Sysop\r");
  DoorInit();
  std::int64_t before = clock_.NowMicros();
  EXPECT_EQ(Run([] { Halt(0); }), 0);
  EXPECT_NE(RowOf(" =Tavrel="), 0);
  EXPECT_GE(clock_.NowMicros() - before, 2'000'000);  // the pause after the credit line
  EXPECT_EQ(ScreenRow(24), "");                       // the status rows are cleared
  EXPECT_EQ(ScreenRow(25), "");
}

TEST_F(StartupTest, NoSignOffWhenTheCarrierIsGone) {
  ScriptedLine line;
  machine_attach_line(1, &line);
  Write("drop/door.sys", "COM1:\r\n19200\r\n8\r\n1\r\n\r\n\r\n\r\n\r\n\r\nRemote\r\n");
  Write("door.cfg", "GAP\r\ndrop\r\n");
  CommandLine({"door.cfg"});
  DoorInit();
  ASSERT_TRUE(DoorInfo.portOpen);
  line.SetCarrier(false);
  machine_delay_ms(1);
  line.TakeSent();
  std::int64_t before = clock_.NowMicros();
  EXPECT_EQ(Run([] { Halt(0); }), 0);
  EXPECT_LT(clock_.NowMicros() - before, 100'000);
  EXPECT_EQ(line.TakeSent().find("Tavrel"), std::string::npos);
  EXPECT_FALSE(DoorInfo.portOpen);
  EXPECT_EQ(RowOf("=Tavrel="), 0);
}

// A remote call the door could not serve would leave it deaf until the idle
// watchdog, holding the node: a rate the UART cannot be set to, or a port
// with no driver when no sysop is at a keyboard to take the call by hand.
TEST_F(StartupTest, RemoteCallsTheDoorCannotServeFailAtStart) {
  struct Case {
    const char* name;
    const char* port;
    const char* rate;
    const char* locked;
    std::string message;  // empty: the door starts
  };
  const Case cases[] = {
      {"1 bps: the divisor needs 17 bits", "COM1:", "1", "0",
       "\xFE ERROR: The serial port cannot run at 1 bps (2 to 115200)!"},
      {"a negative rate", "COM1:", "-300", "0", "\xFE ERROR: The serial port cannot run at -300 bps (2 to 115200)!"},
      {"a divisor of 0", "COM1:", "230400", "0", "\xFE ERROR: The serial port cannot run at 230400 bps (2 to 115200)!"},
      {"a locked rate counts, not the caller's", "COM1:", "19200", "1",
       "\xFE ERROR: The serial port cannot run at 1 bps (2 to 115200)!"},
      {"COM9 with no terminal", "COM9:", "19200", "0",
       "\xFE ERROR: COM9 has no driver! Give the door COM1-COM4 (TAVREL_COM1..4)."},
      {"the slowest rate", "COM1:", "2", "0", ""},
      {"the fastest rate", "COM1:", "115200", "0", ""},
      {"a locked rate makes the caller's rate harmless", "COM1:", "-1", "38400", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    con_reset_headless();
    halt_reset();
    machine_reset();
    DoorInfo = {};
    ScriptedLine line;
    machine_attach_line(1, &line);
    Write("drop/door.sys", std::string(c.port) + "\r\n" + c.rate + "\r\n8\r\n1\r\n\r\n\r\n\r\n\r\n\r\nRemote\r\n");
    Write("door.cfg", DoorConfig("GAP", "drop", c.locked));
    CommandLine({"door.cfg"});
    if (c.message.empty()) {
      EXPECT_EQ(Run(DoorInit), -1);
      EXPECT_TRUE(DoorInfo.portOpen);
    } else {
      EXPECT_EQ(Run(DoorInit), 0);
      EXPECT_FALSE(DoorInfo.portOpen);
      EXPECT_NE(RowOf(c.message), 0) << "not on the screen: " << c.message;
    }
    ComClose();
  }
}

// A caller who holds sending with XOFF would keep the sign-off waiting; the
// door ends without it, at once.
TEST_F(StartupTest, NoSignOffToACallerWhoPausedSending) {
  ScriptedLine line;
  DroppingLine wire(line, clock_);
  // A door that waited for the pause to end would end only with the carrier.
  wire.DropCarrierAt(clock_.NowMicros() + 3'600'000'000LL);
  machine_attach_line(1, &wire);
  Write("drop/door.sys", "COM1:\r\n19200\r\n8\r\n1\r\n\r\n\r\n\r\n\r\n\r\nRemote\r\n");
  Write("door.cfg", "GAP\r\ndrop\r\n");
  CommandLine({"door.cfg"});
  DoorInit();
  ASSERT_TRUE(DoorInfo.portOpen);
  line.Push("\x13");
  machine_delay_ms(5);
  ASSERT_EQ(comState.xoffPaused, 1);
  line.TakeSent();
  std::int64_t before = clock_.NowMicros();
  EXPECT_EQ(Run([] { Halt(0); }), 0);
  EXPECT_LT(clock_.NowMicros() - before, 100'000);
  EXPECT_EQ(line.TakeSent().find("Tavrel"), std::string::npos);
  EXPECT_FALSE(DoorInfo.portOpen);
  EXPECT_EQ(RowOf("=Tavrel="), 0);
}

}  // namespace
