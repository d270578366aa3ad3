// user.log's records and what they say: every kind of record the store
// writes reads back as it was made, and the lines outside text could put in
// a heading are kept to one line.
#include "wall/store/user_log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A std::string makes a failed check print readable text and compares directly with the literals
// in the tables.
std::string Text(const ShortString& s) { return std::string(s.view()); }

// Each case goes from record to lines through LinesOf and back through RecordOf. The heading is
// checked in between, because a mistake made alike in both directions would otherwise cancel out.
TEST(UserLogTest, EveryRecordReadsBackAsItWasMade) {
  using Kind = WallRecord::Kind;
  struct Case {
    const char* name;
    Kind kind;
    const char* poster;
    const char* reason;
    const char* heading;  // the line the log gets
  };
  // A removal's poster stays empty although its heading begins with <SYSOP>, and reading must not
  // fill it in. In the last case the reason "[a] b]" is logged as "[[a] b]]", so only the
  // outermost pair of brackets may be taken off again.
  const Case cases[] = {
      {"a caller's post", Kind::Post, "Ann Example", "", "Ann Example Entered The Following Quote:"},
      {"the sysop's post", Kind::Post, kSysopPoster, "", "<SYSOP> Entered The Following Quote:"},
      {"a removal without reason", Kind::Removal, "", "", "<SYSOP> Removed The Following Quote:"},
      {"a removal with reason", Kind::Removal, "", "spam", "<SYSOP> Removed The Following Quote: [spam]"},
      {"a reason with brackets", Kind::Removal, "", "[a] b]", "<SYSOP> Removed The Following Quote: [[a] b]]"},
  };
  for (const Case& c : cases) {
    WallRecord made;
    made.kind = c.kind;
    made.poster = ShortString(c.poster);
    made.reason = ShortString(c.reason);
    made.text = ShortString("the comment");
    UserLogRecord lines;
    LinesOf(made, lines);
    EXPECT_EQ(Text(lines.heading), c.heading) << c.name;
    EXPECT_EQ(Text(lines.quote), "the comment") << c.name;
    const WallRecord read = RecordOf(lines);
    EXPECT_EQ(read.kind, c.kind) << c.name;
    EXPECT_EQ(Text(read.poster), c.poster) << c.name;
    EXPECT_EQ(Text(read.reason), c.reason) << c.name;
    EXPECT_EQ(Text(read.text), "the comment") << c.name;
  }
}

TEST(UserLogTest, HeadingsOfNoKnownKindAreOtherRecords) {
  // These are near misses: a reason without brackets, a bracket that is opened but not closed, and
  // a post's ending without its leading blank and colon.
  for (const char* heading : {"", "-- a sysop's note --", "<SYSOP> Removed The Following Quote: spam",
                              "<SYSOP> Removed The Following Quote: [", "Entered The Following Quote"}) {
    const WallRecord r = RecordOf({ShortString(heading), ShortString("x")});
    EXPECT_EQ(r.kind, WallRecord::Kind::Other) << heading;
    // An unrecognised heading is kept as it stood, so nothing of such a record is lost.
    EXPECT_EQ(Text(r.heading), heading);
  }
  // The ending alone is a post whose poster has no name.
  EXPECT_EQ(RecordOf({ShortString(" Entered The Following Quote:"), ShortString("x")}).kind, WallRecord::Kind::Post);
}

TEST(UserLogTest, ControlBytesInANameOrReasonNeverSplitTheRecord) {
  WallRecord post;
  post.kind = WallRecord::Kind::Post;
  // Kept as they are, the CR and LF would start a new log line that looks like a separator. Only
  // the control bytes go: the blanks and the printable "[2J" after the ESC stay.
  post.poster = ShortString("Eve\r\n     -=-=\x1b[2J");
  UserLogRecord lines;
  LinesOf(post, lines);
  EXPECT_EQ(Text(lines.heading), "Eve     -=-=[2J Entered The Following Quote:");

  WallRecord removal;
  removal.kind = WallRecord::Kind::Removal;
  removal.reason = ShortString("bad\rword\x07");
  // The same UserLogRecord is used again, so nothing of the post's longer heading may remain in
  // it.
  LinesOf(removal, lines);
  EXPECT_EQ(Text(lines.heading), "<SYSOP> Removed The Following Quote: [badword]");
}

}  // namespace
