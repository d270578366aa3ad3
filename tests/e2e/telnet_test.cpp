// Callers on today's terminals, end to end: a telnet client on a socket,
// and a UTF-8 terminal, with the real binary.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"
#include "wall/banner.h"

namespace {

using std::chrono::seconds;

// The seeded wall and every expected wall come from this one list. Its first entry is also looked
// for on screen, at row 9, column 4.
const std::vector<std::string> kWall = {
    "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
};

// The name given here must match the one in the expected log record, since the door takes the
// caller's identity from this file.
std::string DoorSys() {
  DoorSysCall call;
  call.node = "2";
  call.name = "Telnet Caller";
  call.security = "50";
  return DoorSysFile(call);
}

// An ANSI caller on a socket, with options after the line's target.
struct SocketRun : DoorRun {
  SocketRun(const std::string& options, ScreenEncoding encoding)
      : DoorRun(DoorFiles{.drop = {{"door.sys", DoorSys()}}, .wall = CrLfLines(kWall)}, CallerLine::Kind::kSocket,
                encoding) {
    StartWithCaller(5, options);
  }
};

const std::string kIac = "\xFF";

TEST(TelnetCaller, StoresExactlyTheCommentTheCallerSaw) {
  SocketRun run("", ScreenEncoding::kCp437);
  CallerLine& caller = run.caller;
  // What a telnet client sends on connecting: window size, terminal type,
  // remote echo and character mode wanted.
  const char kOpening[] = "\xFF\xFB\x1F\xFF\xFB\x18\xFF\xFD\x01\xFF\xFD\x03\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0\r";
  // The length is explicit because the window size holds zero bytes (00 50 and 00 19, for 80
  // columns by 25 rows); a plain C string would end after FF FA 1F. The literal's own terminator,
  // counted by sizeof, supplies the final NUL.
  caller.Send(std::string(kOpening, sizeof kOpening));  // CR NUL at the end
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
  const std::string& bytes = caller.received().bytes();
  EXPECT_NE(bytes.find("\xFF\xFD\x1F"), std::string::npos) << "DO NAWS";
  EXPECT_NE(bytes.find("\xFF\xFB\x01"), std::string::npos) << "WILL ECHO";
  EXPECT_NE(bytes.find("\xFF\xFA\x18\x01\xFF\xF0"), std::string::npos) << "the terminal type asked for";
  caller.Send("y");
  ASSERT_TRUE(caller.WaitForText("Enter:", seconds(5))) << caller.Dump();
  // Taken after the prompt and before the first key, so the echo checked at the end starts exactly
  // here.
  size_t from = caller.mark();
  // A typo rubbed out with the Backspace key (DEL), the End key, and an
  // "are you there" from the client's menu in the middle.
  caller.Send(
      "Hellp\x7Fo\x1B[4~ wor\xFF\xF6"
      "ld");
  // DEL turns "Hellp" into "Hell", the o completes "Hello", the End key adds nothing, and FF F6
  // vanishes from inside "world".
  ASSERT_TRUE(caller.WaitForText("Hello world", seconds(5))) << caller.Dump();
  // The text has 11 characters; the twelfth cell must be blank, so a stray character after it
  // would show.
  EXPECT_EQ(caller.screen().TextAt(23, 8, 12), "Hello world ") << caller.Dump();
  // Telnet sends Enter as CR NUL; without the length the NUL would be lost.
  caller.Send(std::string("\r\0", 2));
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(kWall, "Hello world"));
  EXPECT_EQ(run.dir.ReadFile("user.log"), LogRecord("Telnet Caller", "Hello world"));
  // DEL is echoed as a bare backspace and the o then overwrites the p: five letters, one backspace
  // and one letter make seven bytes.
  EXPECT_EQ(caller.received().bytes().substr(from, 7), "Hellp\bo") << "no echo of the End key";
}

TEST(TelnetCaller, TheCommentStopsAt74WithTheBell) {
  SocketRun run("", ScreenEncoding::kCp437);
  CallerLine& caller = run.caller;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
  caller.Send("Y");
  ASSERT_TRUE(caller.WaitForText("Enter:", seconds(5))) << caller.Dump();
  // A baseline, so that bells rung earlier do not count.
  int bells = caller.screen().Bells();
  std::string comment(70, 'c');
  comment += "1234";
  // 70 letters and "1234" fill the 74 places. Each of "567" is refused with one bell, three in
  // all, and Enter still posts the line.
  caller.Send(comment + "567\r");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
  EXPECT_EQ(caller.screen().Bells() - bells, 3);
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(kWall, comment));
  EXPECT_EQ(caller.received().bytes().find("567"), std::string::npos) << "the keys past 74 are not echoed";
}

// A caller who turns compression on and sends a zlib stream that would
// inflate to a megabyte: the door inflates nothing, takes the kilobyte as
// the keys it is (none of them an answer), and still answers the N.
TEST(TelnetCaller, ACompressedStreamIsNoBomb) {
  SocketRun run("", ScreenEncoding::kCp437);
  CallerLine& caller = run.caller;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
  std::string bomb = FixtureFile("telnet/mccp2-1mib-x.zlib");
  ASSERT_GT(bomb.size(), 500u);
  caller.Send(kIac + "\xFA\x56" + kIac + "\xF0" + bomb);
  caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), CrLfLines(kWall));
  EXPECT_EQ(run.dir.ReadFile("user.log"), "");
}

// A window narrower than the wall (NAWS): the prompt waits without the
// spinner, whose frames at column 78 would scroll such a screen at every
// one of them; a window of 80 gets the spinner.
TEST(TelnetCaller, ANarrowWindowGetsThePlainPrompt) {
  for (const int columns : {60, 80}) {
    SCOPED_TRACE(columns);
    SocketRun run("", ScreenEncoding::kCp437);
    CallerLine& caller = run.caller;
    caller.Send(kIac + "\xFA\x1F" + std::string(1, '\0') + std::string(1, static_cast<char>(columns)) +
                std::string(1, '\0') + "\x19" + kIac + "\xF0");
    ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
    const size_t at = caller.mark();
    caller.Idle(std::chrono::milliseconds(700));
    const bool spinning = caller.received().bytes().find("\x1B[22;78H", at) != std::string::npos;
    EXPECT_EQ(spinning, columns >= 80) << EscapeBytes(caller.received().bytes().substr(at, 80));
    caller.Send("N");
    EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
  }
}

// A CP437 screen with UTF-8 typing (a BBS in between recodes one way
// only): the UTF-8 letters and the code page's own letters both reach the
// wall as the CP437 characters they are.
TEST(TelnetCaller, Utf8TypedOnACp437ScreenIsRead) {
  SocketRun run("", ScreenEncoding::kCp437);
  CallerLine& caller = run.caller;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
  caller.Send("Y");
  ASSERT_TRUE(caller.WaitForText("Enter:", seconds(5))) << caller.Dump();
  caller.Send(
      "Gr\xC3\xBC\xC3\x9F"
      "e caf\x82\r");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(kWall,
                                                        "Gr\x81\xE1"
                                                        "e caf\x82"));
}

// The parameter is the option text appended to the line's target; all values must give the same
// screen and the same stored comment.
class Utf8Caller : public ::testing::TestWithParam<const char*> {};

TEST_P(Utf8Caller, SeesTheBannerAsItsCharactersAndTypesUmlauts) {
  SocketRun run(GetParam(), ScreenEncoding::kUtf8);
  CallerLine& caller = run.caller;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
  const VtermScreen& s = caller.screen();
  EXPECT_EQ(s.Cell(1, 1).ch, U'┌') << caller.Dump();
  EXPECT_EQ(s.Cell(1, 40).ch, U'─');
  EXPECT_EQ(s.Cell(1, 79).ch, U'┐');
  EXPECT_EQ(s.Cell(12, 2).ch, U'│');
  EXPECT_EQ(s.Cell(6, 6).ch, U'«');
  EXPECT_EQ(s.Cell(21, 79).ch, U'┘');
  // The title art, blocks and shades and all, cell by cell.
  for (int row = 1; row <= kArtRows; ++row) {
    // Art rows count from 1 and start on screen row 2; index 0 of a row lands in column 2.
    ShortString art = ArtRow(row);
    for (int i = 0; i < kArtWidth; ++i) {
      ASSERT_EQ(s.Cell(1 + row, 2 + i).ch, cp437_to_unicode(art[static_cast<std::size_t>(i)]))
          << "art row " << row << " column " << 2 + i << "\n"
          << caller.Dump();
    }
  }
  EXPECT_EQ(s.TextAt(9, 4, 3), "one");
  caller.Send("Y");
  ASSERT_TRUE(caller.WaitForText("Enter:", seconds(5))) << caller.Dump();
  // The literals are split because a hex escape would swallow a following e or 5. The euro sign
  // has no CP437 code, so it must be dropped without a substitute.
  caller.Send(
      "Gr\xC3\xBC\xC3\x9F"
      "e \xE2\x82\xAC"
      "5");
  ASSERT_TRUE(caller.WaitForText("Grüße 5", seconds(5))) << caller.Dump();
  EXPECT_EQ(caller.screen().TextAt(23, 8, 8), "Grüße 5 ") << caller.Dump();
  caller.Send("\r");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
  // The wall is stored in CP437 whatever the terminal speaks: 81 is ü and E1 is ß, one byte each.
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(kWall,
                                                        "Gr\x81\xE1"
                                                        "e 5"));
}

INSTANTIATE_TEST_SUITE_P(Options, Utf8Caller, ::testing::Values(",utf8", ",utf8=auto", ",raw,utf8"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // Test names may not hold commas or equals signs, so ",utf8=auto"
                           // becomes "utf8auto".
                           std::string name;
                           for (const char* p = info.param; *p != '\0'; ++p) {
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           }
                           return name;
                         });

TEST(Utf8Auto, ACp437TerminalKeepsCp437) {
  SocketRun run(",utf8=auto", ScreenEncoding::kCp437);
  CallerLine& caller = run.caller;
  ASSERT_TRUE(caller.WaitForText("[Y/N]", seconds(10))) << caller.Dump() << run.door->Dump();
  EXPECT_EQ(caller.screen().Cell(1, 1).ch, U'┌') << caller.Dump();
  // The screen alone could not tell how the corner travelled; these are CP437 bytes, where UTF-8
  // would begin E2 94 8C.
  EXPECT_NE(caller.received().bytes().find("\xDA\xC4\xC4"), std::string::npos);
  caller.Send("n");
  EXPECT_EQ(run.door->WaitForExit(seconds(15)), 0) << run.door->Dump();
}

}  // namespace
