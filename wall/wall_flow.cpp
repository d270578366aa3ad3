#include "wall/wall_flow.h"

#include "doorkit/core/door_info.h"
#include "doorkit/core/startup.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/time.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"
#include "wall/banner.h"
#include "wall/byline.h"
#include "wall/header_art.h"
#include "wall/pipe_codes.h"
#include "wall/settings.h"
#include "wall/wall_post.h"

namespace {

constexpr const char* kDoorTitle = "Tavrel Wall";
constexpr const char* kPrompt = "      -= Do You Want To Add A Comment To The Tavrel Onliner Wall? [Y/N] =-";
constexpr const char* kEnter = "Enter:";

bool IsAnswer(std::uint8_t c) { return c == 'Y' || c == 'y' || c == 'N' || c == 'n'; }

// The spinner beside the prompt: one frame on column 2, then the same on
// column 78, each followed by its pause.
struct Frame {
  ShortString glyph;
  std::uint32_t leftPauseMs;
};
constexpr Frame kFrames[] = {{"|", 30}, {"/", 30}, {"-", 50}, {"\\", 50}};
constexpr std::uint32_t kRightPauseMs = 30;

// False when a hang-up cut the cycle short: the watchdog checks that follow
// then come at once.
[[gnu::hot]] bool AnimationCycle() {
  DoorSetColor(9, 0);
  for (const Frame& f : kFrames) {
    DoorGotoXY(2, 22);
    DoorWriteLn(f.glyph);
    if (!machine_delay_ms_unless_hangup(f.leftPauseMs)) return false;
    DoorGotoXY(78, 22);
    DoorWriteLn(f.glyph);
    if (!machine_delay_ms_unless_hangup(kRightPauseMs)) return false;
  }
  return true;
}

// The animation polls without DoorReadKey, so it keeps the same watch over
// the call itself: carrier, three idle minutes, the time limit. The idle
// count is the kit's, so a spinner frame held up by a line that takes
// nothing still ends on time.
[[gnu::hot]] void WatchThePrompt() {
  WatchLine();
  IdleCheck();
  if (MinutesLeft() < 1) EndTimeUp();
}

// The screen is up and the door waits for the caller's answer, most of a
// call's life; nothing that start-up needed is kept for it.
std::uint8_t ReadAnswer() {
  machine_start_up_over();
  for (;;) {
    std::uint8_t c = DoorReadKey();
    if (IsAnswer(c)) return c;
  }
}

// A wall line on the ANSI screen, in the colour set for it; where pipe
// codes are colours, they change it on the way and it comes back at the
// line's end.
void WriteWallLine(const ShortString& line) {
  if (settings.wall.pipeCodes == PipeCodes::Colour) {
    WriteWithPipeColours(line);
  } else {
    DoorWrite(line);
  }
}

// A wall line on the plain screen: where pipe codes are colours, a plain
// caller gets the text without them.
ShortString PlainWallLine(const ShortString& line) {
  return settings.wall.pipeCodes == PipeCodes::Colour ? WithoutPipeCodes(line) : line;
}

// The panel the ANSI wall's lines stand in: columns 4 to 77, inside the
// banner's frames.
constexpr int kPanelLeft = 4;
constexpr int kPanelRight = 77;
constexpr std::size_t kPlainColumns = 79;
constexpr std::int16_t kBylineColour = 8;  // dark grey: read when looked for

// Who posted the line and when, flush right in the panel, dimmed.
void WriteByline(const ShortString& line, const WallLineInfo& info, std::int16_t row) {
  if (!settings.wall.showPoster && !settings.wall.showDate) return;
  const std::size_t columns =
      settings.wall.pipeCodes == PipeCodes::Colour ? ColumnsWithoutPipeCodes(line) : line.size();
  const ShortString byline = Byline(info, settings.wall, columns, kPanelRight - kPanelLeft + 1);
  if (byline.empty()) return;
  DoorGotoXY(static_cast<std::int16_t>(kPanelRight + 1 - static_cast<int>(byline.size())), row);
  DoorSetColor(kBylineColour, 0);
  DoorWrite(byline);
}

ShortString Border(std::uint8_t left, std::uint8_t right) {
  ShortString line;
  line.Append(left);
  for (int i = 0; i < kArtWidth; ++i) line.Append(0xC4);
  line.Append(right);
  return line;
}

}  // namespace

[[gnu::hot]] std::uint8_t ShowAnsiWall() {
  machine_delay_ms(500);
  DoorClearScreen();
  DoorSetColor(0, 0);
  DoorClearScreen();
  if (HeaderArtLoaded()) {
    ShowHeaderArt();
  } else {
    for (int row = 1; row <= kBannerRows; ++row) DoorWrite(BannerRow(row));
  }

  LoadWall();
  for (int i = 1; i <= kWallLinesShown; ++i) {
    DoorGotoXY(kPanelLeft, static_cast<std::int16_t>(8 + i));
    if (i % 2 == 1) {
      DoorSetColor(14, 0);
    } else {
      DoorSetColor(15, 0);
    }
    WriteWallLine(wallState.wallLines[i - 1]);
    WriteByline(wallState.wallLines[i - 1], wallState.lineInfo[i - 1], static_cast<std::int16_t>(8 + i));
    DoorWriteLn("");
  }
  const PostingVerdict verdict = JudgeThisCaller();
  if (verdict.refusal != PostingVerdict::Refusal::None) {
    TellTheRefusal(verdict);
    return 'N';
  }
  DoorSetColor(14, 0);
  DoorGotoXY(1, 22);
  DoorWriteLn(kPrompt);

  // The spinner's frames stand at column 78: a narrower window would scroll
  // at every one of them.
  const int columns = machine_line_columns(DoorInfo.comPort);
  if (RemoteCall() && columns > 0 && columns < kScreenColumns) return ReadAnswer();

  machine_start_up_over();
  IdleRestart();
  for (;;) {
    if (AnimationCycle()) AnimationCycle();
    WatchThePrompt();
    if (!DoorKeyPressed()) continue;
    // Every key that waits is taken at this look: a telnet client's
    // negotiation or line noise must not hold the answer up a cycle a byte.
    do {
      std::uint8_t c = DoorReadKey();
      if (IsAnswer(c)) return c;
    } while (DoorKeyPressed());
    IdleRestart();
  }
}

std::uint8_t ShowPlainWall() {
  DoorClearScreen();
  LoadWall();
  DoorClearScreen();
  if (HeaderArtLoaded()) {
    ShowHeaderArt();
  } else {
    DoorWriteLn(Border(0xDA, 0xBF));
    for (int row = 1; row <= kArtRows; ++row) {
      ShortString line;
      line.Append(0xB3).Append(ArtRow(row)).Append(0xB3);
      DoorWriteLn(line);
    }
    DoorWriteLn(Border(0xC0, 0xD9));
  }
  for (int i = 0; i < kWallLinesShown; ++i) {
    ShortString line(" ");
    line.Append(PlainWallLine(wallState.wallLines[i]));
    // Flush right in 79 columns: a terminal that wraps at the 80th would
    // push the next line down.
    const ShortString byline = Byline(wallState.lineInfo[i], settings.wall, line.size(), kPlainColumns);
    if (!byline.empty()) {
      while (line.size() + byline.size() < kPlainColumns) line.Append(' ');
      line.Append(byline);
    }
    DoorWriteLn(line);
  }
  DoorWriteLn(Border(0xDA, 0xBF));
  DoorWriteLn(Border(0xC0, 0xD9));
  const PostingVerdict verdict = JudgeThisCaller();
  if (verdict.refusal != PostingVerdict::Refusal::None) {
    TellTheRefusal(verdict);
    return 'N';
  }
  DoorWriteLn(kPrompt);
  return ReadAnswer();
}

void WallMain() {
  ReportSettingsProblems();
  DoorInit();
  DoorInfo.doorName = kDoorTitle;
  LoadHeaderArt(DoorInfo.ansiEnabled);
  ImportAtStart();
  std::uint8_t answer = DoorInfo.ansiEnabled ? ShowAnsiWall() : ShowPlainWall();
  if (answer == 'N' || answer == 'n') Halt(0);

  DoorGotoXY(1, 23);
  // On the ANSI screen the comment follows "Enter:" on the window's last
  // row: a line end there would scroll the sysop's window (23 rows) where
  // the caller's screen has room below, and the two would differ by a row.
  // The plain screen types the comment on the line after it.
  if (DoorInfo.ansiEnabled) {
    DoorWrite(kEnter);
  } else {
    DoorWriteLn(kEnter);
  }
  DoorSetColor(3, 0);
  DoorGotoXY(8, 23);
  ShortString comment = DoorReadLine(kWallLineLength);
  // Enter on an empty line is a caller who changed his mind: a line of
  // nothing would push a real comment off the wall.
  if (!settings.wall.postEmpty && IsEmptyComment(StoredComment(comment), settings.wall.pipeCodes)) Halt(0);
  PostComment(comment);
  Halt(0);
}
