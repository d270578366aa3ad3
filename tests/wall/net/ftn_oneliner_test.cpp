// The InterBBS one-liner convention: the strict writer, and the reader that
// takes what other boards' walls send.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "tests/wall/net/ftn_test_util.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/store/wall_store.h"

namespace {

using ftn_test::Address;
using ftn_test::ReadAll;

// A post the writer accepts as it stands. Tests change one field at a time, so a refusal can be
// put down to that field.
FtnOnelinerPost Post(std::string_view comment = "Hello from board A") {
  FtnOnelinerPost p;
  p.author = "Alice";
  p.source = "Board A";
  p.comment = comment;
  p.point = Address("2:250/1.5");
  p.boss = Address("2:250/1");
  p.localTime = {2026, 12, 25, 13, 23, 51};
  // Sixty minutes east of UTC, which the writer prints as "TZUTC: 0100", hours and minutes and not
  // a count of minutes.
  p.tzutcMinutes = 60;
  // Printed in the MSGID line as eight lower-case hex digits, 2e6e6700.
  p.serial = 0x2e6e6700;
  p.area = "TAVRELWALL";
  p.password = "ppass";
  p.originText = "Board A";
  p.tear = "Tavrel Wall 1.0";
  return p;
}

// An empty string stands for a refusal. It cannot be confused with a packet, since even one
// without messages has its header and end word.
std::string Write(const FtnOnelinerPost& post) {
  // The buffer is left uninitialised, so no more than the first size bytes may be copied out.
  std::array<std::uint8_t, kOnelinerPacketMax> buffer;
  std::size_t size = 0;
  if (!FtnWriteOnelinerPacket(post, buffer, size)) return "";
  return std::string(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
}

// The reader's verdict with what it filled in. The tests look at the oneliner only when the result
// is kOk.
struct Read {
  FtnOnelinerResult result;
  FtnOneliner oneliner;
};

// Feeds a text to the reader without building a packet around it, so a test can use forms the
// strict writer does not make. FtnParseEcho has to run first, because FtnReadOneliner works from
// the echo it fills as well as from the message.
Read ReadText(std::string_view text, std::string_view to = "IBBS1LINE") {
  FtnMessage m;
  m.toName = to;
  m.text = text;
  FtnEchoInfo echo;
  FtnParseEcho(m, echo);
  Read r{FtnOnelinerResult::kOk, {}};
  r.result = FtnReadOneliner(m, echo, r.oneliner);
  return r;
}

// The split looks for the last blank that leaves both parts within sixty characters, and cuts at
// sixty if there is none. With three words of thirty, the blank at 30 would leave 61 characters,
// so the cut falls inside the second word: 30 + 1 + 29 in the first value and "w " with the last
// word in the second. Two words of 30 and 31 do split at the blank. Blanks on either side of a cut
// are dropped.
TEST(FtnOnelinerSplitTest, OneOrTwoValuesOfAtMostSixty) {
  const std::string s60(60, 'a');
  const std::string word30(30, 'w');
  const struct {
    const char* name;
    std::string comment;
    std::vector<std::string> values;
  } cases[] = {
      {"short", "Hello", {"Hello"}},
      {"exactly sixty", s60, {s60}},
      {"split at the last blank that fits",
       "The quick brown fox jumps over the lazy dog and keeps running far away",
       {"The quick brown fox jumps over the lazy dog and keeps", "running far away"}},
      {"blank at sixty", s60 + " tail", {s60, "tail"}},
      {"blanks around the cut",
       std::string(50, 'a') + "   " + std::string(20, 'b'),
       {std::string(50, 'a'), std::string(20, 'b')}},
      {"no blank: cut inside the word", std::string(74, 'x'), {std::string(60, 'x'), std::string(14, 'x')}},
      {"an early blank leaves too much: cut inside the word",
       "ab " + std::string(71, 'x'),
       {"ab " + std::string(57, 'x'), std::string(14, 'x')}},
      {"trimmed first", "   Hello   ", {"Hello"}},
      {"three words of thirty: no blank lets both fit",
       word30 + " " + word30 + " " + word30,
       {word30 + " " + std::string(29, 'w'), "w " + word30}},
      {"two words of thirty", word30 + " " + word30 + "x", {word30, word30 + "x"}},
  };
  for (const auto& c : cases) {
    std::string_view values[2];
    // The return value says how many entries of the array are filled, so what lies past n must not
    // be read.
    const std::size_t n = FtnSplitOneliner(c.comment, values);
    std::vector<std::string> got(values, values + n);
    EXPECT_EQ(got, c.values) << c.name;
    for (const auto& v : got) EXPECT_LE(v.size(), kOnelinerLineMax) << c.name;
  }
  std::string_view values[2];
  // Zero values means there is nothing to post. It is returned both for a comment that is empty
  // once trimmed and for one that cannot fit: 121 characters are one more than two values of sixty
  // hold.
  EXPECT_EQ(FtnSplitOneliner("", values), 0u);
  EXPECT_EQ(FtnSplitOneliner("    ", values), 0u);
  EXPECT_EQ(FtnSplitOneliner(std::string(121, 'x'), values), 0u) << "more than two values' worth";
}

TEST(FtnOnelinerWriterTest, WritesTheStrictForm) {
  const auto p = ReadAll(Write(Post()));
  ASSERT_EQ(p.header, FtnHeaderResult::kOk);
  // The packet runs from the point to its boss, and the packet header carries the point number.
  EXPECT_EQ(p.info.orig, Address("2:250/1.5"));
  EXPECT_EQ(p.info.dest, Address("2:250/1"));
  EXPECT_EQ(p.info.Password(), "ppass");
  ASSERT_EQ(p.messages.size(), 1u);
  const auto& m = p.messages[0];
  EXPECT_EQ(m.toName, "IBBS1LINE");
  EXPECT_EQ(m.subject, "InterBBS Oneliner");
  EXPECT_EQ(m.fromName, "Alice");
  // The packed message names net and node alone. The point number 5 shows up in the MSGID and
  // Origin lines of the text instead.
  EXPECT_EQ(m.origNode, 1);
  EXPECT_EQ(m.origNet, 250);
  EXPECT_EQ(m.destNode, 1);
  EXPECT_EQ(m.destNet, 250);
  EXPECT_EQ(m.dateTime, "25 Dec 26  13:23:51");
  // The whole text is compared, so a change in the order of the lines fails here too: area,
  // kludges, the three keys, tear line, origin. The literal is broken after \x01 before CHRS
  // because C is a hex digit and would otherwise be read as part of the escape.
  EXPECT_EQ(m.text,
            "AREA:TAVRELWALL\r"
            "\x01MSGID: 2:250/1.5 2e6e6700\r"
            "\x01TZUTC: 0100\r"
            "\x01"
            "CHRS: CP437 2\r"
            "Author: Alice\r"
            "Source: Board A\r"
            "Oneliner: Hello from board A\r"
            "--- Tavrel Wall 1.0\r"
            " * Origin: Board A (2:250/1.5)\r");
  // Lines end in a bare CR; a line feed anywhere in the text would be a change of format.
  EXPECT_EQ(m.text.find('\n'), std::string::npos);
  EXPECT_EQ(p.last, FtnNext::kEnd);
}

TEST(FtnOnelinerWriterTest, TwoValuesForALongComment) {
  const std::string comment = "The quick brown fox jumps over the lazy dog and keeps running far away";
  const auto p = ReadAll(Write(Post(comment)));
  ASSERT_EQ(p.messages.size(), 1u);
  // The CR in front and the tear line behind pin the two values as neighbouring lines, in order,
  // directly before the end of the text. The cut gives 53 and 16 characters, and the blank between
  // them is in neither.
  EXPECT_NE(p.messages[0].text.find("\rOneliner: The quick brown fox jumps over the lazy dog and keeps\r"
                                    "Oneliner: running far away\r--- "),
            std::string::npos)
      << p.messages[0].text;
}

// Control bytes are removed without putting a blank in their place, so "a", "b", "c" and "d" close
// up to "abcd", and the ends are trimmed. Checks for emptiness come after that cleaning, which is
// why a comment made of three control bytes is refused like an empty one.
TEST(FtnOnelinerWriterTest, CleansItsTextsAndRefusesEmptyOnes) {
  FtnOnelinerPost post = Post(
      "  a\x01"
      "b\rc\nd\x7F  ");
  // Only the escape byte is a control character. The rest of the colour sequence is plain text and
  // stays in the author's name as "[31m".
  post.author = "\x1B[31mAlice ";
  const auto p = ReadAll(Write(post));
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_NE(p.messages[0].text.find("\rAuthor: [31mAlice\r"), std::string::npos) << p.messages[0].text;
  EXPECT_NE(p.messages[0].text.find("\rOneliner: abcd\r"), std::string::npos) << p.messages[0].text;

  // 130 characters exceed the 120 that two values hold. The writer refuses such a comment as a
  // whole and does not shorten it.
  const std::string tooLong(130, 'x');
  const struct {
    const char* name;
    FtnOnelinerPost post;
  } refused[] = {
      {"empty comment", Post("")},
      {"only controls", Post("\x01\x02\x03")},
      {"comment too long for two values", Post(tooLong)},
      {"no author",
       [] {
         FtnOnelinerPost q = Post();
         // A single blank trims to nothing, so it counts as no author.
         q.author = " ";
         return q;
       }()},
      {"no source",
       [] {
         FtnOnelinerPost q = Post();
         q.source = "";
         return q;
       }()},
      {"password too long",
       [] {
         FtnOnelinerPost q = Post();
         // Nine characters, one more than the eight-byte password field of the packet header
         // takes.
         q.password = "123456789";
         return q;
       }()},
      {"no area",
       [] {
         FtnOnelinerPost q = Post();
         q.area = "";
         return q;
       }()},
  };
  // The case name is the one hint at which post got through, as a refusal gives no reason.
  for (const auto& c : refused) EXPECT_EQ(Write(c.post), "") << c.name;
}

// A name field of the packed message has 36 bytes with its NUL, so 35 of the 50 characters fit
// there. The Author line in the text has no such limit and keeps the whole name, and that line is
// what the reader takes the author from.
TEST(FtnOnelinerWriterTest, FromIsTheAuthorCutToTheNameField) {
  FtnOnelinerPost post = Post();
  const std::string name(50, 'n');
  post.author = name;
  const auto p = ReadAll(Write(post));
  ASSERT_EQ(p.messages.size(), 1u);
  EXPECT_EQ(p.messages[0].fromName, std::string(35, 'n'));
  EXPECT_NE(p.messages[0].text.find("\rAuthor: " + name + "\r"), std::string::npos);
}

// Writes each comment into a packet, reads the packet back and runs the reader on its message. The
// comments cover one value, a cut inside a word, a cut at a blank, and high CP437 bytes, which
// pass unchanged because the writer declares CP437 in its CHRS line.
TEST(FtnOnelinerWriterTest, EveryWallLineRoundTrips) {
  // Lines a caller may type, up to the wall's 74 characters.
  const std::vector<std::string> comments = {
      "Hi", std::string(74, 'z'), "The quick brown fox jumps over the lazy dog and keeps running far away",
      "\x82t\x82 \xDB\xDB box \xC9\xCD\xBB", std::string(60, 'a') + " " + std::string(13, 'b')};
  for (const auto& comment : comments) {
    const auto p = ReadAll(Write(Post(comment)));
    ASSERT_EQ(p.messages.size(), 1u) << comment;
    FtnMessage m;
    m.toName = p.messages[0].toName;
    m.text = p.messages[0].text;
    FtnEchoInfo echo;
    FtnParseEcho(m, echo);
    FtnOneliner o;
    ASSERT_EQ(FtnReadOneliner(m, echo, o), FtnOnelinerResult::kOk) << comment;
    EXPECT_EQ(o.author, "Alice");
    EXPECT_EQ(o.source, "Board A");
    // For these comments a blank tells the two cases apart: those with one are either short enough
    // for one value or are split at a blank. For example, 60 a's, a blank and 13 b's are cut into
    // 60 and 13 and joined back to the same 74 characters.
    if (comment.find(' ') != std::string::npos) {
      EXPECT_EQ(o.text.view(), comment) << "a cut at a blank reads back as that blank";
    } else {
      // A cut inside a word comes back with the blank the reader joins
      // with, and a full wall line then loses its last character to the
      // wall's length.
      const std::string joined = comment.size() > kOnelinerLineMax
                                     ? comment.substr(0, kOnelinerLineMax) + " " + comment.substr(kOnelinerLineMax)
                                     : comment;
      // The 74 z's are cut into 60 and 14, come back as 75 characters with the joining blank, and
      // are cut to 74: 60 z's, a blank and 13 z's.
      EXPECT_EQ(o.text.view(), joined.substr(0, kWallLineLength));
    }
  }
}

// The To name is compared trimmed and without regard to case, but as a whole, so "IBBS1LINE2" does
// not match. Keys are matched the same way up to their colon. Values are cleaned before they are
// judged empty, so an Author of control bytes or an Oneliner of colour codes counts as absent.
// Empty Oneliner lines add no second blank when values are joined.
TEST(FtnOnelinerReaderTest, Rules) {
  const std::string kEnd = "--- T\r * Origin: Other (1:2/3)\r";
  const std::string long80(80, 'x');
  // In "a|0|077b", taking out the |07 in the middle leaves "a|07b", which holds a new code. The
  // removal therefore has to go on until none is left, and the result is "ab". Codes run from |00
  // to |23, so |24 is ordinary text.
  const struct {
    const char* name;
    std::string to;
    std::string text;
    FtnOnelinerResult result;
    std::string author, source, oneliner;
  } cases[] = {
      {"strict form", "IBBS1LINE", "AREA:X\rAuthor: Bob\rSource: Board B\rOneliner: hello\r" + kEnd,
       FtnOnelinerResult::kOk, "Bob", "Board B", "hello"},
      {"To in lower case", "ibbs1line", "AREA:X\rAuthor: Bob\rSource: B\rOneliner: hi\r", FtnOnelinerResult::kOk, "Bob",
       "B", "hi"},
      {"To with blanks", " IBBS1LINE ", "AREA:X\rAuthor: Bob\rSource: B\rOneliner: hi\r", FtnOnelinerResult::kOk, "Bob",
       "B", "hi"},
      {"To someone else", "All", "AREA:X\rAuthor: Bob\rSource: B\rOneliner: hi\r", FtnOnelinerResult::kNotOneliner, "",
       "", ""},
      {"To containing the word", "IBBS1LINE2", "AREA:X\rAuthor: Bob\rSource: B\rOneliner: hi\r",
       FtnOnelinerResult::kNotOneliner, "", "", ""},
      {"no Author", "IBBS1LINE", "AREA:X\rSource: B\rOneliner: hi\r", FtnOnelinerResult::kNoAuthor, "", "", ""},
      {"empty Author", "IBBS1LINE", "AREA:X\rAuthor:   \rSource: B\rOneliner: hi\r", FtnOnelinerResult::kNoAuthor, "",
       "", ""},
      {"Author of controls only", "IBBS1LINE", "AREA:X\rAuthor: \x1B\x07\rSource: B\rOneliner: hi\r",
       FtnOnelinerResult::kNoAuthor, "", "", ""},
      {"no Source", "IBBS1LINE", "AREA:X\rAuthor: Bob\rOneliner: hi\r", FtnOnelinerResult::kNoSource, "", "", ""},
      {"no Oneliner", "IBBS1LINE", "AREA:X\rAuthor: Bob\rSource: B\r", FtnOnelinerResult::kNoText, "", "", ""},
      {"Oneliner of pipe codes only", "IBBS1LINE", "AREA:X\rAuthor: Bob\rSource: B\rOneliner: |07|15\r",
       FtnOnelinerResult::kNoText, "", "", ""},
      {"keys in other cases and blanks", "IBBS1LINE", "AREA:X\rAUTHOR : Bob\r  source:B\roneliner :  hi  \r",
       FtnOnelinerResult::kOk, "Bob", "B", "hi"},
      {"Source before Author", "IBBS1LINE", "AREA:X\rSource: B\rAuthor: Bob\rOneliner: hi\r", FtnOnelinerResult::kOk,
       "Bob", "B", "hi"},
      {"several Oneliners joined", "IBBS1LINE",
       "AREA:X\rAuthor: Bob\rSource: B\rOneliner: one  \rOneliner:\rOneliner:   two\rOneliner: three\r",
       FtnOnelinerResult::kOk, "Bob", "B", "one two three"},
      {"first Author counts", "IBBS1LINE", "AREA:X\rAuthor: Bob\rAuthor: Eve\rSource: B\rOneliner: hi\r",
       FtnOnelinerResult::kOk, "Bob", "B", "hi"},
      {"pipe codes removed", "IBBS1LINE", "AREA:X\rAuthor: |12Bob\rSource: |09B|07\rOneliner: |15he|00llo |23|24|7x\r",
       FtnOnelinerResult::kOk, "Bob", "B", "hello |24|7x"},
      {"a pipe code made by removing one", "IBBS1LINE", "AREA:X\rAuthor: Bob\rSource: B\rOneliner: a|0|077b\r",
       FtnOnelinerResult::kOk, "Bob", "B", "ab"},
      {"control bytes stripped", "IBBS1LINE",
       "AREA:X\rAuthor: Bob\rSource: B\rOneliner: \x1B[1mbold\x1B[0m\x07 tab\there\x7F\r", FtnOnelinerResult::kOk,
       "Bob", "B", "[1mbold[0m tabhere"},
      {"cut to the wall's line", "IBBS1LINE", "AREA:X\rAuthor: Bob\rSource: B\rOneliner: " + long80 + "\r",
       FtnOnelinerResult::kOk, "Bob", "B", std::string(kWallLineLength, 'x')},
      {"blank at the cut trimmed", "IBBS1LINE",
       "AREA:X\rAuthor: Bob\rSource: B\rOneliner: " + std::string(73, 'x') + " y\r", FtnOnelinerResult::kOk, "Bob", "B",
       std::string(73, 'x')},
      {"author and source cut", "IBBS1LINE",
       "AREA:X\rAuthor: " + std::string(40, 'a') + "\rSource: " + std::string(70, 's') + "\rOneliner: hi\r",
       FtnOnelinerResult::kOk, std::string(kOnelinerAuthorMax, 'a'), std::string(kOnelinerSourceMax, 's'), "hi"},
      {"LF line ends", "IBBS1LINE", "AREA:X\nAuthor: Bob\nSource: B\nOneliner: hi\n", FtnOnelinerResult::kOk, "Bob",
       "B", "hi"},
      {"CR LF line ends", "IBBS1LINE", "AREA:X\r\nAuthor: Bob\r\nSource: B\r\nOneliner: hi\r\n", FtnOnelinerResult::kOk,
       "Bob", "B", "hi"},
      {"a key in a kludge does not count", "IBBS1LINE",
       "AREA:X\r\x01"
       "Author: Eve\rSource: B\rOneliner: hi\r",
       FtnOnelinerResult::kNoAuthor, "", "", ""},
      {"lines after the origin do not count", "IBBS1LINE",
       "AREA:X\rAuthor: Bob\rSource: B\r--- T\r * Origin: O (1:2/3)\rOneliner: late\r", FtnOnelinerResult::kNoText, "",
       "", ""},
      {"no key without its colon", "IBBS1LINE", "AREA:X\rAuthor Bob\rSource: B\rOneliner: hi\r",
       FtnOnelinerResult::kNoAuthor, "", "", ""},
      {"a longer key is another key", "IBBS1LINE", "AREA:X\rAuthorship: Bob\rSource: B\rOneliner: hi\r",
       FtnOnelinerResult::kNoAuthor, "", "", ""},
  };
  for (const auto& c : cases) {
    const Read r = ReadText(c.text, c.to);
    EXPECT_EQ(r.result, c.result) << c.name;
    // Rows that expect a refusal leave the three texts empty because they are not compared.
    if (c.result == FtnOnelinerResult::kOk) {
      EXPECT_EQ(r.oneliner.author.view(), c.author) << c.name;
      EXPECT_EQ(r.oneliner.source.view(), c.source) << c.name;
      EXPECT_EQ(r.oneliner.text.view(), c.oneliner) << c.name;
    }
  }
}

// Text is turned into CP437 by what the CHRS kludge says. A character with no place in CP437 is
// dropped, so the euro sign vanishes and the blanks on both sides of it remain, giving two in a
// row. With a set the reader does not know, bytes above 7 bits are dropped, and the blank they
// leave in front of "hi" is trimmed.
TEST(FtnOnelinerReaderTest, ConvertsByChrs) {
  const struct {
    const char* name;
    std::string chrs;
    std::string oneliner;
    std::string want;
  } cases[] = {
      {"UTF-8",
       "\x01"
       "CHRS: UTF-8 4\r",
       "Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC 5",
       "Gr\x81\xE1"
       "e  5"},
      {"Latin-1",
       "\x01"
       "CHRS: LATIN-1 2\r",
       "Caf\xE9 \xA3"
       "3",
       "Caf\x82 \x9C"
       "3"},
      {"CP437",
       "\x01"
       "CHRS: CP437 2\r",
       "\xB0\xB1\xB2", "\xB0\xB1\xB2"},
      {"no CHRS is CP437", "", "\x82t\x82", "\x82t\x82"},
      {"unknown set: 7 bits",
       "\x01"
       "CHRS: CP866 2\r",
       "\x8F\xE0\xA8\xA2\xA5\xE2 hi", "hi"},
  };
  for (const auto& c : cases) {
    // An empty chrs adds no line at all, which is the case of a message without the kludge.
    const Read r = ReadText("AREA:X\r" + c.chrs + "Author: Bob\rSource: B\rOneliner: " + c.oneliner + "\r");
    ASSERT_EQ(r.result, FtnOnelinerResult::kOk) << c.name;
    EXPECT_EQ(r.oneliner.text.view(), c.want) << c.name;
  }
}

TEST(FtnOnelinerReaderTest, WallTextHasNoControlAndNoPipeCode) {
  // Every pair of bytes after a pipe: what is left is never a colour code.
  for (int a = 0; a < 256; ++a) {
    // These second bytes lie on both sides of the upper limit: 23 is a code and 29 is not. The
    // pipe starts another possible code right there.
    for (int b : {'0', '1', '2', '3', '9', '|'}) {
      std::string raw = "x|";
      raw += static_cast<char>(a);
      raw += static_cast<char>(b);
      // The tail holds a code nested in a broken one, so that a removal can create a new code.
      // With 2 and 3 in front, "x|23|0|077y" loses |23, then |07, then the |07 that has just
      // formed, and ends as "xy".
      raw += "|0|077y";
      const ShortString t = FtnWallText(FtnCharset::kCp437, raw, kWallLineLength);
      for (std::size_t i = 0; i < t.size(); ++i) {
        ASSERT_FALSE(t[i] < 0x20 || t[i] == 0x7F) << a << "," << b;
        // The length test comes first so that the two bytes after the pipe are inside the string
        // before they are read.
        if (i + 2 < t.size() && t[i] == '|' && t[i + 1] >= '0' && t[i + 1] <= '9' && t[i + 2] >= '0' &&
            t[i + 2] <= '9') {
          // A pipe with two digits may stay if the number is above 23: "x|29|0|077y" becomes
          // "x|29y".
          ASSERT_GT((t[i + 1] - '0') * 10 + (t[i + 2] - '0'), 23) << a << "," << b << ": " << t.view();
        }
      }
    }
  }
}

}  // namespace
