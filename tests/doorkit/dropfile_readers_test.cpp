// The readers besides DOOR.SYS and DOOR32.SYS (each has a file of its own):
// each one's line table (or records), its edge cases and its failures with
// their own words.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "tests/doorkit/dropfile_fixture.h"

namespace {

// The blank after \xFE does more than space the text: it ends the hex escape, which would
// otherwise take the E of ERROR as another hex digit. Report() gets one of these three prefixes
// plus the file's own words, and the result is compared whole, so every blank counts.
const char kNotFound[] = "\xFE ERROR: ";
// Both blanks after the colon belong to the expected text.
const char kOpenFail[] = "\xFE ERROR opening file:  ";
const char kReadFail[] = "\xFE ERROR reading from file: ";

// One table case of a text reader: the file, and how the fields differ
// from what the reader's base file gives.
struct ReaderCase {
  // Becomes the last part of the gtest name through CaseName, so it must be letters, digits or
  // underscores and unique within its table.
  const char* name;
  // The complete bytes of the file, line ends included, so a case can also vary those or append a
  // Ctrl-Z.
  std::string file;
  // A plain function pointer, so the lambdas in the tables must not capture. It edits the expected
  // fields, not DoorInfo.
  void (*expect)(ReaderFields&);
};

// For cases whose changed file must still read exactly like the base file.
void Same(ReaderFields&) {}

std::string CaseName(const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; }

// ==== DORINFO1.DEF ==========================================================

std::vector<std::string> DorinfoLines() {
  // Line numbers in the edits count from 1, as in the remarks here, so {5, "..."} replaces the
  // rate line, which is element 4 of this vector.
  return {
      "RBBS-PC",          // 1
      "SYSOP",            // 2
      "NAME",             // 3
      "COM1",             // 4 port
      "2400 BAUD,N,8,1",  // 5 rate
      "0",                // 6
      "JOHN",             // 7 first part of the name
      "SMITH",            // 8 second part
      "Springfield, IL",  // 9 location
      "1",                // 10 graphics
      "20",               // 11 security
      "30",               // 12 minutes
  };
}

ReaderFields DorinfoFields() {
  ReaderFields f;
  f.comPort = 1;
  f.baudRate = 2400;
  f.userName = "JOHN SMITH";
  f.userAlias = "JOHN SMITH";
  f.userLocation = "Springfield, IL";
  f.ansiEnabled = true;
  f.securityLevel = 20;
  f.minutesAllowed = 30;
  return f;
}

std::string Dorinfo(const std::vector<LineEdit>& edits = {}, int cut = 0) {
  return JoinLines(EditLines(DorinfoLines(), edits, cut));
}

const ReaderCase kDorinfoCases[] = {
    {"Base", Dorinfo(), Same},
    {"Rate19200", Dorinfo({{5, "19200 BAUD,N,8,1"}}), [](ReaderFields& f) { f.baudRate = 19200; }},
    {"Com0ZeroBaudIsLocal", Dorinfo({{4, "COM0"}, {5, "0 BAUD,N,8,1"}}),
     [](ReaderFields& f) {
       f.comPort = 0;
       f.baudRate = 0;
     }},
    {"Com0KeepsTheRate", Dorinfo({{4, "COM0"}}), [](ReaderFields& f) { f.comPort = 0; }},
    {"Graphics0", Dorinfo({{10, "0"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"Graphics2", Dorinfo({{10, "2"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"EmptySecondNameKeepsTheBlank", Dorinfo({{8, ""}}),
     [](ReaderFields& f) {
       // The joining blank is added even when the second part is empty, and nothing trims it
       // afterwards: "JOHN" + " " + "" is five characters.
       f.userName = "JOHN ";
       f.userAlias = "JOHN ";
     }},
    {"NameJoinedUnchanged", Dorinfo({{7, " john"}, {8, "smith "}}),
     [](ReaderFields& f) {
       // The reader neither trims nor changes case: " john" + " " + "smith " keeps its outer
       // blanks and small letters.
       f.userName = " john smith ";
       f.userAlias = " john smith ";
     }},
    {"EndsAfterLine9", Dorinfo({}, 9),
     [](ReaderFields& f) {
       f.ansiEnabled = false;
       f.securityLevel = 0;
       f.minutesAllowed = 0;
     }},
    {"LfOnly", JoinLines(DorinfoLines(), "\n"), Same},
    {"CrOnly", JoinLines(DorinfoLines(), "\r"), Same},
    {"TrailingCtrlZ", Dorinfo() + "\x1A", Same},
};

// Each table needs a fixture class of its own, because gtest ties INSTANTIATE_TEST_SUITE_P to the
// suite by this name and would otherwise run one format's cases through another's test.
class DorinfoTable : public DropFileTest, public ::testing::WithParamInterface<ReaderCase> {};

// The reader returns nothing, so its result is taken from the global DoorInfo. The expected side
// starts from the base fields and is then adjusted by the case, so a case states only its
// differences.
TEST_P(DorinfoTable, FillsTheFields) {
  WriteDropFile("dorinfo1.def", GetParam().file);
  ExpectReads(ReadDorinfoDef);
  ReaderFields expected = DorinfoFields();
  GetParam().expect(expected);
  ExpectFields(expected, DoorInfo);
}

INSTANTIATE_TEST_SUITE_P(Dorinfo, DorinfoTable, ::testing::ValuesIn(kDorinfoCases), CaseName);

using DorinfoTest = DropFileTest;

// The table writes the small-letter name. Linux file names are case-sensitive, so this proves that
// the reader looks for the capital spelling too.
TEST_F(DorinfoTest, UpperCaseFileName) {
  WriteDropFile("DORINFO1.DEF", Dorinfo());
  ExpectReads(ReadDorinfoDef);
  EXPECT_EQ(DoorInfo.userName, "JOHN SMITH");
}

TEST_F(DorinfoTest, LongNameJoinKeeps255) {
  WriteDropFile("dorinfo1.def", Dorinfo({{7, std::string(200, 'a')}, {8, std::string(200, 'b')}}));
  ExpectReads(ReadDorinfoDef);
  EXPECT_EQ(DoorInfo.userName, std::string(200, 'a') + " " + std::string(54, 'b'));
}

TEST_F(DorinfoTest, Missing) { EXPECT_EQ(ExpectFails(ReadDorinfoDef), Report(kNotFound, "DORINFO1.DEF not found!")); }

TEST_F(DorinfoTest, ReadOnly) {
  // A file without write permission is reported as not found, not as an opening error, although
  // its contents could be read.
  chmod(WriteDropFile("dorinfo1.def", Dorinfo()).c_str(), 0444);
  EXPECT_EQ(ExpectFails(ReadDorinfoDef), Report(kNotFound, "DORINFO1.DEF not found!"));
}

TEST_F(DorinfoTest, ReadFailure) {
  // Text where a number belongs is a read failure, unlike an absent line, which gives 0. This
  // format's report ends without the exclamation mark that the other readers here put after the
  // file name.
  WriteDropFile("dorinfo1.def", Dorinfo({{11, "high"}}));
  EXPECT_EQ(ExpectFails(ReadDorinfoDef), Report(kReadFail, "DORINFO1.DEF"));
}

// ==== CALLINFO.BBS ==========================================================

std::vector<std::string> CallinfoLines() {
  std::vector<std::string> lines = {
      "JOHN SMITH",       // 1 name
      "3",                // 2 rate code: 9600
      "Springfield, IL",  // 3 location
      "50",               // 4 security
      "40",               // 5 minutes
      "COLOR",            // 6 graphics
  };
  // Each filler line carries its own number, so a reader that is one line off shows it: the phone
  // field would hold "s16" or "s18".
  for (int i = 7; i <= 16; ++i) lines.push_back("s" + std::to_string(i));
  lines.push_back("555-123-4567");  // 17 phone
  for (int i = 18; i <= 28; ++i) lines.push_back("s" + std::to_string(i));
  lines.push_back("COM2");  // 29 port
  lines.push_back("s30");
  lines.push_back("s31");
  lines.push_back("s32");
  lines.push_back("Normal Connection");  // 33
  lines.push_back("s34");
  lines.push_back("4");  // 35 node
  return lines;
}

ReaderFields CallinfoFields() {
  ReaderFields f;
  f.userName = "JOHN SMITH";
  f.userAlias = "JOHN SMITH";
  f.baudRate = 9600;
  f.userLocation = "Springfield, IL";
  f.securityLevel = 50;
  f.minutesAllowed = 40;
  f.ansiEnabled = true;
  f.userPhone = "555-123-4567";
  f.comPort = 2;
  f.errorCorrected = false;
  f.nodeNumber = 4;
  return f;
}

std::string Callinfo(const std::vector<LineEdit>& edits = {}, int cut = 0) {
  return JoinLines(EditLines(CallinfoLines(), edits, cut));
}

const ReaderCase kCallinfoCases[] = {
    {"Base", Callinfo(), Same},
    {"Code0Is2400", Callinfo({{2, "0"}}), [](ReaderFields& f) { f.baudRate = 2400; }},
    {"Code1Is300", Callinfo({{2, "1"}}), [](ReaderFields& f) { f.baudRate = 300; }},
    {"Code2Is1200", Callinfo({{2, "2"}}), [](ReaderFields& f) { f.baudRate = 1200; }},
    {"Code4Is19200", Callinfo({{2, "4"}}), [](ReaderFields& f) { f.baudRate = 19200; }},
    {"Code5IsLocal", Callinfo({{2, "5"}}), [](ReaderFields& f) { f.baudRate = 0; }},
    {"Code7LeavesTheRate", Callinfo({{2, "7"}}), [](ReaderFields& f) { f.baudRate = 0; }},
    {"CodeWithLeadingBlanks", Callinfo({{2, "  4"}}), [](ReaderFields& f) { f.baudRate = 19200; }},
    {"CodeWithTrailingBlankIs0", Callinfo({{2, "5 "}}), [](ReaderFields& f) { f.baudRate = 2400; }},
    {"EmptyCodeIs0", Callinfo({{2, ""}}), [](ReaderFields& f) { f.baudRate = 2400; }},
    {"LetterCodeIs0", Callinfo({{2, "X"}}), [](ReaderFields& f) { f.baudRate = 2400; }},
    {"Mono", Callinfo({{6, "MONO"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"LowerCaseColor", Callinfo({{6, "color"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"ProtocolNameIsErrorCorrected", Callinfo({{33, "V.42/MNP"}}), [](ReaderFields& f) { f.errorCorrected = true; }},
    {"BlankLine33IsErrorCorrected", Callinfo({{33, ""}}), [](ReaderFields& f) { f.errorCorrected = true; }},
    {"Line33CaseMatters", Callinfo({{33, "normal connection"}}), [](ReaderFields& f) { f.errorCorrected = true; }},
    {"EndsBeforeLine33", Callinfo({}, 30),
     [](ReaderFields& f) {
       f.errorCorrected = true;
       f.nodeNumber = 0;
     }},
    {"Port0", Callinfo({{29, "COM0"}}), [](ReaderFields& f) { f.comPort = 0; }},
    {"MixedLineEnds", JoinMixed(CallinfoLines(), {"\n", "\r", "\r\n"}), Same},
    {"TrailingCtrlZ", Callinfo() + "\x1A", Same},
};

class CallinfoTable : public DropFileTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(CallinfoTable, FillsTheFields) {
  WriteDropFile("callinfo.bbs", GetParam().file);
  ExpectReads(ReadCallinfoBbs);
  ReaderFields expected = CallinfoFields();
  GetParam().expect(expected);
  ExpectFields(expected, DoorInfo);
}

INSTANTIATE_TEST_SUITE_P(Callinfo, CallinfoTable, ::testing::ValuesIn(kCallinfoCases), CaseName);

using CallinfoTest = DropFileTest;

TEST_F(CallinfoTest, UpperCaseFileName) {
  WriteDropFile("CALLINFO.BBS", Callinfo());
  ExpectReads(ReadCallinfoBbs);
  EXPECT_EQ(DoorInfo.baudRate, 9600);
}

TEST_F(CallinfoTest, NormalConnectionLeavesErrorCorrectedAsItWas) {
  // Set before reading, because the reader only ever turns this flag on. The table starts from
  // false and so cannot tell "cleared" from "left alone".
  DoorInfo.errorCorrected = true;
  WriteDropFile("callinfo.bbs", Callinfo());
  ExpectReads(ReadCallinfoBbs);
  EXPECT_TRUE(DoorInfo.errorCorrected);
}

TEST_F(CallinfoTest, Missing) { EXPECT_EQ(ExpectFails(ReadCallinfoBbs), Report(kNotFound, "CALLINFO.BBS not found!")); }

TEST_F(CallinfoTest, ReadFailure) {
  WriteDropFile("callinfo.bbs", Callinfo({{35, "node4"}}));
  EXPECT_EQ(ExpectFails(ReadCallinfoBbs), Report(kReadFail, "CALLINFO.BBS!"));
}

// ==== SFDOORS.DAT ===========================================================

std::vector<std::string> SfdoorsLines() {
  std::vector<std::string> lines = {
      "1",           // 1
      "JOHN SMITH",  // 2 name
      "JOHN",        // 3
      "",            // 4
      "9600",        // 5 rate
      "2",           // 6 port
      "25",          // 7 minutes
      "s8",          // 8
      "s9",          // 9
      "TRUE",        // 10 graphics
      "30",          // 11 security
  };
  for (int i = 12; i <= 20; ++i) lines.push_back("s" + std::to_string(i));
  lines.push_back("TRUE");  // 21 error-correcting
  lines.push_back("s22");
  lines.push_back("s23");
  lines.push_back("5");  // 24 node
  return lines;
}

ReaderFields SfdoorsFields() {
  ReaderFields f;
  f.userName = "JOHN SMITH";
  f.userAlias = "JOHN SMITH";
  f.baudRate = 9600;
  f.comPort = 2;
  f.minutesAllowed = 25;
  f.ansiEnabled = true;
  f.securityLevel = 30;
  f.errorCorrected = true;
  f.nodeNumber = 5;
  return f;
}

std::string Sfdoors(const std::vector<LineEdit>& edits = {}, int cut = 0) {
  return JoinLines(EditLines(SfdoorsLines(), edits, cut));
}

const ReaderCase kSfdoorsCases[] = {
    {"Base", Sfdoors(), Same},
    {"LocalWithNoPort", Sfdoors({{5, "0"}, {6, "0"}}),
     [](ReaderFields& f) {
       f.baudRate = 0;
       f.comPort = 0;
     }},
    {"GraphicsFalse", Sfdoors({{10, "FALSE"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"GraphicsLowerCase", Sfdoors({{10, "true"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"ErrorCorrectedFalse", Sfdoors({{21, "FALSE"}}), [](ReaderFields& f) { f.errorCorrected = false; }},
    {"Line1NotANumber", Sfdoors({{1, "not a number"}}), Same},
    {"EndsAfterLine11", Sfdoors({}, 11),
     [](ReaderFields& f) {
       f.errorCorrected = false;
       f.nodeNumber = 0;
     }},
    {"LfOnly", JoinLines(SfdoorsLines(), "\n"), Same},
    {"TrailingCtrlZ", Sfdoors() + "\x1A", Same},
};

class SfdoorsTable : public DropFileTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(SfdoorsTable, FillsTheFields) {
  WriteDropFile("sfdoors.dat", GetParam().file);
  ExpectReads(ReadSfdoorsDat);
  ReaderFields expected = SfdoorsFields();
  GetParam().expect(expected);
  ExpectFields(expected, DoorInfo);
}

INSTANTIATE_TEST_SUITE_P(Sfdoors, SfdoorsTable, ::testing::ValuesIn(kSfdoorsCases), CaseName);

using SfdoorsTest = DropFileTest;

TEST_F(SfdoorsTest, UpperCaseFileName) {
  WriteDropFile("SFDOORS.DAT", Sfdoors());
  ExpectReads(ReadSfdoorsDat);
  EXPECT_EQ(DoorInfo.nodeNumber, 5);
}

TEST_F(SfdoorsTest, Missing) { EXPECT_EQ(ExpectFails(ReadSfdoorsDat), Report(kNotFound, "SFDOORS.DAT not found!")); }

TEST_F(SfdoorsTest, ReadFailure) {
  WriteDropFile("sfdoors.dat", Sfdoors({{5, "FAST"}}));
  EXPECT_EQ(ExpectFails(ReadSfdoorsDat), Report(kReadFail, "SFDOORS.DAT!"));
}

// ==== CHAIN.TXT =============================================================

std::vector<std::string> ChainLines() {
  // Alias and name stand on separate lines with the alias first, and they differ here so that
  // swapping them would be noticed.
  std::vector<std::string> lines = {
      "1",           // 1
      "Handle",      // 2 alias
      "JOHN SMITH",  // 3 name
  };
  for (int i = 4; i <= 10; ++i) lines.push_back("s" + std::to_string(i));
  lines.push_back("80");  // 11 security
  lines.push_back("s12");
  lines.push_back("s13");
  lines.push_back("1");  // 14 graphics
  lines.push_back("s15");
  lines.push_back("3600");  // 16 seconds
  lines.push_back("s17");
  lines.push_back("s18");
  lines.push_back("s19");
  lines.push_back("14400");  // 20 rate
  lines.push_back("1");      // 21 port
  return lines;
}

ReaderFields ChainFields() {
  ReaderFields f;
  f.userAlias = "Handle";
  f.userName = "JOHN SMITH";
  f.securityLevel = 80;
  f.ansiEnabled = true;
  f.minutesAllowed = 60;
  f.baudRate = 14400;
  f.comPort = 1;
  return f;
}

std::string Chain(const std::vector<LineEdit>& edits = {}, int cut = 0) {
  return JoinLines(EditLines(ChainLines(), edits, cut));
}

// Seconds become minutes by whole division: 119 / 60 is 1, 59 / 60 is 0 and 86400 / 60 is 1440. A
// decimal part is accepted and dropped first, so "3540.00" is 3540 seconds, or 59 minutes.
const ReaderCase kChainCases[] = {
    {"Base", Chain(), Same},
    {"Seconds119IsOneMinute", Chain({{16, "119"}}), [](ReaderFields& f) { f.minutesAllowed = 1; }},
    {"Seconds59IsNoMinute", Chain({{16, "59"}}), [](ReaderFields& f) { f.minutesAllowed = 0; }},
    {"ADayIs1440", Chain({{16, "86400"}}), [](ReaderFields& f) { f.minutesAllowed = 1440; }},
    {"FractionIsDropped", Chain({{16, "3540.00"}}), [](ReaderFields& f) { f.minutesAllowed = 59; }},
    {"Graphics0", Chain({{14, "0"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"Local", Chain({{20, "0"}, {21, "0"}}),
     [](ReaderFields& f) {
       f.baudRate = 0;
       f.comPort = 0;
     }},
    {"EndsAfterLine16", Chain({}, 16),
     [](ReaderFields& f) {
       f.baudRate = 0;
       f.comPort = 0;
     }},
    {"CrOnly", JoinLines(ChainLines(), "\r"), Same},
    {"LfOnly", JoinLines(ChainLines(), "\n"), Same},
    {"TrailingCtrlZ", Chain() + "\x1A", Same},
};

class ChainTable : public DropFileTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ChainTable, FillsTheFields) {
  // The table uses the capital spelling for this format; the small-letter one has its own test
  // below.
  WriteDropFile("CHAIN.TXT", GetParam().file);
  ExpectReads(ReadChainTxt);
  ReaderFields expected = ChainFields();
  GetParam().expect(expected);
  ExpectFields(expected, DoorInfo);
}

INSTANTIATE_TEST_SUITE_P(Chain, ChainTable, ::testing::ValuesIn(kChainCases), CaseName);

using ChainTest = DropFileTest;

TEST_F(ChainTest, LowerCaseFileName) {
  WriteDropFile("chain.txt", Chain());
  ExpectReads(ReadChainTxt);
  EXPECT_EQ(DoorInfo.userAlias, "Handle");
}

TEST_F(ChainTest, Missing) { EXPECT_EQ(ExpectFails(ReadChainTxt), Report(kNotFound, "CHAIN.TXT not found!")); }

TEST_F(ChainTest, ReadFailure) {
  // A leading digit is not enough. "1h" fails the read, although a decimal fraction on the same
  // line is allowed.
  WriteDropFile("CHAIN.TXT", Chain({{16, "1h"}}));
  EXPECT_EQ(ExpectFails(ReadChainTxt), Report(kReadFail, "CHAIN.TXT!"));
}

// ==== TRIBBS.SYS ============================================================

std::vector<std::string> TribbsLines() {
  return {
      "1",           // 1
      "JOHN SMITH",  // 2 name
      "secret",      // 3
      "10",          // 4 security
      "N",           // 5
      "Y",           // 6 graphics
      "55",          // 7 minutes
      "555-1234",    // 8
      "s9",          // 9
      "s10",         // 10
      "2",           // 11 node
      "1",           // 12 port
      "19200",       // 13 rate
      "s14",         // 14
      "s15",         // 15
      "Y",           // 16 error-correcting
      "s17",         // 17
      "s18",         // 18
      "Johnny",      // 19 alias
  };
}

ReaderFields TribbsFields() {
  ReaderFields f;
  f.userName = "JOHN SMITH";
  f.securityLevel = 10;
  f.ansiEnabled = true;
  f.minutesAllowed = 55;
  f.nodeNumber = 2;
  f.comPort = 1;
  f.baudRate = 19200;
  f.errorCorrected = true;
  // This format has a real alias line, number 19 and the last one read, so name and alias are
  // checked against different texts.
  f.userAlias = "Johnny";
  return f;
}

std::string Tribbs(const std::vector<LineEdit>& edits = {}, int cut = 0) {
  return JoinLines(EditLines(TribbsLines(), edits, cut));
}

const ReaderCase kTribbsCases[] = {
    {"Base", Tribbs(), Same},
    {"GraphicsN", Tribbs({{6, "N"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"GraphicsLowerY", Tribbs({{6, "y"}}), [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"ErrorCorrectedN", Tribbs({{16, "N"}}), [](ReaderFields& f) { f.errorCorrected = false; }},
    {"EndsAfterLine18", Tribbs({}, 18), [](ReaderFields& f) { f.userAlias = ""; }},
    {"Local", Tribbs({{13, "0"}}), [](ReaderFields& f) { f.baudRate = 0; }},
    {"MixedLineEnds", JoinMixed(TribbsLines(), {"\r\n", "\r", "\n"}), Same},
    {"TrailingCtrlZ", Tribbs() + "\x1A", Same},
};

class TribbsTable : public DropFileTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(TribbsTable, FillsTheFields) {
  WriteDropFile("TRIBBS.SYS", GetParam().file);
  ExpectReads(ReadTribbsSys);
  ReaderFields expected = TribbsFields();
  GetParam().expect(expected);
  ExpectFields(expected, DoorInfo);
}

INSTANTIATE_TEST_SUITE_P(Tribbs, TribbsTable, ::testing::ValuesIn(kTribbsCases), CaseName);

using TribbsTest = DropFileTest;

TEST_F(TribbsTest, LowerCaseFileName) {
  WriteDropFile("tribbs.sys", Tribbs());
  ExpectReads(ReadTribbsSys);
  EXPECT_EQ(DoorInfo.userAlias, "Johnny");
}

TEST_F(TribbsTest, AliasIsNotCopiedFromTheName) {
  // The alias line is present but empty. It must stay empty, unlike in the formats where the
  // reader fills the alias from the name.
  WriteDropFile("TRIBBS.SYS", Tribbs({{19, ""}}));
  ExpectReads(ReadTribbsSys);
  EXPECT_EQ(DoorInfo.userAlias, "");
  EXPECT_EQ(DoorInfo.userName, "JOHN SMITH");
}

TEST_F(TribbsTest, Missing) { EXPECT_EQ(ExpectFails(ReadTribbsSys), Report(kNotFound, "TRIBBS.SYS not found!")); }

TEST_F(TribbsTest, OpenFailure) {
  // Found as tribbs.sys, opened as TRIBBS.SYS: a directory of that exact name.
  WriteDropFile("tribbs.sys", Tribbs());
  ASSERT_EQ(mkdir((dir_ + "/TRIBBS.SYS").c_str(), 0755), 0);
  // The lookup succeeds through the small-letter file, so the later failure carries the opening
  // prefix and not the "not found" one.
  EXPECT_EQ(ExpectFails(ReadTribbsSys), Report(kOpenFail, "TRIBBS.SYS!"));
}

TEST_F(TribbsTest, ReadFailure) {
  // The port line is a bare number in this format. "COM1", which DORINFO1.DEF and CALLINFO.BBS
  // use, fails the read.
  WriteDropFile("TRIBBS.SYS", Tribbs({{12, "COM1"}}));
  EXPECT_EQ(ExpectFails(ReadTribbsSys), Report(kReadFail, "TRIBBS.SYS!"));
}

// ==== PCBOARD.SYS and USERS =================================================

void Put(std::string& record, std::size_t at, const std::string& bytes) { record.replace(at, bytes.size(), bytes); }
// Stores a 16-bit value low byte first: 300 (0x012C) becomes 2C 01. A value of -1 gives the same
// two FF bytes as 0xFFFF.
void PutWord(std::string& record, std::size_t at, int value) {
  record[at] = static_cast<char>(value & 0xFF);
  record[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
// Fills up with blanks on the right: the 10 characters of "JOHN SMITH" get 15 more for a width of
// 25. The text must not be longer than the width, because the unsigned subtraction would wrap
// around.
std::string Padded(const std::string& text, std::size_t width) { return text + std::string(width - text.size(), ' '); }

// The defaults describe the base caller; a case changes single members before PcboardSys() turns
// them into bytes.
struct PcboardCall {
  char errorCorrected = '1';
  char ansi = 'Y';
  // Must be exactly five characters to fill bytes 18 to 22. Shorter rates carry their own blank,
  // such as "2400 ", or a filler byte would be left in the field.
  std::string rate = "19200";
  // Which record of USERS belongs to the caller, counted from 1.
  int userRecord = 2;
  std::string name = Padded("JOHN SMITH", 25);
  int minutes = 45;
  std::uint8_t node = 3;
  char port = '2';
  // Final length of the file. 128 is the least the reader accepts.
  std::size_t size = 128;
};

std::string PcboardSys(const PcboardCall& c) {
  // The buffer has at least 128 bytes even when a shorter file is wanted, since the writes below
  // reach offset 125. The filler is neither blank, digit nor zero, so reading from a wrong offset
  // shows up.
  std::string r(c.size < 128 ? 128 : c.size, '\xEE');
  r[10] = c.errorCorrected;
  r[11] = c.ansi;
  // Put() replaces as many bytes as it is given, so the record keeps its length and the later
  // offsets hold. The rate ends at 22, right before the word at 23; the name ends at 108, right
  // before the word at 109.
  Put(r, 18, c.rate);
  PutWord(r, 23, c.userRecord);
  Put(r, 84, c.name);
  PutWord(r, 109, c.minutes);
  r[111] = static_cast<char>(c.node);
  r[125] = c.port;
  // Cuts only now, after all fields are in place: a size of 127 drops just the last filler byte.
  r.resize(c.size);
  return r;
}

struct UsersRecord {
  std::string city = Padded("SPRINGFIELD, IL", 24);
  std::string phone = Padded("555-123-4567", 13);
  // Above 127 on purpose of the check: read as a signed byte, 200 would come out as -56.
  std::uint8_t security = 200;
};

// Records of 400 bytes follow each other with no header, so record n starts at (n - 1) * 400.
std::string UsersFile(const std::vector<UsersRecord>& records) {
  std::string out;
  for (const UsersRecord& u : records) {
    // A different filler from the one in PCBOARD.SYS, so a stray byte tells which file it came
    // from.
    std::string r(400, '\xDD');
    Put(r, 25, u.city);
    Put(r, 61, u.phone);
    r[107] = static_cast<char>(u.security);
    out += r;
  }
  return out;
}

// Record 1 is someone else; the caller is record 2 unless a case says not.
std::vector<UsersRecord> TwoUsers() {
  // Every field differs from the caller's, so picking the wrong record cannot pass.
  UsersRecord other;
  other.city = Padded("ELSEWHERE", 24);
  other.phone = Padded("000", 13);
  other.security = 5;
  return {other, UsersRecord{}};
}

// Location, phone and security level come from the USERS record, the rest from PCBOARD.SYS. The
// padding blanks of the text fields are gone.
ReaderFields PcboardFields() {
  ReaderFields f;
  f.comPort = 2;
  f.errorCorrected = true;
  f.nodeNumber = 3;
  f.baudRate = 19200;
  f.userName = "JOHN SMITH";
  f.userAlias = "JOHN SMITH";
  f.userLocation = "SPRINGFIELD, IL";
  f.ansiEnabled = true;
  f.securityLevel = 200;
  f.minutesAllowed = 45;
  f.userPhone = "555-123-4567";
  return f;
}

// Like ReaderCase, but the case edits the call before it is turned into bytes, since this format
// has fixed offsets instead of lines.
struct PcboardCase {
  const char* name;
  void (*call)(PcboardCall&);
  void (*expect)(ReaderFields&);
};

// "Local" in the rate field means 0 and is not a bad number, and blanks on either side of a rate
// are accepted. Only 'Y' among the values tried turns ANSI on. The node is an unsigned byte, so
// 255 stays 255, while the minutes are a signed word, so 0xFFFF reads as -1. Bytes after the first
// 128 are ignored.
const PcboardCase kPcboardCases[] = {
    {"Base", [](PcboardCall&) {}, Same},
    {"RateLocal", [](PcboardCall& c) { c.rate = "Local"; }, [](ReaderFields& f) { f.baudRate = 0; }},
    {"RateWithLeadingBlank", [](PcboardCall& c) { c.rate = " 2400"; }, [](ReaderFields& f) { f.baudRate = 2400; }},
    {"RateWithTrailingBlank", [](PcboardCall& c) { c.rate = "2400 "; }, [](ReaderFields& f) { f.baudRate = 2400; }},
    {"Port0", [](PcboardCall& c) { c.port = '0'; }, [](ReaderFields& f) { f.comPort = 0; }},
    {"AnsiN", [](PcboardCall& c) { c.ansi = 'N'; }, [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"Ansi7", [](PcboardCall& c) { c.ansi = '7'; }, [](ReaderFields& f) { f.ansiEnabled = false; }},
    {"ErrorCorrected0", [](PcboardCall& c) { c.errorCorrected = '0'; },
     [](ReaderFields& f) { f.errorCorrected = false; }},
    {"BlankName", [](PcboardCall& c) { c.name = std::string(25, ' '); },
     [](ReaderFields& f) {
       // A field of 25 blanks is trimmed down to nothing.
       f.userName = "";
       f.userAlias = "";
     }},
    {"Node255", [](PcboardCall& c) { c.node = 255; }, [](ReaderFields& f) { f.nodeNumber = 255; }},
    {"LongerFile", [](PcboardCall& c) { c.size = 200; }, Same},
    {"NegativeMinutes", [](PcboardCall& c) { c.minutes = 0xFFFF; }, [](ReaderFields& f) { f.minutesAllowed = -1; }},
};

class PcboardTable : public DropFileTest, public ::testing::WithParamInterface<PcboardCase> {};

TEST_P(PcboardTable, FillsTheFields) {
  PcboardCall call;
  GetParam().call(call);
  WriteDropFile("PCBOARD.SYS", PcboardSys(call));
  // The reader needs both files, so USERS is written even for cases that change only PCBOARD.SYS.
  WriteDropFile("USERS", UsersFile(TwoUsers()));
  ExpectReads(ReadPcboardSys);
  ReaderFields expected = PcboardFields();
  GetParam().expect(expected);
  ExpectFields(expected, DoorInfo);
}

// The cases are not of type ReaderCase, so CaseName does not fit and the name comes from a lambda.
INSTANTIATE_TEST_SUITE_P(Pcboard, PcboardTable, ::testing::ValuesIn(kPcboardCases),
                         [](const ::testing::TestParamInfo<PcboardCase>& info) {
                           return std::string(info.param.name);
                         });

using PcboardTest = DropFileTest;

TEST_F(PcboardTest, RecordOneIsTheFirst400Bytes) {
  PcboardCall call;
  // Record 1 starts at offset 0. Both files have small-letter names here, which covers the other
  // spelling of each.
  call.userRecord = 1;
  WriteDropFile("pcboard.sys", PcboardSys(call));
  WriteDropFile("users", UsersFile(TwoUsers()));
  ExpectReads(ReadPcboardSys);
  EXPECT_EQ(DoorInfo.userLocation, "ELSEWHERE");
  EXPECT_EQ(DoorInfo.userPhone, "000");
  EXPECT_EQ(DoorInfo.securityLevel, 5);
}

TEST_F(PcboardTest, TextFieldsKeepEveryByte) {
  UsersRecord user;
  // The explicit length of 3 is needed because the string would otherwise end at the zero byte. 3
  // + 21 blanks fill the 24 bytes of the city.
  user.city = std::string("A\0B", 3) + std::string(21, ' ');
  WriteDropFile("PCBOARD.SYS", PcboardSys({}));
  WriteDropFile("USERS", UsersFile({UsersRecord{}, user}));
  ExpectReads(ReadPcboardSys);
  // Only the blanks at the end are removed; the zero byte inside does not end the text.
  EXPECT_EQ(DoorInfo.userLocation, std::string_view("A\0B", 3));
}

TEST_F(PcboardTest, PcboardMissing) {
  WriteDropFile("USERS", UsersFile(TwoUsers()));
  EXPECT_EQ(ExpectFails(ReadPcboardSys), Report(kNotFound, "PCBOARD.SYS not found!"));
}

TEST_F(PcboardTest, UsersMissing) {
  WriteDropFile("PCBOARD.SYS", PcboardSys({}));
  EXPECT_EQ(ExpectFails(ReadPcboardSys), Report(kNotFound, "USERS not found!"));
  // PCBOARD.SYS is good, yet its name has not been stored: a missing USERS file is noticed before
  // DoorInfo is filled.
  EXPECT_EQ(DoorInfo.userName, "");
}

TEST_F(PcboardTest, ReadOnlyCountsAsAbsent) {
  chmod(WriteDropFile("PCBOARD.SYS", PcboardSys({})).c_str(), 0444);
  WriteDropFile("USERS", UsersFile(TwoUsers()));
  EXPECT_EQ(ExpectFails(ReadPcboardSys), Report(kNotFound, "PCBOARD.SYS not found!"));
}

TEST_F(PcboardTest, ReadOnlyUsersCountsAsAbsent) {
  WriteDropFile("PCBOARD.SYS", PcboardSys({}));
  chmod(WriteDropFile("USERS", UsersFile(TwoUsers())).c_str(), 0444);
  EXPECT_EQ(ExpectFails(ReadPcboardSys), Report(kNotFound, "USERS not found!"));
}

TEST_F(PcboardTest, ShortPcboardIsAReadFailure) {
  PcboardCall call;
  // One byte below the minimum. The rate at 18 to 22 is complete in such a file, but it must not
  // be stored either, hence the check for 0.
  call.size = 127;
  WriteDropFile("PCBOARD.SYS", PcboardSys(call));
  WriteDropFile("USERS", UsersFile(TwoUsers()));
  EXPECT_EQ(ExpectFails(ReadPcboardSys), Report(kReadFail, "PCBOARD.SYS!"));
  EXPECT_EQ(DoorInfo.baudRate, 0);
}

TEST_F(PcboardTest, UsersOpenFailure) {
  // Found as USERS, opened as users: a directory of that exact name.
  WriteDropFile("PCBOARD.SYS", PcboardSys({}));
  WriteDropFile("USERS", UsersFile(TwoUsers()));
  ASSERT_EQ(mkdir((dir_ + "/users").c_str(), 0755), 0);
  EXPECT_EQ(ExpectFails(ReadPcboardSys), Report(kOpenFail, "USERS!"));
}

struct BadRecordCase {
  const char* name;
  // Put into the file as a 16-bit word, so -1 is written as FF FF.
  int record;
};

class PcboardBadRecord : public DropFileTest, public ::testing::WithParamInterface<BadRecordCase> {};

TEST_P(PcboardBadRecord, IsAUsersReadFailureAndStoresNothing) {
  PcboardCall call;
  call.userRecord = GetParam().record;
  WriteDropFile("PCBOARD.SYS", PcboardSys(call));
  WriteDropFile("USERS", UsersFile(TwoUsers()));
  EXPECT_EQ(ExpectFails(ReadPcboardSys), Report(kReadFail, "USERS!"));
  // Compared with untouched defaults: even the fields that come from PCBOARD.SYS stay unset,
  // because the USERS record is read before anything is stored.
  ExpectFields(ReaderFields{}, DoorInfo);
}

// USERS holds two records, 800 bytes. Record 3 would start exactly at the end, and 0 would lie
// before the beginning because counting starts at 1.
const BadRecordCase kBadRecords[] = {{"PastTheEnd", 3}, {"Zero", 0}, {"Negative", -1}};
INSTANTIATE_TEST_SUITE_P(Pcboard, PcboardBadRecord, ::testing::ValuesIn(kBadRecords),
                         [](const ::testing::TestParamInfo<BadRecordCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(PcboardTest, ShortLastUsersRecordIsAReadFailure) {
  WriteDropFile("PCBOARD.SYS", PcboardSys({}));
  std::string users = UsersFile(TwoUsers());
  // Record 2 starts at 400 and has only 399 bytes left. A partial record is a failure even though
  // all the fields used, up to offset 107, are there.
  users.resize(799);
  WriteDropFile("USERS", users);
  EXPECT_EQ(ExpectFails(ReadPcboardSys), Report(kReadFail, "USERS!"));
}

// ==== What every reader shares ==============================================

struct EveryReaderCase {
  const char* name;
  void (*reader)();
  const char* fileName;  // as the BBS writes it
  // The words that follow the directory in the report.
  const char* notFoundSuffix;
};

// Includes the DOOR.SYS and DOOR32.SYS readers, so the lookup rules below hold for them as well. A
// new reader belongs in this list.
const EveryReaderCase kEveryReader[] = {
    {"DoorSys", ReadDoorSys, "DOOR.SYS", "DOOR.SYS not found!"},
    {"Dorinfo", ReadDorinfoDef, "DORINFO1.DEF", "DORINFO1.DEF not found!"},
    {"Callinfo", ReadCallinfoBbs, "CALLINFO.BBS", "CALLINFO.BBS not found!"},
    {"Sfdoors", ReadSfdoorsDat, "SFDOORS.DAT", "SFDOORS.DAT not found!"},
    {"Pcboard", ReadPcboardSys, "PCBOARD.SYS", "PCBOARD.SYS not found!"},
    {"Chain", ReadChainTxt, "CHAIN.TXT", "CHAIN.TXT not found!"},
    {"Tribbs", ReadTribbsSys, "TRIBBS.SYS", "TRIBBS.SYS not found!"},
    {"Door32", ReadDoor32Sys, "DOOR32.SYS", "DOOR32.SYS not found!"},
};

class EveryReader : public DropFileTest, public ::testing::WithParamInterface<EveryReaderCase> {};

TEST_P(EveryReader, MissingFileIsReportedInItsLinuxDirectory) {
  UseDirectory("bbs/node1");
  std::string report = ExpectFails(GetParam().reader);
  EXPECT_EQ(report, Report(kNotFound, GetParam().notFoundSuffix));
  // The whole report is compared above; this also pins the path itself, with forward slashes and
  // the file name directly behind the directory.
  EXPECT_NE(report.find(std::string("/bbs/node1/") + GetParam().notFoundSuffix), std::string::npos) << report;
}

TEST_P(EveryReader, ReadOnlyFileCountsAsAbsent) {
  chmod(WriteDropFile(GetParam().fileName, "1\r\n").c_str(), 0444);
  // Only the PCBOARD.SYS reader needs this. With a one-record USERS in place, the drop file itself
  // is the only one that can be reported as not found.
  WriteDropFile("USERS", std::string(400, ' '));
  EXPECT_EQ(ExpectFails(GetParam().reader), Report(kNotFound, GetParam().notFoundSuffix));
}

TEST_P(EveryReader, DirectoryOfTheFilesNameCountsAsAbsent) {
  // A directory does not satisfy the lookup, so this is "not found". In the open-failure tests
  // above, a regular file under the other spelling satisfies it first, and only then does the
  // directory get in the way.
  ASSERT_EQ(mkdir((dir_ + "/" + GetParam().fileName).c_str(), 0755), 0);
  WriteDropFile("USERS", std::string(400, ' '));
  EXPECT_EQ(ExpectFails(GetParam().reader), Report(kNotFound, GetParam().notFoundSuffix));
}

INSTANTIATE_TEST_SUITE_P(Dropfile, EveryReader, ::testing::ValuesIn(kEveryReader),
                         [](const ::testing::TestParamInfo<EveryReaderCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
