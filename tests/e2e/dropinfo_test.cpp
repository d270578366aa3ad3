// tavrel-dropinfo end to end: the built program on plain pipes prints what
// the door reads from each of the seven drop files, gives the door's own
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
#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kEnded = 10s;
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";
// Code page 437's 0xFE as the console's copy on standard error spells it.
constexpr std::string_view kSquare = "\xE2\x96\xA0";

// What the door knows of the caller and the line, with the record's
// initial values; the configuration's fields are added per run.
struct CallerFields {
  std::string userName;
  std::string firstName;
  std::string userLocation;
  std::string userPhone;
  bool ansiEnabled = true;
  int securityLevel = 0;
  long baudRate = 0;
  int minutesAllowed = 60;
  std::string userAlias;
  bool errorCorrected = false;
  int nodeNumber = 1;
  int comPort = 0;
};

struct FormatCase {
  std::string label;
  std::string keyword;
  std::vector<DropFile> files;
  std::string locked_rate;
  CallerFields expected;
};

std::vector<FormatCase> AllFormats() {
  std::vector<FormatCase> cases;

  cases.push_back({"GAP DOOR.SYS",
                   "GAP",
                   {{"DOOR.SYS", NumberedLines(38,
                                               {{1, "COM2:"},
                                                {2, "38400"},
                                                {3, "N"},
                                                {4, "3"},
                                                {10, "Ada Lovelace"},
                                                {11, "London, UK"},
                                                {12, "555-0101"},
                                                {13, "555-0102"},
                                                {14, "secret"},
                                                {15, "110"},
                                                {19, "45"},
                                                {20, "GR"},
                                                {36, "Countess"},
                                                {38, "Y"}},
                                               kCrLf)}},
                   "115200",
                   {.userName = "Ada Lovelace",
                    .firstName = "Ada",
                    .userLocation = "London, UK",
                    .userPhone = "555-0101",
                    .ansiEnabled = true,
                    .securityLevel = 110,
                    .baudRate = 38400,
                    .minutesAllowed = 45,
                    .userAlias = "Countess",
                    .errorCorrected = true,
                    .nodeNumber = 3,
                    .comPort = 2}});

  cases.push_back({"RBBS dorinfo1.def, LF only",
                   "rbbs",
                   {{"dorinfo1.def", NumberedLines(12,
                                                   {{1, "TAVREL BBS"},
                                                    {2, "JO"},
                                                    {3, "SYSOP"},
                                                    {4, "COM1"},
                                                    {5, "19200 BAUD,N,8,1"},
                                                    {6, "0"},
                                                    {7, "GRACE"},
                                                    {8, "HOPPER"},
                                                    {9, "Arlington, VA"},
                                                    {10, "0"},
                                                    {11, "30"},
                                                    {12, "25"}},
                                                   kLf)}},
                   "0",
                   {.userName = "GRACE HOPPER",
                    .firstName = "GRACE",
                    .userLocation = "Arlington, VA",
                    .userPhone = "",
                    .ansiEnabled = false,
                    .securityLevel = 30,
                    .baudRate = 19200,
                    .minutesAllowed = 25,
                    .userAlias = "GRACE HOPPER",
                    .errorCorrected = false,
                    .nodeNumber = 1,
                    .comPort = 1}});

  cases.push_back({"WC CALLINFO.BBS",
                   "WC",
                   {{"CALLINFO.BBS", NumberedLines(35,
                                                   {{1, "Alan Turing"},
                                                    {2, "3"},
                                                    {3, "Wilmslow"},
                                                    {4, "70"},
                                                    {5, "50"},
                                                    {6, "COLOR"},
                                                    {17, "555-0303"},
                                                    {29, "COM3"},
                                                    {33, "MNP/V.42bis"},
                                                    {35, "4"}},
                                                   kCrLf)}},
                   "0",
                   {.userName = "Alan Turing",
                    .firstName = "Alan",
                    .userLocation = "Wilmslow",
                    .userPhone = "555-0303",
                    .ansiEnabled = true,
                    .securityLevel = 70,
                    .baudRate = 9600,
                    .minutesAllowed = 50,
                    .userAlias = "Alan Turing",
                    .errorCorrected = true,
                    .nodeNumber = 4,
                    .comPort = 3}});

  cases.push_back({"SF sfdoors.dat, LF only",
                   "SF",
                   {{"sfdoors.dat", NumberedLines(24,
                                                  {{1, "17"},
                                                   {2, "Hedy Lamarr"},
                                                   {3, "HEDY"},
                                                   {5, "2400"},
                                                   {6, "2"},
                                                   {7, "33"},
                                                   {10, "FALSE"},
                                                   {11, "20"},
                                                   {21, "TRUE"},
                                                   {24, "2"}},
                                                  kLf)}},
                   "0",
                   {.userName = "Hedy Lamarr",
                    .firstName = "Hedy",
                    .userLocation = "",
                    .userPhone = "",
                    .ansiEnabled = false,
                    .securityLevel = 20,
                    .baudRate = 2400,
                    .minutesAllowed = 33,
                    .userAlias = "Hedy Lamarr",
                    .errorCorrected = true,
                    .nodeNumber = 2,
                    .comPort = 2}});

  {
    std::string pcboard(128, ' ');
    pcboard[10] = '1';
    pcboard[11] = 'Y';
    PutText(pcboard, 18, "14400", 5);
    PutInt16(pcboard, 23, 2);
    PutText(pcboard, 84, "Charles Babbage", 25);
    PutInt16(pcboard, 109, 40);
    pcboard[111] = 5;
    pcboard[125] = '1';
    // The caller is the second record; the first is someone else.
    std::string users(800, ' ');
    PutText(users, 25, "Somewhere Else", 24);
    PutText(users, 61, "555-9999", 13);
    users[107] = 10;
    PutText(users, 400 + 25, "  London", 24);
    PutText(users, 400 + 61, "555-0404", 13);
    users[400 + 107] = static_cast<char>(200);
    cases.push_back({"PCB PCBOARD.SYS and users",
                     "PCB",
                     {{"PCBOARD.SYS", pcboard}, {"users", users}},
                     "0",
                     {.userName = "Charles Babbage",
                      .firstName = "Charles",
                      .userLocation = "London",
                      .userPhone = "555-0404",
                      .ansiEnabled = true,
                      .securityLevel = 200,
                      .baudRate = 14400,
                      .minutesAllowed = 40,
                      .userAlias = "Charles Babbage",
                      .errorCorrected = true,
                      .nodeNumber = 5,
                      .comPort = 1}});
  }

  cases.push_back({"WWIV chain.txt",
                   "WWIV",
                   {{"chain.txt", NumberedLines(21,
                                                {{1, "5"},
                                                 {2, "Zuse"},
                                                 {3, "Konrad Zuse"},
                                                 {11, "80"},
                                                 {14, "1"},
                                                 {16, "1859.00"},
                                                 {20, "57600"},
                                                 {21, "1"}},
                                                kCrLf)}},
                   "0",
                   {.userName = "Konrad Zuse",
                    .firstName = "Konrad",
                    .userLocation = "",
                    .userPhone = "",
                    .ansiEnabled = true,
                    .securityLevel = 80,
                    .baudRate = 57600,
                    .minutesAllowed = 30,
                    .userAlias = "Zuse",
                    .errorCorrected = false,
                    .nodeNumber = 1,
                    .comPort = 1}});

  cases.push_back({"TRIBBS tribbs.sys, LF only",
                   "TriBBS",
                   {{"tribbs.sys", NumberedLines(19,
                                                 {{1, "12"},
                                                  {2, "Ida Rhodes"},
                                                  {3, "secret"},
                                                  {4, "55"},
                                                  {5, "N"},
                                                  {6, "N"},
                                                  {7, "20"},
                                                  {8, "555-0606"},
                                                  {9, "Tulsa"},
                                                  {11, "6"},
                                                  {12, "3"},
                                                  {13, "4800"},
                                                  {16, "Y"},
                                                  {19, "IdaR"}},
                                                 kLf)}},
                   "0",
                   {.userName = "Ida Rhodes",
                    .firstName = "Ida",
                    .userLocation = "",
                    .userPhone = "",
                    .ansiEnabled = false,
                    .securityLevel = 55,
                    .baudRate = 4800,
                    .minutesAllowed = 20,
                    .userAlias = "IdaR",
                    .errorCorrected = true,
                    .nodeNumber = 6,
                    .comPort = 3}});
  return cases;
}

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
    "setting.wall.pipe_codes=keep\n";

std::string ExpectedReport(const CallerFields& f, const std::string& line3, const std::string& line4,
                           const std::string& locked, const std::string& drop_path) {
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
  return out + std::string(kNoSettings);
}

// A scratch directory with the configuration in door.cfg and the drop
// files in drop/.
struct ToolSetup {
  ToolSetup(const std::string& keyword, const std::vector<DropFile>& files, const std::string& locked = "0") {
    drop_dir = dir.MakeDir("drop");
    const std::string config = keyword + "\r\n" + drop_dir + "\r\n" + std::string(kLine3) + "\r\n" +
                               std::string(kLine4) + "\r\n" + locked + "\r\n";
    dir.WriteFile("door.cfg", config);
    for (const DropFile& file : files) dir.WriteFile("drop/" + file.name, file.bytes);
    dir.WriteFile("wall.dat", NumberedLines(11, {}, kCrLf));
    dir.WriteFile("user.log", "");
  }

  DoorOptions Options(const std::string& program = TAVREL_DROPINFO_BINARY) const {
    DoorOptions options;
    options.program = program;
    options.args = {"door.cfg"};
    options.working_dir = dir.path();
    options.console = ConsoleMode::kNoTerminal;
    return options;
  }

  // The report line for a drop file of the given suffix, as both programs
  // put it on standard error.
  std::string Report(std::string_view prefix, std::string_view suffix) const {
    return std::string(kSquare) + " " + std::string(prefix) + drop_dir + "/" + std::string(suffix);
  }

  static constexpr std::string_view kLine3 = "Node 1 setup";
  static constexpr std::string_view kLine4 = "  kept as written  ";

  ScratchDir dir;
  std::string drop_dir;
};

// The line of the errors that holds the message, without its line end.
std::string LineWith(const std::string& errors, std::string_view message) {
  const size_t at = errors.find(message);
  if (at == std::string::npos) return "";
  const size_t start = errors.rfind('\n', at);
  const size_t begin = start == std::string::npos ? 0 : start + 1;
  return errors.substr(begin, errors.find('\n', at) - begin);
}

TEST(DropInfoTest, PrintsWhatTheDoorReadsForEachFormat) {
  for (const FormatCase& format : AllFormats()) {
    SCOPED_TRACE(format.label);
    ToolSetup setup(format.keyword, format.files, format.locked_rate);
    DoorProcess tool(setup.Options());
    EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
    const std::string expected = ExpectedReport(format.expected, std::string(ToolSetup::kLine3),
                                                std::string(ToolSetup::kLine4), format.locked_rate, setup.drop_dir);
    EXPECT_EQ(tool.output().bytes(), expected) << "standard error: " << EscapeBytes(tool.errors().bytes());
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
  const std::string door_sys =
      NumberedLines(20, {{1, "COM0:"}, {4, "1"}, {10, "Jo Local"}, {15, "0"}, {19, "60"}, {20, "NG"}}, kCrLf);
  ToolSetup setup("GAP", {{"door.sys", door_sys}});
  setup.dir.WriteFile("door.cfg", "GAP\r\n" + setup.drop_dir + "\\\r\n");
  DoorProcess tool(setup.Options());
  EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
  const CallerFields local{.userName = "Jo Local",
                           .firstName = "Jo",
                           .userLocation = "",
                           .userPhone = "",
                           .ansiEnabled = false,
                           .securityLevel = 0,
                           .baudRate = 0,
                           .minutesAllowed = 60,
                           .userAlias = "",
                           .errorCorrected = false,
                           .nodeNumber = 1,
                           .comPort = 0};
  EXPECT_EQ(tool.output().bytes(), ExpectedReport(local, "", "", "0", setup.drop_dir))
      << "standard error: " << EscapeBytes(tool.errors().bytes());
}

struct FailureCase {
  std::string label;
  std::string keyword;
  std::vector<DropFile> files;
  std::string prefix;
  std::string suffix;
};

std::vector<FailureCase> Failures() {
  const std::string not_found = "ERROR: ";
  const std::string read_other = "ERROR reading from file: ";
  std::string short_pcboard(127, ' ');
  std::string pcboard(128, ' ');
  PutInt16(pcboard, 23, 3);  // USERS holds one record only
  pcboard[125] = '0';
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
  struct Pair {
    FailureCase failure;
    std::unique_ptr<ToolSetup> setup;
    std::unique_ptr<DoorProcess> tool;
    std::unique_ptr<DoorProcess> door;
  };
  std::vector<Pair> pairs;
  for (FailureCase& failure : Failures()) {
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
    const std::string report = p.setup->Report(p.failure.prefix, p.failure.suffix);
    const std::string tool_line = LineWith(p.tool->errors().bytes(), "ERROR");
    EXPECT_EQ(tool_line, report) << "standard error: " << EscapeBytes(p.tool->errors().bytes());
    EXPECT_EQ(tool_line, LineWith(p.door->errors().bytes(), "ERROR"))
        << "the door's standard error: " << EscapeBytes(p.door->errors().bytes());
    EXPECT_EQ(p.tool->output().bytes().find("userName="), std::string::npos) << p.tool->Dump();
  }
}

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

TEST(DropInfoTest, HelpReadsLikeAManualPage) {
  DoorOptions options;
  options.program = TAVREL_DROPINFO_BINARY;
  options.args = {"--help"};
  options.console = ConsoleMode::kNoTerminal;
  DoorProcess tool(options);
  EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
  const std::string& help = tool.output().bytes();
  const size_t name = help.find("NAME\n");
  const size_t synopsis = help.find("\nSYNOPSIS\n");
  const size_t description = help.find("\nDESCRIPTION\n");
  EXPECT_EQ(name, 0u) << help;
  ASSERT_NE(synopsis, std::string::npos) << help;
  ASSERT_NE(description, std::string::npos) << help;
  EXPECT_LT(name, synopsis);
  EXPECT_LT(synopsis, description);
  EXPECT_NE(help.find("tavrel-dropinfo CONFIG", synopsis), std::string::npos) << help;
  EXPECT_EQ(tool.errors().bytes(), "");
}

// A drop file naming COM1 at 19200: the door opens what TAVREL_COM1 names
// and says so when it cannot, the tool never looks at it.
TEST(DropInfoTest, TouchesNoSerialPort) {
  const std::string door_sys = NumberedLines(
      20, {{1, "COM1:"}, {2, "19200"}, {4, "1"}, {10, "Jo Remote"}, {15, "5"}, {19, "30"}, {20, "GR"}}, kCrLf);
  ToolSetup setup("GAP", {{"DOOR.SYS", door_sys}});
  const std::string missing = setup.dir.PathOf("no-such-port");
  DoorOptions tool_options = setup.Options();
  tool_options.env.emplace_back("TAVREL_COM1", missing);
  DoorOptions door_options = setup.Options(TAVREL_WALL_BINARY);
  door_options.env.emplace_back("TAVREL_COM1", missing);
  DoorProcess tool(tool_options);
  DoorProcess door(door_options);
  EXPECT_EQ(tool.WaitForExit(kEnded), 0) << tool.Dump();
  EXPECT_NE(tool.output().bytes().find("comPort=1\n"), std::string::npos) << tool.Dump();
  EXPECT_EQ(tool.errors().bytes(), "");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  EXPECT_NE(door.errors().bytes().find(missing), std::string::npos)
      << "the door's standard error: " << EscapeBytes(door.errors().bytes());

  // On a socket: the tool sends nothing and leaves the caller's end alone.
  CallerLine caller;
  DoorOptions socket_options = setup.Options();
  caller.AttachTo(socket_options);
  DoorProcess on_socket(socket_options);
  EXPECT_EQ(on_socket.WaitForExit(kEnded), 0) << on_socket.Dump();
  caller.Idle(50ms);
  EXPECT_EQ(caller.received().size(), 0u) << caller.Dump();
  EXPECT_EQ(on_socket.errors().bytes(), "");
}

// DOOR32.SYS: the caller record, what the file says of the line, and the
// line the door would use, the sysop's TAVREL_COM1 winning.
TEST(DropInfoTest, Door32ShowsTheLineItResolved) {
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
    const size_t at = out.find("comPort=");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.substr(at), c.tail + std::string(kNoSettings));
    EXPECT_EQ(tool.errors().bytes(), "");
  }
}

// One configuration for every node: the directory shows as the path the
// variable made of it.
TEST(DropInfoTest, DirectoryFromTheEnvironmentShowsExpanded) {
  const std::string door_sys =
      NumberedLines(20, {{1, "COM0:"}, {4, "1"}, {10, "Jo Local"}, {15, "0"}, {19, "60"}, {20, "NG"}}, kCrLf);
  ToolSetup setup("GAP", {});
  const std::string node = setup.dir.MakeDir("nodes/Node7");
  setup.dir.WriteFile("nodes/Node7/DOOR.SYS", door_sys);
  setup.dir.WriteFile("door.cfg", "GAP\r\n${TVW_ROOT}/nodes/node${TVW_NODE}\r\n");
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
