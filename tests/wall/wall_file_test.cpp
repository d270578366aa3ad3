// wall.dat and user.log: the rotation, the stored comment, the fatal ends,
// and what happens when several nodes post at once or one dies mid-post.
#include "wall/wall_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "platform/dos/halt.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR, LF and Ctrl-Z as they are in the file. A file that can't be opened gives
// an empty string, just as an empty file does, so tests that care about the difference ask
// fs::exists.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole file. The stream closes on return, so the bytes are written out before the
// code under test opens the file.
void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The last line gets its CR LF too, so Lines({"A", "B"}) is "A\r\nB\r\n".
std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

const std::vector<std::string> kAtoK = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
const std::string kSeparator = "     -=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

// One post in user.log is three lines: separator, heading, comment. The test with twenty nodes
// steps through the log by that number.
std::string LogRecord(const std::string& name, const std::string& comment) {
  return kSeparator + "\r\n" + name + " Entered The Following Quote:\r\n" + comment + "\r\n";
}

// The code under test opens wall.dat and user.log by relative name and works on global records.
// Each test therefore runs in a fresh directory of its own with the globals reset.
class WallFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/tavrel-wall-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    fs::current_path(dir_);
    halt_reset();
    // A fatal end now throws HaltException instead of ending the test program, which lets a test
    // look at the exit code.
    halt_throw_in_tests(true);
    // These globals outlive a test. The user name is what the log heading shows, and a wall left
    // in wallState could hide a missing read.
    DoorInfo = {};
    DoorInfo.userName = "Jo Caller";
    wallState = {};
  }
  void TearDown() override {
    // The process leaves the directory before it is deleted, so the next test can still ask for
    // its current path.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // Gives the exit code of the fatal end, or -1 when PostComment returns normally, so a missing
  // failure can't pass for the expected code.
  int PostExpectingEnd(const ShortString& comment) {
    try {
      PostComment(comment);
    } catch (const HaltException& e) {
      return e.code;
    }
    return -1;
  }

  fs::path dir_;
  fs::path old_;
};

// wall and wall_after are the raw bytes of wall.dat before and after one post. logged is the
// comment as user.log must hold it, which is the cleaned and cut form and not always the one
// passed in.
struct RotationCase {
  const char* name;
  std::string wall;
  std::string comment;
  std::string wall_after;
  std::string logged;
};

TEST_F(WallFileTest, RotationTable) {
  std::string eighty(80, 'x');
  std::string hundred(100, 'y');
  std::vector<std::string> thirteen = kAtoK;
  thirteen.push_back("L");
  thirteen.push_back("M");
  // A post drops the first line, moves the others up and puts the comment in line eleven. With
  // only A, B and C, the result is B, C, eight empty lines and Z. With thirteen lines only the
  // first eleven count, so L and M vanish. Lines and comments are cut to 74 characters, and a
  // Ctrl-Z ends the text. The literal "before\x1A" "after" is split because the "a" and "f" would
  // otherwise be read as further hex digits.
  const RotationCase cases[] = {
      {"eleven lines", Lines(kAtoK), "Z", Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "Z"}), "Z"},
      {"trailing Ctrl-Z", Lines(kAtoK) + "\x1A", "Z", Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "Z"}),
       "Z"},
      {"an 80-character line is written back cut to 74",
       Lines({"A", eighty, "C", "D", "E", "F", "G", "H", "I", "J", "K"}), "Z",
       Lines({std::string(74, 'x'), "C", "D", "E", "F", "G", "H", "I", "J", "K", "Z"}), "Z"},
      {"fewer than eleven lines", Lines({"A", "B", "C"}), "Z", Lines({"B", "C", "", "", "", "", "", "", "", "", "Z"}),
       "Z"},
      {"more than eleven lines", Lines(thirteen), "Z", Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "Z"}),
       "Z"},
      {"an empty wall.dat", "", "Z", Lines({"", "", "", "", "", "", "", "", "", "", "Z"}), "Z"},
      {"the last line without a line end", Lines({"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}) + "K", "Z",
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "Z"}), "Z"},
      {"LF-only wall", "A\nB\nC\nD\nE\nF\nG\nH\nI\nJ\nK\n", "Z",
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "Z"}), "Z"},
      {"an empty comment", Lines(kAtoK), "", Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", ""}), ""},
      {"a comment of 100 characters", Lines(kAtoK), hundred,
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", std::string(74, 'y')}), std::string(74, 'y')},
      {"a comment with a Ctrl-Z", Lines(kAtoK), "before\x1A" "after",
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "before"}), "before"},
      {"ESC sequences and other control bytes are not stored", Lines(kAtoK), "\x1B[2J\x1B[5mhi\x07\x08\x0C\x0E\x7F!",
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "[2J[5mhi!"}), "[2J[5mhi!"},
      {"CP437 glyphs stay", Lines(kAtoK), "\xB0\xB1\xB2 caf\x82",
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "\xB0\xB1\xB2 caf\x82"}), "\xB0\xB1\xB2 caf\x82"},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("wall.dat", c.wall);
    // The log is emptied for each case, so it must afterwards equal exactly one record.
    WriteFile("user.log", "");
    PostComment(ShortString(c.comment));
    EXPECT_EQ(ReadFile("wall.dat"), c.wall_after);
    EXPECT_EQ(ReadFile("user.log"), LogRecord("Jo Caller", c.logged));
    // The temporary name must be gone once the post is done.
    EXPECT_FALSE(fs::exists("wall.dat.new"));
  }
}

TEST_F(WallFileTest, LogGrowsAndKeepsTheFullName) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "earlier\r\n\x1A");  // an editor's Ctrl-Z is cut on append
  // Outer and double blanks in the name must reach the log unchanged.
  DoorInfo.userName = "  Mary Ann  O'Neil ";
  PostComment("one");
  PostComment("two");
  EXPECT_EQ(ReadFile("user.log"),
            "earlier\r\n" + LogRecord("  Mary Ann  O'Neil ", "one") + LogRecord("  Mary Ann  O'Neil ", "two"));
  // Two posts push out A and B, and the comments stand in the order they were made.
  EXPECT_EQ(ReadFile("wall.dat"), Lines({"C", "D", "E", "F", "G", "H", "I", "J", "K", "one", "two"}));
}

TEST_F(WallFileTest, RotationReadsTheWallAsItIsNow) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  // This fills wallState with A to K. If PostComment rotated that copy instead of reading the file
  // again, the line "other" would be lost.
  LoadWall();
  // Another node posts after this caller's wall was shown.
  WriteFile("wall.dat", Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "other"}));
  PostComment("mine");
  EXPECT_EQ(ReadFile("wall.dat"), Lines({"C", "D", "E", "F", "G", "H", "I", "J", "K", "other", "mine"}));
}

TEST_F(WallFileTest, LoadWallReadsElevenLinesByTheReadingRules) {
  // CR LF, a lone CR and a lone LF each end a line. The Ctrl-Z ends the text in the middle of a
  // line, so "five" is kept and "six" is never read.
  WriteFile("wall.dat", "one\r\n" + std::string(80, 'z') + "\r\nthree\rfour\nfive\x1Asix\r\n");
  LoadWall();
  EXPECT_EQ(wallState.wallLines[0], "one");
  EXPECT_EQ(wallState.wallLines[1], std::string(74, 'z'));
  EXPECT_EQ(wallState.wallLines[2], "three");
  EXPECT_EQ(wallState.wallLines[3], "four");
  EXPECT_EQ(wallState.wallLines[4], "five");
  for (int i = 5; i < kWallLines; ++i) EXPECT_TRUE(wallState.wallLines[i].empty()) << i;
}

TEST_F(WallFileTest, MissingWallIsTheFatalEndWithTwo) {
  WriteFile("user.log", "");
  // Caught here and not through PostExpectingEnd, because fatal_io is checked as well as the code.
  try {
    LoadWall();
    FAIL() << "LoadWall returned";
  } catch (const HaltException& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_TRUE(e.fatal_io);
  }
  EXPECT_EQ(PostExpectingEnd("Z"), 2);
  // The post fails at the wall, before anything is logged, so the log never names a comment that
  // did not reach the wall.
  EXPECT_EQ(ReadFile("user.log"), "");
}

// The wall is changed first and the log appended second. A missing log therefore ends the post
// with Z already on the wall, and the log is not created.
TEST_F(WallFileTest, MissingLogEndsWithTwoAfterTheWallWasRotated) {
  WriteFile("wall.dat", Lines(kAtoK));
  EXPECT_EQ(PostExpectingEnd("Z"), 2);
  EXPECT_EQ(ReadFile("wall.dat"), Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "Z"}));
  EXPECT_FALSE(fs::exists("user.log"));
}

TEST_F(WallFileTest, TheReplacementKeepsTheWallsPermissions) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  // A mode that a newly created file would not normally get, so a replacement with default
  // permissions shows up.
  ASSERT_EQ(chmod("wall.dat", 0640), 0);
  PostComment("Z");
  struct stat st;
  ASSERT_EQ(stat("wall.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Runs PostComment in a child process; the child never returns into gtest.
pid_t SpawnPoster(const std::string& comment, int repeat = 1) {
  // The child inherits the current directory and DoorInfo, so it posts to the same files under the
  // same name.
  pid_t pid = fork();
  if (pid == 0) {
    try {
      // With several posts the loop number is appended, which tells the comments of one child
      // apart.
      for (int i = 0; i < repeat; ++i) PostComment(ShortString(repeat == 1 ? comment : comment + std::to_string(i)));
    } catch (const HaltException& e) {
      // The offset keeps a fatal end apart from other exit codes: code 2 arrives as 102. _exit
      // also skips the exit handlers and leaves alone any output buffers copied from the parent.
      _exit(100 + e.code);
    }
    _exit(0);
  }
  return pid;
}

// A CR LF at the very end adds no empty line, while a last piece without one is still returned:
// "a\r\nb" gives a and b, "a\r\n" gives only a.
std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < s.size()) {
    std::size_t end = s.find("\r\n", start);
    if (end == std::string::npos) {
      out.push_back(s.substr(start));
      break;
    }
    out.push_back(s.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

TEST_F(WallFileTest, TwentyNodesPostingAtOnceLoseNothing) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  std::vector<pid_t> posters;
  for (int i = 0; i < 20; ++i) posters.push_back(SpawnPoster("comment from node " + std::to_string(i)));
  for (pid_t p : posters) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::vector<std::string> log = SplitLines(ReadFile("user.log"));
  // Twenty records of three lines each. Records mixed into each other would keep this count, so
  // the loop below checks the place of every separator and heading.
  ASSERT_EQ(log.size(), 60u);
  std::vector<std::string> order;
  for (std::size_t i = 0; i < log.size(); i += 3) {
    EXPECT_EQ(log[i], kSeparator);
    EXPECT_EQ(log[i + 1], "Jo Caller Entered The Following Quote:");
    order.push_back(log[i + 2]);
  }
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(std::count(order.begin(), order.end(), "comment from node " + std::to_string(i)), 1) << i;
  }
  // The last eleven comments in the log must be the wall, in the same order. That holds only if
  // rotating the wall and appending to the log are one step as far as other nodes can see. Twenty
  // posts also push out all of A to K.
  std::vector<std::string> last_eleven(order.end() - 11, order.end());
  EXPECT_EQ(ReadFile("wall.dat"), Lines(last_eleven));
}

TEST_F(WallFileTest, KilledPostersNeverLeaveAHalfWall) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  // A fixed seed repeats the same delays in each run, though the point where the kill lands still
  // depends on scheduling.
  std::mt19937 random(1234);
  for (int round = 0; round < 30; ++round) {
    pid_t poster = SpawnPoster("crash test " + std::to_string(round) + " ", 1000);
    // Waits 200 to 3199 microseconds, so the kills fall at different points of the child's
    // thousand posts.
    usleep(200 + random() % 3000);
    kill(poster, SIGKILL);
    int status = 0;
    // The child must be gone before the wall is read. The wall is not reset between rounds, so
    // each later poster starts from what the killed one left.
    waitpid(poster, &status, 0);
    std::vector<std::string> lines = SplitLines(ReadFile("wall.dat"));
    ASSERT_EQ(lines.size(), 11u) << "round " << round;
    // SplitLines also counts an unfinished last line, so eleven lines alone would not prove that
    // the last one is whole.
    ASSERT_EQ(ReadFile("wall.dat").substr(ReadFile("wall.dat").size() - 2), "\r\n");
  }
}

}  // namespace
