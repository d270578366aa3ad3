// Updating shared files: the lock file, the replacement renamed into place,
// and appends made durable or cut back.
#include "platform/dos/file_update.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks how a shared file is changed, by looking at the directory, bytes and permission bits left
// on disk. An update takes a lock file beside the data, writes a Replacement under a temporary
// name in the same directory, and commits it by renaming it over the target, or discards it. An
// append works on the file itself and can be synced, or cut back to where it began. All steps
// report through the shared dos_io_result(), so one check can cover a chain of calls, and the
// fixture drains it before and after each test.
class FileUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override { dos_io_result(); }
  void TearDown() override { dos_io_result(); }
  ShortString At(const std::string& name) const { return ShortString(dir_.PathOf(name)); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path())) names.push_back(e.path().filename().string());
    // A directory is listed in no particular order, so sorting makes the comparison stable. Names
    // with a leading dot are included, which is how a leftover temporary file shows up.
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchDir dir_;
};

TEST_F(FileUpdateTest, TheLockIsAFileThatStaysAndExcludesOthers) {
  dir_.WriteFile("data.txt", "x\r\n");
  {
    UpdateLock lock;
    update_lock_acquire(lock, At("data.txt"));
    ASSERT_EQ(dos_io_result(), 0);
    ASSERT_GE(lock.fd, 0);
    struct stat st;
    ASSERT_EQ(stat(dir_.PathOf("data.txt.lock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Every node's user (the wall's owner and group) may open it for the
    // lock, whatever the umask was; nobody else, who could hold it up.
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    // Another process cannot have it meanwhile.
    int other = open(dir_.PathOf("data.txt.lock").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);
    update_lock_release(lock);
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    close(other);
  }
  // The name must outlive the release: if it were removed, one process could hold a lock on the
  // old file while another locks a new file of the same name.
  EXPECT_TRUE(dir_.Exists("data.txt.lock"));
}

TEST_F(FileUpdateTest, ALockThatCannotBeHadIsRefused) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can capture nothing and get the path
    // as their argument.
    void (*plant)(const std::string& path);
  };
  const Case cases[] = {
      {"a FIFO", [](const std::string& p) { mkfifo(p.c_str(), 0666); }},
      {"a directory", [](const std::string& p) { fs::create_directory(p); }},
      {"a link", [](const std::string& p) { fs::create_symlink("/tmp", p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory for each case, since they all plant something under the same lock name.
    ScratchDir dir;
    dir.WriteFile("data.txt", "x\r\n");
    c.plant(dir.PathOf("data.txt.lock"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Opening a FIFO can block for good. The alarm then kills the child after 5 seconds,
      // WIFEXITED is false in the parent, and the test fails instead of hanging.
      alarm(5);
      UpdateLock lock;
      update_lock_acquire(lock, ShortString(dir.PathOf("data.txt")));
      // Both must hold: the refusal is reported and no descriptor is kept.
      _exit(dos_io_result() == kDosAccessDenied && lock.fd < 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the lock waited";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
}

TEST_F(FileUpdateTest, TheReplacementTakesThePlaceWithTheOldPermissions) {
  dir_.WriteFile("data.txt", "old\r\n");
  // 0640 differs from the 0644 a new file gets under the common 022 mask, so a match means the
  // bits were copied from the old file.
  ASSERT_EQ(chmod(dir_.PathOf("data.txt").c_str(), 0640), 0);
  Replacement r;
  dos_text_create_replacement(r, At("data.txt"));
  ASSERT_EQ(dos_io_result(), 0);
  std::string name = fs::path(r.name).filename().string();
  // rfind with start 0 can match only at the beginning, so this is a prefix test; the characters
  // behind the prefix vary.
  EXPECT_EQ(name.rfind(".data.txt.new-", 0), 0u) << name;
  struct stat st;
  ASSERT_EQ(stat(r.name, &st), 0);
  // The bits are already right on the temporary file, before the rename, so the target name does
  // not show the new text with other permissions.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  dos_text_write_line(r.file, "new");
  dos_text_commit_replacement(r, At("data.txt"));
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(dir_.ReadFile("data.txt"), "new\r\n");
  ASSERT_EQ(stat(dir_.PathOf("data.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // The temporary name is gone because the rename moved it; a copy would have left two entries.
  EXPECT_EQ(Names(), std::vector<std::string>{"data.txt"});
}

// Root changing a wall that belongs to the nodes' user leaves it theirs.
TEST_F(FileUpdateTest, TheReplacementKeepsTheOwnerWhereItMay) {
  // Changing a file's owner is reserved for root on Linux, so the test is skipped elsewhere and
  // not failed.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
  dir_.WriteFile("data.txt", "old\r\n");
  ASSERT_EQ(chown(dir_.PathOf("data.txt").c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(dir_.PathOf("data.txt").c_str(), 0660), 0);
  Replacement r;
  dos_text_create_replacement(r, At("data.txt"));
  dos_text_write_line(r.file, "new");
  dos_text_commit_replacement(r, At("data.txt"));
  ASSERT_EQ(dos_io_result(), 0);
  struct stat st;
  ASSERT_EQ(stat(dir_.PathOf("data.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

TEST_F(FileUpdateTest, TwoReplacementsNeverShareAName) {
  dir_.WriteFile("data.txt", "old\r\n");
  // Both are open for the same target at once, which is when a fixed temporary name would make
  // them overwrite each other.
  Replacement a, b;
  dos_text_create_replacement(a, At("data.txt"));
  dos_text_create_replacement(b, At("data.txt"));
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_STRNE(a.name, b.name);
  dos_text_discard_replacement(a);
  dos_text_discard_replacement(b);
  // Discarding removes each temporary file and leaves the target in place.
  EXPECT_EQ(Names(), std::vector<std::string>{"data.txt"});
}

TEST_F(FileUpdateTest, WhatDosWouldNotWriteIsNotReplaced) {
  dir_.WriteFile("frozen.txt", "frozen\r\n");
  // The refusal is expected whoever runs the test, and root can open a 0444 file for writing; so
  // it cannot rest on a failed open alone.
  ASSERT_EQ(chmod(dir_.PathOf("frozen.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkfifo(dir_.PathOf("fifo").c_str(), 0666), 0);
  for (const char* name : {"frozen.txt", "fifo"}) {
    SCOPED_TRACE(name);
    Replacement r;
    dos_text_create_replacement(r, At(name));
    EXPECT_EQ(dos_io_result(), kDosAccessDenied);
    // An empty name says that no temporary file was made, so there is nothing to commit or remove.
    EXPECT_EQ(r.name[0], '\0');
  }
  EXPECT_EQ(dir_.ReadFile("frozen.txt"), "frozen\r\n");
  EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "frozen.txt"}));
}

TEST_F(FileUpdateTest, ANewFileGetsTheUsualPermissions) {
  // Nothing exists under the target name to copy permissions from, so the mask decides: 0666
  // without 022 is 0644.
  mode_t old = umask(022);
  Replacement r;
  dos_text_create_replacement(r, At("fresh.txt"));
  dos_text_write_line(r.file, "hello");
  dos_text_commit_replacement(r, At("fresh.txt"));
  // Restored before the first ASSERT, which could otherwise leave the function with the mask still
  // changed.
  umask(old);
  ASSERT_EQ(dos_io_result(), 0);
  struct stat st;
  ASSERT_EQ(stat(dir_.PathOf("fresh.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(dir_.ReadFile("fresh.txt"), "hello\r\n");
}

TEST_F(FileUpdateTest, TakingTheLockSweepsWhatAKilledUpdateLeft) {
  dir_.WriteFile("data.txt", "x\r\n");
  // The swept shape is a dot, the target's name, ".new-" and ten characters. "short" has five, so
  // that file stays, and the ".other.txt" one belongs to a different target.
  dir_.WriteFile(".data.txt.new-AbCdE12345", "half");
  fs::create_symlink("/etc/passwd", dir_.PathOf(".data.txt.new-zzzzzzzzzz"));
  // Not the shape of ours: left alone.
  dir_.WriteFile(".data.txt.new-short", "keep");
  dir_.WriteFile(".other.txt.new-AbCdE12345", "keep");
  dir_.WriteFile("data.txt.new", "keep");
  UpdateLock lock;
  update_lock_acquire(lock, At("data.txt"));
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{".data.txt.new-short", ".other.txt.new-AbCdE12345", "data.txt",
                                               "data.txt.lock", "data.txt.new"}));
  // The sweep removes the planted link itself and does not follow it to the file it points to.
  EXPECT_TRUE(fs::exists("/etc/passwd"));
  update_lock_release(lock);

  // A companion the same lock guards is swept in the same pass.
  dir_.WriteFile(".data.txt.new-AbCdE12345", "half");
  // Passed as an array of one with its count, 1. This time the ".other.txt" leftover, kept by the
  // first pass, is gone as well.
  const ShortString other = At("other.txt");
  update_lock_acquire(lock, At("data.txt"), nullptr, nullptr, &other, 1);
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{".data.txt.new-short", "data.txt", "data.txt.lock", "data.txt.new"}));
}

// A new file beside another that shares its readers and writers takes that
// one's permissions, not the creator's umask.
TEST_F(FileUpdateTest, ANewFileLikeAnotherTakesItsPermissions) {
  dir_.WriteFile("data.txt", "x\r\n");
  ASSERT_EQ(chmod(dir_.PathOf("data.txt").c_str(), 0660), 0);
  // This mask alone would give 0600, so the 0660 expected below can come only from the file named
  // by like.
  mode_t old = umask(077);
  Replacement r;
  const ShortString like = At("data.txt");
  dos_text_create_replacement(r, At("beside.txt"), &like);
  dos_text_write_line(r.file, "beside");
  dos_text_commit_replacement(r, At("beside.txt"));
  umask(old);
  ASSERT_EQ(dos_io_result(), 0);
  struct stat st;
  ASSERT_EQ(stat(dir_.PathOf("beside.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// Two replacements as one change: both or neither before the first
// rename; after it, the first stands even when the second cannot.
TEST_F(FileUpdateTest, TwoReplacementsCommitInTheirOrder) {
  // A null first or second means that a FIFO stands under that name, so its text is not compared;
  // reading a FIFO with no writer would block.
  struct Case {
    const char* name;
    bool firstBlocked;   // a FIFO stands under the first name
    bool secondBlocked;  // under the second
    const char* first;   // what first.txt then holds
    const char* second;
  };
  const Case cases[] = {
      {"both", false, false, "new 1\r\n", "new 2\r\n"},
      {"the first cannot be renamed", true, false, nullptr, "old 2\r\n"},
      {"the second cannot be renamed", false, true, "new 1\r\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away a FIFO left by the case before; opening it to write the old text would wait for
    // a reader.
    for (const char* name : {"first.txt", "second.txt"}) fs::remove(dir_.PathOf(name));
    dir_.WriteFile("first.txt", "old 1\r\n");
    dir_.WriteFile("second.txt", "old 2\r\n");
    Replacement first, second;
    dos_text_create_replacement(first, At("first.txt"));
    dos_text_create_replacement(second, At("second.txt"));
    ASSERT_EQ(dos_io_result(), 0);
    dos_text_write_line(first.file, "new 1");
    dos_text_write_line(second.file, "new 2");
    // Planted after the replacements were made, as another program might.
    if (c.firstBlocked) {
      fs::remove(dir_.PathOf("first.txt"));
      ASSERT_EQ(mkfifo(dir_.PathOf("first.txt").c_str(), 0600), 0);
    }
    if (c.secondBlocked) {
      fs::remove(dir_.PathOf("second.txt"));
      ASSERT_EQ(mkfifo(dir_.PathOf("second.txt").c_str(), 0600), 0);
    }
    // If the first target is blocked, the second is not renamed either and keeps "old 2". If only
    // the second is blocked, the first rename has already happened and "new 1" stays. Both cases
    // report kDosAccessDenied.
    dos_text_commit_replacements(first, At("first.txt"), second, At("second.txt"));
    EXPECT_EQ(dos_io_result(), c.firstBlocked || c.secondBlocked ? kDosAccessDenied : 0);
    if (c.first != nullptr) {
      EXPECT_EQ(dir_.ReadFile("first.txt"), c.first);
    }
    if (c.second != nullptr) {
      EXPECT_EQ(dir_.ReadFile("second.txt"), c.second);
    }
    // A commit that fails must also remove its temporary files, including that of the replacement
    // it never got to rename.
    for (const std::string& n : Names()) EXPECT_EQ(n.find(".new-"), std::string::npos) << n << " was left behind";
  }
}

TEST_F(FileUpdateTest, AFailedAppendIsCutBackToWhereItBegan) {
  dir_.WriteFile("log.txt", "first\r\n\x1A");
  DosTextFile f;
  dos_text_append(f, At("log.txt"));
  ASSERT_EQ(dos_io_result(), 0);
  // "first" with CR LF is 7 bytes, so the append begins at offset 7, where the Ctrl-Z was cut off.
  EXPECT_EQ(f.append_start, 7);
  dos_text_write_line(f, "torn");
  // Puts the held line into the file, which grows from 7 to 13 bytes, so the cut below has written
  // bytes to take back.
  dos_text_sync(f);
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(dir_.ReadFile("log.txt"), "first\r\ntorn\r\n");
  dos_text_write_line(f, "never");
  // Goes back to append_start and not to the last sync: "torn" is removed although it had been
  // written, and "never" must not reach the file when it is closed. The Ctrl-Z cut off by the
  // append does not come back.
  dos_text_cut_back(f);
  EXPECT_EQ(f.mode, DosTextFile::Mode::Closed);
  EXPECT_EQ(dir_.ReadFile("log.txt"), "first\r\n");
}

}  // namespace
