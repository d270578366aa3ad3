// Files as entries of their directories: attributes, delete, a rename that
// never replaces, a directory made, a file cut to nothing, and the wildcard
// search; each with the DOS error numbers of its failures.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the directory calls on real files in a scratch directory and compares the outcome on disk
// with the error number each call leaves. That number is one pending value shared by the dos_
// calls: reading it with dos_io_result clears it, and until then the calls do nothing. The tests
// therefore read it after each step, and the fixture clears it on both sides of a test. Most tests
// walk a table of cases, some of which build on the files left by earlier rows.
class DosDirTest : public ::testing::Test {
 protected:
  // The result is dropped on purpose; reading is what clears an error left by an earlier test,
  // which would otherwise turn the first call here into a no-op.
  void SetUp() override { dos_io_result(); }
  void TearDown() override { dos_io_result(); }
  ShortString At(const std::string& name) const { return ShortString(dir_.PathOf(name)); }
  // Uses lstat, so a link counts as present even when its target is missing, and the name is
  // matched in its exact case, unlike in the dos_ calls.
  bool Exists(const std::string& name) const {
    struct stat st;
    return lstat(dir_.PathOf(name).c_str(), &st) == 0;
  }
  ScratchDir dir_;
};

TEST_F(DosDirTest, AttributesTellFilesDirectoriesAndTheRest) {
  dir_.WriteFile("plain.pkt", "x");
  dir_.WriteFile("frozen.pkt", "x");
  // Mode 0444 takes away the write bits, which is what the read-only attribute is derived from.
  chmod(dir_.PathOf("frozen.pkt").c_str(), 0444);
  dir_.WriteFile(".hidden", "x");
  dir_.MakeDir("sub");
  ASSERT_EQ(mkfifo(dir_.PathOf("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string path;
    std::uint8_t attr;
    int error;
  };
  const Case cases[] = {
      {"a plain file", "plain.pkt", kDosAttrArchive, 0},
      {"another spelling of it", "PLAIN.PKT", kDosAttrArchive, 0},
      {"a file without write bits", "frozen.pkt", kDosAttrArchive | kDosAttrReadOnly, 0},
      {"a dot name", ".hidden", kDosAttrArchive | kDosAttrHidden, 0},
      {"a directory", "sub", kDosAttrDirectory, 0},
      {"a FIFO", "fifo", kDosAttrSystem, 0},
      {"nothing", "missing", 0, kDosFileNotFound},
      {"nothing in no directory", "nodir/missing", 0, kDosPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A failed lookup returns 0, the same as a file with no attributes, so only the error number
    // read next tells the two apart.
    EXPECT_EQ(dos_get_file_attr(At(c.path)), c.attr);
    EXPECT_EQ(dos_io_result(), c.error);
  }
}

TEST_F(DosDirTest, EraseRemovesFilesAndRefusesWhatDosRefuses) {
  dir_.WriteFile("gone.pkt", "x");
  dir_.WriteFile("Mixed.PKT", "x");
  dir_.WriteFile("frozen.pkt", "x");
  chmod(dir_.PathOf("frozen.pkt").c_str(), 0444);
  dir_.MakeDir("sub");
  dir_.WriteFile("target", "x");
  // The link points at a real file so that the test can tell removing the link from removing what
  // it leads to.
  ASSERT_EQ(symlink(dir_.PathOf("target").c_str(), dir_.PathOf("link").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    int error;
    bool remains;
  };
  const Case cases[] = {
      {"a file", "gone.pkt", 0, false},
      {"a file named in another case", "mixed.pkt", 0, false},
      {"a read-only file", "frozen.pkt", kDosAccessDenied, true},
      {"a directory", "sub", kDosAccessDenied, true},
      {"a link, itself", "link", 0, false},
      {"nothing", "missing", kDosFileNotFound, false},
      {"nothing in no directory", "nodir/missing", kDosPathNotFound, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_erase(At(c.path));
    EXPECT_EQ(dos_io_result(), c.error);
    // For the row named in another case this is false before the erase as well, because Exists
    // looks for the exact spelling; the check after the loop on Mixed.PKT is the one that counts.
    EXPECT_EQ(Exists(c.path), c.remains);
  }
  EXPECT_FALSE(Exists("Mixed.PKT"));
  EXPECT_TRUE(Exists("target"));
}

TEST_F(DosDirTest, RenameMovesAndNeverReplaces) {
  dir_.WriteFile("a.tmp", "new");
  dir_.WriteFile("taken.pkt", "old");
  dir_.MakeDir("other");
  dir_.MakeDir("full");
  dir_.WriteFile("full/x", "x");
  // A link to nowhere looks like a free name to a check that follows links, yet a plain rename
  // would silently replace it.
  ASSERT_EQ(symlink("nowhere", dir_.PathOf("dangling.pkt").c_str()), 0);
  struct Case {
    const char* name;
    std::string from;
    std::string to;
    int error;
  };
  // The order matters: the refused rows must leave a.tmp in place for the free-name row, and that
  // row makes the a.pkt which the last one moves into another directory.
  const Case cases[] = {
      {"onto a file", "a.tmp", "taken.pkt", kDosFileExists},
      {"onto a link that leads nowhere", "a.tmp", "dangling.pkt", kDosFileExists},
      {"onto a directory", "a.tmp", "other", kDosFileExists},
      {"into a missing directory", "a.tmp", "nodir/a.pkt", kDosPathNotFound},
      {"of nothing", "missing.tmp", "b.pkt", kDosFileNotFound},
      {"of nothing in no directory", "nodir/x", "b.pkt", kDosPathNotFound},
      {"a directory onto one that is not empty", "other", "full", kDosFileExists},
      {"a free name", "a.tmp", "a.pkt", 0},
      {"into another directory", "a.pkt", "other/a.pkt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_rename(At(c.from), At(c.to));
    EXPECT_EQ(dos_io_result(), c.error);
  }
  // The contents show which file survived: "old" means the refused rename replaced nothing, and
  // "new" under other/ means the data moved along with the name.
  EXPECT_EQ(dir_.ReadFile("taken.pkt").value_or("?"), "old");
  EXPECT_EQ(dir_.ReadFile("other/a.pkt").value_or("?"), "new");
  EXPECT_FALSE(Exists("a.tmp"));
  EXPECT_FALSE(Exists("a.pkt"));
}

TEST_F(DosDirTest, RenameOntoAnotherFileSystemIsNotTheSameDevice) {
  // /dev/shm is a tmpfs on every Linux the tests run on; the scratch
  // directory is on the build's disk. Where both are one file system there
  // is nothing to show.
  struct stat here, shm;
  // Equal device numbers mean one file system, where the rename would simply succeed; a missing
  // /dev/shm skips the test too.
  if (stat(dir_.path().c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "the scratch directory and /dev/shm are one file system";
  }
  dir_.WriteFile("a.pkt", "x");
  // The process number keeps test runs that go on at the same time from using one name in the
  // shared directory.
  const std::string away = "/dev/shm/tavrel-dos-dir-" + std::to_string(getpid()) + ".pkt";
  dos_rename(At("a.pkt"), ShortString(away));
  EXPECT_EQ(dos_io_result(), kDosNotSameDevice);
  EXPECT_TRUE(Exists("a.pkt"));
  // Removes the target in case the rename did succeed; otherwise there is nothing to unlink and
  // the failure is ignored.
  unlink(away.c_str());
}

TEST_F(DosDirTest, MakeDirMakesOneLevelUnderAFreeName) {
  dir_.WriteFile("file", "x");
  dir_.MakeDir("there");
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  // The second row needs the directory made by the first. The last row must resolve THERE to the
  // existing lower-case directory, which the check on there/queue confirms.
  const Case cases[] = {
      {"a free name", "queue", 0},
      {"a directory there", "queue", kDosFileExists},
      {"a file there", "file", kDosFileExists},
      {"below a missing directory", "nodir/queue", kDosPathNotFound},
      {"below a file", "file/queue", kDosPathNotFound},
      {"below one in another case", "THERE/queue", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_make_dir(At(c.path));
    EXPECT_EQ(dos_io_result(), c.error);
  }
  EXPECT_EQ(dos_get_file_attr(At("queue")), kDosAttrDirectory);
  EXPECT_EQ(dos_get_file_attr(At("there/queue")), kDosAttrDirectory);
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosDirTest, TruncateCutsAnExistingFileOnly) {
  dir_.WriteFile("bundle.su0", "0123456789");
  dir_.WriteFile("frozen.su0", "0123456789");
  chmod(dir_.PathOf("frozen.su0").c_str(), 0444);
  dir_.MakeDir("sub");
  struct Case {
    const char* name;
    std::string path;
    int error;
    // The contents expected afterwards; no value means that no file may be there, so a truncate
    // that created a missing file would fail its row.
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"a file", "bundle.su0", 0, ""},
      {"a read-only file", "frozen.su0", kDosAccessDenied, "0123456789"},
      {"a directory", "sub", kDosAccessDenied, std::nullopt},
      {"nothing, which stays nothing", "missing.su0", kDosFileNotFound, std::nullopt},
      {"nothing in no directory", "nodir/x", kDosPathNotFound, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_truncate(At(c.path));
    EXPECT_EQ(dos_io_result(), c.error);
    // A directory has no contents to compare, so its row checks only the error number.
    if (c.path != "sub") {
      EXPECT_EQ(dir_.ReadFile(c.path), c.after);
    }
  }
}

TEST_F(DosDirTest, FindMatchesWildcardsWithoutCase) {
  // The set mixes cases, a name that goes on after .pkt, and a dot name that also ends in .pkt, so
  // each pattern below has near misses to leave out.
  for (const char* name : {"00fa0001.pkt", "0000ABCD.PKT", "x.pkt.bad", "x.tmp", "note.txt", ".hidden.pkt"}) {
    dir_.WriteFile(name, "x");
  }
  dir_.MakeDir("sub.pkt");
  struct Case {
    const char* name;
    std::string pattern;
    std::uint8_t attributes;
    std::vector<std::string> found;
    int end;
  };
  const std::string d = dir_.path() + "/";
  // The attribute argument widens the search and doesn't filter it: asking for hidden files or
  // directories still returns the plain ones, and with 0 both .hidden.pkt and sub.pkt stay out.
  const Case cases[] = {
      {"*.pkt, any case", d + "*.pkt", 0, {"0000ABCD.PKT", "00fa0001.pkt"}, kDosNoMoreFiles},
      {"? for one character", d + "0000abc?.pkt", 0, {"0000ABCD.PKT"}, kDosNoMoreFiles},
      {"* inside", d + "*.pkt*", 0, {"0000ABCD.PKT", "00fa0001.pkt", "x.pkt.bad"}, kDosNoMoreFiles},
      {"an exact name", d + "NOTE.TXT", 0, {"note.txt"}, kDosNoMoreFiles},
      {"hidden ones when asked",
       d + "*.pkt",
       kDosAttrHidden,
       {".hidden.pkt", "0000ABCD.PKT", "00fa0001.pkt"},
       kDosNoMoreFiles},
      {"directories when asked",
       d + "*.pkt",
       kDosAttrDirectory,
       {"0000ABCD.PKT", "00fa0001.pkt", "sub.pkt"},
       kDosNoMoreFiles},
      {"nothing that matches", d + "*.flo", 0, {}, kDosNoMoreFiles},
      {"a missing directory", d + "nodir/*.pkt", 0, {}, kDosPathNotFound},
      {"a backslash before the pattern", dir_.path() + "\\*.tmp", 0, {"x.tmp"}, kDosNoMoreFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosSearch s;
    dos_find_first(s, ShortString(c.pattern), c.attributes);
    std::vector<std::string> names;
    int error;
    // One loop serves both calls: each leaves 0 when it has filled in an entry and an error when
    // it has not. The limit of 20 stops a search that never reports its end.
    while ((error = dos_io_result()) == 0 && names.size() < 20) {
      names.push_back(std::string(s.name.view()));
      dos_find_next(s);
    }
    // Directories list their entries in no fixed order, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.found);
    EXPECT_EQ(error, c.end);
    EXPECT_EQ(s.fd, -1);  // the search gave its directory back at its end
  }
}

TEST_F(DosDirTest, FindGivesSizeAndTimeAndCanBeGivenUp) {
  dir_.WriteFile("a.pkt", "12345");
  // Sets access and modification time alike to a known second, so the time the search reports can
  // be checked exactly.
  const struct timeval times[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimes(dir_.PathOf("a.pkt").c_str(), times), 0);
  DosSearch s;
  dos_find_first(s, ShortString(dir_.path() + "/*.PKT"));
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(s.name, "a.pkt");
  EXPECT_EQ(s.size, 5);
  EXPECT_EQ(s.time, 1700000000);
  EXPECT_EQ(s.attr, kDosAttrArchive);
  EXPECT_GE(s.fd, 0);
  // Gives the search up before its end, which must release the descriptor at once; a find after
  // that reports no more files instead of reading a closed directory.
  dos_find_close(s);
  EXPECT_EQ(s.fd, -1);
  dos_find_next(s);
  EXPECT_EQ(dos_io_result(), kDosNoMoreFiles);
}

TEST_F(DosDirTest, APendingErrorDoesNothing) {
  dir_.WriteFile("a.pkt", "x");
  // With this error pending, each call below must return without touching the disk or replacing
  // the number, so the final read still gives the write error.
  dos_set_error(kDosWriteError);
  dos_erase(At("a.pkt"));
  dos_rename(At("a.pkt"), At("b.pkt"));
  dos_truncate(At("a.pkt"));
  dos_make_dir(At("sub"));
  DosSearch s;
  dos_find_first(s, At("*.pkt"));
  EXPECT_EQ(s.fd, -1);
  EXPECT_EQ(dos_get_file_attr(At("a.pkt")), 0);
  EXPECT_EQ(dos_io_result(), kDosWriteError);
  // This one check covers three calls: an erase or rename would have removed the name, and a
  // truncate would have emptied the file.
  EXPECT_EQ(dir_.ReadFile("a.pkt").value_or("?"), "x");
  EXPECT_FALSE(Exists("b.pkt"));
  EXPECT_FALSE(Exists("sub"));
}

}  // namespace
