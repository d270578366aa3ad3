// DOS-style names on Linux: backslashes, names matched without regard to
// case, and the error numbers of failed opens.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the DOS-name routines on a real scratch tree, since what a name maps to depends on which
// entries exist on disk and how they are spelled. SetUp builds the tree and remembers the working
// directory, and TearDown goes back to it. The routines share one pending I/O error, which
// dos_io_result hands over and clears, so it is drained before and after each test. The tests
// check the mapping by itself first, then the same mapping through the open calls, then the error
// numbers that failed opens leave.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    dos_io_result();
    std::filesystem::create_directories(dir_ + "/Drop/Sub");
    Touch("Drop/DOOR.SYS");
    Touch("Drop/Sub/Chain.Txt");
    Touch("plain.txt");
  }
  void TearDown() override {
    // One test moves the process into the scratch tree. The working directory belongs to the whole
    // process, so without this step later tests would start from there.
    ASSERT_EQ(chdir(cwd_), 0);
    dos_io_result();
  }

  // Leaves exactly three bytes, a count the read-only test relies on. The stream is a temporary,
  // so the file is flushed and closed when the statement ends.
  void Touch(const std::string& name) const { std::ofstream(dir_ + "/" + name) << "x\r\n"; }
  std::string Map(const std::string& path) const { return std::string(dos_map_path(ShortString(path)).view()); }
  // Gives 0 only when both the open and the close after it went well. A failed open leaves the
  // file closed, so there is nothing to give back.
  int OpenError(const std::string& path) {
    DosTextFile f;
    dos_text_open_read(f, ShortString(path));
    if (f.mode != DosTextFile::Mode::Closed) dos_text_close(f);
    return dos_io_result();
  }

  ScratchDir scratch_;

  std::string dir_;
  char cwd_[PATH_MAX];
};

TEST_F(DosPathTest, MapsBackslashesAndCase) {
  struct Case {
    const char* name;
    std::string in;
    std::string out;
  };
  // A case-blind match is made per component, and the rest of the text stays as given. In
  // "/./drop/../Drop/door.sys" both dot parts survive while "drop" becomes "Drop". In
  // "\drop\Missing\x.TXT" the first part is still corrected although the second does not exist.
  const Case cases[] = {
      {"exact, with backslashes", dir_ + "\\Drop\\DOOR.SYS", dir_ + "/Drop/DOOR.SYS"},
      {"file matched without case", dir_ + "/Drop/door.sys", dir_ + "/Drop/DOOR.SYS"},
      {"directory and file matched", dir_ + "\\drop\\door.sys", dir_ + "/Drop/DOOR.SYS"},
      {"every level matched", dir_ + "\\DROP\\sub\\CHAIN.TXT", dir_ + "/Drop/Sub/Chain.Txt"},
      {"trailing backslash kept", dir_ + "\\drop\\", dir_ + "/Drop/"},
      {"doubled separators folded", dir_ + "\\\\drop//door.sys", dir_ + "/Drop/DOOR.SYS"},
      {"dot components kept", dir_ + "/./drop/../Drop/door.sys", dir_ + "/./Drop/../Drop/DOOR.SYS"},
      {"missing name keeps its spelling", dir_ + "\\drop\\Missing\\x.TXT", dir_ + "/Drop/Missing/x.TXT"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Map(c.in), c.out);
  }
}

TEST_F(DosPathTest, RelativePathsResolveFromTheCurrentDirectory) {
  // With the scratch tree as current directory the expected names carry no prefix: a relative name
  // must come back relative, not made absolute.
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_EQ(Map("drop\\door.sys"), "Drop/DOOR.SYS");
  EXPECT_EQ(Map("PLAIN.TXT"), "plain.txt");
  EXPECT_EQ(Map("DROP\\"), "Drop/");
  EXPECT_EQ(OpenError("DROP\\SUB\\chain.txt"), 0);
}

TEST_F(DosPathTest, ExactNamePreferredOverACaseMatch) {
  Touch("Drop/door.sys");
  Touch("Drop/Door.Sys");
  // Three files now differ only in case. Each exact spelling has to find itself, even though the
  // other two would also match without regard to case.
  EXPECT_EQ(Map(dir_ + "/Drop/door.sys"), dir_ + "/Drop/door.sys");
  EXPECT_EQ(Map(dir_ + "/Drop/DOOR.SYS"), dir_ + "/Drop/DOOR.SYS");
  EXPECT_EQ(Map(dir_ + "/Drop/Door.Sys"), dir_ + "/Drop/Door.Sys");
  // With no exact name, the same one of several matches every time.
  EXPECT_EQ(Map(dir_ + "/Drop/DOOR.sys"), dir_ + "/Drop/DOOR.SYS");
}

TEST_F(DosPathTest, EveryOpenGoesThroughTheMapping) {
  DosTextFile text;
  dos_text_open_read(text, ShortString(dir_ + "\\DROP\\door.SYS"));
  EXPECT_EQ(dos_io_result(), 0);
  ShortString line;
  dos_text_read_line(text, line);
  EXPECT_EQ(line, "x");
  dos_text_close(text);

  DosRecordFile record;
  // The file holds 3 bytes and the record size is 128, so the open must not insist on a whole
  // record being there.
  dos_record_open(record, ShortString(dir_ + "\\drop\\DOOR.sys"), 128);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_GE(record.fd, 0);
  dos_record_close(record);

  dos_text_append(text, ShortString(dir_ + "\\PLAIN.txt"));
  dos_text_write_line(text, "y");
  dos_text_close(text);
  EXPECT_EQ(dos_io_result(), 0);
  std::ifstream in(dir_ + "/plain.txt", std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "x\r\ny\r\n");
}

TEST_F(DosPathTest, ErrorNumbersOfFailedOpens) {
  Touch("readonly.txt");
  ASSERT_EQ(chmod((dir_ + "/readonly.txt").c_str(), 0444), 0);
  struct Case {
    const char* name;
    std::string path;
    int error;
  };
  // The number depends on which component fails. When only the last one is missing it is "file not
  // found"; when an earlier one is missing, or is a plain file, it is "path not found".
  const Case cases[] = {
      {"missing file", dir_ + "/missing.txt", kDosFileNotFound},
      {"missing file, relative", "surely-not-here.txt", kDosFileNotFound},
      {"empty name", "", kDosFileNotFound},
      {"missing directory", dir_ + "\\nodir\\file.txt", kDosPathNotFound},
      {"a file used as a directory", dir_ + "/plain.txt/file.txt", kDosPathNotFound},
      {"a directory opened for reading", dir_ + "\\drop", kDosAccessDenied},
      {"a read-only file opened for reading", dir_ + "/readonly.txt", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OpenError(c.path), c.error);
  }
}

TEST_F(DosPathTest, WritingOpensOfAReadOnlyFileAreRefused) {
  Touch("readonly.txt");
  ASSERT_EQ(chmod((dir_ + "/readonly.txt").c_str(), 0444), 0);
  DosTextFile f;
  dos_text_append(f, ShortString(dir_ + "/readonly.txt"));
  EXPECT_EQ(dos_io_result(), kDosAccessDenied);
  // The upper-case name must map to the existing read-only file. Were it taken as a new name, the
  // create would succeed beside it.
  dos_text_create(f, ShortString(dir_ + "/READONLY.TXT"));
  EXPECT_EQ(dos_io_result(), kDosAccessDenied);
  EXPECT_EQ(f.mode, DosTextFile::Mode::Closed);
  // Still the three bytes from Touch, so the refused create did not truncate the file first.
  EXPECT_EQ(std::filesystem::file_size(dir_ + "/readonly.txt"), 3u);
  dos_text_create(f, ShortString(dir_ + "/Drop"));
  EXPECT_EQ(dos_io_result(), kDosAccessDenied);
}

// A FIFO, a device: what is no plain file is refused with access denied, and
// the open does not wait for a writer or a reader to come. Run in a child
// with an alarm, so an open that waits fails the test instead of hanging it.
TEST_F(DosPathTest, WhatIsNoPlainFileIsRefusedAtOnce) {
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  struct Case {
    const char* name;
    std::string path;
    int kind;  // 0 read, 1 create, 2 append, 3 record open
  };
  const Case cases[] = {
      {"a FIFO read", fifo, 0},          {"a FIFO created", fifo, 1},
      {"a FIFO appended to", fifo, 2},   {"a FIFO as a record file", fifo, 3},
      {"a device read", "/dev/zero", 0}, {"a device appended to", "/dev/null", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The default action of SIGALRM ends the child, so a waiting open shows up in the parent as
      // a death by signal rather than an exit.
      alarm(5);
      DosTextFile f;
      DosRecordFile r;
      switch (c.kind) {
        case 0: dos_text_open_read(f, ShortString(c.path)); break;
        case 1: dos_text_create(f, ShortString(c.path)); break;
        case 2: dos_text_append(f, ShortString(c.path)); break;
        default: dos_record_open(r, ShortString(c.path), 128); break;
      }
      // Each case uses one of the two files; the other keeps its closed starting state, so both
      // can be tested together.
      bool closed = f.mode == DosTextFile::Mode::Closed && r.fd < 0;
      // _exit leaves without running the exit handlers or flushing the stdio buffers copied from
      // the parent test process.
      _exit(dos_io_result() == kDosAccessDenied && closed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the open waited";
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
    }
  }
  // A plain file is read as before, without O_NONBLOCK left behind.
  int fd = dos_open(ShortString(dir_ + "/plain.txt"), DosOpenMode::ReadWrite);
  ASSERT_GE(fd, 0);
  // F_GETFL reads the status flags of the open file. A flag left set would change how later reads
  // and writes on this descriptor behave.
  EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  close(fd);
  EXPECT_EQ(dos_io_result(), 0);
}

}  // namespace
