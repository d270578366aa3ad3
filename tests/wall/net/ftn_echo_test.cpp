// An echomail text: written in the order tossers expect, read back into
// kludges, origin, date and body lines.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tests/wall/net/ftn_test_util.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_time.h"

namespace {

using ftn_test::Address;

// Checks echomail text from writing to reading. Fields() gives a valid set of header values,
// Build() runs them and the body lines through FtnTextBuilder, and Body() parses a text and
// collects its body lines. The builder is used in a fixed order, Begin, Line for each body line,
// then End, and it is End that tells whether the text is good. The parser tests also use
// handwritten texts, for input that the builder would not produce.
FtnEchoFields Fields() {
  FtnEchoFields f;
  // The tag is in lower case on purpose, so that the expected AREA line proves the builder turns
  // it into capitals.
  f.area = "tavrelwall";
  f.msgIdAddress = Address("2:250/1.5");
  // The leading zeros matter: the serial must be written as eight hex digits, 0012abcd, and not as
  // 12abcd.
  f.msgIdSerial = 0x0012abcd;
  f.tzutcMinutes = 60;
  f.chrs = "CP437 2";
  f.tear = "Tavrel Wall 1.0";
  f.originText = "Board A";
  f.originAddress = Address("2:250/1.5");
  return f;
}

std::string Build(const FtnEchoFields& f, const std::vector<std::string_view>& lines, bool* ok = nullptr) {
  std::array<char, 2048> buffer;
  FtnTextBuilder b(buffer);
  b.Begin(f);
  for (std::string_view l : lines) b.Line(l);
  // Begin and Line are not checked on their own; a refusal in either one shows up here. End takes
  // the fields again because the tear and origin lines come after the body.
  const bool done = b.End(f);
  if (ok != nullptr) *ok = done;
  // The text is copied out because the buffer ends with this function. A refused text becomes a
  // marker that no expected text equals, so a test that ignores ok still fails.
  return done ? std::string(b.text()) : "(refused)";
}

std::vector<std::string> Body(std::string_view text) {
  FtnEchoInfo info;
  // FtnBodyLines works from the parsed info and not from the raw text, so the parse has to come
  // first.
  FtnParseEchoText(text, info);
  std::vector<std::string> lines;
  FtnBodyLines body(info);
  std::string_view line;
  while (body.Next(line)) lines.emplace_back(line);
  return lines;
}

TEST(FtnTextBuilderTest, WritesTheTossersOrder) {
  // The offset of 60 minutes is written as hours and minutes, 0100. The CHRS literal is split
  // after \x01 because a hex escape takes in all hex digits that follow, and the C would become
  // part of it.
  EXPECT_EQ(Build(Fields(), {"Author: Alice", "Source: Board A"}),
            "AREA:TAVRELWALL\r"
            "\x01MSGID: 2:250/1.5 0012abcd\r"
            "\x01TZUTC: 0100\r"
            "\x01"
            "CHRS: CP437 2\r"
            "Author: Alice\r"
            "Source: Board A\r"
            "--- Tavrel Wall 1.0\r"
            " * Origin: Board A (2:250/1.5)\r");
}

TEST(FtnTextBuilderTest, OffsetsWithoutPlusAndOptionalKludges) {
  FtnEchoFields f = Fields();
  // Minus 300 minutes is five hours west and gives -0500. Only a negative offset gets a sign.
  f.tzutcMinutes = -300;
  f.chrs = "";
  f.tear = "";
  f.msgId = false;
  // An empty chrs leaves out the whole kludge, while an empty tear still leaves a bare "---" line.
  EXPECT_EQ(Build(f, {"x"}), "AREA:TAVRELWALL\r\x01TZUTC: -0500\rx\r---\r * Origin: Board A (2:250/1.5)\r");
  f.tzutc = false;
  EXPECT_EQ(Build(f, {}), "AREA:TAVRELWALL\r---\r * Origin: Board A (2:250/1.5)\r");
}

TEST(FtnTextBuilderTest, LinesStayUnderEightyColumns) {
  FtnEchoFields f = Fields();
  const std::string longOrigin(100, 'o');
  const std::string longTear(100, 't');
  f.originText = longOrigin;
  f.tear = longTear;
  // Both the tear and the origin text have 100 characters, so each line has to be shortened to
  // fit.
  const std::string text = Build(f, {});
  FtnLines lines(text);
  std::string_view line;
  std::string origin;
  while (lines.Next(line)) {
    EXPECT_LE(line.size(), kFtnLineMax) << line;
    if (line.substr(0, 10) == " * Origin:") origin = std::string(line);
  }
  // The origin line is exactly full, so the name lost no more than it had to.
  EXPECT_EQ(origin.size(), kFtnLineMax);
  // The tail is 12 characters long: a blank, two parentheses and the nine of 2:250/1.5.
  EXPECT_EQ(origin.substr(origin.size() - 12), " (2:250/1.5)") << "the address is never what is cut";
}

TEST(FtnTextBuilderTest, RefusesWhatWouldBreakTheText) {
  const struct {
    const char* name;
    FtnEchoFields fields;
    std::string line;
  } cases[] = {
      {"CR in a line", Fields(), "a\rb"},
      {"LF in a line", Fields(), "a\nb"},
      {"NUL in a line", Fields(), std::string("a\0b", 3)},
      {"kludge in a line", Fields(), "\x01PID: x"},
      {"empty tag",
       [] {
         // Each lambda is called on the spot and changes one field of a valid set, so a refusal
         // can have only that one cause.
         FtnEchoFields f = Fields();
         f.area = "";
         return f;
       }(),
       "x"},
      {"blank in the tag",
       [] {
         FtnEchoFields f = Fields();
         f.area = "TAVREL WALL";
         return f;
       }(),
       "x"},
      {"control in the origin",
       [] {
         FtnEchoFields f = Fields();
         f.originText = "Board\rA";
         return f;
       }(),
       "x"},
      {"offset of a day",
       [] {
         // 1440 minutes is a full day, which is no valid offset.
         FtnEchoFields f = Fields();
         f.tzutcMinutes = 24 * 60;
         return f;
       }(),
       "x"},
  };
  for (const auto& c : cases) {
    // Starts as true so that only the builder's own answer can make the check pass.
    bool ok = true;
    Build(c.fields, {c.line}, &ok);
    EXPECT_FALSE(ok) << c.name;
  }
  std::array<char, 40> small;
  FtnTextBuilder b(small);
  b.Begin(Fields());
  EXPECT_FALSE(b.End(Fields())) << "no room";
}

TEST(FtnEchoParseTest, ReadsWhatTheBuilderWrites) {
  const std::string text = Build(Fields(), {"Author: Alice", "Source: Board A", "Oneliner: hi"});
  FtnEchoInfo info;
  FtnParseEchoText(text, info);
  // The tag comes back in capitals because the builder wrote it that way; the parser itself leaves
  // case alone.
  EXPECT_EQ(info.area, "TAVRELWALL");
  EXPECT_TRUE(info.hasMsgId);
  EXPECT_EQ(info.msgId, "2:250/1.5 0012abcd");
  EXPECT_TRUE(info.msgIdParsed);
  EXPECT_EQ(info.msgIdAddress, Address("2:250/1.5"));
  EXPECT_EQ(info.msgIdSerial, 0x0012abcdu);
  EXPECT_TRUE(info.hasTzutc);
  EXPECT_EQ(info.tzutcMinutes, 60);
  EXPECT_EQ(info.chrs, "CP437 2");
  EXPECT_EQ(info.charset, FtnCharset::kCp437);
  EXPECT_TRUE(info.hasOrigin);
  EXPECT_TRUE(info.hasOriginAddress);
  EXPECT_EQ(info.originAddress, Address("2:250/1.5"));
  // The tear and origin lines are not among the body lines, though both are in the text.
  EXPECT_EQ(Body(text), (std::vector<std::string>{"Author: Alice", "Source: Board A", "Oneliner: hi"}));
}

TEST(FtnEchoParseTest, Kludges) {
  const struct {
    const char* name;
    std::string text;
    std::string msgId;
    bool msgIdParsed;
    bool hasTzutc;
    int tzutc;
    FtnCharset charset;
  } cases[] = {
      {"plus sign on TZUTC", "AREA:X\r\x01MSGID: 1:2/3 abcdef01\r\x01TZUTC: +0200\rx\r", "1:2/3 abcdef01", true, true,
       120, FtnCharset::kCp437},
      {"TZUTCINFO", "AREA:X\r\x01TZUTCINFO: -0330\rx\r", "", false, true, -210, FtnCharset::kCp437},
      {"TZUTC that is no offset", "AREA:X\r\x01TZUTC: 1 hour\rx\r", "", false, false, 0, FtnCharset::kCp437},
      {"first TZUTC counts", "AREA:X\r\x01TZUTC: 0100\r\x01TZUTC: 0200\rx\r", "", false, true, 60, FtnCharset::kCp437},
      {"MSGID with a domain", "AREA:X\r\x01MSGID: 2:250/1.5@fidonet 0000ffff\r", "2:250/1.5@fidonet 0000ffff", true,
       false, 0, FtnCharset::kCp437},
      {"MSGID of no FTN address", "AREA:X\r\x01MSGID: <abc@example.org> 1234abcd\r", "<abc@example.org> 1234abcd",
       false, false, 0, FtnCharset::kCp437},
      {"MSGID serial of 7 digits", "AREA:X\r\x01MSGID: 2:250/1 1234abc\r", "2:250/1 1234abc", false, false, 0,
       FtnCharset::kCp437},
      {"MSGID serial not hex", "AREA:X\r\x01MSGID: 2:250/1 1234abcg\r", "2:250/1 1234abcg", false, false, 0,
       FtnCharset::kCp437},
      {"CHRS UTF-8 level 4",
       "AREA:X\r\x01"
       "CHRS: UTF-8 4\r",
       "", false, false, 0, FtnCharset::kUtf8},
      {"CHRS UTF-8 level 2",
       "AREA:X\r\x01"
       "CHRS: UTF-8 2\r",
       "", false, false, 0, FtnCharset::kUtf8},
      {"CHRS LATIN-1",
       "AREA:X\r\x01"
       "CHRS: LATIN-1 2\r",
       "", false, false, 0, FtnCharset::kLatin1},
      {"CHRS without level",
       "AREA:X\r\x01"
       "CHRS: ISO-8859-1\r",
       "", false, false, 0, FtnCharset::kLatin1},
      {"CHRS CP866",
       "AREA:X\r\x01"
       "CHRS: CP866 2\r",
       "", false, false, 0, FtnCharset::kUnknown},
      {"kludges in LF lines", "AREA:X\n\x01MSGID: 1:2/3 00000001\n\x01TZUTC: 0100\n", "1:2/3 00000001", true, true, 60,
       FtnCharset::kCp437},
      {"kludge name in lower case", "AREA:X\r\x01msgid: 1:2/3 00000001\r", "1:2/3 00000001", true, false, 0,
       FtnCharset::kCp437},
  };
  for (const auto& c : cases) {
    FtnEchoInfo info;
    // The rows set a few rules: kludge names match in either case, the first TZUTC wins over a
    // later one, and a text without CHRS counts as CP437.
    FtnParseEchoText(c.text, info);
    // The MSGID is kept as written even when it cannot be split into address and serial. "2:250/1
    // 1234abc" has one digit too few, so the text is there but msgIdParsed is false.
    EXPECT_EQ(info.msgId, c.msgId) << c.name;
    // The table has no column for this flag; a row that expects an MSGID text also expects the
    // flag.
    EXPECT_EQ(info.hasMsgId, !c.msgId.empty()) << c.name;
    EXPECT_EQ(info.msgIdParsed, c.msgIdParsed) << c.name;
    EXPECT_EQ(info.hasTzutc, c.hasTzutc) << c.name;
    // An offset is hours and minutes, not a plain number: -0330 is minus 3 * 60 + 30, or -210. A
    // value that is no offset leaves 0, and only hasTzutc tells it from real UTC.
    EXPECT_EQ(info.tzutcMinutes, c.tzutc) << c.name;
    EXPECT_EQ(info.charset, c.charset) << c.name;
  }
}

TEST(FtnEchoParseTest, AreaLine) {
  const struct {
    const char* name;
    std::string text;
    std::string area;
  } cases[] = {
      {"upper case", "AREA:TAVRELWALL\rx\r", "TAVRELWALL"},
      {"blank after the colon", "AREA: TAVRELWALL\rx\r", "TAVRELWALL"},
      {"key in lower case", "area:tavrelwall\rx\r", "tavrelwall"},
      {"netmail: none", "\x01INTL 1:4/5 1:2/3\rx\r", ""},
      {"only on the first line", "x\rAREA:TAVRELWALL\r", ""},
  };
  for (const auto& c : cases) {
    FtnEchoInfo info;
    FtnParseEchoText(c.text, info);
    // The tag counts only on the first line, and its letters keep the case they came in.
    EXPECT_EQ(info.area, c.area) << c.name;
  }
  // Since the parser keeps the case, tags have to be compared with this function and not with ==.
  EXPECT_TRUE(FtnSameTag("TavrelWall", "TAVRELWALL"));
  // One letter short is a different tag; a matching beginning is not enough.
  EXPECT_FALSE(FtnSameTag("TAVRELWAL", "TAVRELWALL"));
}

TEST(FtnEchoParseTest, OriginAddressFromTheLastGroup) {
  const struct {
    const char* name;
    std::string line;
    bool has;
    std::string address;
  } cases[] = {
      {"plain", " * Origin: Board A (2:250/1)", true, "2:250/1"},
      {"point", " * Origin: Board A (2:250/1.5)", true, "2:250/1.5"},
      {"parentheses in the name", " * Origin: The (Old) Board (2:250/2)", true, "2:250/2"},
      {"blanks inside", " * Origin: Board ( 2:250/2 )", true, "2:250/2"},
      {"trailing blanks", " * Origin: Board (2:250/2)   ", true, "2:250/2"},
      {"domain", " * Origin: Board (2:250/2@fidonet)", true, "2:250/2@fidonet"},
      {"last group no address", " * Origin: Board (2:250/2) (telnet)", false, ""},
      {"no group", " * Origin: Board 2:250/2", false, ""},
      {"unclosed", " * Origin: Board (2:250/2", false, ""},
      {"no leading blank", "* Origin: Board (2:250/3)", true, "2:250/3"},
  };
  for (const auto& c : cases) {
    FtnEchoInfo info;
    // The line under test follows a tear line, where an origin line normally stands.
    FtnParseEchoText("AREA:X\rbody\r--- x\r" + c.line + "\r", info);
    // An origin line counts as found even when no address can be read from it.
    EXPECT_TRUE(info.hasOrigin) << c.name;
    // Only the last pair of parentheses is looked at. With "(2:250/2) (telnet)" there is no
    // falling back to the earlier group, so the message has no origin address.
    EXPECT_EQ(info.hasOriginAddress, c.has) << c.name;
    if (c.has) {
      EXPECT_EQ(FtnAddressText(info.originAddress).view(), c.address) << c.name;
    }
  }
}

TEST(FtnEchoParseTest, BodyLines) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> body;
  } cases[] = {
      {"tossed echomail",
       "AREA:X\r\x01MSGID: 1:2/3 00000001\rone\rtwo\r--- T\r * Origin: O (1:2/3)\rSEEN-BY: 2/3 4\r\x01PATH: 2/3\r",
       {"one", "two"}},
      {"bare tear line", "AREA:X\rone\r---\r * Origin: O (1:2/3)\r", {"one"}},
      {"a dash line of the writer's own",
       "AREA:X\rone\r---\rtwo\r--- T\r * Origin: O (1:2/3)\r",
       {"one", "---", "two"}},
      {"no tear line", "AREA:X\rone\r * Origin: O (1:2/3)\r", {"one"}},
      {"no origin: up to SEEN-BY", "AREA:X\rone\r--- T\rSEEN-BY: 2/3\r", {"one"}},
      {"no origin, no SEEN-BY", "AREA:X\rone\rtwo", {"one", "two"}},
      {"an origin quoted in the body",
       "AREA:X\r * Origin: quoted (1:1/1)\rone\r--- T\r * Origin: O (1:2/3)\r",
       {" * Origin: quoted (1:1/1)", "one"}},
      {"kludges inside are passed over", "AREA:X\rone\r\x01Via 1:2/3\rtwo\r * Origin: O (1:2/3)\r", {"one", "two"}},
      {"CR LF and LF", "AREA:X\r\none\ntwo\r\n--- T\r\n * Origin: O (1:2/3)\r\n", {"one", "two"}},
      {"blank lines kept", "AREA:X\rone\r\rtwo\r--- T\r\r * Origin: O (1:2/3)\r", {"one", "", "two"}},
      {"netmail", "\x01INTL 1:4/5 1:2/3\r\x01TOPT 6\rHello\r", {"Hello"}},
      {"empty", "", {}},
  };
  // The last origin line ends the body, so one quoted earlier stays in it. A tear line goes only
  // when it stands before that origin, with blank lines allowed between; an earlier "---" is the
  // writer's text. Without an origin the body runs to SEEN-BY or to the end. Kludge lines are
  // skipped wherever they stand.
  for (const auto& c : cases) EXPECT_EQ(Body(c.text), c.body) << c.name;
}

TEST(FtnEchoParseTest, DateIsTheDateTimeMinusTheOffset) {
  FtnMessage m;
  m.writtenValid = true;
  m.written = {2026, 12, 25, 13, 23, 51};
  const std::string withOffset = "AREA:X\r\x01TZUTC: 0100\rx\r";
  m.text = withOffset;
  FtnEchoInfo info;
  FtnParseEcho(m, info);
  EXPECT_TRUE(info.hasDate);
  // 13:23:51 at one hour east of UTC is 12:23:51 UTC.
  EXPECT_EQ(info.utcSeconds, EpochSeconds({2026, 12, 25, 12, 23, 51}));

  const std::string west = "AREA:X\r\x01TZUTC: -0800\rx\r";
  m.text = west;
  FtnParseEcho(m, info);
  // Subtracting minus eight hours adds them, which gives 21:23:51 on the same day.
  EXPECT_EQ(info.utcSeconds, EpochSeconds({2026, 12, 25, 21, 23, 51}));

  const std::string none = "AREA:X\rx\r";
  m.text = none;
  // The info still holds the -0800 of the parse before, so this also proves that a new parse
  // clears the old offset.
  FtnParseEcho(m, info);
  EXPECT_EQ(info.utcSeconds, EpochSeconds(m.written)) << "without TZUTC the DateTime is read as UTC";

  m.writtenValid = false;
  FtnParseEcho(m, info);
  // The same info had a date a moment ago; an invalid DateTime must take it away.
  EXPECT_FALSE(info.hasDate);
}

TEST(FtnLinesTest, SplitsAtAnyLineEnd) {
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\rb\r", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a", {"a"}},
      {"", {}},
      {"\r", {""}},
  };
  // CR LF is one line end, but LF CR is two, which is why "a\n\rb" has an empty line in the
  // middle. A line end closes a line and does not open another: "a\r" is one line and "\r" is one
  // empty line, while a last line without an end still counts.
  for (const auto& c : cases) {
    FtnLines lines(c.text);
    std::vector<std::string> got;
    std::string_view line;
    while (lines.Next(line)) got.emplace_back(line);
    EXPECT_EQ(got, c.lines);
  }
}

}  // namespace
