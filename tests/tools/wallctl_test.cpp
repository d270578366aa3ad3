// tavrel-wallctl as built, over scratch walls: each command, bad input
// refused with nothing changed, a removal and the sysop's posts racing
// posting nodes, exports that a reader never sees half written, and a log
// far bigger than what the tool holds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "platform/dos/halt.h"
#include "tests/support/door_kit_reset.h"
#include "tests/support/door_files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tool_run.h"
#include "wall/wall_post.h"

namespace {

namespace fs = std::filesystem;

using Result = ToolResult;

// A file that cannot be opened reads as an empty string, without a failure of its own.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs tavrel-wallctl -C dir with the arguments, as nobody when asked.
Result Ctl(const std::string& dir, const std::vector<std::string>& args, bool as_nobody = false) {
  return RunWallctl(dir, args, as_nobody);
}

// A directory is listed in no particular order; sorting lets the names be compared with a fixed
// list.
std::vector<std::string> Names(const ScratchDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Repeated(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Both ends are included, so 5 to 15 gives the eleven lines of a full wall.
std::vector<std::string> Numbered(const std::string& stem, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i <= to; ++i) out.push_back(stem + std::to_string(i));
  return out;
}

const std::string kSeparator = "     -=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

// The record has three lines: the separator, the heading and the comment. With the reason "rude"
// the heading ends in "Quote: [rude]"; without one it ends at the colon.
std::string RemovalRecord(const std::string& comment, const std::string& reason = "") {
  return kSeparator + "\r\n<SYSOP> Removed The Following Quote:" + (reason.empty() ? "" : " [" + reason + "]") +
         "\r\n" + comment + "\r\n";
}

// A wall of the posts P5 to P15, each logged as posted by "Caller n", with
// P1 to P4 logged before them (rotated off the wall since).
struct LoggedWall {
  ScratchDir dir;
  // Kept as the bytes first written to user.log, so that a test can add the records it expects and
  // compare the whole file.
  std::string log;
  LoggedWall() {
    for (int i = 1; i <= 15; ++i) log += LogRecord("Caller " + std::to_string(i), "P" + std::to_string(i));
    dir.WriteFile("wall.dat", CrLfLines(Numbered("P", 5, 15)));
    dir.WriteFile("user.log", log);
  }
};

TEST(Wallctl, ShowNumbersTheLinesWithTheirPosters) {
  ScratchDir dir;
  std::vector<std::string> wall = Numbered("line ", 1, 11);
  wall[1] = "caf\x82 \xB0\xB1\xB2 \x01";  // CP437: e acute, three shades, a smiley
  wall[4] = "";
  dir.WriteFile("wall.dat", CrLfLines(wall));
  dir.WriteFile("user.log", "a sysop's note\r\n" + LogRecord("Ann", "line 1") + LogRecord("Bob", wall[1]) +
                                LogRecord("Old Poster", "line 3") + LogRecord("New Poster", "line 3") +
                                RemovalRecord("line 4") + LogRecord("M\x81ller", "line 11"));
  Result r = Ctl(dir.path(), {"show"});
  EXPECT_EQ(r.code, 0) << r.err;
  // The poster flush right in column 80; the widths are in columns.
  auto row = [](int n, const std::string& text, std::size_t length, const std::string& who, std::size_t who_length) {
    std::string s = (n < 10 ? " " : "") + std::to_string(n) + "  " + text;
    if (!who.empty()) s += std::string(76 - length - who_length, ' ') + who;
    return s + "\n";
  };
  std::string expected = row(1, "line 1", 6, "Ann", 3) + row(2, "café ░▒▓ ☺", 10, "Bob", 3) +
                         row(3, "line 3", 6, "New Poster", 10) + row(4, "line 4", 6, "", 0) + row(5, "", 0, "", 0);
  for (int i = 6; i <= 10; ++i) expected += row(i, "line " + std::to_string(i), 0, "", 0);
  expected += row(11, "line 11", 7, "Müller", 6);
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
}

TEST(Wallctl, ShowWithoutALogShowsNoPosters) {
  ScratchDir dir;
  dir.WriteFile("wall.dat", CrLfLines(Numbered("L", 1, 11)));
  Result r = Ctl(dir.path(), {"show"});
  // A missing log is not fatal: the wall is still shown and the exit code is 0, with the reason on
  // standard error.
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find(" 1  L1\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("user.log: file not found (DOS error 2)"), std::string::npos) << r.err;
}

TEST(Wallctl, LogListsTheLastRecordsNewestLast) {
  LoggedWall w;
  w.dir.WriteFile("user.log", w.log + "stray text\r\n" + RemovalRecord("P9", "spam") + RemovalRecord("P8"));
  // The 3 counts records, not lines of the file, and the stray text is not one: the last three are
  // P15 and the two removals.
  Result r = Ctl(w.dir.path(), {"log", "-n", "3"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Caller 15: P15\n<SYSOP> removed [spam]: P9\n<SYSOP> removed: P8\n");
  r = Ctl(w.dir.path(), {"log"});
  EXPECT_EQ(r.code, 0);
  // Without -n the last ten records are listed. The log holds 15 posts and 2 removals, so the list
  // starts at the eighth record, P8.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10);
  EXPECT_EQ(r.out.rfind("Caller 8: P8\n", 0), 0u) << r.out;
}

TEST(Wallctl, RemoveTakesTheLineOffAndBringsBackTheNewestLoggedComment) {
  LoggedWall w;
  Result r = Ctl(w.dir.path(), {"remove", "3", "--reason", "rude"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "removed line 3: \"P7\"\nline 1 is now \"P4\"\n");
  std::vector<std::string> wall = {"P4", "P5", "P6", "P8", "P9", "P10", "P11", "P12", "P13", "P14", "P15"};
  EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(wall));
  std::string log = w.log + RemovalRecord("P7", "rude");
  EXPECT_EQ(w.dir.ReadFile("user.log"), log);

  // A removed comment never comes back: P7 is passed over for P3.
  r = Ctl(w.dir.path(), {"remove", "1"});
  ASSERT_EQ(r.code, 0) << r.err;
  wall[0] = "P3";
  EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(wall));
  log += RemovalRecord("P4");
  EXPECT_EQ(w.dir.ReadFile("user.log"), log);

  // With nothing left to bring back the oldest place stays empty.
  for (const char* gone : {"P3", "P2", "P1"}) {
    SCOPED_TRACE(gone);
    r = Ctl(w.dir.path(), {"remove", "1"});
    ASSERT_EQ(r.code, 0) << r.err;
    log += RemovalRecord(gone);
  }
  wall[0] = "";
  EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(wall));
  EXPECT_NE(r.out.find("line 1 is now empty"), std::string::npos) << r.out;
  EXPECT_EQ(w.dir.ReadFile("user.log"), log);
  EXPECT_EQ(Names(w.dir), (std::vector<std::string>{"user.log", "wall.dat", "wall.dat.lock", "wall.meta"}));
}

TEST(Wallctl, AReasonInUtf8IsLoggedInTheWallsCodePage) {
  LoggedWall w;
  // The reason is given as UTF-8 and joined to the option with "="; the log must hold one CP437
  // byte for each character, 0x82 for é and 0x85 for à.
  Result r = Ctl(w.dir.path(), {"remove", "11", "--reason=d\xC3\xA9j\xC3\xA0 vu \xE2\x96\x91"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(w.dir.ReadFile("user.log"), w.log + RemovalRecord("P15", "d\x82j\x85 vu \xB0"));
  // An empty reason leaves no empty brackets.
  r = Ctl(w.dir.path(), {"remove", "11", "--reason", ""});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(w.dir.ReadFile("user.log"), w.log + RemovalRecord("P15", "d\x82j\x85 vu \xB0") + RemovalRecord("P14"));
}

std::string SysopRecord(const std::string& comment) {
  return kSeparator + "\r\n<SYSOP> Entered The Following Quote:\r\n" + comment + "\r\n";
}

TEST(Wallctl, AddPostsALineAsTheSysopInTheWallsCodePage) {
  LoggedWall w;
  // UTF-8 in: e acute, a shade, a box corner, a pound sign; CP437 stored.
  Result r = Ctl(w.dir.path(), {"add", "Caf\xC3\xA9 \xE2\x96\x91\xE2\x94\x8C \xC2\xA3 5"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "added line 11: \"Caf\xC3\xA9 \xE2\x96\x91\xE2\x94\x8C \xC2\xA3 5\"\noff the wall: \"P5\"\n");
  const std::string stored = "Caf\x82 \xB0\xDA \x9C 5";
  std::vector<std::string> wall = Numbered("P", 6, 15);
  wall.push_back(stored);
  EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(wall));
  EXPECT_EQ(w.dir.ReadFile("user.log"), w.log + SysopRecord(stored));

  // As long as a line may be, and one that starts with a dash after --.
  const std::string longest(74, 'x');
  r = Ctl(w.dir.path(), {"add", "--wait", "5", longest});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Ctl(w.dir.path(), {"add", "--", "-- signed, the sysop"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(w.dir.ReadFile("user.log"),
            w.log + SysopRecord(stored) + SysopRecord(longest) + SysopRecord("-- signed, the sysop"));

  // The sysop is the poster that show, log and the exports name.
  r = Ctl(w.dir.path(), {"log", "-n", "1"});
  EXPECT_EQ(r.out, "<SYSOP>: -- signed, the sysop\n");
  r = Ctl(w.dir.path(), {"export", "--format", "json"});
  // The tool runs on no node; the time is the moment it posted.
  EXPECT_NE(r.out.find("{\"line\": 9, \"text\": \"Caf\xC3\xA9 \xE2\x96\x91\xE2\x94\x8C \xC2\xA3 5\", \"poster\": "
                       "\"<SYSOP>\", \"time\": \"20"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Z\", \"node\": null, \"origin\": \"local\", \"board\": null},\n  {\"line\": 10,"),
            std::string::npos)
      << r.out;
  r = Ctl(w.dir.path(), {"show"});
  EXPECT_NE(r.out.find("11  -- signed, the sysop" + std::string(76 - 20 - 7, ' ') + "<SYSOP>\n"), std::string::npos)
      << r.out;
}

// The rows of show in 80 columns: a long line and a long name are cut with
// an ellipsis, the name to 20 columns and the line to what is left.
TEST(Wallctl, ShowFitsEightyColumns) {
  ScratchDir dir;
  const std::string full(74, 'a');
  const std::string wide = "\xB0" + std::string(73, 'b');  // a shade, three bytes of UTF-8
  std::vector<std::string> wall = Numbered("line ", 1, 11);
  wall[0] = full;
  wall[1] = std::string(74, 'f');
  wall[2] = wide;
  wall[3] = std::string(54, 'c');
  wall[4] = std::string(55, 'd');
  wall[5] = std::string(74, 'e');
  dir.WriteFile("wall.dat", CrLfLines(wall));
  const std::string long_name = "Bartholomew Fitzgerald-Worthington";  // 34
  dir.WriteFile("user.log", LogRecord(long_name, wall[0]) + LogRecord("Ann", wall[2]) +
                                LogRecord("Twenty Columns Exact", wall[3]) +
                                LogRecord("Twenty Columns Exact", wall[4]) + LogRecord("Ann", wall[6]));
  Result r = Ctl(dir.path(), {"show"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> rows;
  std::istringstream lines(r.out);
  for (std::string row; std::getline(lines, row);) rows.push_back(row);
  ASSERT_EQ(rows.size(), 11u);
  const std::string cut = "\xE2\x80\xA6";
  EXPECT_EQ(rows[0], " 1  " + std::string(53, 'a') + cut + "  " + long_name.substr(0, 19) + cut);
  EXPECT_EQ(rows[1], " 2  " + std::string(74, 'f'));  // no poster known: the whole line
  EXPECT_EQ(rows[2], " 3  \xE2\x96\x91" + std::string(69, 'b') + cut + "  Ann");
  EXPECT_EQ(rows[3], " 4  " + std::string(54, 'c') + "  Twenty Columns Exact");
  EXPECT_EQ(rows[4], " 5  " + std::string(53, 'd') + cut + "  Twenty Columns Exact");
  EXPECT_EQ(rows[5], " 6  " + std::string(74, 'e'));
  EXPECT_EQ(rows[6], " 7  line 7" + std::string(76 - 6 - 3, ' ') + "Ann");
  for (const std::string& row : rows) {
    std::size_t columns = 0;
    for (unsigned char c : row) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << row;
  }
}

// The log's tricky parts as show and log meet them: sysop text between
// records, a comment that is the separator line, CR line ends, a record cut
// at the end, and a Ctrl-Z behind which nothing counts.
TEST(Wallctl, ShowAndLogReadTheLogAsItWasWritten) {
  ScratchDir dir;
  std::vector<std::string> wall = Numbered("w", 1, 11);
  wall[0] = kSeparator;
  wall[1] = "hidden";
  dir.WriteFile("wall.dat", CrLfLines(wall));
  std::string cr_record = LogRecord("Cr Caller", "w3");
  std::replace(cr_record.begin(), cr_record.end(), '\n', '\r');
  cr_record.erase(
      std::unique(cr_record.begin(), cr_record.end(), [](char a, char b) { return a == '\r' && b == '\r'; }),
      cr_record.end());
  dir.WriteFile("user.log", "The sysop's notes\r\n" + LogRecord("Sep Poster", kSeparator) + "more notes\n" + cr_record +
                                LogRecord("Last", "w4") + kSeparator +
                                "\r\nCut Off Entered The Following Quote:\r\n\x1A" + LogRecord("Ghost", "hidden"));
  Result r = Ctl(dir.path(), {"log"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "Sep Poster: " + kSeparator + "\nCr Caller: w3\nLast: w4\nCut Off: \n");
  r = Ctl(dir.path(), {"show"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find(" 1  " + kSeparator.substr(0, 63) + "\xE2\x80\xA6  Sep Poster\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 2  hidden\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 3  w3" + std::string(76 - 2 - 9, ' ') + "Cr Caller\n"), std::string::npos) << r.out;
}

TEST(Wallctl, ExportWithoutAFileWritesStandardOutput) {
  LoggedWall w;
  for (const char* format : {"ansi", "text", "json", "html"}) {
    SCOPED_TRACE(format);
    Result piped = Ctl(w.dir.path(), {"export", "--format", format});
    ASSERT_EQ(piped.code, 0) << piped.err;
    Result dash = Ctl(w.dir.path(), {"export", "--format", format, "-o", "-"});
    Result file = Ctl(w.dir.path(), {"export", "--format", format, "-o", "out"});
    ASSERT_EQ(file.code, 0) << file.err;
    EXPECT_EQ(piped.out, w.dir.ReadFile("out").value_or(""));
    EXPECT_EQ(dash.out, piped.out);
    EXPECT_EQ(file.out, "");
    ASSERT_EQ(unlink(w.dir.PathOf("out").c_str()), 0);
  }
  EXPECT_EQ(Ctl(w.dir.path(), {"export", "--format", "text"}).out,
            "P5\nP6\nP7\nP8\nP9\nP10\nP11\nP12\nP13\nP14\nP15\n");
  EXPECT_EQ(Names(w.dir), (std::vector<std::string>{"user.log", "wall.dat"}));
}

// A log of tens of megabytes: log streams it, however many records are
// asked for, and neither log nor show holds it (the tool's peak memory stays
// a fraction of the log's size). The log is written and checked piece by
// piece: a child's peak memory counts what it was forked with.
TEST(Wallctl, ABigLogIsStreamedNotHeld) {
  ScratchDir dir;
  constexpr int kRecords = 150000;
  const auto name = [](int i) { return "Caller " + std::to_string(i % 977); };
  const auto comment = [](int i) { return "post number " + std::to_string(i) + " of a log that grows for years"; };
  {
    std::ofstream out(dir.PathOf("user.log"), std::ios::binary);
    for (int i = 0; i < kRecords; ++i) out << LogRecord(name(i), comment(i));
  }
  ASSERT_GT(fs::file_size(dir.PathOf("user.log")), 20u << 20);
  std::vector<std::string> wall;
  for (int i = kRecords - kWallLinesKept; i < kRecords; ++i) wall.push_back(comment(i));
  dir.WriteFile("wall.dat", CrLfLines(wall));
  // Under the address sanitizer (the tool built as the test is) memory
  // goes to its shadow and its quarantine of freed blocks: only the output
  // is checked then.
#if defined(__SANITIZE_ADDRESS__)
  constexpr long kSmallKiB = LONG_MAX;
#else
  constexpr long kSmallKiB = 12 * 1024;
#endif

  Result r = Ctl(dir.path(), {"show"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_LT(r.peakKiB, kSmallKiB);
  const std::string last = comment(kRecords - 1);
  EXPECT_NE(r.out.find("11  " + last + std::string(76 - last.size() - 10, ' ') + name(kRecords - 1) + "\n"),
            std::string::npos)
      << r.out;

  r = Ctl(dir.path(), {"log", "-n", "10"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::string expected;
  for (int i = kRecords - 10; i < kRecords; ++i) expected += name(i) + ": " + comment(i) + "\n";
  EXPECT_EQ(r.out, expected);

  r = Ctl(dir.path(), {"log", "-n", "1000000"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_LT(r.peakKiB, kSmallKiB);
  std::istringstream lines(r.out);
  std::string line;
  int i = 0;
  for (; std::getline(lines, line); ++i) {
    if (line != name(i) + ": " + comment(i)) {
      ADD_FAILURE() << "record " << i << " reads " << line;
      break;
    }
  }
  EXPECT_EQ(i, kRecords);
}

// message is a fragment to be found in standard error, not the whole text.
struct Refusal {
  const char* name;
  std::vector<std::string> args;
  std::string wall;  // wall.dat's bytes; "-" for none
  int code;
  std::string message;
};

TEST(Wallctl, BadInputIsRefusedAndChangesNothing) {
  const std::string eleven = CrLfLines(Numbered("P", 5, 15));
  const Refusal cases[] = {
      {"no command", {}, eleven, 2, "no command given"},
      {"an unknown command", {"erase"}, eleven, 2, "unknown command 'erase'"},
      {"line 0", {"remove", "0"}, eleven, 2, "'0' is no line of the wall"},
      {"line 12", {"remove", "12"}, eleven, 2, "'12' is no line of the wall"},
      {"a word for the line", {"remove", "three"}, eleven, 2, "'three' is no line"},
      {"a sign before the line", {"remove", "+3"}, eleven, 2, "'+3' is no line"},
      {"no line", {"remove"}, eleven, 2, "remove needs the number"},
      {"a reason without text", {"remove", "3", "--reason"}, eleven, 2, "--reason needs a text"},
      {"a reason with a control", {"remove", "3", "--reason", "a\x1B[2Jb"}, eleven, 2, "control characters"},
      {"a reason outside CP437", {"remove", "3", "--reason", "\xE2\x82\xAC"}, eleven, 2, "CP437"},
      {"a reason that is no UTF-8", {"remove", "3", "--reason", "\xFF"}, eleven, 2, "CP437"},
      {"a reason too long", {"remove", "3", "--reason", std::string(217, 'r')}, eleven, 2, "too long"},
      {"a missing wall", {"remove", "3"}, "-", 1, "file not found (DOS error 2)"},
      {"a wall of ten lines", {"remove", "3"}, CrLfLines(Numbered("P", 6, 15)), 1, "holds 10 lines, not 11"},
      {"a wall of twelve lines", {"remove", "3"}, CrLfLines(Numbered("P", 4, 15)), 1, "more than 11 lines"},
      {"an empty line",
       {"remove", "2"},
       CrLfLines({"P5", "", "P7", "P8", "P9", "P10", "P11", "P12", "P13", "P14", "P15"}),
       1,
       "line 2 is empty"},
      {"show on a wall of ten lines", {"show"}, CrLfLines(Numbered("P", 6, 15)), 1, "not 11"},
      {"log with a bad count", {"log", "-n", "x"}, eleven, 2, "'x' is no number of records"},
      {"export without a format", {"export", "-o", "out.txt"}, eleven, 2, "needs --format"},
      {"export in an unknown format", {"export", "--format", "pdf", "-o", "out.txt"}, eleven, 2, "'pdf'"},
      {"add without a text", {"add"}, eleven, 2, "add needs the text"},
      {"add with an empty text", {"add", ""}, eleven, 2, "the text is empty"},
      {"add with two texts", {"add", "one", "two"}, eleven, 2, "put it in quotes"},
      {"add with an unknown option", {"add", "--now", "x"}, eleven, 2, "add does not take '--now'"},
      {"add with a bad wait", {"add", "x", "--wait", "soon"}, eleven, 2, "--wait needs a number"},
      {"add with 75 characters", {"add", std::string(75, 'a')}, eleven, 2, "the text has 75 characters"},
      {"add with 75 characters of two bytes", {"add", Repeated("\xC3\xA9", 75)}, eleven, 2, "75 characters"},
      {"add with a tab", {"add", "a\tb"}, eleven, 2, "a control character (U+0009)"},
      {"add with an escape", {"add", "a\x1B[2Jb"}, eleven, 2, "a control character (U+001B)"},
      {"add with DEL", {"add", "a\x7F"}, eleven, 2, "a control character (U+007F)"},
      {"add outside CP437", {"add", "5 \xE2\x82\xAC"}, eleven, 2, "'\xE2\x82\xAC' (U+20AC) has no glyph"},
      {"add with a glyph of the control range",
       {"add", "hi \xE2\x98\xBA"},
       eleven,
       2,
       "(U+263A) stands in the control"},
      {"add with no UTF-8", {"add", "caf\xE9"}, eleven, 2, "the text is no UTF-8"},
      {"add with an overlong form", {"add", "\xC0\xAF"}, eleven, 2, "the text is no UTF-8"},
      {"add with a surrogate", {"add", "\xED\xA0\x80"}, eleven, 2, "the text is no UTF-8"},
      {"add to a missing wall", {"add", "x"}, "-", 1, "file not found (DOS error 2)"},
      {"add to a wall of ten lines", {"add", "x"}, CrLfLines(Numbered("P", 6, 15)), 1, "holds 10 lines, not 11"},
      {"export of a missing wall", {"export", "--format", "json", "-o", "out.txt"}, "-", 1, "wall.dat: file not found"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    LoggedWall w;
    if (c.wall == "-") {
      fs::remove(w.dir.PathOf("wall.dat"));
    } else {
      w.dir.WriteFile("wall.dat", c.wall);
    }
    Result r = Ctl(w.dir.path(), c.args);
    EXPECT_EQ(r.code, c.code) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    if (c.wall != "-") {
      EXPECT_EQ(w.dir.ReadFile("wall.dat"), c.wall);
    }
    EXPECT_EQ(w.dir.ReadFile("user.log"), w.log);
    std::vector<std::string> names = Names(w.dir);
    names.erase(std::remove(names.begin(), names.end(), "wall.dat.lock"), names.end());
    const std::vector<std::string> expected =
        c.wall == "-" ? std::vector<std::string>{"user.log"} : std::vector<std::string>{"user.log", "wall.dat"};
    EXPECT_EQ(names, expected);
  }
}

TEST(Wallctl, AnUnwritableDirectoryIsRefused) {
  // Changing to another user in the child takes root.
  if (geteuid() != 0) GTEST_SKIP() << "running the tool as another user needs root";
  LoggedWall w;
  // mkdtemp leaves the directory closed to others. 0755 lets nobody enter and read it, but not
  // create files in it.
  ASSERT_EQ(chmod(w.dir.path().c_str(), 0755), 0);
  // Both files are open to writing, so the refusal has to come from the directory and not from
  // them.
  for (const char* name : {"wall.dat", "user.log"}) ASSERT_EQ(chmod(w.dir.PathOf(name).c_str(), 0666), 0);
  Result r = Ctl(w.dir.path(), {"remove", "3"}, true);
  EXPECT_EQ(r.code, 1) << r.out;
  EXPECT_NE(r.err.find("access denied (DOS error 5); nothing was changed"), std::string::npos) << r.err;
  EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(Numbered("P", 5, 15)));
  EXPECT_EQ(w.dir.ReadFile("user.log"), w.log);
  // Not even a lock file is left, since nobody cannot create one here.
  EXPECT_EQ(Names(w.dir), (std::vector<std::string>{"user.log", "wall.dat"}));
}

// The lock held by another process for longer than the tool waits, and a
// FIFO planted under its name: the tool says which, and changes nothing.
// The same for each command that changes the wall.
TEST(Wallctl, ALockThatCannotBeHadChangesNothing) {
  const std::vector<std::string> changes[] = {{"remove", "3"}, {"add", "a line"}};
  for (const std::vector<std::string>& change : changes) {
    SCOPED_TRACE(change[0]);
    LoggedWall w;
    {
      int held = open(w.dir.PathOf("wall.dat.lock").c_str(), O_RDONLY | O_CREAT, 0660);
      ASSERT_GE(held, 0);
      ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
      std::vector<std::string> args = change;
      args.insert(args.end(), {"--wait", "2"});
      Result r = Ctl(w.dir.path(), args);
      close(held);
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_NE(r.err.find("another process holds the wall's lock; waiting up to 2 s..."), std::string::npos) << r.err;
      EXPECT_NE(r.err.find("another process held the wall's lock for 2 s; nothing was changed"), std::string::npos)
          << r.err;
    }
    ASSERT_EQ(unlink(w.dir.PathOf("wall.dat.lock").c_str()), 0);
    ASSERT_EQ(mkfifo(w.dir.PathOf("wall.dat.lock").c_str(), 0666), 0);
    Result r = Ctl(w.dir.path(), change);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.err.find("wall.dat.lock is not a plain file and cannot serve as the wall's lock: remove it"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(Numbered("P", 5, 15)));
    EXPECT_EQ(w.dir.ReadFile("user.log"), w.log);
  }
}

TEST(Wallctl, ExportsEscapeWhatTheirFormatMust) {
  ScratchDir dir;
  std::vector<std::string> wall = Numbered("plain ", 1, 11);
  wall[0] = "<b>\"Tom\" & 'Jerry'</b> \\o/";
  wall[1] = "caf\x82 \xB0";
  wall[2] = "";
  dir.WriteFile("wall.dat", CrLfLines(wall));
  dir.WriteFile("user.log", LogRecord("<script>Eve</script>", wall[0]) + LogRecord("Z\x81rich", wall[1]));
  struct Case {
    const char* format;
    std::vector<std::string> must_hold;
  };
  const Case cases[] = {
      {"json",
       {"[\n  {\"line\": 1, \"text\": \"<b>\\\"Tom\\\" & 'Jerry'</b> \\\\o/\", \"poster\": "
        "\"<script>Eve</script>\", \"time\": null, \"node\": null, \"origin\": null, \"board\": null},\n",
        "  {\"line\": 2, \"text\": \"café ░\", \"poster\": \"Zürich\", \"time\": null, \"node\": null, "
        "\"origin\": null, \"board\": null},\n",
        "  {\"line\": 3, \"text\": \"\", \"poster\": null, \"time\": null, \"node\": null, \"origin\": null, "
        "\"board\": null},\n",
        "  {\"line\": 11, \"text\": \"plain 11\", \"poster\": null, \"time\": null, \"node\": null, \"origin\": "
        "null, \"board\": null}\n]\n"}},
      {"html",
       {"<meta charset=\"utf-8\">",
        "<li><span class=\"text\">&lt;b&gt;&quot;Tom&quot; &amp; &#39;Jerry&#39;&lt;/b&gt; \\o/</span> "
        "<span class=\"poster\">&lt;script&gt;Eve&lt;/script&gt;</span></li>\n",
        "<li><span class=\"text\">café ░</span> <span class=\"poster\">Zürich</span></li>\n",
        "<li><span class=\"text\"></span></li>\n"}},
      {"text",
       {"<b>\"Tom\" & 'Jerry'</b> \\o/\ncafé ░\n\nplain 4\nplain 5\nplain 6\nplain 7\nplain 8\nplain 9\n"
        "plain 10\nplain 11\n"}},
      // CP437 as BBS packages show it, the door's yellow and white in turn.
      {"ansi",
       {"\x1B[0;1;33;40m<b>\"Tom\" & 'Jerry'</b> \\o/\r\n\x1B[0;1;37;40m"
        "caf\x82 \xB0\r\n\x1B[0;1;33;40m\r\n",
        "\x1B[0;1;33;40mplain 11\r\n\x1B[0;37;40m"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string file = std::string("wall.") + c.format;
    Result r = Ctl(dir.path(), {"export", "--format", c.format, "-o", file});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string bytes = dir.ReadFile(file).value_or("");
    for (const std::string& piece : c.must_hold) EXPECT_NE(bytes.find(piece), std::string::npos) << bytes;
    // The same bytes on standard output with "-".
    Result piped = Ctl(dir.path(), {"export", "--format", c.format, "-o", "-"});
    EXPECT_EQ(piped.out, bytes);
  }
  // The text export is the whole file above, nothing more.
  EXPECT_EQ(dir.ReadFile("wall.text"), cases[2].must_hold[0]);
}

// ---- Pipe colour codes, as the door's settings file has them --------------

// A wall whose first two lines hold pipe codes, and the door's settings
// file when given.
struct PipeWall {
  ScratchDir dir;
  std::vector<std::string> wall = Numbered("plain ", 1, 11);
  explicit PipeWall(const std::string& toml) {
    wall[0] = "|12red |17blue|16 back |24||";
    wall[1] = "caf\x82 |09\xB0\x01|15";
    dir.WriteFile("wall.dat", CrLfLines(wall));
    dir.WriteFile("user.log", "");
    if (!toml.empty()) dir.WriteFile("tavrel-wall.toml", toml);
  }
};

const std::string kColourMode = "[wall]\npipe_codes = \"colour\"\n";

// In colour mode the ANSI screen shows the codes as the door does, each
// line back in its own colour at its end; the other formats take them
// out. In keep mode every format has them as text.
TEST(Wallctl, ExportsFollowTheWallsPipeCodes) {
  struct Case {
    const char* name;
    std::string toml;
    const char* format;
    std::string must_hold;
  };
  const std::string yellow = "\x1B[0;1;33;40m", white = "\x1B[0;1;37;40m";
  const Case cases[] = {
      {"colour ansi", kColourMode, "ansi",
       yellow + "\x1B[0;1;31;40mred \x1B[0;1;31;44mblue\x1B[0;1;31;40m back |24||" + yellow + "\r\n" + white +
           "caf\x82 \x1B[0;1;34;40m\xB0" + white + "\r\n" + yellow + "plain 3\r\n"},
      {"colour text", kColourMode, "text", "red blue back |24||\ncaf\xC3\xA9 \xE2\x96\x91\nplain 3\n"},
      {"colour json", kColourMode, "json", "{\"line\": 1, \"text\": \"red blue back |24||\", \"poster\": "},
      {"colour json, line 2", kColourMode, "json",
       "{\"line\": 2, \"text\": \"caf\xC3\xA9 \xE2\x96\x91\", \"poster\": "},
      {"colour html", kColourMode, "html",
       "<li><span class=\"text\">red blue back |24||</span></li>\n"
       "<li><span class=\"text\">caf\xC3\xA9 \xE2\x96\x91</span></li>\n"},
      {"keep ansi", "[wall]\npipe_codes = \"keep\"\n", "ansi",
       yellow + "|12red |17blue|16 back |24||\r\n" + white + "caf\x82 |09\xB0|15\r\n"},
      {"keep text", "[wall]\npipe_codes = \"keep\"\n", "text",
       "|12red |17blue|16 back |24||\ncaf\xC3\xA9 |09\xE2\x96\x91|15\n"},
      {"no settings file", "", "text", "|12red |17blue|16 back |24||\ncaf\xC3\xA9 |09\xE2\x96\x91|15\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipeWall w(c.toml);
    Result r = Ctl(w.dir.path(), {"export", "--format", c.format});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find(c.must_hold), std::string::npos) << r.out;
  }
}

// add in strip mode takes the codes out as the door does from a caller's
// post; in colour mode it stores them as typed. A text of codes alone is
// refused in strip mode, and nothing changes.
TEST(Wallctl, AddTakesPipeCodesOutWhereTheWallStripsThem) {
  struct Case {
    const char* name;
    std::string toml;
    std::string text;
    int code;
    std::string stored;  // the wall's newest line after it; "" for none
  };
  const Case cases[] = {
      {"strip", "[wall]\npipe_codes = \"strip\"\n", "|14Hello |03world ||1414!", 0, "Hello world !"},
      {"colour", kColourMode, "|14Hello |03world", 0, "|14Hello |03world"},
      {"strip of codes alone", "[wall]\npipe_codes = \"strip\"\n", "|14|03", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipeWall w(c.toml);
    Result r = Ctl(w.dir.path(), {"add", c.text});
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.code != 0) {
      EXPECT_NE(r.err.find("nothing but pipe colour codes"), std::string::npos) << r.err;
      EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(w.wall));
      EXPECT_EQ(w.dir.ReadFile("user.log"), "");
      continue;
    }
    EXPECT_EQ(r.out.rfind("added line 11: \"" + c.stored + "\"\n", 0), 0u) << r.out;
    EXPECT_EQ(w.dir.ReadFile("wall.dat"), WallAfterPost(w.wall, c.stored));
    EXPECT_EQ(w.dir.ReadFile("user.log"), SysopRecord(c.stored));
  }
}

// What is wrong in the settings file is told as the door tells it, with
// the tool's name in front; the command goes on with the default.
TEST(Wallctl, AWrongSettingIsToldAndTheCommandGoesOn) {
  PipeWall w("[wall]\npipe_codes = 5\nshow_poster = \"yes\"\n");
  Result r = Ctl(w.dir.path(), {"export", "--format", "text"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err,
            "tavrel-wallctl: tavrel-wall.toml:2: [wall] pipe_codes: must be \"keep\", \"strip\" or \"colour\"; the "
            "default holds\n"
            "tavrel-wallctl: tavrel-wall.toml:3: [wall] show_poster: must be true or false; the default holds\n");
  EXPECT_EQ(r.out.rfind("|12red |17blue|16 back |24||\n", 0), 0u) << r.out;
}

TEST(Wallctl, ExportReplacesTheFileWholeAndKeepsItsMode) {
  LoggedWall w;
  w.dir.WriteFile("site/wall.json", "old");
  // 0604 is a mode that a newly made file would hardly get by default, so finding it afterwards
  // shows that the old file's mode was carried over.
  ASSERT_EQ(chmod(w.dir.PathOf("site/wall.json").c_str(), 0604), 0);
  Result r = Ctl(w.dir.path(), {"export", "--format=json", "-o", "site/wall.json"});
  ASSERT_EQ(r.code, 0) << r.err;
  // rfind with position 0 looks at the start alone, so this checks what the file begins with.
  EXPECT_EQ(w.dir.ReadFile("site/wall.json").value_or("").rfind("[\n  {\"line\": 1, \"text\": \"P5\"", 0), 0u);
  struct stat st;
  ASSERT_EQ(stat(w.dir.PathOf("site/wall.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0604u);
  std::vector<std::string> site;
  for (const auto& e : fs::directory_iterator(w.dir.PathOf("site"))) site.push_back(e.path().filename().string());
  // The exported file has to be alone in its directory, with no temporary file left beside it.
  EXPECT_EQ(site, std::vector<std::string>{"wall.json"});
  // A frozen output file is refused, not replaced.
  ASSERT_EQ(chmod(w.dir.PathOf("site/wall.json").c_str(), 0444), 0);
  // The wall now differs from the exported one, so an export that went through would start with Q1
  // instead of P5.
  w.dir.WriteFile("wall.dat", CrLfLines(Numbered("Q", 1, 11)));
  r = Ctl(w.dir.path(), {"export", "--format", "json", "-o", "site/wall.json"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("access denied (DOS error 5); the file was not changed"), std::string::npos) << r.err;
  EXPECT_EQ(w.dir.ReadFile("site/wall.json").value_or("").rfind("[\n  {\"line\": 1, \"text\": \"P5\"", 0), 0u);
}

TEST(Wallctl, HelpAndVersion) {
  ScratchDir dir;
  Result r = Ctl(dir.path(), {"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* word : {"show", "log [-n N]", "remove N [--reason TEXT]", "export --format ansi|text|json|html"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
  r = Ctl(dir.path(), {"--version"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "tavrel-wallctl (Tavrel Wall) 1.0.0\n");
  // An unknown option gives code 2 and a pointer to the help on standard error.
  r = Ctl(dir.path(), {"--frobnicate"});
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("Try 'tavrel-wallctl --help'."), std::string::npos);
}

TEST(Wallctl, TheManPageIsCleanRoff) {
  // The shell's command -v gives a non-zero status when groff is not installed.
  if (std::system("command -v groff >/dev/null 2>&1") != 0) GTEST_SKIP() << "no groff";
  const std::string page = std::string(TAVREL_SOURCE_DIR) + "/docs/man/tavrel-wallctl.1";
  ASSERT_TRUE(fs::exists(page));
  ScratchDir io;
  // -ww turns on all warnings and -z drops the formatted page, so the diagnostics are what is left
  // to collect.
  const std::string command = "groff -ww -z -man '" + page + "' 2>'" + io.PathOf("warnings") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  // groff can warn and still exit with 0, so the file must be empty as well.
  EXPECT_EQ(io.ReadFile("warnings"), "");
}

// ---- Racing the door -------------------------------------------------------

// A node posting the comments in turn, in a child process of its own.
pid_t Poster(const std::string& dir, const std::vector<std::string>& comments) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(98);
    halt_throw_in_tests(true);
    StartLocalCall("Node");
    try {
      for (const std::string& c : comments) PostComment(ShortString(c));
    } catch (const HaltException& e) {
      _exit(100 + e.code);
    }
    _exit(0);
  }
  return pid;
}

// What the door keeps of each line goes along when the sysop removes one:
// the lines keep theirs, and the comment brought back has its poster from
// its record (nobody kept its time).
TEST(Wallctl, RemoveAndExportKnowWhoPostedWhenAndFromWhere) {
  LoggedWall w;
  pid_t node = Poster(w.dir.path(), {"from the node"});
  int status = 0;
  ASSERT_EQ(waitpid(node, &status, 0), node);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  Result r = Ctl(w.dir.path(), {"export", "--format", "json"});
  ASSERT_EQ(r.code, 0) << r.err;
  // The door's line: its node (a local call's 1), this board, a time.
  const std::string mine = "{\"line\": 11, \"text\": \"from the node\", \"poster\": \"Node\", \"time\": \"20";
  EXPECT_NE(r.out.find(mine), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Z\", \"node\": 1, \"origin\": \"local\", \"board\": null}\n]"), std::string::npos) << r.out;
  // The lines from before wall.meta: posters from user.log, nothing else.
  EXPECT_NE(r.out.find("{\"line\": 1, \"text\": \"P6\", \"poster\": \"Caller 6\", \"time\": null, \"node\": null, "
                       "\"origin\": null, \"board\": null}"),
            std::string::npos)
      << r.out;

  r = Ctl(w.dir.path(), {"remove", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = Ctl(w.dir.path(), {"export", "--format", "json"});
  EXPECT_NE(r.out.find("{\"line\": 1, \"text\": \"P5\", \"poster\": \"Caller 5\", \"time\": null"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("{\"line\": 3, \"text\": \"P7\", \"poster\": \"Caller 7\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(mine), std::string::npos) << "the door's line kept what is known of it\n" << r.out;
  r = Ctl(w.dir.path(), {"export", "--format", "html"});
  EXPECT_NE(r.out.find("<span class=\"poster\">Node</span> <time datetime=\"20"), std::string::npos) << r.out;
}

// The poster is not kept: which lines the wall holds depends on the comments and their order
// alone.
struct LogEntry {
  bool removal;
  std::string comment;
};

std::vector<LogEntry> ParseLog(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    // The log must end in CR LF, as its records do, because the end found is used as it is.
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  std::vector<LogEntry> entries;
  // Records are taken three lines at a time, so this suits a log without stray text. The second
  // line tells a removal from a post, and the third is the comment; an incomplete record at the
  // end is left out.
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3) {
    entries.push_back({lines[i + 1].rfind("<SYSOP> Removed", 0) == 0, lines[i + 2]});
  }
  return entries;
}

// The wall the log's records give when they are carried out in the log's
// order on the wall one started with: what the door and the tool should
// have left if nothing was lost or reordered.
std::vector<std::string> Replay(std::vector<std::string> wall, const std::vector<LogEntry>& log, std::size_t first,
                                int removed_line) {
  // Records before first are already reflected in the starting wall, but they still count below as
  // comments that can come back.
  for (std::size_t i = first; i < log.size(); ++i) {
    if (!log[i].removal) {
      // A post drops the oldest line and adds its own at the end, so the wall keeps its length.
      wall.erase(wall.begin());
      wall.push_back(log[i].comment);
      continue;
    }
    EXPECT_EQ(wall[removed_line - 1], log[i].comment) << "the removal took another line";
    wall.erase(wall.begin() + (removed_line - 1));
    std::string fill;
    // Runs from the record before the removal back to the first, so the newest comment that fits
    // is found. In the same example that is P6: P7 to P15 and the two posts are on the wall, all
    // but P12, which is being removed.
    for (std::size_t j = i; j-- > 0;) {
      const LogEntry& e = log[j];
      if (e.removal || e.comment.empty() || e.comment == log[i].comment) continue;
      if (std::find(wall.begin(), wall.end(), e.comment) != wall.end()) continue;
      bool removed_before = false;
      // Just the removals before this one are looked at; the comment being taken off now was ruled
      // out above.
      for (std::size_t k = 0; k < i; ++k) removed_before |= log[k].removal && log[k].comment == e.comment;
      if (removed_before) continue;
      fill = e.comment;
      break;
    }
    // When nothing fits, fill is empty and goes in as an empty line, which keeps the count at
    // eleven.
    wall.insert(wall.begin(), fill);
  }
  return wall;
}

TEST(Wallctl, RemoveRacingTwentyPostingNodesLosesNothing) {
  LoggedWall w;
  const std::size_t before = ParseLog(w.log).size();
  std::vector<pid_t> posters;
  for (int node = 0; node < 20; ++node)
    posters.push_back(Poster(w.dir.path(), Numbered("node " + std::to_string(node) + " post ", 1, 5)));
  // The nodes are not waited for first, so the removal falls somewhere among their posts, and the
  // log tells where.
  Result removed = Ctl(w.dir.path(), {"remove", "6", "--reason", "race"});
  for (pid_t p : posters) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_TRUE(WIFEXITED(status));
    // A node exits with 0 only after its five posts have returned without a halt.
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  ASSERT_EQ(removed.code, 0) << removed.err;

  std::vector<LogEntry> log = ParseLog(w.dir.ReadFile("user.log").value_or(""));
  // Twenty nodes with five posts each and the one removal make 101 new records.
  ASSERT_EQ(log.size(), before + 101);
  // Every post logged once, and each node's posts in the order it made them.
  for (int node = 0; node < 20; ++node) {
    std::vector<std::string> mine;
    // The word after the number is part of the prefix, so node 1 does not collect the posts of
    // node 10.
    for (const LogEntry& e : log)
      if (!e.removal && e.comment.rfind("node " + std::to_string(node) + " post ", 0) == 0) mine.push_back(e.comment);
    EXPECT_EQ(mine, Numbered("node " + std::to_string(node) + " post ", 1, 5)) << node;
  }
  auto removal = std::find_if(log.begin(), log.end(), [](const LogEntry& e) { return e.removal; });
  ASSERT_NE(removal, log.end());
  std::vector<std::string> wall = Replay(Numbered("P", 5, 15), log, before, 6);
  // The order of the log is the one thing taken from the run: replayed from the starting wall, it
  // has to give the file byte for byte. A post that was logged but overwritten on the wall would
  // show here.
  EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(wall));
  // The comments in this test are all different, so the removed one may not be found anywhere on
  // the wall.
  EXPECT_EQ(std::find(wall.begin(), wall.end(), removal->comment), wall.end());
}

// The sysop's posts go under the same lock as the nodes': none is lost,
// and the wall is the last eleven of the log in the log's order.
TEST(Wallctl, AddRacingPostingNodesLosesNothing) {
  LoggedWall w;
  const std::size_t before = ParseLog(w.log).size();
  std::vector<pid_t> posters;
  for (int node = 0; node < 10; ++node)
    posters.push_back(Poster(w.dir.path(), Numbered("node " + std::to_string(node) + " post ", 1, 5)));
  const std::vector<std::string> mine = Numbered("sysop post ", 1, 5);
  for (const std::string& text : mine) {
    Result r = Ctl(w.dir.path(), {"add", text});
    EXPECT_EQ(r.code, 0) << r.err;
  }
  for (pid_t p : posters) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  const std::string log = w.dir.ReadFile("user.log").value_or("");
  std::vector<LogEntry> entries = ParseLog(log);
  ASSERT_EQ(entries.size(), before + 55);
  std::vector<std::string> sysop;
  for (std::size_t i = before; i < entries.size(); ++i)
    if (entries[i].comment.rfind("sysop post ", 0) == 0) sysop.push_back(entries[i].comment);
  EXPECT_EQ(sysop, mine);
  for (const std::string& text : mine)
    EXPECT_NE(log.find("<SYSOP> Entered The Following Quote:\r\n" + text + "\r\n"), std::string::npos) << text;
  EXPECT_EQ(w.dir.ReadFile("wall.dat"), CrLfLines(Replay(Numbered("P", 5, 15), entries, before, 0)));
}

// A cron job exporting again and again while nodes post: a reader of the
// exported file finds it whole every time it looks.
TEST(Wallctl, ExportInALoopWhileDoorsPostIsNeverTorn) {
  LoggedWall w;
  const std::string out = w.dir.PathOf("wall.json");
  // The first export is made before the reader starts, so a file is there from its first look on.
  ASSERT_EQ(Ctl(w.dir.path(), {"export", "--format", "json", "-o", out}).code, 0);
  const std::string stop = w.dir.PathOf("stop");
  pid_t reader = fork();
  if (reader == 0) {
    int looks = 0;
    // The reader goes on until the stop file appears and it has looked at least 100 times, so a
    // quick run still gives it enough chances.
    while (!fs::exists(stop) || looks < 100) {
      std::string bytes = Slurp(out);
      bool whole = bytes.rfind("[\n  {\"line\": 1, ", 0) == 0 && bytes.size() > 4 &&
                   bytes.compare(bytes.size() - 4, 4, "}\n]\n") == 0 &&
                   std::count(bytes.begin(), bytes.end(), '\n') == 13;
      // A single bad look ends the reader with 1, which the test finds when it waits for it.
      if (!whole) _exit(1);
      ++looks;
    }
    _exit(0);
  }
  std::vector<pid_t> posters;
  for (int node = 0; node < 5; ++node)
    posters.push_back(Poster(w.dir.path(), Numbered("node " + std::to_string(node) + " says ", 1, 30)));
  int exports = 0;
  // Ctl waits for the tool, so the forty exports run one after another while the nodes post and
  // the reader looks. Each success adds one.
  for (int i = 0; i < 40; ++i) exports += Ctl(w.dir.path(), {"export", "--format", "json", "-o", out}).code == 0;
  for (pid_t p : posters) waitpid(p, nullptr, 0);
  // Written once the exports and the nodes are done, so the reader watches through the whole run.
  w.dir.WriteFile("stop", "");
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the reader met a torn export";
  EXPECT_EQ(exports, 40);
}

}  // namespace
