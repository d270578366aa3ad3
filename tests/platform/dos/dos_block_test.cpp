// Files read in blocks at any offset: the open and its errors, reads at any
// place, reads past the end, and the pending-error rule. Files made new and
// written in blocks: the name that must be free, writes at any place, the
// commit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace {

class DosBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { dos_io_result(); }
  void TearDown() override {
    if (file_.fd >= 0) dos_block_close(file_);
    dos_io_result();
  }

  ShortString Path(const std::string& name) const { return ShortString(scratch_.PathOf(name)); }
  // n bytes at offset, or "!" followed by the error number.
  std::string ReadAt(std::int64_t offset, std::size_t n) {
    std::string bytes(n, '\0');
    dos_block_read(file_, offset, reinterpret_cast<std::uint8_t*>(bytes.data()), n);
    int error = dos_io_result();
    if (error != 0) return "!" + std::to_string(error);
    return bytes;
  }

  ScratchDir scratch_;
  DosBlockFile file_;
};

TEST_F(DosBlockTest, ReadsAnyPlaceInAnyOrder) {
  scratch_.WriteFile("user.log", "0123456789abcdef");
  dos_block_open_read(file_, Path("user.log"));
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(file_.size, 16);
  EXPECT_EQ(ReadAt(12, 4), "cdef");
  EXPECT_EQ(ReadAt(0, 3), "012");
  EXPECT_EQ(ReadAt(5, 0), "");
  EXPECT_EQ(ReadAt(9, 7), "9abcdef");
}

TEST_F(DosBlockTest, AReadPastEitherEndIsAReadError) {
  scratch_.WriteFile("user.log", "0123456789");
  dos_block_open_read(file_, Path("user.log"));
  ASSERT_EQ(dos_io_result(), 0);
  EXPECT_EQ(ReadAt(8, 3), "!100");
  EXPECT_EQ(ReadAt(10, 1), "!100");
  EXPECT_EQ(ReadAt(-1, 2), "!100");
  // The file cut back after the open: its old length no longer reads.
  ASSERT_EQ(truncate(scratch_.PathOf("user.log").c_str(), 4), 0);
  EXPECT_EQ(file_.size, 10);
  EXPECT_EQ(ReadAt(2, 4), "!100");
  EXPECT_EQ(ReadAt(0, 4), "0123");
}

TEST_F(DosBlockTest, TheOpenFailsAsDosDoes) {
  scratch_.MakeDir("adir");
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"a missing file", "missing.log", kDosFileNotFound},
      {"a missing directory", "nodir/user.log", kDosPathNotFound},
      {"a directory", "adir", kDosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosBlockFile f;
    dos_block_open_read(f, Path(c.path));
    EXPECT_EQ(dos_io_result(), c.error);
    EXPECT_EQ(f.fd, -1);
  }
  // Another spelling of the name finds the file, as every DOS open does.
  scratch_.WriteFile("USER.LOG", "x");
  dos_block_open_read(file_, Path("user.log"));
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(file_.size, 1);
}

TEST_F(DosBlockTest, AClosedFileAndAPendingErrorReadNothing) {
  EXPECT_EQ(ReadAt(0, 1), "!103");
  dos_block_close(file_);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);

  scratch_.WriteFile("user.log", "abc");
  dos_set_error(kDosAccessDenied);
  dos_block_open_read(file_, Path("user.log"));
  EXPECT_EQ(file_.fd, -1);
  EXPECT_EQ(dos_io_result(), kDosAccessDenied);
  dos_block_open_read(file_, Path("user.log"));
  ASSERT_EQ(dos_io_result(), 0);
  std::uint8_t byte = '?';
  dos_set_error(kDosWriteError);
  dos_block_read(file_, 0, &byte, 1);
  EXPECT_EQ(byte, '?');
  EXPECT_EQ(dos_io_result(), kDosWriteError);
  EXPECT_EQ(ReadAt(1, 2), "bc");
}

TEST_F(DosBlockTest, CreateNewTakesOnlyAFreeName) {
  scratch_.WriteFile("taken.bsy", "");
  scratch_.MakeDir("adir");
  ASSERT_EQ(symlink("nowhere", scratch_.PathOf("dangling.bsy").c_str()), 0);
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"a file there", "taken.bsy", kDosFileExists},
      {"the same file in another case", "TAKEN.BSY", kDosFileExists},
      {"a directory there", "adir", kDosFileExists},
      {"a link that leads nowhere", "dangling.bsy", kDosFileExists},
      {"a missing directory", "nodir/x.bsy", kDosPathNotFound},
      {"a free name", "free.bsy", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosBlockFile f;
    dos_block_create_new(f, Path(c.path));
    EXPECT_EQ(dos_io_result(), c.error);
    EXPECT_EQ(f.fd >= 0, c.error == 0);
    if (f.fd >= 0) dos_block_close(f);
  }
  // Nothing that was there was touched, and nothing came of the link.
  EXPECT_EQ(scratch_.ReadFile("taken.bsy").value_or("?"), "");
  struct stat st;
  EXPECT_NE(stat(scratch_.PathOf("nowhere").c_str(), &st), 0);
  EXPECT_EQ(scratch_.ReadFile("free.bsy").value_or("?"), "");
}

TEST_F(DosBlockTest, WritesGoAnywhereAndAreCommitted) {
  dos_block_create_new(file_, Path("out.pkt"));
  ASSERT_EQ(dos_io_result(), 0);
  const std::string head = "header";
  const std::string tail = "end";
  dos_block_write(file_, 0, reinterpret_cast<const std::uint8_t*>(head.data()), head.size());
  dos_block_write(file_, 10, reinterpret_cast<const std::uint8_t*>(tail.data()), tail.size());
  EXPECT_EQ(file_.size, 13);
  dos_block_write(file_, 2, reinterpret_cast<const std::uint8_t*>("AD"), 2);
  EXPECT_EQ(file_.size, 13);
  dos_block_commit(file_);
  EXPECT_EQ(dos_io_result(), 0);
  // What was written reads back through the same handle and from the disk.
  EXPECT_EQ(ReadAt(0, 6), "heADer");
  EXPECT_EQ(scratch_.ReadFile("out.pkt").value_or("?"), std::string("heADer\0\0\0\0end", 13));
  dos_block_close(file_);
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosBlockTest, WritesNeedAFileMadeForThem) {
  scratch_.WriteFile("user.log", "abc");
  dos_block_open_read(file_, Path("user.log"));
  ASSERT_EQ(dos_io_result(), 0);
  dos_block_write(file_, 0, reinterpret_cast<const std::uint8_t*>("x"), 1);
  EXPECT_EQ(dos_io_result(), kDosNotOpenForOutput);
  EXPECT_EQ(scratch_.ReadFile("user.log").value_or("?"), "abc");
  dos_block_close(file_);
  dos_block_write(file_, 0, reinterpret_cast<const std::uint8_t*>("x"), 1);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
  dos_block_commit(file_);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
}

TEST_F(DosBlockTest, AFullDiskIsAWriteError) {
  // /dev/full takes nothing: the short write every full disk ends with.
  file_.fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (file_.fd < 0) GTEST_SKIP() << "no /dev/full";
  file_.writing = true;
  dos_block_write(file_, 0, reinterpret_cast<const std::uint8_t*>("abc"), 3);
  EXPECT_EQ(dos_io_result(), kDosWriteError);
  EXPECT_EQ(file_.size, 0);
}

}  // namespace
