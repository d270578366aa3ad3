// tavrel-dropinfo end to end: the built program on plain pipes prints what
// the door reads from each case of the drop-file table, gives the door's own
// report when a file is missing or bad, and leaves the serial ports alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/dropfile_cases.h"
#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

// Upper bound handed to WaitForExit in these tests; a program still running after it fails the
// exit check instead of hanging the run.
constexpr auto kEnded = 10s;
// Drop files are built with either line end: the DOOR32.SYS and TRIBBS.SYS failure cases use a
// bare line feed, the DOOR.SYS ones carriage return and line feed.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
// Code page 437's 0xFE as the console's copy on standard error spells it.
constexpr std::string_view kSquare = "\xE2\x96\xA0";

// The report spells flags as words; std::to_string on a bool would give 1 or 0 and the exact
// comparison would fail.
const char* Bool(bool b) { return b ? "true" : "false"; }

// What the tool prints of the settings when there is no settings file.
constexpr std::string_view kNoSettings =
    "settingsFile=tavrel-wall.toml (absent)\n"
    "setting.caller.name=real\n"
    "setting.console.local=true\n"
    "setting.wall.show_poster=false\n"
    "setting.wall.show_date=false\n"
    "setting.wall.header=\"\"\n"
    "setting.wall.header_plain=\"\"\n"
    "setting.wall.min_level=0\n"
    "setting.wall.posts_per_day=0\n"
    "setting.wall.twits=[]\n"
    "setting.wall.post_empty=false\n"
    "setting.wall.pipe_codes=keep\n"
    "setting.net=off\n";

// Builds the whole standard output so that a test can compare it byte for byte, which also catches
// an extra, missing or reordered line. The third and fourth configuration lines, the locked rate
// and the drop path are separate arguments because they come from the configuration and not from
// the drop file. It fits runs without a settings file, for a caller who posts under the real name
// and may post.
std::string ExpectedReport(const ReaderFields& f, const std::string& line3, const std::string& line4,
                           const std::string& locked, const std::string& drop_path, const std::string& extra = "") {
  // A vector keeps the order the tool prints in; a map would sort the names and break the
  // comparison.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"userName", f.userName},
      {"firstName", f.firstName},
      {"doorName", ""},
      {"userLocation", f.userLocation},
      {"userPhone", f.userPhone},
      {"ansiEnabled", Bool(f.ansiEnabled)},
      {"securityLevel", std::to_string(f.securityLevel)},
      {"baudRate", std::to_string(f.baudRate)},
      {"minutesAllowed", std::to_string(f.minutesAllowed)},
      {"configLine3", line3},
      {"configLine4", line4},
      {"lockedBaud", locked},
      {"dropFilePath", drop_path},
      {"userAlias", f.userAlias},
      {"errorCorrected", Bool(f.errorCorrected)},
      {"nodeNumber", std::to_string(f.nodeNumber)},
      {"irqNumber", "0"},
      {"portOpen", "false"},
      {"comPort", std::to_string(f.comPort)},
  };
  std::string out;
  for (const auto& [name, value] : fields) out += name + "=" + value + "\n";
  // Lines peculiar to one format go in through extra, directly after comPort and before the
  // settings, as DOOR32.SYS needs for its door32CommType and the lines after it.
  return out + extra + std::string(kNoSettings) + "postingName=" + f.userName + "\nmayPost=yes\n";
}

// A scratch directory with the configuration in door.cfg and the drop
// files in drop/.
struct ToolSetup : DoorDir {
  // A locked rate of "0" stands for no lock: the format test below then expects no message about a
  // locked port.
  ToolSetup(const std::string& keyword, const std::vector<DropFile>& files, const std::string& locked = "0")
      : DoorDir(DoorFiles{.keyword = keyword,
                          .drop = files,
                          .drop_in_subdir = true,
                          .locked_rate = locked,
                          .line3 = std::string(kLine3),
                          .line4 = std::string(kLine4),
                          .wall = NumberedLines(11, {}, kCrLf)}) {}

  // Works on a copy of the inherited options, so a test can add environment variables for one run
  // without touching the next. The same setup can start the tool or, given the other binary, the
  // door on identical files.
  DoorOptions Options(const std::string& program = TAVREL_DROPINFO_BINARY) const {
    DoorOptions tool = options;
    tool.program = program;
    tool.console = ConsoleMode::kNoTerminal;
    return tool;
  }

  // The report line for a drop file of the given suffix, as both programs
  // put it on standard error.
  std::string Report(std::string_view prefix, std::string_view suffix) const {
    // The suffix is the file name plus whatever ends the message, so prefix "ERROR: " and suffix
    // "DOOR.SYS not found!" give the square, a space, "ERROR: ", the drop directory, a slash and
    // "DOOR.SYS not found!".
    return std::string(kSquare) + " " + std::string(prefix) + drop_dir + "/" + std::string(suffix);
  }

  // These two must come back unchanged in configLine3 and configLine4; the blanks around the
  // second would show up any trimming.
  static constexpr std::string_view kLine3 = "Node 1 setup";
  static constexpr std::string_view kLine4 = "  kept as written  ";
};

// The line of the errors that holds the message, without its line end.
std::string LineWith(const std::string& errors, std::string_view message) {
  // Takes the first occurrence. A missing message gives an empty string, so the caller's
  // comparison fails with the full error text printed beside it.
  const size_t at = errors.find(message);
  if (at == std::string::npos) return "";
  // Searches backwards for the line end before the message; finding none means the message is on
  // the first line, which begins at 0. In "a\nxERROR y\n" the message is at 3 and the line end
  // before it at 1, so the line begins at 2.
  const size_t start = errors.rfind('\n', at);
  const size_t begin = start == std::string::npos ? 0 : start + 1;
  // In that example the next line end is at 10, so 8 characters are taken: "xERROR y". Without a
  // final line end, find returns npos and the huge count is cut by substr at the end of the text.
  return errors.substr(begin, errors.find('\n', at) - begin);
}

// Goes through the whole case table, also the cases that the door's own end-to-end run leaves out,
// with a fresh directory for each so that no file of one format is there for the next.
TEST(DropInfoTest, PrintsWhatTheDoorReadsForEachFormat) {
  for (const DropFileCase& format : DropFileCases()) {
    SCOPED_TRACE(format.label);
    ToolSetup setup(format.keyword, format.files, format.locked_rate);
    DoorProcess tool(setup.Options());
    // The exit is awaited before the output is compared, as a report still being written would
    // differ from the expected one.
    EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
    const std::string expected =
        ExpectedReport(format.expected, std::string(ToolSetup::kLine3), std::string(ToolSetup::kLine4),
                       format.locked_rate, setup.drop_dir, format.tool_extra);
    EXPECT_EQ(tool.output().bytes(), expected) << "standard error: " << EscapeBytes(tool.errors().bytes());
    // The lock message belongs on standard error: the exact comparison above would fail if it were
    // mixed into the report. Without a lock, standard error must stay empty.
    if (format.locked_rate != "0") {
      EXPECT_NE(tool.errors().bytes().find(std::string(kSquare) + " Serial port locked at: " + format.locked_rate),
                std::string::npos)
          << "standard error: " << EscapeBytes(tool.errors().bytes());
    } else {
      EXPECT_EQ(tool.errors().bytes(), "");
    }
  }
}

// The directory shows as the Linux path it stands for: written with a
// trailing backslash it is the same directory.
TEST(DropInfoTest, TrailingBackslashOnTheDirectoryShowsAsTheLinuxPath) {
  // The map gives line numbers and their text in a file of 20 lines. COM0: makes the call local,
  // hence the port and speed of 0 expected below.
  const std::string door_sys =
      NumberedLines(20, {{1, "COM0:"}, {4, "1"}, {10, "Jo Local"}, {15, "0"}, {19, "60"}, {20, "NG"}}, kCrLf);
  ToolSetup setup("GAP", {{"door.sys", door_sys}});
  // Replaces the door.cfg that the setup wrote. This one is made without the third and fourth
  // lines or a locked rate, so the report is expected with two empty strings and "0".
  setup.dir.WriteFile("door.cfg", DoorConfig("GAP", setup.drop_dir + "\\"));
  DoorProcess tool(setup.Options());
  EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
  const ReaderFields local{.userName = "Jo Local",
                           .firstName = "Jo",
                           .userAlias = "",
                           .userLocation = "",
                           .userPhone = "",
                           .ansiEnabled = false,
                           .securityLevel = 0,
                           .baudRate = 0,
                           .minutesAllowed = 60,
                           .errorCorrected = false,
                           .nodeNumber = 1,
                           .comPort = 0};
  // The expected path is drop_dir without the backslash that the configuration carries.
  EXPECT_EQ(tool.output().bytes(), ExpectedReport(local, "", "", "0", setup.drop_dir))
      << "standard error: " << EscapeBytes(tool.errors().bytes());
}

// What the settings mean for this caller: the name posts go under, and
// whether and why not he may post on the wall of the directory.
TEST(DropInfoTest, SaysWhetherThisCallerMayPost) {
  const std::string door_sys = NumberedLines(
      36, {{1, "COM1:"}, {2, "19200"}, {4, "1"}, {10, "Jo Caller"}, {15, "5"}, {19, "60"}, {20, "GR"}, {36, "Joey"}},
      kCrLf);
  // An empty settings file must act like an absent one. Level 5 is below the minimum of 10, so the
  // second caller is refused. In the third, "JOEY" matches the alias Joey despite the capitals,
  // and the posting name is the alias because the settings ask for it.
  const struct {
    const char* toml;
    const char* says;
  } cases[] = {
      {"", "postingName=Jo Caller\nmayPost=yes\n"},
      {"[wall]\nmin_level = 10\n", "postingName=Jo Caller\nmayPost=no, level 5 below min_level 10\n"},
      {"[caller]\nname = \"alias\"\n[wall]\ntwits = [\"JOEY\"]\n",
       "postingName=Joey\nmayPost=no, the name or alias is among the twits\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    ToolSetup setup("GAP", {{"door.sys", door_sys}});
    setup.dir.WriteFile("tavrel-wall.toml", c.toml);
    DoorProcess tool(setup.Options());
    EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
    const std::string& out = tool.output().bytes();
    // Must stop the test here: with output shorter than the expected ending, the unsigned
    // subtraction below would wrap and substr would throw.
    ASSERT_GE(out.size(), std::string(c.says).size()) << out;
    // Compares the ending alone, because the settings lines before it differ from case to case.
    EXPECT_EQ(out.substr(out.size() - std::string(c.says).size()), c.says) << out;
  }
}

// One start-up failure: the files to lay out, and the parts of the message that stand before and
// after the drop directory's path. The directory is known only once the setup exists, so the full
// line is put together later by ToolSetup::Report.
struct FailureCase {
  std::string label;
  std::string keyword;
  std::vector<DropFile> files;
  std::string prefix;
  std::string suffix;
};

// Each case has one thing wrong, so the message can have one cause: USERS is present when
// PCBOARD.SYS is absent, and the other way round.
std::vector<FailureCase> Failures() {
  const std::string not_found = "ERROR: ";
  const std::string read_other = "ERROR reading from file: ";
  // One byte shorter than the 128-byte record next to it, which makes it the shortest possible
  // truncation.
  std::string short_pcboard(127, ' ');
  std::string pcboard(128, ' ');
  PutInt16(pcboard, 23, 3);  // USERS holds one record only
  pcboard[125] = '0';
  // The wording differs by format and is compared exactly: a bad number in DOOR32.SYS or DOOR.SYS
  // gives "Could not read from file" with no exclamation mark, while TRIBBS.SYS and the PCBoard
  // files give "reading from file" with one. Names are reported in capitals even where the file on
  // disk is door32.sys.
  return {
      {"DOOR.SYS absent", "GAP", {}, not_found, "DOOR.SYS not found!"},
      {"DORINFO1.DEF absent", "RBBS", {}, not_found, "DORINFO1.DEF not found!"},
      {"CALLINFO.BBS absent", "WC", {}, not_found, "CALLINFO.BBS not found!"},
      {"SFDOORS.DAT absent", "SF", {}, not_found, "SFDOORS.DAT not found!"},
      {"PCBOARD.SYS absent", "PCB", {{"USERS", std::string(400, ' ')}}, not_found, "PCBOARD.SYS not found!"},
      {"USERS absent", "PCB", {{"PCBOARD.SYS", pcboard}}, not_found, "USERS not found!"},
      {"CHAIN.TXT absent", "WWIV", {}, not_found, "CHAIN.TXT not found!"},
      {"TRIBBS.SYS absent", "TRIBBS", {}, not_found, "TRIBBS.SYS not found!"},
      {"DOOR32.SYS absent", "DOOR32", {}, not_found, "DOOR32.SYS not found!"},
      {"letter in DOOR32.SYS line 8",
       "DOOR32",
       {{"door32.sys", NumberedLines(11, {{1, "0"}, {2, "0"}, {6, "Jo"}, {8, "high"}}, kLf)}},
       "ERROR: Could not read from file: ",
       "DOOR32.SYS"},
      {"letter in DOOR.SYS line 15",
       "GAP",
       {{"DOOR.SYS", NumberedLines(20, {{1, "COM0:"}, {10, "Jo"}, {15, "high"}}, kCrLf)}},
       "ERROR: Could not read from file: ",
       "DOOR.SYS"},
      {"letter in TRIBBS.SYS line 11",
       "TRIBBS",
       {{"TRIBBS.SYS", NumberedLines(19, {{2, "Jo"}, {4, "1"}, {7, "9"}, {11, "node"}}, kLf)}},
       read_other,
       "TRIBBS.SYS!"},
      {"PCBOARD.SYS of 127 bytes",
       "PCB",
       {{"PCBOARD.SYS", short_pcboard}, {"USERS", std::string(400, ' ')}},
       read_other,
       "PCBOARD.SYS!"},
      {"USERS record past the end",
       "PCB",
       {{"PCBOARD.SYS", pcboard}, {"USERS", std::string(400, ' ')}},
       read_other,
       "USERS!"},
  };
}

// The tool and the door, on the same files, give the same report; the door
// runs alongside each tool run, headless as a BBS without a console has it.
TEST(DropInfoTest, FailureIsTheDoorsOwnReportAndExitCode) {
  // Members are destroyed in reverse order, so both processes go before the directory they run in.
  // The pointers let a Pair move into the vector while the processes stay where they were built.
  struct Pair {
    FailureCase failure;
    std::unique_ptr<ToolSetup> setup;
    std::unique_ptr<DoorProcess> tool;
    std::unique_ptr<DoorProcess> door;
  };
  // All programs are started in this first loop and awaited in the second, so their running times
  // overlap instead of adding up.
  std::vector<Pair> pairs;
  for (FailureCase& failure : Failures()) {
    // The case is moved out of the list here; from this point its fields must be read through
    // p.failure.
    Pair p{std::move(failure), nullptr, nullptr, nullptr};
    p.setup = std::make_unique<ToolSetup>(p.failure.keyword, p.failure.files);
    p.tool = std::make_unique<DoorProcess>(p.setup->Options());
    p.door = std::make_unique<DoorProcess>(p.setup->Options(TAVREL_WALL_BINARY));
    pairs.push_back(std::move(p));
  }
  for (Pair& p : pairs) {
    SCOPED_TRACE(p.failure.label);
    // The door ends with 0 as after every start-up failure; the tool says
    // it failed, so a check of its exit status means what it says.
    EXPECT_EQ(p.tool->WaitForExit(kEnded), 1) << p.tool->Dump();
    EXPECT_EQ(p.door->WaitForExit(kEnded), 0) << p.door->Dump();
    // Checking against the composed text as well as against the door's line matters: two programs
    // that were wrong in the same way, or both silent, would still agree with each other.
    const std::string report = p.setup->Report(p.failure.prefix, p.failure.suffix);
    const std::string tool_line = LineWith(p.tool->errors().bytes(), "ERROR");
    EXPECT_EQ(tool_line, report) << "standard error: " << EscapeBytes(p.tool->errors().bytes());
    EXPECT_EQ(tool_line, LineWith(p.door->errors().bytes(), "ERROR"))
        << "the door's standard error: " << EscapeBytes(p.door->errors().bytes());
    // A failed run must not leave a partial report that a script could take for a caller's data.
    EXPECT_EQ(p.tool->output().bytes().find("userName="), std::string::npos) << p.tool->Dump();
  }
}

// Uses a bare ScratchDir, since a ToolSetup would write a configuration. The relative name is
// looked up in the working directory and must appear in the message just as it was given.
TEST(DropInfoTest, MissingConfigurationFileIsReportedAsByTheDoor) {
  ScratchDir dir;
  DoorOptions options;
  options.program = TAVREL_DROPINFO_BINARY;
  options.args = {"nosuch.cfg"};
  options.working_dir = dir.path();
  options.console = ConsoleMode::kNoTerminal;
  DoorProcess tool(options);
  EXPECT_EQ(tool.WaitForExit(kEnded), 1) << tool.Dump();
  EXPECT_EQ(LineWith(tool.errors().bytes(), "ERROR"),
            std::string(kSquare) + " ERROR: Unable to open file 'nosuch.cfg'!")
      << "standard error: " << EscapeBytes(tool.errors().bytes());
  EXPECT_EQ(tool.output().bytes(), "");
}

// Runs with no configuration and no drop file, so help must be handled before either is looked
// for.
TEST(DropInfoTest, HelpReadsLikeAManualPage) {
  DoorOptions options;
  options.program = TAVREL_DROPINFO_BINARY;
  options.args = {"--help"};
  options.console = ConsoleMode::kNoTerminal;
  DoorProcess tool(options);
  EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
  const std::string& help = tool.output().bytes();
  // NAME opens the output and so has no line end before it; the other two headings are searched
  // with one, so the same word inside a sentence does not count.
  const size_t name = help.find("NAME\n");
  const size_t synopsis = help.find("\nSYNOPSIS\n");
  const size_t description = help.find("\nDESCRIPTION\n");
  EXPECT_EQ(name, 0u) << help;
  // These two stop the test when a heading is missing, because the searches and comparisons below
  // need real positions.
  ASSERT_NE(synopsis, std::string::npos) << help;
  ASSERT_NE(description, std::string::npos) << help;
  EXPECT_LT(name, synopsis);
  EXPECT_LT(synopsis, description);
  // Starts at the SYNOPSIS heading, so a mention of the program under NAME cannot satisfy it.
  EXPECT_NE(help.find("tavrel-dropinfo CONFIG", synopsis), std::string::npos) << help;
  EXPECT_EQ(tool.errors().bytes(), "");
}

// A drop file naming COM1 at 19200: the door opens what TAVREL_COM1 names
// and says so when it cannot, the tool never looks at it.
TEST(DropInfoTest, TouchesNoSerialPort) {
  const std::string door_sys = NumberedLines(
      20, {{1, "COM1:"}, {2, "19200"}, {4, "1"}, {10, "Jo Remote"}, {15, "5"}, {19, "30"}, {20, "GR"}}, kCrLf);
  ToolSetup setup("GAP", {{"DOOR.SYS", door_sys}});
  // A path in the scratch directory where nothing is created, so opening it must fail. Both
  // programs get it, and the door's complaint proves that the variable would have been noticed.
  const std::string missing = setup.dir.PathOf("no-such-port");
  DoorOptions tool_options = setup.Options();
  tool_options.env.emplace_back("TAVREL_COM1", missing);
  DoorOptions door_options = setup.Options(TAVREL_WALL_BINARY);
  door_options.env.emplace_back("TAVREL_COM1", missing);
  DoorProcess tool(tool_options);
  DoorProcess door(door_options);
  EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
  // Shows that the tool did read a remote call, so its silence on standard error is not just that
  // of a local one.
  EXPECT_NE(tool.output().bytes().find("comPort=1\n"), std::string::npos) << tool.Dump();
  EXPECT_EQ(tool.errors().bytes(), "");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  EXPECT_NE(door.errors().bytes().find(missing), std::string::npos)
      << "the door's standard error: " << EscapeBytes(door.errors().bytes());

  // On a socket: the tool sends nothing and leaves the caller's end alone.
  CallerLine caller;
  DoorOptions socket_options = setup.Options();
  // The line has to be in the options before the process is built from them.
  caller.AttachTo(socket_options);
  DoorProcess on_socket(socket_options);
  EXPECT_EQ(on_socket.WaitForExit(kEnded), 0) << on_socket.Dump();
  // Leaves a moment for bytes still on their way, so that an empty result means nothing was sent.
  caller.Idle(50ms);
  EXPECT_EQ(caller.received().size(), 0u) << caller.Dump();
  EXPECT_EQ(on_socket.errors().bytes(), "");
}

// DOOR32.SYS: the caller record, what the file says of the line, and the
// line the door would use, the sysop's TAVREL_COM1 winning.
TEST(DropInfoTest, Door32ShowsTheLineItResolved) {
  // Only the type and the handle vary between cases. The other lines are fixed, so the checks on
  // name, minutes and node hold for all of them.
  const auto door32 = [](const std::string& type, const std::string& handle) {
    return NumberedLines(11,
                         {{1, type},
                          {2, handle},
                          {3, "0"},
                          {4, "WWIV 5.7.2"},
                          {6, "Dee Thirtytwo"},
                          {7, "Dee"},
                          {8, "30"},
                          {9, "1800"},
                          {10, "1"},
                          {11, "4"}},
                         kCrLf);
  };
  // The tail shows how the line is chosen. Type 2 with handle 5 gives fd:5, and handle -1 gives
  // stdio. A set variable replaces the handle on the line row, though door32Handle still shows 5.
  // Type 0 counts as a local call, with comPort 0 and no line row, unless the variable names a
  // line: then comPort is 1.
  const struct {
    std::string label;
    std::string type;
    std::string handle;
    std::string com1;  // empty: unset
    std::string tail;  // the report from comPort on
  } cases[] = {
      {"socket handle", "2", "5", "",
       "comPort=1\ndoor32CommType=2\ndoor32Handle=5\ndoor32Software=WWIV 5.7.2\nline=fd:5\n"},
      {"standard streams", "2", "-1", "",
       "comPort=1\ndoor32CommType=2\ndoor32Handle=-1\ndoor32Software=WWIV 5.7.2\nline=stdio\n"},
      {"the variable wins", "1", "5", "tcp:127.0.0.1:5000",
       "comPort=1\ndoor32CommType=1\ndoor32Handle=5\ndoor32Software=WWIV 5.7.2\nline=tcp:127.0.0.1:5000\n"},
      {"type 0, WWIV listening", "0", "0", "unix:/run/wwiv/node4.sock",
       "comPort=1\ndoor32CommType=0\ndoor32Handle=0\ndoor32Software=WWIV 5.7.2\nline=unix:/run/wwiv/node4.sock\n"},
      {"type 0, no socket", "0", "987", "",
       "comPort=0\ndoor32CommType=0\ndoor32Handle=987\ndoor32Software=WWIV 5.7.2\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ToolSetup setup("DOOR32", {{"door32.sys", door32(c.type, c.handle)}});
    DoorOptions options = setup.Options();
    // An empty entry adds no variable at all, which is not the same as setting one to an empty
    // value.
    if (!c.com1.empty()) options.env.emplace_back("TAVREL_COM1", c.com1);
    DoorProcess tool(options);
    EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
    const std::string& out = tool.output().bytes();
    EXPECT_NE(out.find("userName=Dee Thirtytwo\nfirstName=Dee\n"), std::string::npos) << out;
    EXPECT_NE(out.find("minutesAllowed=30\n"), std::string::npos) << out;
    EXPECT_NE(out.find("nodeNumber=4\n"), std::string::npos) << out;
    EXPECT_NE(out.find("baudRate=" + std::string(c.tail.starts_with("comPort=1") ? "38400" : "0") + "\n"),
              std::string::npos)
        << out;
    // comPort is the last field common to all formats, so comparing from here to the end pins down
    // the DOOR32.SYS lines, their order, and the absence of a line row for the local call.
    const size_t at = out.find("comPort=");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at), c.tail + std::string(kNoSettings) + "postingName=Dee Thirtytwo\nmayPost=yes\n");
    EXPECT_EQ(tool.errors().bytes(), "");
  }
}

// One configuration for every node: the directory shows as the path the
// variable made of it.
TEST(DropInfoTest, DirectoryFromTheEnvironmentShowsExpanded) {
  const std::string door_sys =
      NumberedLines(20, {{1, "COM0:"}, {4, "1"}, {10, "Jo Local"}, {15, "0"}, {19, "60"}, {20, "NG"}}, kCrLf);
  // Set up without drop files, so the caller's data can only come from the node directory made
  // below.
  ToolSetup setup("GAP", {});
  const std::string node = setup.dir.MakeDir("nodes/Node7");
  setup.dir.WriteFile("nodes/Node7/DOOR.SYS", door_sys);
  // The variables turn this into nodes/node7 under the scratch directory, while the directory on
  // disk is Node7; the run passes only if both the expansion and the search without regard to case
  // work.
  setup.dir.WriteFile("door.cfg", DoorConfig("GAP", "${TVW_ROOT}/nodes/node${TVW_NODE}"));
  DoorOptions options = setup.Options();
  options.env.emplace_back("TVW_ROOT", setup.dir.path());
  options.env.emplace_back("TVW_NODE", "7");
  DoorProcess tool(options);
  EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
  // Found without regard to case, shown as the directory that is there.
  EXPECT_NE(tool.output().bytes().find("\ndropFilePath=" + node + "\n"), std::string::npos) << tool.Dump();
  EXPECT_NE(tool.output().bytes().find("userName=Jo Local\n"), std::string::npos) << tool.Dump();
}

}  // namespace
