// user.log read from its end: the records and posters it finds are the ones
// ReadLogRecord gives reading from the start, on logs built to trip a
// reader going backwards (sysop text, the separator as a comment, runs of
// separators, cut records, Ctrl-Z, every kind of line end, long lines) and
// on generated ones, with windows small enough to put their edges
// everywhere; and it reads back no further than it has to.
#include "wall/store/log_from_end.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/scratch_dir.h"
#include "wall/store/user_log.h"

namespace {

const std::string kSeparator = kLogSeparator;

struct Record {
  std::string heading;
  std::string quote;
  bool operator==(const Record&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Record& r) {
  return out << "{" << r.heading << " | " << r.quote << "}";
}

std::string Text(const ShortString& s) { return std::string(s.view()); }

// Today's reader: the whole log from its start.
std::vector<Record> Forward(const std::string& path) {
  std::vector<Record> records;
  DosTextFile log;
  dos_text_open_read(log, ShortString(path));
  EXPECT_EQ(dos_io_result(), 0);
  UserLogRecord raw;
  while (ReadLogRecord(log, raw)) records.push_back({Text(raw.heading), Text(raw.quote)});
  dos_text_close(log);
  EXPECT_EQ(dos_io_result(), 0);
  return records;
}

struct Poster {
  bool known = false;
  std::string name;
  bool operator==(const Poster&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Poster& p) { return out << (p.known ? p.name : "(unknown)"); }

// The newest caller's post of each line, from today's reader's records.
std::vector<Poster> ForwardPosters(const std::vector<Record>& records, const std::vector<std::string>& lines) {
  std::vector<Poster> posters(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (auto r = records.rbegin(); r != records.rend(); ++r) {
      UserLogRecord raw{ShortString(r->heading), ShortString(r->quote)};
      ShortString name;
      if (r->quote == lines[i] && PosterOf(raw, name)) {
        posters[i] = {true, Text(name)};
        break;
      }
    }
  }
  return posters;
}

class Backward {
 public:
  Backward(const std::string& path, std::size_t window, std::int64_t limit = kWholeLog)
      : log_(std::make_unique<LogFromEnd>()) {
    opened_ = OpenLogFromEnd(*log_, ShortString(path), limit, window);
  }
  ~Backward() { CloseLogFromEnd(*log_); }
  int opened() const { return opened_; }
  LogFromEnd& log() { return *log_; }

  std::vector<Record> Last(std::int64_t count, int* error = nullptr) {
    std::vector<Record> records;
    int e = VisitLastRecords(
        *log_, count,
        [](const UserLogRecord& r, void* context) {
          static_cast<std::vector<Record>*>(context)->push_back({Text(r.heading), Text(r.quote)});
        },
        &records);
    if (error != nullptr) {
      *error = e;
    } else {
      EXPECT_EQ(e, 0);
    }
    return records;
  }

  std::vector<Poster> Posters(const std::vector<std::string>& lines, int* error = nullptr) {
    ShortString wall[kWallLinesKept];
    for (int i = 0; i < kWallLinesKept; ++i) wall[i] = ShortString(lines[i]);
    WallPosters found;
    int e = FindLinePosters(*log_, wall, found);
    if (error != nullptr) {
      *error = e;
    } else {
      EXPECT_EQ(e, 0);
    }
    std::vector<Poster> posters(kWallLinesKept);
    for (int i = 0; i < kWallLinesKept; ++i) {
      if (found.known[i]) posters[i] = {true, Text(found.names[i])};
    }
    return posters;
  }

 private:
  std::unique_ptr<LogFromEnd> log_;
  int opened_ = -1;
};

std::vector<Record> LastOf(const std::vector<Record>& all, std::size_t count) {
  return {all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())), all.end()};
}

// Eleven wall lines for a log: the comments of its posts from the newest
// back (so the reader must find each), the empty line, and one no record
// holds (so it must read back to the start), padded with more of those.
std::vector<std::string> WallFor(const std::vector<Record>& records, bool newest_first) {
  std::vector<std::string> lines = {"", "no record holds this line"};
  std::vector<Record> order = records;
  if (newest_first) std::reverse(order.begin(), order.end());
  for (const Record& r : order) {
    if (lines.size() == kWallLinesKept) break;
    if (std::find(lines.begin(), lines.end(), r.quote) == lines.end()) lines.push_back(r.quote);
  }
  while (lines.size() < kWallLinesKept) lines.push_back("nor this one " + std::to_string(lines.size()));
  return lines;
}

bool HasCtrlZ(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes.find('\x1A') != std::string::npos;
}

// More records than any test log holds: the reader goes back to the start.
constexpr std::int64_t kEveryRecord = std::int64_t{1} << 40;

constexpr std::size_t kWindows[] = {kLogWindowLeast, 150, 333, 4096, kLogWindowBytes};

// Every reading of the backward reader against today's reader. A log with
// a Ctrl-Z is held to it where the reader reads back past the mark: with a
// window that holds the whole log, or when asked for every record.
void ExpectSameAsForward(const std::string& path, bool all_counts = true) {
  const std::vector<Record> forward = Forward(path);
  const bool mark = HasCtrlZ(path);
  for (std::size_t window : kWindows) {
    SCOPED_TRACE("window " + std::to_string(window));
    Backward back(path, window);
    ASSERT_EQ(back.opened(), 0);
    const bool whole = window >= static_cast<std::size_t>(back.log().file.size);
    EXPECT_EQ(back.Last(kEveryRecord), forward);
    if (!mark || whole) {
      std::vector<std::size_t> counts = {1, 2, 3, 5, 10, forward.size()};
      if (all_counts) {
        for (std::size_t k = 1; k <= forward.size(); ++k) counts.push_back(k);
      }
      for (std::size_t k : counts) {
        if (k == 0) continue;
        EXPECT_EQ(back.Last(static_cast<std::int64_t>(k)), LastOf(forward, k)) << "the last " << k;
      }
    }
    for (bool newest_first : {true, false}) {
      const std::vector<std::string> wall = WallFor(forward, newest_first);
      EXPECT_EQ(back.Posters(wall), ForwardPosters(forward, wall));
    }
  }
}

std::string Rec(const std::string& name, const std::string& quote, const std::string& eol = "\r\n") {
  return kSeparator + eol + name + " Entered The Following Quote:" + eol + quote + eol;
}

class LogFromEndTest : public ::testing::Test {
 protected:
  void SetUp() override { dos_io_result(); }
  void TearDown() override { dos_io_result(); }
  std::string Log(const std::string& bytes) { return dir_.WriteFile("user.log", bytes); }
  ScratchDir dir_;
};

struct TrickyLog {
  const char* name;
  std::string bytes;
};

std::vector<TrickyLog> TrickyLogs() {
  const std::string S = kSeparator;
  std::vector<TrickyLog> logs = {
      {"an empty log", ""},
      {"a separator alone", S},
      {"a separator and its line end", S + "\r\n"},
      {"one record", Rec("Ann", "hello")},
      {"sysop text between records", "Welcome to the log\r\n" + Rec("Ann", "one") + "a note\r\nanother note\r\n" +
                                         Rec("Bob", "two") + "\r\n\r\n" + Rec("Cy", "three") + "text at the end"},
      {"a comment that is the separator", Rec("Ann", S) + Rec("Bob", "hi") + Rec("Cy", S) + Rec("Di", S)},
      {"a heading that is the separator", S + "\r\n" + S + "\r\nwhat he wrote\r\n" + Rec("Ann", "after")},
      {"a record cut after its separator", Rec("Ann", "one") + S + "\r\n"},
      {"a record cut after its heading", Rec("Ann", "one") + S + "\r\nBob Entered The Following Quote:\r\n"},
      {"a record cut in its comment", Rec("Ann", "one") + S + "\r\nBob Entered The Following Quote:\r\nhalf a"},
      {"a record cut in its heading", Rec("Ann", "one") + S + "\r\nBob Ente"},
      {"a separator cut short", Rec("Ann", "one") + S.substr(0, 30)},
      {"a Ctrl-Z between records", Rec("Ann", "one") + Rec("Bob", "two") + "\x1A" + Rec("Cy", "three")},
      {"a Ctrl-Z in a comment",
       Rec("Ann", "one") + S + "\r\nBob Entered The Following Quote:\r\nbe\x1A" + "fore\r\n" + Rec("Cy", "one")},
      {"a Ctrl-Z between CR and LF", Rec("Ann", "one") + S + "\r\nBob Entered The Following Quote:\r\ntwo\r\x1A\n"},
      {"a Ctrl-Z at the end", Rec("Ann", "one") + "\x1A"},
      {"Ctrl-Z bytes in a row", Rec("Ann", "one") + "\x1A\x1A\x1A" + Rec("Bob", "two") + "\x1A"},
      {"CR line ends only", Rec("Ann", "one", "\r") + "note\r" + Rec("Bob", S, "\r") + Rec("Cy", "three", "\r")},
      {"LF line ends only", Rec("Ann", "one", "\n") + "note\n" + Rec("Bob", S, "\n") + Rec("Cy", "three", "\n")},
      {"LF then CR is two line ends", S + "\n\rAnn Entered The Following Quote:\r\nq\n" + Rec("Bob", "two")},
      {"CR CR LF", S + "\r\r\nAnn Entered The Following Quote:\r\r\nq\r\r\n" + Rec("Bob", "two")},
      {"line ends of every kind", Rec("Ann", "one", "\n") + Rec("Bob", "two", "\r") + Rec("Cy", "three", "\r\n") + S +
                                      "\n" + "Di Entered The Following Quote:\rfour\r\n"},
      {"a comment longer than 255 bytes", Rec("Ann", std::string(300, 'x')) + Rec("Bob", std::string(255, 'y'))},
      {"a separator with more behind it",
       S + std::string(200, '-') + "\r\nAnn Entered The Following Quote:\r\n" + "not a record\r\n" + Rec("Bob", "two")},
      {"a separator with a blank behind it", S + " \r\nAnn Entered The Following Quote:\r\nno\r\n" + Rec("Bob", "b")},
      {"a line as long as the separator", std::string(S.size(), '-') + "\r\nX Entered The Following Quote:\r\nz\r\n"},
      {"a line longer than the window", Rec("Ann", "one") + std::string(70000, 'w') + "\r\n" + Rec("Bob", "two")},
      {"a long line just before a separator", std::string(5000, 'v') + S + "\r\nBob Entered The Following Quote:\r\n" +
                                                  "two\r\n" + std::string(5000, 'u') + "\n" + Rec("Cy", "c")},
      {"NUL bytes", Rec("Ann", std::string("a\0b", 3)) + std::string("\0\0\r\n", 4) + Rec("Bob", "b")},
      {"removals and the sysop's own lines",
       Rec("Ann", "one") + S + "\r\n<SYSOP> Removed The Following Quote: [rude]\r\none\r\n" + Rec("<SYSOP>", "mine") +
           S + "\r\n<SYSOP> Removed The Following Quote:\r\nmine\r\n"},
      {"a post and a removal of the same comment",
       Rec("Ann", "same") + Rec("Bob", "same") + S + "\r\n<SYSOP> Removed The Following Quote:\r\nsame\r\n"},
  };
  // Runs of separators of each length, each way round a record.
  for (int n = 1; n <= 7; ++n) {
    std::string run;
    for (int i = 0; i < n; ++i) run += S + "\r\n";
    logs.push_back({"runs of separators", run + Rec("Ann", "one") + run + "tail\r\n" + run + Rec("Bob", "two") + run});
  }
  return logs;
}

TEST_F(LogFromEndTest, TrickyLogsReadAsFromTheStart) {
  for (const TrickyLog& t : TrickyLogs()) {
    SCOPED_TRACE(t.name);
    ExpectSameAsForward(Log(t.bytes));
  }
}

// Logs put together at random from the pieces above, with line ends of
// every kind, against today's reader.
TEST_F(LogFromEndTest, GeneratedLogsReadAsFromTheStart) {
  const std::string S = kSeparator;
  const char* eols[] = {"\r\n", "\n", "\r"};
  for (unsigned seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    std::string bytes;
    const int pieces = 20 + pick(80);
    for (int i = 0; i < pieces; ++i) {
      const std::string eol = seed % 4 == 0 ? eols[pick(3)] : "\r\n";
      const std::string name = "Caller " + std::to_string(pick(6));
      const std::string quote = "comment " + std::to_string(pick(15));
      switch (pick(10)) {
        case 0: bytes += "sysop text " + std::to_string(i) + eol; break;
        case 1: bytes += S + eol; break;
        case 2: bytes += Rec(name, S, eol); break;
        case 3: bytes += S + eol + "<SYSOP> Removed The Following Quote:" + eol + quote + eol; break;
        case 4: bytes += std::string(static_cast<std::size_t>(pick(400)), 'l') + eol; break;
        case 5: bytes += eol; break;
        default: bytes += Rec(name, quote, eol); break;
      }
    }
    if (seed % 5 == 0) bytes.insert(static_cast<std::size_t>(pick(static_cast<int>(bytes.size()) + 1)), "\x1A");
    if (seed % 3 == 0) bytes.resize(bytes.size() - static_cast<std::size_t>(pick(90)));
    ExpectSameAsForward(Log(bytes), false);
  }
}

TEST_F(LogFromEndTest, TheSeparatorAsACommentIsOneRecordsComment) {
  const std::string S = kSeparator;
  const std::string path =
      Log(S + "\r\nAnn Entered The Following Quote:\r\n" + S + "\r\n" + S +
          "\r\nBob Entered The Following Quote:\r\nhi\r\n" + S + "\r\n" + S + "\r\n" + S + "\r\ntail\r\n");
  Backward back(path, kLogWindowLeast);
  ASSERT_EQ(back.opened(), 0);
  const std::vector<Record> expected = {
      {"Ann Entered The Following Quote:", S}, {"Bob Entered The Following Quote:", "hi"}, {S, S}};
  EXPECT_EQ(back.Last(10), expected);
  EXPECT_EQ(back.Last(1), std::vector<Record>{expected[2]});
  std::vector<std::string> wall(kWallLinesKept, "");
  wall[0] = S;
  wall[1] = "hi";
  const std::vector<Poster> posters = back.Posters(wall);
  EXPECT_EQ(posters[0], (Poster{true, "Ann"}));
  EXPECT_EQ(posters[1], (Poster{true, "Bob"}));
  EXPECT_EQ(posters[2], Poster{});
}

// A big log whose wall holds its last posts: the reader finds them in the
// last window and reads nothing in front of it; a line no record names
// sends it to the start, or as far as it may go.
TEST_F(LogFromEndTest, ReadsBackOnlyAsFarAsItMust) {
  std::string bytes = Rec("Old Timer", "said long ago");
  for (int i = 0; i < 20000; ++i) bytes += Rec("Caller " + std::to_string(i % 50), "post " + std::to_string(i));
  const std::string path = Log(bytes);
  const std::int64_t size = static_cast<std::int64_t>(bytes.size());
  std::vector<std::string> wall;
  for (int i = 20000 - kWallLinesKept; i < 20000; ++i) wall.push_back("post " + std::to_string(i));

  Backward back(path, kLogWindowBytes);
  ASSERT_EQ(back.opened(), 0);
  const std::vector<Poster> posters = back.Posters(wall);
  for (int i = 0; i < kWallLinesKept; ++i) {
    EXPECT_EQ(posters[i], (Poster{true, "Caller " + std::to_string((20000 - kWallLinesKept + i) % 50)})) << i;
  }
  EXPECT_GE(back.log().windowStart, size - static_cast<std::int64_t>(kLogWindowBytes));
  EXPECT_EQ(back.Last(3).back(), (Record{"Caller 49 Entered The Following Quote:", "post 19999"}));
  EXPECT_GE(back.log().windowStart, size - static_cast<std::int64_t>(kLogWindowBytes));

  wall[0] = "said long ago";
  EXPECT_EQ(back.Posters(wall)[0], (Poster{true, "Old Timer"}));
  EXPECT_EQ(back.log().windowStart, 0);

  // Opened for its last 256 KiB only: the old line stays unknown, and
  // nothing in front of that is read.
  Backward near(path, kLogWindowBytes, 256 * 1024);
  ASSERT_EQ(near.opened(), 0);
  const std::vector<Poster> capped = near.Posters(wall);
  EXPECT_EQ(capped[0], Poster{});
  EXPECT_EQ(capped[1], posters[1]);
  EXPECT_GE(near.log().windowStart, size - 256 * 1024);
}

// A Ctrl-Z further back than the last window, met on the way: everything
// behind it is out of the text, records found there included.
TEST_F(LogFromEndTest, ACtrlZMetOnTheWayBackEndsTheTextThere) {
  std::string bytes;
  for (int i = 0; i < 100; ++i) bytes += Rec("Before", "early " + std::to_string(i));
  bytes += "\x1A";
  for (int i = 0; i < 100; ++i) bytes += Rec("After", "late " + std::to_string(i));
  const std::string path = Log(bytes);
  Backward back(path, 1024);
  ASSERT_EQ(back.opened(), 0);
  std::vector<std::string> wall(kWallLinesKept, "nobody");
  wall[0] = "late 99";
  wall[1] = "early 99";
  const std::vector<Poster> posters = back.Posters(wall);
  EXPECT_EQ(posters[0], Poster{});
  EXPECT_EQ(posters[1], (Poster{true, "Before"}));
  EXPECT_EQ(back.Last(1), (std::vector<Record>{{"Before Entered The Following Quote:", "early 99"}}));
  EXPECT_EQ(back.Last(kEveryRecord).size(), 100u);
}

// What the reader does not do: look for a Ctrl-Z in front of everything it
// has to read. The records behind such a mark, which today's reader never
// reaches, are what it gives.
TEST_F(LogFromEndTest, ACtrlZInFrontOfWhatIsReadIsNotLookedFor) {
  std::string bytes = Rec("Before", "early") + "\x1A" + std::string(200000, 'z') + "\r\n";
  for (int i = 0; i < 20; ++i) bytes += Rec("After", "late " + std::to_string(i));
  const std::string path = Log(bytes);
  Backward back(path, kLogWindowBytes);
  ASSERT_EQ(back.opened(), 0);
  EXPECT_EQ(back.Last(1), (std::vector<Record>{{"After Entered The Following Quote:", "late 19"}}));
  EXPECT_EQ(Forward(path).size(), 1u);
  // Asked for more than is behind the mark, it reads back to it.
  EXPECT_EQ(back.Last(kEveryRecord), Forward(path));
}

TEST_F(LogFromEndTest, FileErrorsAreTheirDosNumbers) {
  {
    Backward missing(dir_.PathOf("user.log"), kLogWindowBytes);
    EXPECT_EQ(missing.opened(), kDosFileNotFound);
  }
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += Rec("Caller", "post " + std::to_string(i));
  const std::string path = Log(bytes);
  Backward back(path, 1024);
  ASSERT_EQ(back.opened(), 0);
  // The log cut back while it is read (a node's post undone, a sysop's
  // editor): the reads past its new end fail, and so does the reading.
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size() / 2)), 0);
  int error = 0;
  back.Last(10, &error);
  EXPECT_EQ(error, kDosReadError);
  std::vector<std::string> wall(kWallLinesKept, "post 1");
  const std::vector<Poster> posters = back.Posters(wall, &error);
  EXPECT_EQ(error, kDosReadError);
  EXPECT_EQ(posters, std::vector<Poster>(kWallLinesKept));
  EXPECT_EQ(dos_io_result(), 0);
}

}  // namespace
