// A post that meets the wall's lock held by someone else: the caller is told
// after a second, the wait ends after ten, and the call stays watched
// throughout; a lock entry that is no plain file is named for the sysop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "platform/dos/halt.h"
#include "tests/support/door_files.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_memory.h"
#include "wall/wall_post.h"

namespace {

constexpr const char* kBusy = "The wall is busy; one moment please...";
constexpr const char* kTooBusy = "The wall is too busy right now; your comment was not posted.";
constexpr const char* kBroken = "The wall cannot take your line now; your sysop has been told.";

// The lock, held by another open of its file as another process would.
struct HeldLock {
  int fd = -1;
  explicit HeldLock(const std::string& path) {
    fd = open(path.c_str(), O_RDONLY | O_CREAT, 0660);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldLock() {
    if (fd >= 0) close(fd);
  }
};

class PostLockTest : public ScriptedCallTest {
 protected:
  void SetUp() override {
    ScriptedCallTest::SetUp();
    wallProgram = {};
    dir_.WriteFile("wall.dat", ElevenWallLines());
    dir_.WriteFile("user.log", "");
    ASSERT_EQ(getcwd(home_, sizeof home_), home_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    DoorInfo.userName = "Jo Caller";
    DoorInfo.minutesAllowed = 30;
    Remote(19200);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(home_), 0);
    ScriptedCallTest::TearDown();
  }

  void ExpectNothingPosted() {
    EXPECT_EQ(dir_.ReadFile("wall.dat"), ElevenWallLines());
    EXPECT_EQ(dir_.ReadFile("user.log"), "");
  }

  ScratchDir dir_;
  char home_[4096] = {};
};

TEST_F(PostLockTest, ALockHeldForTenSecondsLetsTheCallerGo) {
  HeldLock held(dir_.PathOf("wall.dat.lock"));
  auto end = RunToHalt([] { PostComment("hello"); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_FALSE(end->fatal_io);
  EXPECT_GE(SecondsWaited(), 10.0);
  EXPECT_LT(SecondsWaited(), 10.5);
  const std::string sent = Sent();
  const std::size_t busy = sent.find(kBusy);
  ASSERT_NE(busy, std::string::npos) << "the caller is told the wall is busy";
  EXPECT_NE(sent.find(kTooBusy, busy), std::string::npos);
  ExpectNothingPosted();
}

// A caller who hangs up while the post waits is seen then, not when the
// lock comes free.
TEST_F(PostLockTest, AHangUpDuringTheWaitEndsTheCallThen) {
  HeldLock held(dir_.PathOf("wall.dat.lock"));
  wire_.DropCarrierAt(At(3.0));
  auto end = RunToHalt([] { PostComment("hello"); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_GE(SecondsWaited(), 3.0);
  EXPECT_LT(SecondsWaited(), 3.2);
  ExpectNothingPosted();
}

TEST_F(PostLockTest, TheTimeLimitHoldsDuringTheWait) {
  HeldLock held(dir_.PathOf("wall.dat.lock"));
  DoorInfo.minutesAllowed = 1;  // a minute and no more: gone 60 s from the start of the call
  clock_.AdvanceSeconds(55);
  auto end = RunToHalt([] { PostComment("hello"); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_NE(Sent().find("Sorry, your time has expired!"), std::string::npos);
  // The minute's end, then the message's one-second pause.
  EXPECT_GE(SecondsWaited(), 60.0);
  EXPECT_LT(SecondsWaited(), 61.2);
  ExpectNothingPosted();
}

// Something planted under the lock's name: the caller hears that the line
// cannot be taken, the sysop which entry to remove.
TEST_F(PostLockTest, ALockEntryThatIsNoFileIsNamedForTheSysop) {
  ASSERT_EQ(mkfifo(dir_.PathOf("wall.dat.lock").c_str(), 0666), 0);
  testing::internal::CaptureStderr();
  auto end = RunToHalt([] { PostComment("hello"); });
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->fatal_io);
  EXPECT_EQ(end->code, 5);
  EXPECT_NE(Sent().find(kBroken), std::string::npos);
  EXPECT_NE(err.find("wall.dat.lock is not a plain file and cannot serve as the wall's lock: remove it"),
            std::string::npos)
      << err;
  ExpectNothingPosted();
}

// On the real clock: another node's post that takes a second and a half.
// The caller is told after a second, and the comment goes up once the lock
// is free.
TEST(PostLockReal, ALockFreedInTimeIsWaitedFor) {
  ScratchDir dir;
  dir.WriteFile("wall.dat", ElevenWallLines());
  dir.WriteFile("user.log", "");
  char home[4096];
  ASSERT_EQ(getcwd(home, sizeof home), home);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t other = fork();
  if (other == 0) {
    HeldLock held("wall.dat.lock");
    char c = 'x';
    if (write(ready[1], &c, 1) != 1) _exit(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  halt_throw_in_tests(true);
  StartLocalCall("Jo Caller");
  OpenDoorWindow();
  auto end = RunToHalt([] { PostComment("hello"); });
  EXPECT_FALSE(end.has_value());
  int status = 0;
  waitpid(other, &status, 0);
  EXPECT_EQ(dir.ReadFile("wall.dat"), WallAfterPost(WallCommentsAToK(), "hello"));
  EXPECT_EQ(dir.ReadFile("user.log"), LogRecord("Jo Caller", "hello"));
  bool told = false;
  for (int row = 1; row <= 23; ++row) told |= TextAt(1, row, std::string(kBusy).size()) == kBusy;
  EXPECT_TRUE(told) << "the local screen shows the notice";
  halt_reset();
  halt_throw_in_tests(false);
  ASSERT_EQ(chdir(home), 0);
  close(ready[0]);
  close(ready[1]);
}

}  // namespace
