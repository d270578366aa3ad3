// wall.meta: written and read back, refused whole when not in its form,
// matched to the wall beside it (its own wall, the one before, or an edited
// one line by line), and the posts of the last day it keeps.
#include "wall/store/wall_meta.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

ShortString Line(int i) { return ShortString(("line " + std::to_string(i)).c_str()); }

WallLineInfo Info(const char* poster, std::int64_t time, int node, const char* origin = kThisBoard,
                  const char* board = "", const char* msgid = "") {
  WallLineInfo info;
  info.poster = poster;
  info.time = time;
  info.node = node;
  info.origin = origin;
  info.board = board;
  info.msgid = msgid;
  return info;
}

class WallMetaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getcwd(home_, sizeof home_), home_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    for (int i = 0; i < kWallLinesKept; ++i) {
      meta_->wall.lines[i] = Line(i + 1);
      meta_->wall.info[i] = Info(("Caller " + std::to_string(i)).c_str(), 1'799'000'000 + i, i % 4 + 1);
      meta_->before.lines[i] = Line(i);
      meta_->before.info[i] = Info("Before", 1'798'000'000 + i, 2);
    }
    meta_->wall.present = meta_->before.present = meta_->present = true;
  }
  void TearDown() override { ASSERT_EQ(chdir(home_), 0); }

  void Write(const WallMeta& meta) {
    DosTextFile f;
    dos_text_create(f, ShortString(kMetaFile));
    WriteWallMeta(f, meta);
    dos_text_close(f);
    ASSERT_EQ(dos_io_result(), 0);
  }
  int Read() { return ReadWallMeta(ShortString(kMetaFile), *read_); }

  ScratchDir dir_;
  char home_[4096] = {};
  // Too big for the stack of a test.
  std::unique_ptr<WallMeta> meta_ = std::make_unique<WallMeta>();
  std::unique_ptr<WallMeta> read_ = std::make_unique<WallMeta>();
};

TEST_F(WallMetaTest, WhatIsWrittenReadsBack) {
  meta_->wall.info[3] = {};  // nothing known of a line
  meta_->wall.info[4] = Info("Bob", 0, 0, "2:250/2", "Far BBS", "2:250/2 1a2b3c4d");
  meta_->serial = 0x2e6e6700;
  meta_->wall.lines[5] = ShortString("");
  meta_->wall.info[6].poster = ShortString("M\x81ller with blanks");
  AddPost(meta_->posts, 1'799'000'100, ShortString("Ann"));
  AddPost(meta_->posts, 1'799'000'200, ShortString("Bob the Great"));
  Write(*meta_);
  ASSERT_EQ(Read(), 0);
  ASSERT_TRUE(read_->present);
  for (int i = 0; i < kWallLinesKept; ++i) {
    EXPECT_EQ(read_->wall.lines[i], meta_->wall.lines[i]) << i;
    EXPECT_EQ(read_->wall.info[i], meta_->wall.info[i]) << i;
    EXPECT_EQ(read_->before.lines[i], meta_->before.lines[i]) << i;
    EXPECT_EQ(read_->before.info[i], meta_->before.info[i]) << i;
  }
  EXPECT_EQ(read_->serial, 0x2e6e6700u);
  ASSERT_EQ(read_->posts.count, 2);
  EXPECT_EQ(read_->posts.posts[1].poster, "Bob the Great");
  EXPECT_EQ(read_->posts.posts[1].time, 1'799'000'200);

  // A file without the wall before it (the first change there was).
  meta_->before.present = false;
  Write(*meta_);
  ASSERT_EQ(Read(), 0);
  EXPECT_TRUE(read_->present);
  EXPECT_FALSE(read_->before.present);
}

// Whatever is not in the form makes the whole file unknown, never half of
// it believed; a missing file is no error either.
TEST_F(WallMetaTest, AFileNotInItsFormIsNotBelieved) {
  ASSERT_EQ(Read(), 0);
  EXPECT_FALSE(read_->present) << "no file";
  Write(*meta_);
  const std::string whole = dir_.ReadFile(kMetaFile).value_or("");
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"cut in the wall's section", whole.substr(0, whole.find("[before]") / 2)},
      {"cut in the section before", whole.substr(0, whole.find("[posts]") - 10)},
      {"no posts section", whole.substr(0, whole.find("[posts]"))},
      {"another version", "TAVREL-WALL-META 2" + whole.substr(whole.find("\r\n"))},
      {"a bad time", std::string(whole).replace(whole.find("2027-"), 4, "20x7")},
      {"a node of 0", std::string(whole).replace(whole.find("Z 1\r\n") + 2, 1, "0")},
      {"a post without its poster", whole + "2027-01-04T12:00:00Z\r\n"},
      {"a serial that is no serial", std::string(whole).replace(whole.find("serial ") + 7, 1, "g")},
      {"empty", ""},
  };
  for (const auto& c : cases) {
    dir_.WriteFile(kMetaFile, c.bytes);
    read_->present = true;
    ASSERT_EQ(Read(), 0) << c.name;
    EXPECT_FALSE(read_->present) << c.name;
    EXPECT_FALSE(read_->wall.present) << c.name;
    EXPECT_EQ(read_->posts.count, 0) << c.name;
  }
}

TEST_F(WallMetaTest, TheWallIsMatchedToItsSectionOrLineByLine) {
  WallLineInfo info[kWallLinesKept];
  EXPECT_TRUE(ResolveLineInfo(*meta_, meta_->wall.lines, info));
  for (int i = 0; i < kWallLinesKept; ++i) EXPECT_EQ(info[i], meta_->wall.info[i]) << i;

  // The old wall.dat beside the new wall.meta: a change killed between the
  // two renames.
  EXPECT_TRUE(ResolveLineInfo(*meta_, meta_->before.lines, info));
  for (int i = 0; i < kWallLinesKept; ++i) EXPECT_EQ(info[i], meta_->before.info[i]) << i;

  // The sysop edited wall.dat: one line changed, two swapped, one doubled.
  ShortString edited[kWallLinesKept];
  for (int i = 0; i < kWallLinesKept; ++i) edited[i] = meta_->wall.lines[i];
  edited[0] = ShortString("typed in by hand");
  std::swap(edited[1], edited[2]);
  edited[10] = edited[9];
  EXPECT_FALSE(ResolveLineInfo(*meta_, edited, info));
  EXPECT_EQ(info[0], WallLineInfo{}) << "a line the file does not hold";
  EXPECT_EQ(info[1], meta_->wall.info[2]);
  EXPECT_EQ(info[2], meta_->wall.info[1]);
  EXPECT_EQ(info[9], meta_->wall.info[9]);
  EXPECT_EQ(info[10], WallLineInfo{}) << "each entry serves one line";

  // No file: nothing is known.
  const auto none = std::make_unique<WallMeta>();
  EXPECT_FALSE(ResolveLineInfo(*none, meta_->wall.lines, info));
  for (const WallLineInfo& i : info) EXPECT_EQ(i, WallLineInfo{});
}

// Read for a wall.dat whose lines it knows, wall.meta leaves out the wall
// before the change when its own wall section holds them, and what each
// line resolves to is what a whole read resolves to, for wall.dat as the
// wall after the change, as the one before it and as an edited one. A
// damaged section before is refused as in a whole read.
TEST_F(WallMetaTest, ReadForItsLinesItResolvesAsReadWhole) {
  Write(*meta_);
  ShortString edited[kWallLinesKept];
  for (int i = 0; i < kWallLinesKept; ++i) edited[i] = meta_->wall.lines[i];
  edited[0] = ShortString("typed in by hand");
  const struct {
    const char* name;
    const ShortString (*lines)[kWallLinesKept];
    bool beforeKept;
  } cases[] = {{"the wall after", &meta_->wall.lines, false},
               {"the wall before", &meta_->before.lines, true},
               {"an edited wall", &edited, true}};
  const auto whole = std::make_unique<WallMeta>();
  ASSERT_EQ(ReadWallMeta(ShortString(kMetaFile), *whole), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ReadWallMeta(ShortString(kMetaFile), *read_, c.lines), 0);
    EXPECT_TRUE(read_->present);
    EXPECT_EQ(read_->before.present, c.beforeKept);
    WallLineInfo fromWhole[kWallLinesKept], fromRead[kWallLinesKept];
    EXPECT_EQ(ResolveLineInfo(*whole, *c.lines, fromWhole), ResolveLineInfo(*read_, *c.lines, fromRead));
    for (int i = 0; i < kWallLinesKept; ++i) EXPECT_EQ(fromRead[i], fromWhole[i]) << i;
  }
  const std::string bytes = dir_.ReadFile(kMetaFile).value_or("");
  const std::size_t firstTime = bytes.find("\r\n", bytes.find("[before]")) + 2;
  dir_.WriteFile(kMetaFile, std::string(bytes).replace(firstTime, 2, "2x"));
  ASSERT_EQ(ReadWallMeta(ShortString(kMetaFile), *read_, &meta_->wall.lines), 0);
  EXPECT_FALSE(read_->present) << "a bad time in the section before";
}

TEST_F(WallMetaTest, ThePostsOfTheLastDayAreKeptAndCounted) {
  WallPostHistory& h = meta_->posts;
  const std::int64_t now = 1'799'064'000;
  AddPost(h, now - kWallHistorySeconds, ShortString("Ann"));  // a day ago exactly: no longer in it
  AddPost(h, now - kWallHistorySeconds + 1, ShortString("ann"));
  AddPost(h, now - 60, ShortString("ANN"));
  AddPost(h, now - 30, ShortString("Bob"));
  EXPECT_EQ(PostsOfTheLastDay(h, ShortString("Ann"), now), 2) << "names without case";
  EXPECT_EQ(PostsOfTheLastDay(h, ShortString("Bob"), now), 1);
  EXPECT_EQ(PostsOfTheLastDay(h, ShortString("Annie"), now), 0);
  KeepRecentPosts(h, now);
  ASSERT_EQ(h.count, 3);
  EXPECT_EQ(h.posts[0].poster, "ann");

  // Full, the oldest gives way.
  for (int i = 0; i < kWallPostHistory; ++i) AddPost(h, now + i, ShortString("Spam"));
  EXPECT_EQ(h.count, kWallPostHistory);
  EXPECT_EQ(h.posts[0].time, now);
  EXPECT_EQ(h.posts[kWallPostHistory - 1].time, now + kWallPostHistory - 1);
}

}  // namespace
