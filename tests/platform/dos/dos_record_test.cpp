// Files of fixed-size records: read-write opens, seeks and whole-record reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace {

// Checks record files by writing known bytes, opening them with a record size, and comparing what
// comes back from a given record number. Opens, seeks and reads report through a shared pending
// error that dos_io_result returns and clears, so the fixture drains it around each test. A test
// that wants the number of one step has to collect it before the next step. The fixture closes
// file_ only if a test left it open.
class DosRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    dos_io_result();
  }
  void TearDown() override {
    if (file_.fd >= 0) dos_record_close(file_);
    dos_io_result();
  }

  ShortString Path(const std::string& name) const { return ShortString(dir_ + "/" + name); }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(dir_ + "/" + name, std::ios::binary);
    out << bytes;
  }
  // The record at n, or "!" followed by the error number.
  std::string ReadAt(std::int32_t n) {
    // The buffer has to hold a whole record; the tests that use this helper open their files with
    // a record size of 4.
    std::uint8_t record[16] = {};
    dos_record_seek(file_, n);
    dos_record_read(file_, record);
    // One result covers both the seek and the read, so a failure of either ends up as the same "!"
    // text.
    int error = dos_io_result();
    if (error != 0) return "!" + std::to_string(error);
    return std::string(reinterpret_cast<char*>(record), file_.record_size);
  }

  ScratchDir scratch_;

  std::string dir_;
  DosRecordFile file_;
};

TEST_F(DosRecordTest, SeekAndReadWholeRecords) {
  Write("users", "AAAABBBBCCCC");
  dos_record_open(file_, Path("users"), 4);
  ASSERT_EQ(dos_io_result(), 0);
  // Record n starts at byte n * 4, so record 1 is bytes 4 to 7, "BBBB". Reading 1, 0, 2 shows that
  // each seek counts from the start of the file, not from the last position.
  EXPECT_EQ(ReadAt(1), "BBBB");
  EXPECT_EQ(ReadAt(0), "AAAA");
  EXPECT_EQ(ReadAt(2), "CCCC");
  // A read moves on to the next record.
  std::uint8_t record[4];
  dos_record_seek(file_, 0);
  dos_record_read(file_, record);
  dos_record_read(file_, record);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record), 4), "BBBB");
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosRecordTest, FailedReadsAreReadErrors) {
  struct Case {
    const char* name;
    std::int32_t record;
    std::string expected;
  };
  const Case cases[] = {
      {"short last record", 1, "!100"},
      {"past the end", 5, "!100"},
      {"negative record", -1, "!100"},
      {"whole first record still fine", 0, "0123"},
  };
  // Six bytes with 4-byte records: record 0 is "0123", and record 1 has only "45" left, which
  // counts as a read error rather than a short result. Record 0 is read last to show that earlier
  // failures do not spoil the open file.
  Write("short", "012345");
  dos_record_open(file_, Path("short"), 4);
  ASSERT_EQ(dos_io_result(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadAt(c.record), c.expected);
  }
}

TEST_F(DosRecordTest, SeekPastTheEndIsAllowed) {
  Write("f", "AAAA");
  dos_record_open(file_, Path("f"), 4);
  // This is byte 4000 of a 4-byte file. The seek itself succeeds; it is a read there that fails.
  dos_record_seek(file_, 1000);
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosRecordTest, OpenRefusals) {
  Write("readonly", "AAAA");
  // The kernel lets root open a 0444 file for writing, so under root this refusal has to come from
  // the mode bits themselves.
  ASSERT_EQ(chmod((dir_ + "/readonly").c_str(), 0444), 0);
  std::filesystem::create_directory(dir_ + "/adir");
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  const Case cases[] = {
      {"no write bit, even for root", "readonly", kDosAccessDenied},
      {"a directory", "adir", kDosAccessDenied},
      {"missing file", "missing", kDosFileNotFound},
      {"missing directory", "nodir/missing", kDosPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dos_record_open(file_, Path(c.path), 128);
    EXPECT_EQ(file_.fd, -1);
    EXPECT_EQ(dos_io_result(), c.error);
  }
}

TEST_F(DosRecordTest, ReadWriteOpenNeedsOnlyOneWriteBit) {
  Write("groupwrite", "AAAA");
  ASSERT_EQ(chmod((dir_ + "/groupwrite").c_str(), 0464), 0);
  dos_record_open(file_, Path("groupwrite"), 4);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_GE(file_.fd, 0);
}

TEST_F(DosRecordTest, OperationsOnAClosedFile) {
  std::uint8_t record[128];
  // file_ was never opened here. The result is collected after each call, because a pending error
  // would hide the number of the next one.
  dos_record_read(file_, record);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
  dos_record_seek(file_, 0);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
  dos_record_close(file_);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
}

// The presence test opens, closes and throws the error away; a missing file
// must leave its own number, not a later "file not open" from the close.
TEST_F(DosRecordTest, OpenThenCloseOfAMissingFileReportsTheOpen) {
  dos_record_open(file_, Path("missing"), 128);
  dos_record_close(file_);
  EXPECT_EQ(dos_io_result(), kDosFileNotFound);
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosRecordTest, CloseGivesTheDescriptorBack) {
  Write("f", "AAAA");
  dos_record_open(file_, Path("f"), 4);
  // Kept aside because the close resets file_.fd to -1.
  int fd = file_.fd;
  ASSERT_GE(fd, 0);
  dos_record_close(file_);
  EXPECT_EQ(file_.fd, -1);
  // F_GETFD fails on a descriptor that is no longer open, which shows that the descriptor was
  // really closed and not just forgotten.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(dos_io_result(), 0);
}

}  // namespace
