// Text files: the reading rules, the number rule, writing and appending.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace {

// Runs the dos_text_* calls on real files in a scratch directory and compares the lines, numbers,
// raw bytes and error codes that come out. Most tests write exact bytes, open them through the one
// DosTextFile of the fixture, read or write, and then collect dos_io_result(), which hands back
// the first pending error and clears it. While an error is pending, later calls do no work, though
// a close still releases its descriptor, so the place where a test collects the error is part of
// what it checks. Set-up and tear-down drain that shared error, which would otherwise leak into
// the next test. The number table at the end calls dos_parse_number directly, with no file.
class DosTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    dos_io_result();
  }
  void TearDown() override {
    // A failed ASSERT can leave a test with the file still open. The mode is checked first because
    // closing a closed file raises kDosFileNotOpen.
    if (file_.mode != DosTextFile::Mode::Closed) dos_text_close(file_);
    dos_io_result();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps CR, LF and Ctrl-Z as given. The stream is flushed and closed when it goes
    // out of scope, so the bytes are in the file before the test opens it.
    std::ofstream out(Path(name), std::ios::binary);
    out << bytes;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    // A missing file also reads as an empty string, so comparing with "" does not prove that the
    // file exists.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void OpenRead(const std::string& name) {
    dos_text_open_read(file_, ShortString(Path(name)));
    // An ASSERT inside a helper leaves only the helper; the calling test carries on after the
    // failure.
    ASSERT_EQ(dos_io_result(), 0);
  }
  std::string Line(std::size_t max = 255) {
    ShortString line;
    dos_text_read_line(file_, line, max);
    // The string is built from the view with its length, so a NUL inside the line survives the
    // comparison.
    return std::string(line.view());
  }

  ScratchDir scratch_;

  std::string dir_;
  DosTextFile file_;
};

// Trailing empty strings in lines are reads past the end of the text, which must give "" and raise
// no error.
struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;  // read in order; all without error
};

TEST_F(DosTextTest, ReadingRulesForLines) {
  // Literals are split after \x1A because a hex escape would otherwise swallow a following c, d or
  // other hex digit. In the split case 511 letters put the CR at offset 511 and the LF at 512, so
  // the pair straddles a 512-byte boundary and must still count as one end; the line itself is cut
  // to 255 and its remaining 256 letters are dropped. The NUL row gives its length, 5, since the
  // text would otherwise stop at the NUL.
  const LineCase cases[] = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", ""}},
      {"CR alone", "one\rtwo\r", {"one", "two", ""}},
      {"lone LF", "one\ntwo\n", {"one", "two", ""}},
      {"mixed ends", "a\r\nb\rc\nd", {"a", "b", "c", "d", ""}},
      {"LF CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"CR CR LF is two ends", "a\r\r\nb", {"a", "", "b"}},
      {"Ctrl-Z mid-line ends the text",
       "ab\x1A"
       "cd\r\nef\r\n",
       {"ab", "", ""}},
      {"Ctrl-Z at the start",
       "\x1A"
       "abc\r\n",
       {"", ""}},
      {"Ctrl-Z after a line end", "abc\r\n\x1A\r\nxyz", {"abc", "", ""}},
      {"last line without an end", "last", {"last", ""}},
      {"missing lines read empty", "only\r\n", {"only", "", "", ""}},
      {"empty file", "", {"", ""}},
      {"300-byte line cut at 255", std::string(300, 'x') + "\r\nnext\r\n", {std::string(255, 'x'), "next", ""}},
      {"CR LF split across the buffer", std::string(511, 'a') + "\r\nb", {std::string(255, 'a'), "b", ""}},
      {"control bytes and blanks kept", "  a\tb\x01 \r\n", {"  a\tb\x01 "}},
      {"NUL kept", std::string("a\0b\r\n", 5), {std::string("a\0b", 3)}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("t.txt", c.bytes);
    OpenRead("t.txt");
    for (const std::string& expected : c.lines) EXPECT_EQ(Line(), expected);
    // An error from an earlier read would still be pending here, so one check covers the whole run
    // of lines.
    EXPECT_EQ(dos_io_result(), 0);
    dos_text_close(file_);
    EXPECT_EQ(dos_io_result(), 0);
  }
}

TEST_F(DosTextTest, LineKeepsAtMostItsFieldLength) {
  Write("t.txt", std::string(80, 'w') + "\r\nsecond\r\n");
  OpenRead("t.txt");
  // The six letters beyond 74 are thrown away together with the line end; if they were kept, the
  // next read would return "wwwwww" instead of "second".
  EXPECT_EQ(Line(74), std::string(74, 'w'));
  EXPECT_EQ(Line(74), "second");
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosTextTest, SkipLineDropsOneLineWithItsEnd) {
  Write("t.txt", "skip me\r\nkeep\nalso\r");
  OpenRead("t.txt");
  dos_text_skip_line(file_);
  EXPECT_EQ(Line(), "keep");
  // Drops "also" with its lone CR, which leaves the file at its end for the next skip.
  dos_text_skip_line(file_);
  dos_text_skip_line(file_);  // past the end: nothing, no error
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosTextTest, LongFileReadAcrossManyBuffers) {
  std::string bytes;
  // Every third line ends in a lone LF and the others in CR LF, so the ends fall at shifting
  // offsets. The text comes to 3756 bytes.
  for (int i = 0; i < 400; ++i) bytes += "line " + std::to_string(i) + (i % 3 == 0 ? "\n" : "\r\n");
  Write("t.txt", bytes);
  OpenRead("t.txt");
  // Stops at the first mismatch, since one lost or doubled line would make the later ones fail
  // too.
  for (int i = 0; i < 400; ++i) ASSERT_EQ(Line(), "line " + std::to_string(i));
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(dos_io_result(), 0);
}

// In rows with an error, value is 0 and next_line is empty, because the line is read while that
// error is still pending.
struct NumberCase {
  const char* name;
  std::string bytes;
  std::int32_t value;
  int error;
  std::string next_line;  // the line read after the number
};

TEST_F(DosTextTest, ReadingRulesForNumbers) {
  // A run is the unbroken text up to a blank or an end. Its length is limited to 32 bytes whatever
  // its value: 31 zeros and a 7 give 7, while 32 zeros and a 7 are refused. After a good number
  // the rest of its line is dropped, so "19200 word more" leads straight to "next".
  const NumberCase cases[] = {
      {"plain", "19200\r\nnext", 19200, 0, "next"},
      {"blank and empty lines passed over", "\r\n  \r\n\n\t 42\r\nnext", 42, 0, "next"},
      {"rest of the line skipped", "19200 word more\r\nnext", 19200, 0, "next"},
      {"lone LF after the number", "5\nnext", 5, 0, "next"},
      {"number at the end of the file", "\r\n77", 77, 0, ""},
      {"number then Ctrl-Z",
       "42\x1A"
       "99\r\n",
       42, 0, ""},
      {"hex", "$1F\r\nnext", 31, 0, "next"},
      {"hex in small letters", "$ff", 255, 0, ""},
      {"minus", "-5\r\nnext", -5, 0, "next"},
      {"plus", "+7\r\nnext", 7, 0, "next"},
      {"fraction dropped", "3540.00\r\nnext", 3540, 0, "next"},
      {"bare point dropped", "3540.\r\nnext", 3540, 0, "next"},
      {"smallest value", "-2147483648", INT32_MIN, 0, ""},
      {"largest value", "2147483647", INT32_MAX, 0, ""},
      {"32-byte run", std::string(31, '0') + "7\r\nnext", 7, 0, "next"},
      {"nothing before the end", "\r\n \r\n  ", 0, 0, ""},
      {"Ctrl-Z before the run",
       "\r\n\x1A"
       "42",
       0, 0, ""},
      {"empty file", "", 0, 0, ""},
      {"word glued to the number", "19200word\r\nnext", 0, kDosInvalidNumber, ""},
      {"bad fraction", "3540.x\r\nnext", 0, kDosInvalidNumber, ""},
      {"beyond the range", "2147483648\r\nnext", 0, kDosInvalidNumber, ""},
      {"33-byte run", std::string(32, '0') + "7\r\nnext", 0, kDosInvalidNumber, ""},
      {"a word", "GR\r\nnext", 0, kDosInvalidNumber, ""},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("n.txt", c.bytes);
    OpenRead("n.txt");
    // A value that no row expects, so a call that leaves its output untouched is noticed.
    std::int32_t value = 12345;
    dos_text_read_number(file_, value);
    EXPECT_EQ(value, c.value);
    // Read before the error is collected. The other way round, a failed number would let this read
    // return what is left of the line.
    EXPECT_EQ(Line(), c.next_line);
    EXPECT_EQ(dos_io_result(), c.error);
    dos_text_close(file_);
    EXPECT_EQ(dos_io_result(), 0);
  }
}

TEST_F(DosTextTest, ErrorStaysPendingAndLaterReadsDoNothing) {
  Write("n.txt", "abc def\r\nnext\r\n");
  // The failed run "abc" is consumed but its line is not skipped, so once the error is collected
  // the next read starts at the blank and gives " def".
  OpenRead("n.txt");
  std::int32_t value = 1;
  dos_text_read_number(file_, value);
  EXPECT_EQ(value, 0);
  // While the number is pending nothing is read, so nothing is consumed.
  EXPECT_EQ(Line(), "");
  value = 9;
  dos_text_read_number(file_, value);
  // Even a refused read stores 0 and does not leave the caller's 9 in place.
  EXPECT_EQ(value, 0);
  dos_text_skip_line(file_);
  EXPECT_EQ(dos_io_result(), kDosInvalidNumber);
  // Collecting the code cleared it; three further calls were refused meanwhile and none of them
  // left a code of its own.
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(Line(), " def");
  EXPECT_EQ(Line(), "next");
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosTextTest, FirstFailureIsTheOneReported) {
  DosTextFile closed;
  // Starts out filled to show that a refused read empties the line instead of leaving old text in
  // it.
  ShortString line("stale");
  dos_text_read_line(closed, line);
  EXPECT_TRUE(line.empty());
  // This open comes while kDosFileNotOpen is pending, so the missing file must not replace that
  // code.
  dos_text_open_read(file_, ShortString(Path("missing.txt")));
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
}

TEST_F(DosTextTest, OperationsOnAFileInTheWrongState) {
  DosTextFile closed;
  ShortString line;
  dos_text_read_line(closed, line);
  // Each code is collected before the next call; otherwise the later calls would be refused for
  // the first error and not for their own.
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
  dos_text_write(closed, "x");
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
  dos_text_close(closed);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);

  Write("r.txt", "data\r\n");
  OpenRead("r.txt");
  dos_text_write_line(file_, "x");
  EXPECT_EQ(dos_io_result(), kDosNotOpenForOutput);
  dos_text_close(file_);

  // The same DosTextFile is used again in another mode, which works because it was closed just
  // before.
  dos_text_create(file_, ShortString(Path("w.txt")));
  ASSERT_EQ(dos_io_result(), 0);
  dos_text_read_line(file_, line);
  EXPECT_EQ(dos_io_result(), kDosNotOpenForInput);
  dos_text_close(file_);
  // The refused write must leave the bytes of the file opened for reading as they were.
  EXPECT_EQ(Read("r.txt"), "data\r\n");
}

TEST_F(DosTextTest, CloseGivesTheDescriptorBackEvenWithAnErrorPending) {
  Write("r.txt", "data\r\n");
  OpenRead("r.txt");
  // Copied before the close, so the check below does not depend on what the close leaves in
  // file_.fd.
  int fd = file_.fd;
  ASSERT_GE(fd, 0);
  DosTextFile closed;
  dos_text_skip_line(closed);  // leaves 103 pending
  dos_text_close(file_);
  EXPECT_EQ(file_.mode, DosTextFile::Mode::Closed);
  // F_GETFD fails on a number that is not an open descriptor, which shows that the file was really
  // closed and not just marked so.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
}

TEST_F(DosTextTest, NothingIsOpenedOrWrittenWhileAnErrorIsPending) {
  DosTextFile closed;
  dos_text_close(closed);
  // Creating truncates, so a refused create must not touch the disk; otherwise a program with an
  // uncollected error could still destroy a file.
  dos_text_create(file_, ShortString(Path("new.txt")));
  EXPECT_EQ(file_.mode, DosTextFile::Mode::Closed);
  EXPECT_FALSE(std::filesystem::exists(Path("new.txt")));
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
}

TEST_F(DosTextTest, CreateTruncatesAndWritesCrLf) {
  // Longer than the new text, so that old bytes would show behind it if the file were not
  // truncated.
  Write("w.txt", "old content that is longer\r\n");
  dos_text_create(file_, ShortString(Path("w.txt")));
  // A plain write adds no line end, so "ab" and "cd" share a line; the empty write_line then adds
  // a bare CR LF.
  dos_text_write(file_, "ab");
  dos_text_write_line(file_, "cd");
  dos_text_write_line(file_, "");
  dos_text_close(file_);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(Read("w.txt"), "abcd\r\n\r\n");
}

TEST_F(DosTextTest, CreateMakesANewFileWithTheUsualPermissions) {
  // A fixed mask makes the result independent of the environment: 0666 without the bits of 022 is
  // 0644.
  mode_t old = umask(022);
  dos_text_create(file_, ShortString(Path("fresh.txt")));
  dos_text_close(file_);
  // Put back before the checks, because a failed ASSERT returns at once and the mask holds for the
  // whole process.
  umask(old);
  EXPECT_EQ(dos_io_result(), 0);
  struct stat st;
  ASSERT_EQ(stat(Path("fresh.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(DosTextTest, WritesBeyondTheBufferArriveWhole) {
  dos_text_create(file_, ShortString(Path("big.txt")));
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    // Lengths run from 200 to 219, within the 255 a ShortString holds, and each line has its own
    // letter, so a lost, repeated or swapped piece shows. With the line ends this makes 4230
    // bytes.
    std::string text(200 + i, static_cast<char>('a' + i));
    dos_text_write_line(file_, ShortString(text));
    expected += text + "\r\n";
  }
  dos_text_close(file_);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(Read("big.txt"), expected);
}

// A full disk, as a file size limit gives it without root: the write that
// crosses the limit is cut short and the next one fails. In a child, since
// the limit and the ignored SIGXFSZ hold for the whole process.
TEST_F(DosTextTest, WriteErrorIsPendingAfterAFullDisk) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The default action of SIGXFSZ would kill the child; with it ignored, a write past the limit
    // returns an error that the code can report.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    DosTextFile f;
    dos_text_create(f, ShortString(Path("full.txt")));
    // Different exit codes tell a failed create (1) from a wrong or missing write error (2). _exit
    // also keeps the child from running the destructors and exit handlers it inherited from the
    // test program.
    if (dos_io_result() != 0) _exit(1);
    // The line is 202 bytes with its end, against a limit of 100. The error is looked at only
    // after the close, since the bytes may be held until then.
    dos_text_write_line(f, ShortString(std::string(200, 'x')));
    dos_text_close(f);
    _exit(dos_io_result() == kDosWriteError ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

struct AppendCase {
  const char* name;
  std::string before;
  std::string after;  // after appending "new" CR LF
};

// A Ctrl-Z within the last 128 bytes is an end mark: the file is cut at the
// first such Ctrl-Z, whatever stands behind it, so nothing is appended
// behind a mark that readers stop at. One further back is left alone.
TEST_F(DosTextTest, AppendCutsAtTheFirstCtrlZOfTheLast128Bytes) {
  // 172 + 1 + 127 is 300 bytes, so the last 128 begin at offset 172, right on the Ctrl-Z, and the
  // file is cut there. One more byte moves that start to 173 and the mark stays. The long run
  // works the same way: 7 + 300 bytes less 128 is 179, which keeps 172 marks.
  const std::string a172(172, 'a');
  const std::string b127(127, 'b');
  const std::string a200(200, 'a');
  const AppendCase cases[] = {
      {"no Ctrl-Z", "line1\r\n", "line1\r\nnew\r\n"},
      {"empty file", "", "new\r\n"},
      {"Ctrl-Z at the end", "line1\r\n\x1A", "line1\r\nnew\r\n"},
      {"a run of Ctrl-Z at the end", "line1\r\n\x1A\x1A\x1A", "line1\r\nnew\r\n"},
      {"a run longer than 128 bytes: cut where the last 128 begin", "line1\r\n" + std::string(300, '\x1A'),
       "line1\r\n" + std::string(172, '\x1A') + "new\r\n"},
      {"nothing but Ctrl-Z", std::string(5, '\x1A'), "new\r\n"},
      {"of two Ctrl-Z the first",
       "abc\x1A"
       "def\x1A",
       "abcnew\r\n"},
      {"a Ctrl-Z inside the last 128, text behind it", a200 + "\x1A" + std::string(20, 'b'), a200 + "new\r\n"},
      {"a Ctrl-Z at the first of the last 128", a172 + "\x1A" + b127, a172 + "new\r\n"},
      {"a Ctrl-Z just before the last 128", a172 + "\x1A" + b127 + "c", a172 + "\x1A" + b127 + "cnew\r\n"},
      {"a log record behind a Ctrl-Z",
       "one\r\n\x1A"
       "two\r\n",
       "one\r\nnew\r\n"},
      {"early Ctrl-Z kept, the end mark cut", "\x1A" + std::string(200, 'x') + "\x1A\x1A",
       "\x1A" + std::string(200, 'x') + "new\r\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.name);
    Write("a.txt", c.before);
    dos_text_append(file_, ShortString(Path("a.txt")));
    // "new" with CR LF is 5 bytes, so this is the offset where the appended text begins: for
    // "line1\r\n\x1A" the result has 12 bytes and the start is 7, where the mark stood.
    EXPECT_EQ(file_.append_start, static_cast<long long>(c.after.size() - 5));
    dos_text_write_line(file_, "new");
    dos_text_close(file_);
    EXPECT_EQ(dos_io_result(), 0);
    EXPECT_EQ(Read("a.txt"), c.after);
  }
}

TEST_F(DosTextTest, AppendToAMissingFileIsFileNotFound) {
  dos_text_append(file_, ShortString(Path("missing.log")));
  // Unlike create, append does not make a missing file; it reports the error and leaves the name
  // absent.
  EXPECT_EQ(dos_io_result(), kDosFileNotFound);
  EXPECT_EQ(file_.mode, DosTextFile::Mode::Closed);
  EXPECT_FALSE(std::filesystem::exists(Path("missing.log")));
}

TEST_F(DosTextTest, AppendedTextReadsBackByTheRules) {
  Write("wall.dat", "A\r\nB\r\n\x1A");
  dos_text_append(file_, ShortString(Path("wall.dat")));
  // Without the cut, "Z" would stand behind the Ctrl-Z and the third read below would come back
  // empty.
  dos_text_write_line(file_, "Z");
  dos_text_close(file_);
  OpenRead("wall.dat");
  EXPECT_EQ(Line(), "A");
  EXPECT_EQ(Line(), "B");
  EXPECT_EQ(Line(), "Z");
  EXPECT_EQ(Line(), "");
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosTextTest, EofSeesTheEndOfTheText) {
  // lines_before_end counts the reads made before the end is seen. The end must show right after
  // the last line end, so "a\r\n" is one line and not one plus an empty one.
  struct Case {
    const char* name;
    std::string bytes;
    int lines_before_end;
  } cases[] = {
      {"empty file", "", 0},
      {"one line with its end", "a\r\n", 1},
      {"a last line without an end", "a\r\nb", 2},
      {"an empty line is a line", "a\r\n\r\n", 2},
      {"Ctrl-Z ends the text",
       "a\r\n\x1A"
       "b\r\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write("e.txt", c.bytes);
    OpenRead("e.txt");
    int lines = 0;
    // The limit of 10 turns an end that is never reported into a failed count instead of an
    // endless loop.
    while (!dos_text_eof(file_) && lines < 10) {
      Line();
      ++lines;
    }
    EXPECT_EQ(lines, c.lines_before_end);
    EXPECT_EQ(dos_io_result(), 0);
    dos_text_close(file_);
  }
}

TEST_F(DosTextTest, FlushWritesOutBeforeTheClose) {
  dos_text_create(file_, ShortString(Path("f.txt")));
  dos_text_write_line(file_, "held");
  // The line is still held in memory; a second reader sees it only after the flush or the close.
  EXPECT_EQ(Read("f.txt"), "");
  dos_text_flush(file_);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(Read("f.txt"), "held\r\n");
  dos_text_close(file_);
  dos_text_flush(file_);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
}

// value is compared only where ok is true; in refused rows the 0 is a filler.
struct ParseCase {
  const char* text;
  bool ok;
  std::int32_t value;
};

TEST(DosNumberRule, Table) {
  // Hex digits fill all 32 bits, so $FFFFFFFF is -1 and $80000000 is INT32_MIN, while $100000000
  // is refused; decimals must lie in the signed range. A fraction is cut towards zero, so -12.5
  // gives -12. Leading blanks pass, but a tab or a trailing blank does not; reading from a file is
  // wider here, as it passes over tabs before the run.
  const ParseCase cases[] = {
      {"0", true, 0},
      {"19200", true, 19200},
      {"  12", true, 12},
      {"-0", true, 0},
      {"+7", true, 7},
      {"-5", true, -5},
      {"2147483647", true, INT32_MAX},
      {"-2147483648", true, INT32_MIN},
      {"000000000000000000042", true, 42},
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"$FFFFFFFF", true, -1},
      {"$80000000", true, INT32_MIN},
      {"-$10", true, -16},
      {"+$A", true, 10},
      {"3540.00", true, 3540},
      {"3540.", true, 3540},
      {"-12.5", true, -12},
      {"", false, 0},
      {"   ", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"-$", false, 0},
      {"12 ", false, 0},
      {"1 2", false, 0},
      {"+-1", false, 0},
      {"$-1", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"$100000000", false, 0},
      {"$G", false, 0},
      {"3540.0x", false, 0},
      {"3540..0", false, 0},
      {".5", false, 0},
      {"$1F.00", false, 0},
      {"\t5", false, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::int32_t value = 777;
    EXPECT_EQ(dos_parse_number(ShortString(c.text), value), c.ok);
    if (c.ok) {
      EXPECT_EQ(value, c.value);
    }
  }
}

}  // namespace
