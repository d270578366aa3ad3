// Pipe colour codes: what is a code and what is text, the text a screen
// shows and the columns it takes, the comment stored when the wall takes
// codes out, and a text written through the kit with its codes as colours.
#include "wall/pipe_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/screen_memory.h"
#include "wall/program_state.h"
#include "wall/wall_post.h"

namespace {

struct ParseCase {
  const char* name;
  std::string text;
  std::string shown;       // without its codes
  std::vector<int> codes;  // the codes found, in order
  std::string stripped;    // with no code left at all
};

const std::string k71(71, 'a');

const ParseCase kParseCases[] = {
    {"no codes", "no codes here", "no codes here", {}, "no codes here"},
    {"empty", "", "", {}, ""},
    {"black", "|00x", "x", {0}, "x"},
    {"yellow", "|14yellow", "yellow", {14}, "yellow"},
    {"white, the last foreground", "|15w", "w", {15}, "w"},
    {"the first background", "|16x", "x", {16}, "x"},
    {"the last background", "|23x", "x", {23}, "x"},
    {"one past the last", "|24x", "|24x", {}, "|24x"},
    {"two nines", "|99", "|99", {}, "|99"},
    {"one digit", "|5 apples", "|5 apples", {}, "|5 apples"},
    {"one digit at the end", "a|5", "a|5", {}, "a|5"},
    {"a pipe at the end", "a|", "a|", {}, "a|"},
    {"a pipe alone", "|", "|", {}, "|"},
    {"a doubled pipe", "a||b", "a||b", {}, "a||b"},
    {"a doubled pipe before a code", "||14x", "|x", {14}, "|x"},
    {"a code that stripping joins", "||1414x", "|14x", {14}, "x"},
    {"a third digit is text", "|150", "0", {15}, "0"},
    {"letters", "|ab|1a", "|ab|1a", {}, "|ab|1a"},
    {"a sign", "|-1|+1", "|-1|+1", {}, "|-1|+1"},
    {"a blank between", "| 1|1 ", "| 1|1 ", {}, "| 1|1 "},
    {"adjacent codes", "|14|17x|15|16y", "xy", {14, 17, 15, 16}, "xy"},
    {"only codes", "|01|02|03", "", {1, 2, 3}, ""},
    {"codes amid CP437 glyphs", "\xB0|12\xB1|04\xB2", "\xB0\xB1\xB2", {12, 4}, "\xB0\xB1\xB2"},
    {"a code ending at the 74th character", k71 + "|14", k71, {14}, k71},
    {"a code across the 74th character", k71 + "a|14b", k71 + "ab", {14}, k71 + "ab"},
};

std::vector<int> CodesOf(const ShortString& text) {
  std::vector<int> codes;
  for (std::size_t at = 0; at < text.size();) {
    const PipePiece piece = NextPipePiece(text, at);
    EXPECT_GT(piece.length, 0u);
    EXPECT_EQ(piece.from, at);
    if (piece.code != kNoPipeCode) {
      EXPECT_EQ(PipeCodeAt(text, at), piece.code);
      EXPECT_EQ(piece.length, kPipeCodeLength);
      codes.push_back(piece.code);
    }
    at = piece.from + piece.length;
  }
  return codes;
}

TEST(PipeCodes, WhatIsACodeAndWhatIsText) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(c.name);
    const ShortString text(c.text);
    EXPECT_EQ(std::string(WithoutPipeCodes(text).view()), c.shown);
    EXPECT_EQ(CodesOf(text), c.codes);
    EXPECT_EQ(HasPipeCodes(text), !c.codes.empty());
    EXPECT_EQ(ColumnsWithoutPipeCodes(text), c.shown.size());
    EXPECT_EQ(std::string(StrippedOfPipeCodes(text).view()), c.stripped);
    EXPECT_FALSE(HasPipeCodes(StrippedOfPipeCodes(text)));
  }
}

TEST(PipeCodes, AForegroundCodeKeepsTheBackgroundAndTheOtherWayRound) {
  struct Case {
    const char* name;
    int code;
    std::int16_t fore, back;  // before
    std::int16_t wantFore, wantBack;
  };
  const Case cases[] = {
      {"black", 0, 14, 1, 0, 1},
      {"white", 15, 3, 4, 15, 4},
      {"blue ground", 16 + 1, 14, 0, 14, 1},
      {"grey ground", 23, 14, 0, 14, 7},
      {"blink kept", 12, 7, 9, 12, 9},
      {"blink gone", 16, 7, 9, 7, 0},
      {"no code", kNoPipeCode, 5, 2, 5, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int16_t fore = c.fore, back = c.back;
    ApplyPipeCode(c.code, fore, back);
    EXPECT_EQ(fore, c.wantFore);
    EXPECT_EQ(back, c.wantBack);
  }
}

// The comment as the wall stores it in each mode: only strip takes codes
// out, and it does so before the cut, so a code across the 74th character
// never leaves half of itself behind as text.
TEST(PipeCodes, TheStoredComment) {
  struct Case {
    const char* name;
    PipeCodes mode;
    std::string comment;
    std::string stored;
  };
  const std::string a72(72, 'a');
  const Case cases[] = {
      {"keep stores as typed", PipeCodes::Keep, "|14hi |03there", "|14hi |03there"},
      {"colour stores as typed", PipeCodes::Colour, "|14hi |03there", "|14hi |03there"},
      {"strip", PipeCodes::Strip, "|14hi |03there", "hi there"},
      {"strip before the cut", PipeCodes::Strip, a72 + "|14bcd", a72 + "bc"},
      {"keep cuts a code in half", PipeCodes::Keep, a72 + "|14bcd", a72 + "|1"},
      {"strip until none is left", PipeCodes::Strip, "||1414x", "x"},
      {"strip after the controls go", PipeCodes::Strip,
       "|\x01"
       "14x",
       "x"},
      {"strip ends at Ctrl-Z", PipeCodes::Strip, "|14a\x1A|15b", "a"},
      {"strip keeps what is no code", PipeCodes::Strip, "|24 |5 || a|", "|24 |5 || a|"},
      {"strip of codes alone", PipeCodes::Strip, "|01|02", ""},
      {"keep cuts at 74", PipeCodes::Keep, std::string(80, 'k'), std::string(74, 'k')},
      {"strip cuts at 74", PipeCodes::Strip, std::string(80, 's'), std::string(74, 's')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wallProgram = {};
    settings.wall.pipeCodes = c.mode;
    EXPECT_EQ(std::string(StoredComment(ShortString(c.comment)).view()), c.stored);
  }
  wallProgram = {};
}

// Through the kit, as the wall writes a line: each code a colour on the
// caller's side and on the local screen, and the line's colour back at
// its end; without ANSI the codes are left out on both sides.
class PipeWriteTest : public ScriptedCallTest {
 protected:
  void SetUp() override {
    ScriptedCallTest::SetUp();
    Remote(19200);
  }
};

const std::string kYellow = "\x1B[0;1;33;40m";
const std::string kLightRed = "\x1B[0;1;31;40m";
const std::string kLightRedOnBlue = "\x1B[0;1;31;44m";
const std::string kGreen = "\x1B[0;32;40m";
const std::string kGreenOnBlue = "\x1B[0;32;44m";

TEST_F(PipeWriteTest, CodesAreColoursOnBothSidesAndTheLineColourComesBack) {
  struct Case {
    const char* name;
    std::string text;
    std::string sent;  // after the line's own colour
    std::string shown;
    std::vector<std::uint8_t> attrs;  // of the shown characters, then of what follows
  };
  const Case cases[] = {
      {"no codes", "abc", "abc", "abc", {0x0E, 0x0E, 0x0E, 0x0E}},
      {"fore, back, back to the line colour",
       "a|12b|17c",
       "a" + kLightRed + "b" + kLightRedOnBlue + "c" + kYellow,
       "abc",
       {0x0E, 0x0C, 0x1C, 0x0E}},
      {"adjacent codes at the start", "|02|17x", kGreen + kGreenOnBlue + "x" + kYellow, "x", {0x12, 0x0E}},
      {"the last code the line colour", "|12a|14", kLightRed + "a" + kYellow, "a", {0x0C, 0x0E}},
      {"text that is no code", "|24|5||", "|24|5||", "|24|5||", {0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E, 0x0E}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorInfo.ansiEnabled = true;
    DoorClearScreen();
    DoorGotoXY(1, 1);
    DoorSetColor(14, 0);
    const std::size_t before = Sent().size();
    WriteWithPipeColours(ShortString(c.text));
    DoorWrite("+");
    EXPECT_EQ(Sent().substr(before), c.sent + "+");
    EXPECT_EQ(TextAt(1, 1, c.shown.size() + 1), c.shown + "+");
    for (std::size_t i = 0; i < c.attrs.size(); ++i) {
      EXPECT_EQ(AttrAt(static_cast<int>(i) + 1, 1), c.attrs[i]) << "column " << i + 1;
    }

    DoorInfo.ansiEnabled = false;
    const std::size_t plain = Sent().size();
    WriteWithPipeColours(ShortString(c.text));
    EXPECT_EQ(Sent().substr(plain), c.shown);
  }
}

}  // namespace
