// The conventions every drop-file reader is built from: the presence test,
// the field kinds over a text file with their sticky failure, and the
// failure report.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "tests/doorkit/dropfile_fixture.h"

namespace {

using DropfileConventions = DropFileTest;

// ---- FileExists -------------------------------------------------------------

TEST_F(DropfileConventions, FileExistsForAWritableFile) {
  std::string path = WriteDropFile("present.txt", "x");
  EXPECT_TRUE(FileExists(ShortString(path)));
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DropfileConventions, FileExistsMatchesWithoutRegardToCase) {
  // The disk holds capitals only. The second lookup also uses a backslash, which has to be taken
  // as the directory separator.
  WriteDropFile("UPPER.TXT", "x");
  EXPECT_TRUE(FileExists(ShortString(dir_ + "/upper.txt")));
  EXPECT_TRUE(FileExists(ShortString(dir_ + "\\Upper.Txt")));
}

struct AbsentCase {
  const char* name;
  void (*make)(const std::string& dir);  // leaves dir/target absent in some way
};

const AbsentCase kAbsentCases[] = {
    {"Missing", [](const std::string&) {}},
    {"MissingDirectory", [](const std::string&) {}},
    {"Directory", [](const std::string& dir) { mkdir((dir + "/target").c_str(), 0755); }},
    {"ReadOnly",
     [](const std::string& dir) {
       std::string path = dir + "/target";
       std::FILE* f = std::fopen(path.c_str(), "wb");
       std::fclose(f);
       // Set explicitly after the file is closed, because fopen creates it writable for its owner.
       chmod(path.c_str(), 0444);
     }},
    // A FIFO would hold the reader's open for ever: it is no drop file.
    {"Fifo", [](const std::string& dir) { mkfifo((dir + "/target").c_str(), 0666); }},
};

class FileExistsAbsent : public DropFileTest, public ::testing::WithParamInterface<AbsentCase> {};

TEST_P(FileExistsAbsent, CountsAsAbsentAndLeavesNoError) {
  GetParam().make(dir_);
  // MissingDirectory is told apart by its name alone, as its make does nothing. Renamed, it would
  // look for dir/target and merely repeat the Missing case.
  std::string path = std::string(GetParam().name) == "MissingDirectory" ? dir_ + "/nowhere/target" : dir_ + "/target";
  EXPECT_FALSE(FileExists(ShortString(path)));
  // The error of the failed open is discarded, so the next file operation
  // is not held up by it.
  EXPECT_EQ(dos_io_result(), 0);
}

INSTANTIATE_TEST_SUITE_P(DropfileConventions, FileExistsAbsent, ::testing::ValuesIn(kAbsentCases),
                         [](const ::testing::TestParamInfo<AbsentCase>& info) { return std::string(info.param.name); });

TEST_F(DropfileConventions, FileExistsIsFalseForTheEmptyName) { EXPECT_FALSE(FileExists(ShortString())); }

TEST_F(DropfileConventions, FileExistsLeavesTheFileAsItWas) {
  std::string path = WriteDropFile("keep.txt", "contents\r\n");
  EXPECT_TRUE(FileExists(ShortString(path)));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Eight letters and CR LF make 10 bytes. A presence test that opens the file for writing must
  // neither cut it short nor add to it.
  EXPECT_EQ(st.st_size, 10);
}

// ---- Field kinds --------------------------------------------------------------

constexpr DropFileTexts kTestFile = {
    "fields.txt", "fields.txt", "FIELDS.TXT not found!", "FIELDS.TXT!", kReadingFromFilePrefix, "FIELDS.TXT!",
};

// Tests open a file with given bytes, call the field readers in the order of its lines, and end
// with CloseOk. The readers share one position and one failure state in file_, so the order of the
// calls matters.
class DropfileFields : public DropFileTest {
 protected:
  void Open(const std::string& bytes) {
    WriteDropFile("fields.txt", bytes);
    DropFileOpen(file_, kTestFile);
  }
  // Closes and tells whether the reads went through without failure.
  bool CloseOk() {
    // A failed read shows only here: the readers return empty or 0, and the close then reports and
    // halts. The halt arrives as an exception because SetUp switched that on.
    try {
      DropFileClose(file_);
      return true;
    } catch (const HaltException&) {
      return false;
    }
  }
  DropTextFile file_;
};

struct PortCase {
  const char* name;
  const char* line;
  int port;
};

const PortCase kPortCases[] = {
    {"Com1Colon", "COM1:", 1}, {"Com1", "COM1", 1},   {"Com0Colon", "COM0:", 0},
    {"Com4", "COM4", 4},       {"Letter", "COMA", 0}, {"ThreeChars", "COM", 0},
    {"Empty", "", 0},          {"Com9", "COM9:", 9},  {"OnlyFourthCounts", "xyz2rest", 2},
};

class DropfilePort : public DropfileFields, public ::testing::WithParamInterface<PortCase> {};

// Reading "next" afterwards proves that the whole port line was consumed, also when it is empty or
// has fewer than four characters.
TEST_P(DropfilePort, TakesTheFourthCharacter) {
  Open(std::string(GetParam().line) + "\r\nnext\r\n");
  EXPECT_EQ(ReadPort(file_), GetParam().port);
  EXPECT_EQ(ReadText(file_), "next");
  EXPECT_TRUE(CloseOk());
}

INSTANTIATE_TEST_SUITE_P(DropfileConventions, DropfilePort, ::testing::ValuesIn(kPortCases),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return std::string(info.param.name); });

struct FlagCase {
  const char* name;
  const char* line;
  const char* word;
  bool match;
};

const FlagCase kFlagCases[] = {
    {"Exact", "GR", "GR", true},
    {"LowerCase", "gr", "GR", false},
    {"TrailingBlank", "GR ", "GR", false},
    {"LeadingBlank", " GR", "GR", false},
    {"Longer", "GRX", "GR", false},
    {"Empty", "", "GR", false},
    {"Phrase", "Normal Connection", "Normal Connection", true},
};

class DropfileFlag : public DropfileFields, public ::testing::WithParamInterface<FlagCase> {};

// Case, blanks and length all count: "GR " and "GRX" are no match for "GR", and nothing is trimmed
// first.
TEST_P(DropfileFlag, ComparesExactly) {
  Open(std::string(GetParam().line) + "\r\n");
  EXPECT_EQ(ReadFlag(file_, GetParam().word), GetParam().match);
  EXPECT_TRUE(CloseOk());
}

INSTANTIATE_TEST_SUITE_P(DropfileConventions, DropfileFlag, ::testing::ValuesIn(kFlagCases),
                         [](const ::testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.name); });

TEST_F(DropfileFields, NumberPassesOverBlankLinesAndSkipsTheRest) {
  // The empty line and the one of blanks and a tab are passed over in search of a number. It ends
  // at the blank after 2400, and the rest of that line goes, so "after" comes next.
  Open("\r\n  \t\r\n 2400 BAUD,N,8,1\r\nafter\r\n");
  EXPECT_EQ(ReadNumber(file_), 2400);
  EXPECT_EQ(ReadText(file_), "after");
  EXPECT_TRUE(CloseOk());
}

TEST_F(DropfileFields, SixteenBitNumberKeepsTheLowBits) {
  // The low 16 bits are read as a signed number: 70000 gives 4464, 65535 gives -1, and $8000,
  // which is 32768, gives -32768.
  Open("70000\r\n65535\r\n-1\r\n$8000\r\n");
  EXPECT_EQ(ReadNumber16(file_), 70000 - 65536);
  EXPECT_EQ(ReadNumber16(file_), -1);
  EXPECT_EQ(ReadNumber16(file_), -1);
  EXPECT_EQ(ReadNumber16(file_), -32768);
  EXPECT_TRUE(CloseOk());
}

TEST_F(DropfileFields, TextKeepsAtMost255AndSkipsTheRest) {
  // The five characters beyond 255 are dropped with their line; were they left in place, the next
  // read would give "aaaaa" and not "b".
  Open(std::string(260, 'a') + "\r\nb\r\n");
  EXPECT_EQ(ReadText(file_).size(), 255u);
  EXPECT_EQ(ReadText(file_), "b");
  EXPECT_TRUE(CloseOk());
}

TEST_F(DropfileFields, SkipDiscardsWholeLines) {
  // CR LF, LF and CR each end one line, and CR LF counts once. Three skipped lines therefore leave
  // "4".
  Open("1\r\n2\n3\r4\r\n");
  SkipLines(file_, 3);
  EXPECT_EQ(ReadText(file_), "4");
  EXPECT_TRUE(CloseOk());
}

TEST_F(DropfileFields, AfterTheEndFieldsAreEmptyAndZeroWithoutFailure) {
  Open("only\r\n");
  EXPECT_EQ(ReadText(file_), "only");
  SkipLines(file_, 2);
  EXPECT_EQ(ReadText(file_), "");
  EXPECT_EQ(ReadNumber(file_), 0);
  EXPECT_EQ(ReadPort(file_), 0);
  EXPECT_FALSE(ReadFlag(file_, "Y"));
  // Past the end a line reads as empty, and an empty line equals the empty word.
  EXPECT_TRUE(ReadFlag(file_, ""));
  EXPECT_TRUE(CloseOk());
}

TEST_F(DropfileFields, FailureIsStickyUntilTheClose) {
  // The X directly after 12 spoils the number. The three lines after it are well formed, yet they
  // must read as empty, 0 and false, since no reader goes on after a failure.
  Open("12X\r\nname\r\n34\r\nY\r\n");
  EXPECT_EQ(ReadNumber(file_), 0);
  EXPECT_EQ(ReadText(file_), "");
  EXPECT_EQ(ReadNumber(file_), 0);
  EXPECT_FALSE(ReadFlag(file_, "Y"));
  EXPECT_FALSE(CloseOk());
  EXPECT_EQ(dos_io_result(), 0);  // the close took the error along with it
}

// Stricter than ReadNumber: leading blanks are allowed, but anything after the digits, even one
// blank, turns the result into 0. Bad text leaves no pending error, so it cannot make a later file
// operation fail.
TEST_F(DropfileFields, NumberOrZeroIsStrict) {
  EXPECT_EQ(NumberOrZero(ShortString("19200")), 19200);
  EXPECT_EQ(NumberOrZero(ShortString("  4")), 4);
  EXPECT_EQ(NumberOrZero(ShortString("4 ")), 0);
  EXPECT_EQ(NumberOrZero(ShortString("Local")), 0);
  EXPECT_EQ(NumberOrZero(ShortString("")), 0);
  EXPECT_EQ(NumberOrZero(ShortString("$1F")), 31);
  EXPECT_EQ(dos_io_result(), 0);
}

// ---- The failure report ---------------------------------------------------------

// The report names the directory as the door looked in it on Linux: its
// backslashes as slashes, each name as the disk spells it where one was
// found without regard to case, the rest as written.
TEST_F(DropfileConventions, ReportIsPrefixLinuxDirectoryAndSuffix) {
  ASSERT_EQ(mkdir((dir_ + "/Node1").c_str(), 0755), 0);
  // Written as NODE1 while the disk has Node1; the report must show the disk's spelling.
  DoorInfo.dropFilePath = ShortString(dir_ + "\\NODE1\\");
  std::string screen = ExpectFails([] { DropFileFail(kNotFoundPrefix, "DOOR.SYS not found!"); });
  EXPECT_EQ(screen, "\xFE ERROR: " + dir_ + "/Node1/DOOR.SYS not found!");
}

TEST_F(DropfileConventions, ReportKeepsTheCaseOfAMissingDirectory) {
  // Nothing on disk matches this path, so its letters stay as written and only the backslash
  // changes. The byte \x84 checks that characters outside ASCII pass through unaltered.
  DoorInfo.dropFilePath = "/srv/b\x84-z_9\\";
  std::string screen = ExpectFails([] { DropFileFail(kReadingFromFilePrefix, "X!"); });
  EXPECT_EQ(screen, "\xFE ERROR reading from file: /srv/b\x84-z_9/X!");
}

TEST_F(DropfileConventions, OpenFailureIsReportedAfterThePresenceTest) {
  // Found under one spelling, opened under another that names a directory.
  static constexpr DropFileTexts kSplit = {
      "split.txt", "SPLIT.TXT", "SPLIT.TXT not found!", "SPLIT.TXT!", kReadingFromFilePrefix, "SPLIT.TXT!",
  };
  // On Linux the file and the directory can share a name that differs only in case. The presence
  // test finds split.txt; the open then meets the directory spelled exactly SPLIT.TXT and fails.
  WriteDropFile("split.txt", "x\r\n");
  ASSERT_EQ(mkdir((dir_ + "/SPLIT.TXT").c_str(), 0755), 0);
  // ExpectFails takes a plain function pointer, so the lambda cannot capture; it can use kSplit
  // because that is static.
  std::string screen = ExpectFails([] {
    DropTextFile f;
    DropFileOpen(f, kSplit);
  });
  EXPECT_EQ(screen, Report("\xFE ERROR opening file:  ", "SPLIT.TXT!"));
}

// Only blanks are taken off: tabs stay, blanks between words stay, and a text of nothing but
// blanks becomes empty.
TEST_F(DropfileConventions, TrimSpacesTakesBlanksOffBothEnds) {
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"  JOHN SMITH   ", "JOHN SMITH"}, {"     ", ""}, {"", ""}, {"\tx\t", "\tx\t"}, {" a b ", "a b"}};
  for (const auto& c : cases) {
    ShortString text(c.in);
    TrimSpaces(text);
    EXPECT_EQ(text, c.out) << "'" << c.in << "'";
  }
}

}  // namespace
