// DOOR.SYS: the line table, the field kinds on it, and the three failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "tests/doorkit/dropfile_fixture.h"
#include "tests/support/door_files.h"

namespace {

// The blank after \xFE also ends the hex escape, which would otherwise take in the E of ERROR.
// Both prefixes are spelled out here, so a change to the text the reader prints fails the tests
// below.
const char kNotFound[] = "\xFE ERROR: ";
const char kReadFail[] = "\xFE ERROR: Could not read from file: ";

// A complete DOOR.SYS of 38 lines as a BBS writes it.
std::vector<std::string> BaseLines() {
  return {
      "COM2:",            // 1 port
      "19200",            // 2 rate
      "8",                // 3
      "3",                // 4 node
      "19200",            // 5
      "Y",                // 6
      "Y",                // 7
      "Y",                // 8
      "Y",                // 9
      "JOHN SMITH",       // 10 name
      "Springfield, IL",  // 11 location
      "555-123-4567",     // 12 phone
      "555-765-4321",     // 13
      "SECRET",           // 14
      "100",              // 15 security
      "42",               // 16
      "01/01/95",         // 17
      "2700",             // 18
      "45",               // 19 minutes
      "GR",               // 20 graphics
      "23",               // 21
      "Y",                // 22
      "1,2,3",            // 23
      "1",                // 24
      "12/31/99",         // 25
      "0",                // 26
      "0",                // 27
      "0",                // 28
      "0",                // 29
      "0",                // 30
      "0",                // 31
      "0",                // 32
      "0",                // 33
      "0",                // 34
      "0",                // 35
      "Johnny",           // 36 alias
      "00:05",            // 37
      "Y",                // 38 error-correcting
  };
}

ReaderFields BaseFields() {
  ReaderFields f;
  f.comPort = 2;
  f.baudRate = 19200;
  f.nodeNumber = 3;
  f.userName = "JOHN SMITH";
  f.userLocation = "Springfield, IL";
  f.userPhone = "555-123-4567";
  f.securityLevel = 100;
  f.minutesAllowed = 45;
  f.ansiEnabled = true;
  f.userAlias = "Johnny";
  f.errorCorrected = true;
  return f;
}

struct DoorSysCase {
  const char* name;
  std::string file;
  // A plain function pointer, so the lambdas in the table may not capture anything. An empty body
  // means the edit must make no difference to the fields.
  void (*expect)(ReaderFields&);  // changes the base fields to the expected ones
};

// Edits count lines from 1 and are applied before the cut, so an edit beyond cutAfter is dropped
// again. With cutAfter 0 the file keeps its 38 lines.
std::string Base(const std::vector<LineEdit>& edits = {}, int cutAfter = 0) {
  return JoinLines(EditLines(BaseLines(), edits, cutAfter));
}

// Line 4 empty: the node number is taken from line 5, and every later
// field sits one line further down than the table says.
std::vector<std::string> ShiftedLines() {
  std::vector<std::string> lines = {"COM1:", "2400",  "x",  "",   "7 rest", "a", "b", "c", "d",  "e", "NAME",
                                    "LOC",   "PHONE", "s1", "s2", "50",     "s", "s", "s", "30", "GR"};
  for (int i = 22; i <= 36; ++i) lines.push_back("s");
  lines.push_back("ALIAS");  // 37
  lines.push_back("s");      // 38
  lines.push_back("Y");      // 39
  return lines;
}

const DoorSysCase kCases[] = {
    {"Com2At19200", Base(), [](ReaderFields&) {}},
    {"Com0WithARateIsLocal", Base({{1, "COM0:"}, {2, "2400"}}),
     [](ReaderFields& f) {
       f.comPort = 0;
       f.baudRate = 0;
     }},
    {"Com0SkipsALetterInTheRateLine", Base({{1, "COM0:"}, {2, "LOCAL"}}),
     [](ReaderFields& f) {
       f.comPort = 0;
       f.baudRate = 0;
     }},
    {"PortWithoutColon", Base({{1, "COM1"}}), [](ReaderFields& f) { f.comPort = 1; }},
    {"PortLineTooShortIsLocal", Base({{1, "CO"}}),
     [](ReaderFields& f) {
       f.comPort = 0;
       f.baudRate = 0;
     }},
    {"PortLetterGivesZero", Base({{1, "COMx:"}}),
     [](ReaderFields& f) {
       f.comPort = 0;
       f.baudRate = 0;
     }},
    {"GraphicsNG", Base({{20, "NG"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"Graphics7E", Base({{20, "7E"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"GraphicsLowerCase", Base({{20, "gr"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"GraphicsWithTrailingBlank", Base({{20, "GR "}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"ErrorCorrectedN", Base({{38, "N"}}), [](ReaderFields& f) { f.errorCorrected = false; }},
    {"ErrorCorrectedLowerY", Base({{38, "y"}}), [](ReaderFields& f) { f.errorCorrected = false; }},
    {"EndsAfterLine20", Base({}, 20),
     [](ReaderFields& f) {
       f.userAlias = "";
       f.errorCorrected = false;
     }},
    {"EmptyLine4ShiftsTheRest", JoinLines(ShiftedLines()),
     [](ReaderFields& f) {
       f.comPort = 1;
       f.baudRate = 2400;
       f.nodeNumber = 7;
       f.userName = "NAME";
       f.userLocation = "LOC";
       f.userPhone = "PHONE";
       f.securityLevel = 50;
       f.minutesAllowed = 30;
       f.ansiEnabled = true;
       f.userAlias = "ALIAS";
       f.errorCorrected = true;
     }},
    {"SixteenBitFieldKeepsLowBits", Base({{15, "65637"}, {4, "$10"}}),
     [](ReaderFields& f) {
       // 65637 - 65536 = 101, the low 16 bits. The node's "$10" is hexadecimal, hence 16.
       f.securityLevel = 101;
       f.nodeNumber = 16;
     }},
    {"NegativeNumber", Base({{19, "-5"}}), [](ReaderFields& f) { f.minutesAllowed = -5; }},
    {"RateWithFraction", Base({{2, "33600.00"}}), [](ReaderFields& f) { f.baudRate = 33600; }},
    {"NumberWithTextAfterIt", Base({{2, "14400 BPS"}}), [](ReaderFields& f) { f.baudRate = 14400; }},
    {"TextKeepsItsBlanks", Base({{10, "  john smith  "}}), [](ReaderFields& f) { f.userName = "  john smith  "; }},
    {"TrailingCtrlZ", Base() + "\x1A", [](ReaderFields&) {}},
    {"CtrlZEndsTheText", Base({}, 12) + "\x1A" + JoinLines({"1", "2", "3"}),
     [](ReaderFields& f) {
       f.securityLevel = 0;
       f.minutesAllowed = 0;
       f.ansiEnabled = false;
       f.userAlias = "";
       f.errorCorrected = false;
     }},
    {"LfOnlyLineEnds", JoinLines(BaseLines(), "\n"), [](ReaderFields&) {}},
    {"CrOnlyLineEnds", JoinLines(BaseLines(), "\r"), [](ReaderFields&) {}},
    {"MixedLineEnds", JoinMixed(BaseLines(), {"\r", "\n", "\r\n"}), [](ReaderFields&) {}},
    {"LongNameKeeps255", Base({{10, std::string(300, 'x')}}),
     [](ReaderFields& f) { f.userName = std::string(255, 'x'); }},
    {"LinesAfter38AreNotRead", Base() + JoinLines({"garbage", "$$$$"}), [](ReaderFields&) {}},
};

class DoorSysTable : public DropFileTest, public ::testing::WithParamInterface<DoorSysCase> {};

// Each case is one whole file, read once and compared over the full set of fields, so an edit that
// disturbs a neighbouring field fails as well.
TEST_P(DoorSysTable, FillsTheFields) {
  const DoorSysCase& c = GetParam();
  WriteDropFile("door.sys", c.file);
  ExpectReads(ReadDoorSys);
  ReaderFields expected = BaseFields();
  // The case changes only what its edit affects; the remaining fields keep their base values and
  // are still compared.
  c.expect(expected);
  ExpectFields(expected, DoorInfo);
}

INSTANTIATE_TEST_SUITE_P(DoorSys, DoorSysTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DoorSysCase>& info) {
                           // The name becomes part of the test's name, where gtest accepts only
                           // letters, digits and underscores and wants no duplicates.
                           return std::string(info.param.name);
                         });

using DoorSysTest = DropFileTest;

TEST_F(DoorSysTest, FindsTheFileWhateverItsCase) {
  for (const char* name : {"DOOR.SYS", "Door.Sys", "door.sys"}) {
    SCOPED_TRACE(name);
    // Clearing comes first because it also wipes dropFilePath, which UseDirectory then sets again.
    // Without it the fields left by the previous spelling would satisfy the check on userName.
    DoorInfo = {};
    // A directory for each spelling keeps a single match in view; on Linux the three names could
    // lie side by side in one directory.
    UseDirectory(std::string("node-") + name);
    WriteDropFile(name, Base());
    ExpectReads(ReadDoorSys);
    EXPECT_EQ(DoorInfo.userName, "JOHN SMITH");
  }
}

// The DOOR.SYS the end-to-end runs start from says what its lines are
// meant to say: the builder counts lines as the reader does.
TEST_F(DoorSysTest, TheBuiltFileReadsAsItsFieldsSay) {
  const std::string file = DoorSysFile({.port = "COM2:",
                                        .rate = "2400",
                                        .node = "3",
                                        .name = "Jo Caller",
                                        .location = "Keytown",
                                        .phone = "555-0142",
                                        .security = "20",
                                        .minutes = "30",
                                        .graphics = "NG",
                                        .alias = "Jo"});
  std::size_t lines = 0;
  // Counts line ends, stepping two bytes past each CR LF, so a last line without its end would be
  // missed and the count come to 37.
  for (std::size_t at = file.find("\r\n"); at != std::string::npos; at = file.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 38u);
  WriteDropFile("door.sys", file);
  ExpectReads(ReadDoorSys);
  // Starts from a default ReaderFields, not from BaseFields, so errorCorrected, which is not set
  // below, is expected at its default.
  ReaderFields expected;
  expected.comPort = 2;
  expected.baudRate = 2400;
  expected.nodeNumber = 3;
  expected.userName = "Jo Caller";
  expected.userLocation = "Keytown";
  expected.userPhone = "555-0142";
  expected.securityLevel = 20;
  expected.minutesAllowed = 30;
  expected.ansiEnabled = false;
  expected.userAlias = "Jo";
  ExpectFields(expected, DoorInfo);
}

TEST_F(DoorSysTest, LeavesOtherFieldsAlone) {
  // DOOR.SYS has no line for these three, so values set beforehand must survive the read. The
  // first name is worked out by a separate step, SetFirstName, not by the reader.
  DoorInfo.doorName = "Door";
  DoorInfo.firstName = "First";
  DoorInfo.lockedBaud = 38400;
  WriteDropFile("door.sys", Base());
  ExpectReads(ReadDoorSys);
  EXPECT_EQ(DoorInfo.doorName, "Door");
  EXPECT_EQ(DoorInfo.firstName, "First");
  EXPECT_EQ(DoorInfo.lockedBaud, 38400);
}

TEST_F(DoorSysTest, ErrorCorrectedIsOnlyEverSet) {
  DoorInfo.errorCorrected = true;
  WriteDropFile("door.sys", Base({{38, "N"}}));
  ExpectReads(ReadDoorSys);
  EXPECT_TRUE(DoorInfo.errorCorrected);
}

TEST_F(DoorSysTest, MissingFileIsReported) {
  EXPECT_EQ(ExpectFails(ReadDoorSys), Report(kNotFound, "DOOR.SYS not found!"));
}

TEST_F(DoorSysTest, ReadOnlyFileCountsAsAbsent) {
  std::string path = WriteDropFile("door.sys", Base());
  // The content is complete and readable; only the write permission is gone. The presence test
  // asks for a file that can be written too, so the report is "not found", not a read failure.
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_EQ(ExpectFails(ReadDoorSys), Report(kNotFound, "DOOR.SYS not found!"));
  // The fixture cleared the name, so an empty one shows that the reader stopped before taking any
  // line.
  EXPECT_EQ(DoorInfo.userName, "");
}

TEST_F(DoorSysTest, DirectoryOfThatNameCountsAsAbsent) {
  // The first call makes a directory called door.sys; the second points dropFilePath back at the
  // scratch directory, so that the name is found there but is no file.
  UseDirectory("door.sys");
  UseDirectory("");
  EXPECT_EQ(ExpectFails(ReadDoorSys), Report(kNotFound, "DOOR.SYS not found!"));
}

TEST_F(DoorSysTest, MissingDirectoryCountsAsAbsent) {
  // Only dropFilePath is changed, and the directory it names is never made. Report builds its text
  // from the same field, so the expected path follows.
  DoorInfo.dropFilePath = ShortString(dir_ + "/nowhere\\");
  EXPECT_EQ(ExpectFails(ReadDoorSys), Report(kNotFound, "DOOR.SYS not found!"));
}

TEST_F(DoorSysTest, TheDirectoryIsPrintedAsItIsOnLinux) {
  // No drop file is written, so the reader fails at once. dropFilePath ends in a backslash, while
  // the report must show a slash in its place.
  UseDirectory("bbs/node1");
  std::string report = ExpectFails(ReadDoorSys);
  EXPECT_NE(report.find("/bbs/node1/DOOR.SYS not found!"), std::string::npos) << report;
  EXPECT_EQ(report, Report(kNotFound, "DOOR.SYS not found!"));
}

TEST_F(DoorSysTest, LetterInLine15IsAReadFailure) {
  // An X where a number must start is a failure, unlike text after a finished number, which is
  // skipped. The report carries the reading prefix, since the file itself was found and opened.
  WriteDropFile("door.sys", Base({{15, "X100"}}));
  EXPECT_EQ(ExpectFails(ReadDoorSys), Report(kReadFail, "DOOR.SYS"));
  // What came before the failure stays; what came after reads as 0 or empty.
  EXPECT_EQ(DoorInfo.userPhone, "555-123-4567");
  EXPECT_EQ(DoorInfo.baudRate, 19200);
  EXPECT_EQ(DoorInfo.securityLevel, 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 0);
  EXPECT_FALSE(DoorInfo.ansiEnabled);
  EXPECT_EQ(DoorInfo.userAlias, "");
}

TEST_F(DoorSysTest, OverlongNumberIsAReadFailure) {
  // 33 digits are refused outright and not cut to their low bits as 65637 is.
  WriteDropFile("door.sys", Base({{4, std::string(33, '1')}}));
  EXPECT_EQ(ExpectFails(ReadDoorSys), Report(kReadFail, "DOOR.SYS"));
}

TEST_F(DoorSysTest, EmptyFileReadsAsZeros) {
  DoorInfo.baudRate = 2400;
  WriteDropFile("door.sys", "");
  ExpectReads(ReadDoorSys);
  EXPECT_EQ(DoorInfo.comPort, 0);
  EXPECT_EQ(DoorInfo.baudRate, 0);
  EXPECT_EQ(DoorInfo.nodeNumber, 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 0);
  EXPECT_FALSE(DoorInfo.ansiEnabled);
}

}  // namespace
