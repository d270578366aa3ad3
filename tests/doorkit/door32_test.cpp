// DOOR32.SYS: its eleven lines, the ways real writers differ from them, the
// line the reader wires COM1 to, and its failures.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "tests/doorkit/dropfile_fixture.h"

namespace {

// The blank after \xFE also ends the hex escape; an E straight after it would be read as another
// hex digit.
const char kNotFound[] = "\xFE ERROR: ";
const char kReadFail[] = "\xFE ERROR: Could not read from file: ";

// A descriptor number no test process has open.
constexpr int kClosedHandle = 987;

// Line n of the file is element n - 1 here, while the edits in the cases below count from 1, as
// the numbers beside the texts do.
std::vector<std::string> Door32Lines() {
  return {
      "2",                // 1 comm type: socket
      "7",                // 2 handle
      "57600",            // 3 rate
      "Mystic 1.12 A48",  // 4 software
      "12",               // 5 user record
      "John Smith",       // 6 real name
      "Johnny",           // 7 alias
      "100",              // 8 security
      "45",               // 9 minutes left
      "1",                // 10 emulation: ANSI
      "3",                // 11 node
  };
}

std::string Door32(const std::vector<LineEdit>& edits = {}, int cut = 0) {
  return JoinLines(EditLines(Door32Lines(), edits, cut));
}

// What the unedited file must give. The port is in no line of it: 1 stands for a remote call,
// which the reader puts on COM1.
ReaderFields Door32Fields() {
  ReaderFields f;
  f.comPort = 1;
  f.baudRate = 57600;
  f.userName = "John Smith";
  f.userAlias = "Johnny";
  f.securityLevel = 100;
  f.minutesAllowed = 45;
  f.ansiEnabled = true;
  f.nodeNumber = 3;
  return f;
}

// Asks the machine anew on each call, so a change of TAVREL_COM1 shows in the answer without
// another read of the file.
std::string LineOfCom1() {
  char line[256];
  machine_line_name(1, line, sizeof line);
  return line;
}

struct Door32Case {
  // Also the test's name in gtest, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string file;
  // Gets the fields of the unedited file and changes just those in which this case differs.
  void (*expect)(ReaderFields&);
  const char* line;  // what COM1 is wired to afterwards
};

// The test calls expect without a null check, so a case with no differences still needs a
// function.
void Same(ReaderFields&) {}

void Local(ReaderFields& f) {
  f.comPort = 0;
  f.baudRate = 0;
}

// Must stay above kCases, which copies it while the file's globals are initialised in order of
// definition.
const std::string kClosed = std::to_string(kClosedHandle);

const Door32Case kCases[] = {
    {"SocketOnTheHandle", Door32(), Same, "fd:7"},
    {"SerialOnTheHandle", Door32({{1, "1"}}), Same, "fd:7"},
    {"SocketOnTheStandardStreams", Door32({{2, "-1"}}), Same, "stdio"},
    {"LocalWithAStaleHandle", Door32({{1, "0"}, {2, kClosed}}), Local, "/dev/ttyS0"},
    {"LocalWithHandleMinus1", Door32({{1, "0"}, {2, "-1"}}), Local, "/dev/ttyS0"},
    {"RemoteRate0Is38400", Door32({{3, "0"}}), [](ReaderFields& f) { f.baudRate = 38400; }, "fd:7"},
    {"LocalRateIsNotKept", Door32({{1, "0"}, {2, kClosed}, {3, "0"}}), Local, "/dev/ttyS0"},
    {"WwivSecondsAreMinutes", Door32({{4, "WWIV 5.7.2"}, {9, "2700"}}), Same, "fd:7"},
    {"WwivFractionOfAMinuteDropped", Door32({{4, "WWIV 5.7.2"}, {9, "2759"}}), Same, "fd:7"},
    {"WwivInAnyCase", Door32({{4, "wwiv-5"}, {9, "60"}}), [](ReaderFields& f) { f.minutesAllowed = 1; }, "fd:7"},
    {"OthersGiveMinutes", Door32({{4, "Synchronet 3.19"}, {9, "2700"}}),
     [](ReaderFields& f) { f.minutesAllowed = 2700; }, "fd:7"},
    {"Emulation0IsAscii", Door32({{10, "0"}}), [](ReaderFields& f) { f.ansiEnabled = false; }, "fd:7"},
    {"Emulation2Avatar", Door32({{10, "2"}}), Same, "fd:7"},
    {"Emulation3Rip", Door32({{10, "3"}}), Same, "fd:7"},
    {"Emulation4MaxGraphics", Door32({{10, "4"}}), Same, "fd:7"},
    {"Emulation5IsUnknown", Door32({{10, "5"}}), [](ReaderFields& f) { f.ansiEnabled = false; }, "fd:7"},
    {"TenLinesKeepNode1", Door32({}, 10), [](ReaderFields& f) { f.nodeNumber = 1; }, "fd:7"},
    {"TenLinesAndBlankOnesKeepNode1", Door32({}, 10) + " \r\n\r\n", [](ReaderFields& f) { f.nodeNumber = 1; }, "fd:7"},
    {"TenLinesAndCtrlZKeepNode1",
     Door32({}, 10) + "\x1A"
                      "9\r\n",
     [](ReaderFields& f) { f.nodeNumber = 1; }, "fd:7"},
    {"LfOnly", JoinLines(Door32Lines(), "\n"), Same, "fd:7"},
    {"LfOnlyWithoutTheLastEnd", Door32().substr(0, Door32().size() - 2), Same, "fd:7"},
    {"TrailingCtrlZ", Door32() + "\x1A", Same, "fd:7"},
    {"BlanksAroundNumbers",
     Door32({{1, " 2 "}, {2, "  7"}, {3, "57600  "}, {8, " 100 "}, {9, "\t45"}, {10, " 1"}, {11, "  3  "}}), Same,
     "fd:7"},
    {"NamesKeepTheirBlanks", Door32({{6, " John Smith "}, {7, "Johnny "}}),
     [](ReaderFields& f) {
       // Unlike the number lines, whose blanks are skipped, the names are taken byte for byte.
       f.userName = " John Smith ";
       f.userAlias = "Johnny ";
     },
     "fd:7"},
    {"OtherHandle", Door32({{2, "12"}}), Same, "fd:12"},
};

class Door32Test : public DropFileTest {
 protected:
  void SetUp() override {
    DropFileTest::SetUp();
    const char* com1 = std::getenv("TAVREL_COM1");
    if (com1 != nullptr) {
      // Copied at once, since the pointer from getenv need not outlive the unsetenv below.
      saved_com1_ = com1;
      had_com1_ = true;
    }
    // A setting in the tester's own environment would win over the file and change every expected
    // line.
    unsetenv("TAVREL_COM1");
    machine_reset();
    door32Info = {};
  }
  void TearDown() override {
    // Only a value that was there before is put back; tests that set the variable themselves unset
    // it at their end.
    if (had_com1_) setenv("TAVREL_COM1", saved_com1_.c_str(), 1);
    machine_reset();
    door32Info = {};
    DropFileTest::TearDown();
  }

  std::string saved_com1_;
  // Tells a variable set to an empty text from one that was not set.
  bool had_com1_ = false;
};

class Door32Table : public Door32Test, public ::testing::WithParamInterface<Door32Case> {};

TEST_P(Door32Table, FillsTheFieldsAndWiresTheLine) {
  const Door32Case& c = GetParam();
  WriteDropFile("door32.sys", c.file);
  ExpectReads(ReadDoor32Sys);
  ReaderFields expected = Door32Fields();
  c.expect(expected);
  ExpectFields(expected, DoorInfo);
  EXPECT_EQ(LineOfCom1(), c.line);
}

INSTANTIATE_TEST_SUITE_P(Door32, Door32Table, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Door32Case>& info) { return std::string(info.param.name); });

TEST_F(Door32Test, KeepsWhatItSaysOfTheLine) {
  WriteDropFile("door32.sys", Door32({{1, "2"}, {2, "-1"}, {4, "ENiGMA 1/2 v0.0.14"}}));
  ExpectReads(ReadDoor32Sys);
  // The raw values are kept as the file gives them: the handle stays -1 here, although the same
  // handle wires COM1 to stdio.
  EXPECT_EQ(door32Info.commType, 2);
  EXPECT_EQ(door32Info.handle, -1);
  EXPECT_EQ(door32Info.software, "ENiGMA 1/2 v0.0.14");
}

// WWIV on Linux writes type 0 for every call and hands over the socket.
TEST_F(Door32Test, LocalTypeWithALiveSocketIsARemoteCallOnIt) {
  int pair[2];
  // Gives a descriptor that really is a socket, which is what turns type 0 into a remote call.
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  WriteDropFile("door32.sys",
                Door32({{1, "0"}, {2, std::to_string(pair[0])}, {3, "0"}, {4, "WWIV 5.7.2"}, {9, "1800"}}));
  ExpectReads(ReadDoor32Sys);
  ReaderFields expected = Door32Fields();
  // The file's rate of 0 is replaced as for any remote call, and 1800 seconds / 60 make 30
  // minutes.
  expected.baudRate = 38400;
  expected.minutesAllowed = 30;
  ExpectFields(expected, DoorInfo);
  EXPECT_EQ(LineOfCom1(), "fd:" + std::to_string(pair[0]));
  close(pair[0]);
  close(pair[1]);
}

// A descriptor that is open but no socket (a file the BBS left open) is no caller.
TEST_F(Door32Test, LocalTypeWithAnOpenFileIsLocal) {
  int pipe_fds[2];
  // A pipe's end is open but not a socket, so a check for an open descriptor alone would fail this
  // test.
  ASSERT_EQ(pipe(pipe_fds), 0);
  WriteDropFile("door32.sys", Door32({{1, "0"}, {2, std::to_string(pipe_fds[0])}}));
  ExpectReads(ReadDoor32Sys);
  EXPECT_EQ(DoorInfo.comPort, 0);
  EXPECT_EQ(DoorInfo.baudRate, 0);
  EXPECT_EQ(LineOfCom1(), "/dev/ttyS0");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(Door32Test, TavrelCom1Wins) {
  setenv("TAVREL_COM1", "tcp:127.0.0.1:2323,telnet", 1);
  WriteDropFile("door32.sys", Door32());
  ExpectReads(ReadDoor32Sys);
  EXPECT_EQ(DoorInfo.comPort, 1);
  EXPECT_EQ(LineOfCom1(), "tcp:127.0.0.1:2323,telnet");
  unsetenv("TAVREL_COM1");
  // The file's handle was wired all the same; the variable only hid it while it was set.
  EXPECT_EQ(LineOfCom1(), "fd:7");
}

// WWIV's stdio, sock_port and sock_unix: a type 0 file, the caller on the
// line the sysop named.
TEST_F(Door32Test, LocalTypeIsRemoteOnTheLineTheSysopNamed) {
  const struct {
    const char* setting;
    int comPort;
  } cases[] = {
      {"tcp:127.0.0.1:2323", 1}, {"unix:/run/bbs/node1.sock,telnet", 1}, {"stdio", 1}, {"/dev/ttyS0", 0}, {"fd:5", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    // Without this, the line wired in one pass would still be there in the next.
    machine_reset();
    setenv("TAVREL_COM1", c.setting, 1);
    WriteDropFile("door32.sys", Door32({{1, "0"}, {2, "0"}, {3, "0"}}));
    ExpectReads(ReadDoor32Sys);
    EXPECT_EQ(DoorInfo.comPort, c.comPort);
    // The file's rate is 0 in each pass, so 38400 shows that the call was taken as remote.
    EXPECT_EQ(DoorInfo.baudRate, c.comPort != 0 ? 38400 : 0);
  }
  unsetenv("TAVREL_COM1");
}

TEST_F(Door32Test, FindsTheFileWhateverItsCase) {
  for (const char* name : {"DOOR32.SYS", "Door32.Sys", "door32.sys"}) {
    SCOPED_TRACE(name);
    // Cleared so that the name checked below must come from this pass and not from the one before.
    DoorInfo = {};
    // A directory for each spelling keeps the files of earlier passes from being found instead.
    UseDirectory(std::string("node-") + name);
    WriteDropFile(name, Door32());
    ExpectReads(ReadDoor32Sys);
    EXPECT_EQ(DoorInfo.userName, "John Smith");
  }
}

TEST_F(Door32Test, MissingFileIsReported) {
  EXPECT_EQ(ExpectFails(ReadDoor32Sys), Report(kNotFound, "DOOR32.SYS not found!"));
  // COM1 keeps its default line when there is no file to wire it from.
  EXPECT_EQ(LineOfCom1(), "/dev/ttyS0");
}

TEST_F(Door32Test, LetterInANumberLineIsAReadFailure) {
  for (int line : {1, 2, 3, 8, 9, 10, 11}) {
    SCOPED_TRACE(line);
    machine_reset();
    con_reset_headless();
    WriteDropFile("door32.sys", Door32({{line, "x1"}}));
    EXPECT_EQ(ExpectFails(ReadDoor32Sys), Report(kReadFail, "DOOR32.SYS"));
    // Nothing is wired from a file that could not be read.
    EXPECT_EQ(LineOfCom1(), "/dev/ttyS0");
  }
}

}  // namespace
