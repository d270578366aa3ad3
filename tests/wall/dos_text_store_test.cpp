// wall.dat and user.log: the rotation, the stored comment, the fatal ends,
// and what happens when several nodes post at once or one dies mid-post.
#include "doorkit/kit_state.h"
#include "tests/support/scratch_dir.h"
#include "wall/store/wall_meta.h"
#include "wall/wall_post.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/resource.h>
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
#include "tests/support/door_kit_reset.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

const std::vector<std::string> kAtoK = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
const std::string kSeparator = "     -=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";

std::string LogRecord(const std::string& name, const std::string& comment) {
  return kSeparator + "\r\n" + name + " Entered The Following Quote:\r\n" + comment + "\r\n";
}

// A line of which only its poster is known, as user.log tells it.
WallLineInfo PosterOnly(const char* poster) {
  WallLineInfo info;
  info.poster = poster;
  return info;
}

class DosTextStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    old_ = fs::current_path();
    fs::current_path(dir_);
    halt_reset();
    halt_throw_in_tests(true);
    StartLocalCall("Jo Caller");
    wallProgram = {};
  }
  void TearDown() override { fs::current_path(old_); }
  int PostExpectingEnd(const ShortString& comment) {
    try {
      PostComment(comment);
    } catch (const HaltException& e) {
      return e.code;
    }
    return -1;
  }

  ScratchDir scratch_;

  fs::path dir_;
  fs::path old_;
  WallMeta meta_;
};

struct RotationCase {
  const char* name;
  std::string wall;
  std::string comment;
  std::string wall_after;
  std::string logged;
};

TEST_F(DosTextStoreTest, RotationTable) {
  std::string eighty(80, 'x');
  std::string hundred(100, 'y');
  std::vector<std::string> thirteen = kAtoK;
  thirteen.push_back("L");
  thirteen.push_back("M");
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
      {"a comment with a Ctrl-Z", Lines(kAtoK),
       "before\x1A"
       "after",
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "before"}), "before"},
      {"ESC sequences and other control bytes are not stored", Lines(kAtoK), "\x1B[2J\x1B[5mhi\x07\x08\x0C\x0E\x7F!",
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "[2J[5mhi!"}), "[2J[5mhi!"},
      {"CP437 glyphs stay", Lines(kAtoK), "\xB0\xB1\xB2 caf\x82",
       Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "\xB0\xB1\xB2 caf\x82"}), "\xB0\xB1\xB2 caf\x82"},
  };
  for (const RotationCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("wall.dat", c.wall);
    WriteFile("user.log", "");
    PostComment(ShortString(c.comment));
    EXPECT_EQ(ReadFile("wall.dat"), c.wall_after);
    EXPECT_EQ(ReadFile("user.log"), LogRecord("Jo Caller", c.logged));
    EXPECT_FALSE(fs::exists("wall.dat.new"));
  }
}

TEST_F(DosTextStoreTest, LogGrowsAndKeepsTheFullName) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "earlier\r\n\x1A");  // an editor's Ctrl-Z is cut on append
  DoorInfo.userName = "  Mary Ann  O'Neil ";
  PostComment("one");
  PostComment("two");
  EXPECT_EQ(ReadFile("user.log"),
            "earlier\r\n" + LogRecord("  Mary Ann  O'Neil ", "one") + LogRecord("  Mary Ann  O'Neil ", "two"));
  EXPECT_EQ(ReadFile("wall.dat"), Lines({"C", "D", "E", "F", "G", "H", "I", "J", "K", "one", "two"}));
}

TEST_F(DosTextStoreTest, RotationReadsTheWallAsItIsNow) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  LoadWall();
  // Another node posts after this caller's wall was shown.
  WriteFile("wall.dat", Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "other"}));
  PostComment("mine");
  EXPECT_EQ(ReadFile("wall.dat"), Lines({"C", "D", "E", "F", "G", "H", "I", "J", "K", "other", "mine"}));
}

TEST_F(DosTextStoreTest, LoadWallReadsElevenLinesByTheReadingRules) {
  WriteFile("wall.dat", "one\r\n" + std::string(80, 'z') + "\r\nthree\rfour\nfive\x1Asix\r\n");
  LoadWall();
  EXPECT_EQ(wallState.wallLines[0], "one");
  EXPECT_EQ(wallState.wallLines[1], std::string(74, 'z'));
  EXPECT_EQ(wallState.wallLines[2], "three");
  EXPECT_EQ(wallState.wallLines[3], "four");
  EXPECT_EQ(wallState.wallLines[4], "five");
  for (int i = 5; i < kWallLinesKept; ++i) EXPECT_TRUE(wallState.wallLines[i].empty()) << i;
}

TEST_F(DosTextStoreTest, MissingWallIsTheFatalEndWithTwo) {
  WriteFile("user.log", "");
  try {
    LoadWall();
    FAIL() << "LoadWall returned";
  } catch (const HaltException& e) {
    EXPECT_EQ(e.code, 2);
    EXPECT_TRUE(e.fatal_io);
  }
  EXPECT_EQ(PostExpectingEnd("Z"), 2);
  EXPECT_EQ(ReadFile("user.log"), "");
}

// Runs f in a child process with an alarm, so that an open that waits on a
// FIFO fails the test instead of hanging it. Returns the exit code of the
// end f came to (-1 when f returned, -2 when the child did not exit).
int EndInChild(void (*f)()) {
  pid_t child = fork();
  if (child == 0) {
    alarm(10);
    try {
      f();
    } catch (const HaltException& e) {
      _exit(e.code);
    }
    _exit(255);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -2;
  return WEXITSTATUS(status) == 255 ? -1 : WEXITSTATUS(status);
}

std::vector<std::string> NamesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// user.log is asked first: a log that cannot take the record ends the door
// with its error number before the wall has changed, so no comment is ever
// on the wall without a record of who wrote it.
TEST_F(DosTextStoreTest, ALogThatCannotTakeTheRecordLeavesTheWallAlone) {
  struct Case {
    const char* name;
    void (*make_log)();
    int error;
  };
  const Case cases[] = {
      {"missing", [] {}, 2},
      {"read-only",
       [] {
         WriteFile("user.log", "old\r\n");
         chmod("user.log", 0444);
       },
       5},
      {"a FIFO", [] { mkfifo("user.log", 0666); }, 5},
      {"a directory", [] { fs::create_directory("user.log"); }, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("user.log");
    WriteFile("wall.dat", Lines(kAtoK));
    c.make_log();
    EXPECT_EQ(EndInChild([] { PostComment("Z"); }), c.error);
    EXPECT_EQ(ReadFile("wall.dat"), Lines(kAtoK));
    std::vector<std::string> names = NamesIn(".");
    names.erase(std::remove(names.begin(), names.end(), "user.log"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"wall.dat", "wall.dat.lock"}));
  }
}

TEST_F(DosTextStoreTest, AFifoAsTheWallIsRefusedNotWaitedOn) {
  ASSERT_EQ(mkfifo("wall.dat", 0666), 0);
  WriteFile("user.log", "");
  EXPECT_EQ(EndInChild(LoadWall), 5);
  EXPECT_EQ(EndInChild([] { PostComment("Z"); }), 5);
  EXPECT_EQ(ReadFile("user.log"), "");
}

// The sysop freezes the wall by taking its write bit: a post is refused as
// DOS refuses to write a read-only file, and nothing changes.
TEST_F(DosTextStoreTest, AFrozenWallRefusesThePost) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  ASSERT_EQ(chmod("wall.dat", 0444), 0);
  EXPECT_EQ(PostExpectingEnd("Z"), 5);
  EXPECT_EQ(ReadFile("wall.dat"), Lines(kAtoK));
  EXPECT_EQ(ReadFile("user.log"), "");
  struct stat st;
  ASSERT_EQ(stat("wall.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  // The same for wall.meta frozen beside a wall that is not.
  ASSERT_EQ(chmod("wall.dat", 0644), 0);
  WriteFile("wall.meta", "");
  ASSERT_EQ(chmod("wall.meta", 0444), 0);
  EXPECT_EQ(PostExpectingEnd("Z"), 5);
  EXPECT_EQ(ReadFile("wall.dat"), Lines(kAtoK));
  EXPECT_EQ(ReadFile("user.log"), "");
}

// A lock that cannot be had is no reason to post unlocked: the post ends
// with access denied and nothing is posted.
TEST_F(DosTextStoreTest, ALockThatCannotBeTakenPostsNothing) {
  struct Case {
    const char* name;
    void (*plant)();
  };
  const Case cases[] = {
      {"a FIFO as the lock", [] { mkfifo("wall.dat.lock", 0666); }},
      {"a directory as the lock", [] { fs::create_directory("wall.dat.lock"); }},
      {"a link as the lock", [] { fs::create_symlink("/tmp", "wall.dat.lock"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all("wall.dat.lock");
    WriteFile("wall.dat", Lines(kAtoK));
    WriteFile("user.log", "");
    c.plant();
    EXPECT_EQ(EndInChild([] { PostComment("Z"); }), 5);
    EXPECT_EQ(ReadFile("wall.dat"), Lines(kAtoK));
    EXPECT_EQ(ReadFile("user.log"), "");
  }
}

// A user.log planted as a link would have the record appended to whatever
// it points at: refused as a FIFO or a directory log is, before anything is
// posted.
TEST_F(DosTextStoreTest, AUserLogThatIsALinkIsRefused) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("victim", "the sysop's precious file\r\n");
  fs::create_symlink("victim", "user.log");
  EXPECT_EQ(EndInChild([] { PostComment("Z"); }), 5);
  EXPECT_EQ(ReadFile("wall.dat"), Lines(kAtoK));
  EXPECT_EQ(ReadFile("victim"), "the sysop's precious file\r\n");
  EXPECT_TRUE(fs::is_symlink("user.log"));
}

// Anyone who may write to the shared directory may plant names: none of them
// may take a post over or stop it.
TEST_F(DosTextStoreTest, PlantedReplacementNamesChangeNothing) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  WriteFile("victim", "the sysop's precious file\r\n");
  ASSERT_EQ(chmod("victim", 0600), 0);
  fs::create_symlink("victim", "wall.dat.new");
  WriteFile("WALL.DAT.NEW", "planted\r\n");
  PostComment("Z");
  EXPECT_EQ(ReadFile("wall.dat"), Lines({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "Z"}));
  EXPECT_FALSE(fs::is_symlink("wall.dat"));
  EXPECT_EQ(ReadFile("victim"), "the sysop's precious file\r\n");
  struct stat st;
  ASSERT_EQ(stat("victim", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_TRUE(fs::is_symlink("wall.dat.new"));
  EXPECT_EQ(ReadFile("WALL.DAT.NEW"), "planted\r\n");
  EXPECT_EQ(ReadFile("user.log"), LogRecord("Jo Caller", "Z"));
}

// A disk that takes no more, as a file size limit gives it: the post ends
// with the write error, and neither the replacement nor a torn record stays.
TEST_F(DosTextStoreTest, AFullDiskLeavesBothFilesAsTheyWere) {
  const std::string wide = Lines(std::vector<std::string>(11, std::string(70, 'w')));  // 792 bytes
  const std::string short_log = LogRecord("Earlier Caller", "earlier");                // 110 bytes
  const std::string long_log = std::string(598, 'L') + "\r\n";
  struct Case {
    const char* name;
    std::string wall;
    std::string log;
    rlim_t limit;  // bytes a file may grow to
  };
  const Case cases[] = {
      // The record (116 bytes) is on the disk already and must come off again.
      {"the new wall does not fit", wide, short_log, 700},
      // The record's first bytes fit, the rest does not.
      {"the record does not fit", Lines(kAtoK), long_log, 650},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("wall.dat", c.wall);
    WriteFile("user.log", c.log);
    static rlim_t limit;
    limit = c.limit;
    EXPECT_EQ(EndInChild([] {
                signal(SIGXFSZ, SIG_IGN);
                struct rlimit l = {limit, limit};
                setrlimit(RLIMIT_FSIZE, &l);
                PostComment("Z");
              }),
              101);
    EXPECT_EQ(ReadFile("wall.dat"), c.wall);
    EXPECT_EQ(ReadFile("user.log"), c.log);
    EXPECT_EQ(NamesIn("."), (std::vector<std::string>{"user.log", "wall.dat", "wall.dat.lock"}));
  }
}

// The same on a real full file system: a small tmpfs, mounted in a mount
// namespace of the test's own so nobody else sees it. The test's child does
// the post there and copies what it found out for the checks.
TEST_F(DosTextStoreTest, AFullTmpfsLeavesTheLogCutBackWhole) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  fs::create_directory("small");
  fs::create_directory("out");
  const std::string log_before = std::string(4000, 'L') + "\r\n";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "small", "tmpfs", 0, "size=64k") != 0)
      _exit(77);
    if (chdir("small") != 0) _exit(78);
    WriteFile("wall.dat", Lines(kAtoK));
    WriteFile("user.log", log_before);
    // Every page taken: the record's first bytes still fit the log's last
    // page, the rest does not.
    int filler = open("filler", O_WRONLY | O_CREAT, 0600);
    char page[4096] = {};
    while (write(filler, page, sizeof page) > 0) {
    }
    close(filler);
    int code = 0;
    try {
      PostComment("a comment for a full disk");
    } catch (const HaltException& e) {
      code = e.code;
    }
    fs::copy_file("wall.dat", "../out/wall.dat");
    fs::copy_file("user.log", "../out/user.log");
    std::ofstream names("../out/names");
    for (const std::string& n : NamesIn(".")) names << n << "\n";
    names.close();
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs could be mounted here";
  EXPECT_EQ(WEXITSTATUS(status), 101);
  EXPECT_EQ(ReadFile("out/wall.dat"), Lines(kAtoK));
  EXPECT_EQ(ReadFile("out/user.log"), log_before);
  EXPECT_EQ(ReadFile("out/names"), "filler\nuser.log\nwall.dat\nwall.dat.lock\n");
}

// Terminal controls in the caller's name from a drop file would run on the
// sysop's terminal when the log is read: they go as the comment's do.
TEST_F(DosTextStoreTest, TheNameIsLoggedWithoutTerminalControls) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  DoorInfo.userName = "Evil\x1B]0;pwned\x07 \x1B[2JName\x1A\x7F\x82";
  PostComment("hi");
  EXPECT_EQ(ReadFile("user.log"), LogRecord("Evil]0;pwned [2JName\x82", "hi"));
  const std::string meta = ReadFile("wall.meta");
  EXPECT_NE(meta.find("\r\nlocal\r\n\r\n\r\nEvil]0;pwned [2JName\x82\r\nhi\r\n[before]"), std::string::npos) << meta;
  EXPECT_EQ(WithoutControls(DoorInfo.userName), "Evil]0;pwned [2JName\x82");
}

TEST_F(DosTextStoreTest, TheReplacementKeepsTheWallsPermissions) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  ASSERT_EQ(chmod("wall.dat", 0640), 0);
  PostComment("Z");
  struct stat st;
  ASSERT_EQ(stat("wall.dat", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // wall.meta, made anew, is shared as the wall is.
  ASSERT_EQ(stat("wall.meta", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A wall from before wall.meta (or one the sysop edited) is rebuilt by the
// next post from what is known: each line's poster where user.log tells
// it; the times nobody kept stay unknown, and the new line has all.
TEST_F(DosTextStoreTest, AnOldWallIsRebuiltFromWhatIsKnown) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", LogRecord("Ann", "B") + LogRecord("Bob", "C") + LogRecord("Cy", "K"));
  DoorInfo.nodeNumber = 3;
  LoadWall();
  for (const WallLineInfo& info : wallState.lineInfo) EXPECT_EQ(info, WallLineInfo{});
  const std::int64_t before = dos_utc_now();
  PostComment("Z");
  LoadWall();
  EXPECT_EQ(wallState.lineInfo[0], PosterOnly("Ann"));
  EXPECT_EQ(wallState.lineInfo[1], PosterOnly("Bob"));
  EXPECT_EQ(wallState.lineInfo[2], WallLineInfo{}) << "D is in no record";
  EXPECT_EQ(wallState.lineInfo[9], PosterOnly("Cy"));
  const WallLineInfo& mine = wallState.lineInfo[10];
  EXPECT_EQ(mine.poster, "Jo Caller");
  EXPECT_GE(mine.time, before);
  EXPECT_LE(mine.time, dos_utc_now());
  EXPECT_EQ(mine.node, 3);
  EXPECT_EQ(mine.origin, "local");
  // The next post finds wall.meta matching and reads no log.
  WriteFile("user.log", "");
  PostComment("Y");
  LoadWall();
  EXPECT_EQ(wallState.lineInfo[0], PosterOnly("Bob"));
  EXPECT_EQ(wallState.lineInfo[9].poster, "Jo Caller");
}

// Runs PostComment in a child process; the child never returns into gtest.
// As a node whose user is nobody when as_nobody is set.
pid_t SpawnPoster(const std::string& comment, int repeat = 1, bool as_nobody = false) {
  pid_t pid = fork();
  if (pid == 0) {
    if (as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    try {
      for (int i = 0; i < repeat; ++i) PostComment(ShortString(repeat == 1 ? comment : comment + std::to_string(i)));
    } catch (const HaltException& e) {
      _exit(100 + e.code);
    }
    _exit(0);
  }
  return pid;
}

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

TEST_F(DosTextStoreTest, TwentyNodesPostingAtOnceLoseNothing) {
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
  std::vector<std::string> last_eleven(order.end() - 11, order.end());
  EXPECT_EQ(ReadFile("wall.dat"), Lines(last_eleven));
}

// The comments of the log's records, in order.
std::vector<std::string> LoggedComments(const std::string& log) {
  std::vector<std::string> lines = SplitLines(log);
  std::vector<std::string> comments;
  for (std::size_t i = 0; i + 2 < lines.size(); i += 3) comments.push_back(lines[i + 2]);
  return comments;
}

// Nodes whose users may create files in the shared directory but not list
// it (0733): the lock needs no more than posting does, and no post is lost.
TEST_F(DosTextStoreTest, ThirtyNodesInADirectoryTheyCannotReadLoseNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "posting as another user needs root";
  ASSERT_EQ(chmod(dir_.c_str(), 0711), 0);
  fs::create_directory("shared");
  ASSERT_EQ(chmod("shared", 0733), 0);
  fs::current_path("shared");
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  ASSERT_EQ(chmod("wall.dat", 0666), 0);
  ASSERT_EQ(chmod("user.log", 0666), 0);
  std::vector<pid_t> posters;
  for (int i = 0; i < 30; ++i) posters.push_back(SpawnPoster("node " + std::to_string(i), 1, true));
  for (pid_t p : posters) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  std::vector<std::string> order = LoggedComments(ReadFile("user.log"));
  ASSERT_EQ(order.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(std::count(order.begin(), order.end(), "node " + std::to_string(i)), 1) << i;
  EXPECT_EQ(ReadFile("wall.dat"), Lines(std::vector<std::string>(order.end() - 11, order.end())));
  struct stat st;
  ASSERT_EQ(stat("wall.dat.lock", &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
}

// SIGKILL at random moments of posting, each while a post holds the wall's
// lock: the wall stays whole, every comment on it has its record, and
// wall.meta names the wall beside it, the new one or the one before, with
// the poster and time of every comment the killed node posted.
TEST_F(DosTextStoreTest, KilledPostersNeverLeaveAHalfWall) {
  WriteFile("wall.dat", Lines(kAtoK));
  WriteFile("user.log", "");
  std::mt19937 random(1234);
  int caught_mid_post = 0;
  for (int round = 0; round < 100; ++round) {
    std::size_t log_before = ReadFile("user.log").size();
    pid_t poster = SpawnPoster("crash test " + std::to_string(round) + " ", 1000);
    // Posting is under way once the first record is there.
    for (int wait = 0; wait < 100000 && ReadFile("user.log").size() == log_before; ++wait) usleep(50);
    usleep(random() % 3000);
    // Killed while it holds the lock, that is inside a post.
    int lock = open("wall.dat.lock", O_RDONLY);
    ASSERT_GE(lock, 0);
    for (int tries = 0; tries < 100000 && flock(lock, LOCK_EX | LOCK_NB) == 0; ++tries) flock(lock, LOCK_UN);
    kill(poster, SIGKILL);
    close(lock);
    int status = 0;
    waitpid(poster, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round;
    std::string wall = ReadFile("wall.dat");
    std::vector<std::string> lines = SplitLines(wall);
    ASSERT_EQ(lines.size(), 11u) << "round " << round;
    ASSERT_EQ(wall.substr(wall.size() - 2), "\r\n");
    std::vector<std::string> logged = LoggedComments(ReadFile("user.log"));
    for (const std::string& line : lines) {
      if (line.rfind("crash test", 0) != 0) continue;
      EXPECT_NE(std::find(logged.begin(), logged.end(), line), logged.end()) << "no record of " << line;
    }
    ASSERT_EQ(ReadWallMeta(ShortString(kMetaFile), meta_), 0);
    if (!meta_.present) {
      // Killed in the first post, before any wall.meta: the old wall stands.
      EXPECT_EQ(wall, Lines(kAtoK)) << "round " << round;
      continue;
    }
    const WallMetaSection* pair = nullptr;
    for (const WallMetaSection* s : {&meta_.wall, &meta_.before}) {
      bool same = s->present;
      for (int i = 0; same && i < kWallLinesKept; ++i) same = s->lines[i] == lines[i];
      if (same) pair = s;
    }
    ASSERT_NE(pair, nullptr) << "round " << round << ": wall.meta names another wall than wall.dat";
    for (int i = 0; i < kWallLinesKept; ++i) {
      if (lines[i].rfind("crash test", 0) != 0) continue;
      EXPECT_EQ(pair->info[i].poster, "Jo Caller") << "round " << round << ", line " << i;
      EXPECT_NE(pair->info[i].time, 0) << "round " << round << ", line " << i;
    }
    // What a kill inside a post leaves: a replacement not yet renamed, or a
    // record whose comment is not on the wall yet.
    std::vector<std::string> names = NamesIn(".");
    bool replacement_left = std::any_of(names.begin(), names.end(), [](const std::string& n) {
      return n.rfind(".wall.dat.new-", 0) == 0 || n.rfind(".wall.meta.new-", 0) == 0;
    });
    if (replacement_left || logged.back() != lines.back()) ++caught_mid_post;
  }
  EXPECT_GT(caught_mid_post, 0);
  // The next post clears away what the killed ones left.
  PostComment("after the kills");
  std::vector<std::string> names = NamesIn(".");
  EXPECT_EQ(names, (std::vector<std::string>{"user.log", "wall.dat", "wall.dat.lock", "wall.meta"}));
}

}  // namespace
