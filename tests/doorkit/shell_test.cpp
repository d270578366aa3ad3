// The DOS shell: the command interpreter runs, and the screen, the cursor,
// the colour and the current directory come back as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/ansi_color.h"
#include "doorkit/output/video.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/sysop_keys.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_memory.h"

namespace {

// Runs DosShell with small scripts as the command interpreter and checks what it leaves behind in
// screen memory, the colour, the cursor and the working directory. The directory and the
// environment belong to the whole process, so the fixture saves them before a test changes them
// and puts them back afterwards. The window is filled with a pattern whose neighbouring cells
// differ, which makes a misplaced repaint visible. RepaintSavedScreen is also called directly with
// hand-made images, and a derived fixture puts a scripted line on the port to check the bytes sent
// to a caller.
std::string CurrentDir() {
  char dir[4096];
  // A failed getcwd gives an empty string, which then fails the comparison with the expected
  // directory.
  return getcwd(dir, sizeof dir) != nullptr ? std::string(dir) : std::string();
}

// Keeps an unset variable (nullopt) apart from one set to an empty string, so that RestoreEnv can
// unset the first. The value is copied, as a later setenv may overwrite what getenv points to.
std::optional<std::string> SavedEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void RestoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

// Printable characters only: the repaint writes them through the local
// interpreter, which would act on control bytes.
std::uint8_t PatternChar(int col, int row) { return static_cast<std::uint8_t>('!' + (row * 7 + col) % 90); }
// Every attribute but 0, which the repaint treats as "no change yet".
std::uint8_t PatternAttr(int col, int row) { return static_cast<std::uint8_t>(1 + (row * 80 + col) % 255); }

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorKit(clock_);
    DoorInfo.userName = "Ada Lovelace";
    DoorInfo.doorName = "Tavrel Wall";

    saved_comspec_ = SavedEnv("COMSPEC");
    saved_shell_ = SavedEnv("SHELL");
    saved_dir_ = CurrentDir();
    work_dir_ = scratch_.MakeDir("door");
    ASSERT_EQ(chdir(work_dir_.c_str()), 0);

    OpenDoorWindow();
    DrawStatusLine(true);
  }
  void TearDown() override {
    // Recorded without leaving the function, so that the environment and the kit are still put
    // back.
    if (chdir(saved_dir_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << saved_dir_;
    RestoreEnv("COMSPEC", saved_comspec_);
    RestoreEnv("SHELL", saved_shell_);
    dos_io_result();
    ReleaseDoorKit();
  }

  // The command interpreter: a script that runs instead of a shell.
  std::string WriteShell(const std::string& body) {
    std::string path = scratch_.WriteFile("bin/shell.sh", "#!/bin/sh\n" + body);
    // Without the execute bit the script could not be started, and the tests would see a shell
    // that never ran.
    chmod(path.c_str(), 0755);
    setenv("COMSPEC", path.c_str(), 1);
    return path;
  }

  // Rows 1-23 filled with a pattern of characters and colours; the last two
  // cells of row 23 blank in the door's colour, since the repaint leaves
  // them to the clear.
  void PaintDoorWindow(std::uint8_t doorAttr) {
    for (int row = 1; row <= 23; ++row) {
      for (int col = 1; col <= 80; ++col) {
        // A cell is two bytes, character then attribute. Column 1 of row 1 gets '!' + 8, which is
        // ')', and 1 + 81 = 82, or 0x52.
        CellAt(col, row)[0] = PatternChar(col, row);
        CellAt(col, row)[1] = PatternAttr(col, row);
      }
    }
    for (int col = 79; col <= 80; ++col) {
      CellAt(col, 23)[0] = ' ';
      CellAt(col, 23)[1] = doorAttr;
    }
  }

  ManualClock clock_;
  ScratchDir scratch_;
  std::string work_dir_;
  std::string saved_dir_;
  std::optional<std::string> saved_comspec_;
  std::optional<std::string> saved_shell_;
};

TEST_F(ShellTest, TheInterpreterRunsAndEverythingComesBack) {
  std::string mark = scratch_.PathOf("ran");
  // The mark must be an absolute path, because the script has left the door's directory by the
  // time it writes.
  WriteShell("cd /\necho \"$PWD\" > '" + mark + "'\n");
  PaintDoorWindow(0x1E);
  con_set_text_attr(0x1E);
  con_goto_xy(17, 9);
  std::uint8_t before[kScreenBytes];
  std::memcpy(before, video_memory(0xB800), kScreenBytes);

  DosShell();

  EXPECT_TRUE(scratch_.Exists("ran")) << "the command interpreter did not run";
  EXPECT_EQ(scratch_.ReadFile("ran").value_or(""), "/\n");
  EXPECT_EQ(CurrentDir(), work_dir_);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // Two bytes a cell and 80 cells a row: column 17 of row 9 is at (8 * 80 + 16) * 2 = 1312.
      const std::uint8_t* was = before + ((row - 1) * 80 + (col - 1)) * 2;
      ASSERT_EQ(CellAt(col, row)[0], was[0]) << "character at column " << col << ", row " << row;
      ASSERT_EQ(CellAt(col, row)[1], was[1]) << "attribute at column " << col << ", row " << row;
    }
  }
  EXPECT_EQ(con_where_x(), 17);
  EXPECT_EQ(con_where_y(), 9);
  EXPECT_EQ(con_text_attr(), 0x1E);
  // The saved image is still there after the call and equals the screen from before it, so it has
  // to be taken before anything is written or cleared.
  EXPECT_EQ(std::memcmp(sysopKeyState.shellScreen, before, kScreenBytes), 0);
}

TEST_F(ShellTest, AltDRunsTheShell) {
  std::string mark = scratch_.PathOf("ran");
  WriteShell("touch '" + mark + "'\n");
  // An extended key comes as a 0 and then its scan code, 0x20 for Alt-D. The length is given
  // because the leading 0 would end a C string.
  kbd_script(reinterpret_cast<const std::uint8_t*>("\0\x20"), 2);
  EXPECT_EQ(SysopKey(), 0);
  EXPECT_TRUE(scratch_.Exists("ran"));
}

TEST_F(ShellTest, BlinkAndBrightColourComesBack) {
  // A status other than 0 from the interpreter makes no difference to the restore.
  WriteShell("exit 3\n");
  PaintDoorWindow(0xCE);
  // 0xCE is foreground 14 on background 12, which is blink (8) plus red (4). Putting back only
  // three background bits would leave 0x4E.
  con_set_text_attr(0xCE);
  DosShell();
  EXPECT_EQ(con_text_attr(), 0xCE);
  EXPECT_EQ(CellAt(80, 23)[1], 0xCE);
}

TEST_F(ShellTest, InterpreterThatCannotStartIsIgnored) {
  setenv("COMSPEC", scratch_.PathOf("no-such-shell").c_str(), 1);
  PaintDoorWindow(0x07);
  std::uint8_t before[kScreenBytes];
  std::memcpy(before, video_memory(0xB800), kScreenBytes);
  DosShell();
  // Compares the status rows too, so a failed start may not leave a message anywhere on the
  // screen.
  EXPECT_EQ(std::memcmp(video_memory(0xB800), before, kScreenBytes), 0);
  EXPECT_EQ(CurrentDir(), work_dir_);
}

TEST_F(ShellTest, DirectoryGoneIsTheFatalIoEnd) {
  // The door's directory vanishes while the shell runs: it cannot go back.
  WriteShell("rmdir '" + work_dir_ + "'\n");
  std::optional<HaltException> end;
  // Caught by hand because both the code and the fatal_io flag of the exception are checked below.
  try {
    DosShell();
  } catch (const HaltException& e) {
    end = e;
  }
  // Has to be an ASSERT: the lines below read the optional, which is undefined when it is empty.
  ASSERT_TRUE(end.has_value());
  EXPECT_TRUE(end->fatal_io);
  EXPECT_EQ(end->code, kDosPathNotFound);
}

// ---- The repaint on the local side ----------------------------------------------

TEST_F(ShellTest, RepaintStopsAtColumn78OfRow23) {
  std::uint8_t image[kScreenBytes];
  for (int i = 0; i < kScreenBytes; i += 2) {
    image[i] = 'R';
    image[i + 1] = 0x2F;
  }
  con_goto_xy(1, 1);
  RepaintSavedScreen(image);
  EXPECT_EQ(CellAt(78, 23)[0], 'R');
  EXPECT_EQ(CellAt(78, 23)[1], 0x2F);
  EXPECT_EQ(CellAt(79, 23)[0], ' ');
  EXPECT_EQ(CellAt(80, 23)[0], ' ');
  EXPECT_NE(CellAt(2, 24)[0], 'R') << "the status rows are never painted";
  // The cursor rests just after the last cell written. Filling column 80 as well would wrap past
  // the last row of the window and scroll it.
  EXPECT_EQ(con_where_x(), 79);
  EXPECT_EQ(con_where_y(), 23);
}

TEST_F(ShellTest, RepaintWithoutAnsiSendsCharactersOnly) {
  DoorInfo.ansiEnabled = false;
  std::uint8_t image[kScreenBytes];
  for (int i = 0; i < kScreenBytes; i += 2) {
    image[i] = 'm';
    // Differs from the 0x07 set below, so any colour taken from the image would show up in the
    // cells.
    image[i + 1] = 0x4F;
  }
  con_set_text_attr(0x07);
  con_goto_xy(1, 1);
  RepaintSavedScreen(image);
  EXPECT_EQ(CellAt(1, 1)[0], 'm');
  EXPECT_EQ(CellAt(1, 1)[1], 0x07);
  EXPECT_EQ(CellAt(40, 12)[1], 0x07);
}

TEST_F(ShellTest, RepaintTopLeftAttributeZeroKeepsTheCurrentColour) {
  // Each attribute is compared with the one before it: the 0 in column 1 changes nothing and 0x5E
  // stays, while the 0 in column 4 follows 0x1A and is applied.
  std::uint8_t image[kScreenBytes] = {};
  for (int i = 0; i < kScreenBytes; i += 2) image[i] = 'z';
  image[2 * 2 + 1] = 0x1A;  // column 3 changes colour
  con_set_text_attr(0x5E);
  con_goto_xy(1, 1);
  RepaintSavedScreen(image);
  EXPECT_EQ(CellAt(1, 1)[1], 0x5E);
  EXPECT_EQ(CellAt(2, 1)[1], 0x5E);
  EXPECT_EQ(CellAt(3, 1)[1], 0x1A);
  // Back to 0 is a change too.
  EXPECT_EQ(CellAt(4, 1)[1], 0x00);
}

// ---- What the caller sees -------------------------------------------------------

class ShellRemoteTest : public ShellTest {
 protected:
  void SetUp() override {
    // Comes first because it resets the kit, and the port settings below must outlast that.
    ShellTest::SetUp();
    machine_attach_line(1, &line_);
    DoorInfo.baudRate = 19200;
    DoorInfo.comPort = 1;
    ComOpen(1);
    ComSetParams(19200, 8, 0, 1);
  }
  void TearDown() override {
    ComClose();
    // The machine was handed a pointer to line_, so it is reset while that member still exists.
    machine_reset();
    comState = {};
    ShellTest::TearDown();
  }
  std::string Sent() {
    machine_flush();
    return line_.TakeSent();
  }

  ScriptedLine line_;
};

TEST_F(ShellRemoteTest, CallerIsToldAndGetsTheScreenBack) {
  WriteShell("exit 0\n");
  PaintDoorWindow(0x07);
  con_set_text_attr(0x07);
  // Column and row differ on purpose: the move at the end is sent row first, as 6;5, and a swap
  // would be noticed.
  con_goto_xy(5, 6);
  Sent();
  DosShell();
  std::string sent = Sent();
  // Each search starts where the one before it matched, which also checks the order: the message,
  // the clear, then the repaint.
  std::size_t told = sent.find("Your sysop has dropped to DOS.....");
  ASSERT_NE(told, std::string::npos);
  EXPECT_EQ(sent.find("Type EXIT"), std::string::npos) << "the local console's line is not sent";
  std::size_t clear = sent.find("\x1b[2J", told);
  ASSERT_NE(clear, std::string::npos);
  // The repaint begins with the colour of the first cell, then its character.
  std::string first = std::string(AnsiColorCode(PatternAttr(1, 1)).view()) + static_cast<char>(PatternChar(1, 1));
  EXPECT_NE(sent.find(first, clear), std::string::npos);
  // And ends with a blank and BS in the door's colour, then the cursor.
  std::string tail = std::string(AnsiColorCode(0x07).view()) + " \b\x1b[6;5H";
  // The sizes are unsigned, so with fewer bytes than the tail the subtraction below would wrap
  // round and substr would throw.
  ASSERT_GE(sent.size(), tail.size());
  EXPECT_EQ(sent.substr(sent.size() - tail.size()), tail);
}

TEST_F(ShellRemoteTest, CallerTypingDuringTheShellWaitsInTheRing) {
  line_.Push("typed");
  WriteShell("sleep 0\n");
  DosShell();
  // At 19200 bps and ten bits a character, five characters need about 2.6 ms, so this leaves ample
  // time for them to arrive.
  machine_delay_ms(50);
  std::string got;
  while (ComCharReady()) got += static_cast<char>(ComReadChar());
  EXPECT_EQ(got, "typed");
}

TEST_F(ShellRemoteTest, RepaintSendsColourChangesOnlyWhereTheyChange) {
  std::uint8_t image[kScreenBytes];
  for (int i = 0; i < kScreenBytes; i += 2) {
    image[i] = ' ';
    image[i + 1] = 0x07;
  }
  image[0] = 'X';
  image[1] = 0x1F;
  image[2] = 'Y';
  image[3] = 0x1F;
  Sent();
  RepaintSavedScreen(image);
  // One code serves both cells in 0x1F and one more serves all the rest: 78 blanks in row 1, 21
  // full rows and 78 in row 23, 1836 in all. No line ends are sent between rows.
  std::string expected = std::string(AnsiColorCode(0x1F).view()) + "XY" + std::string(AnsiColorCode(0x07).view()) +
                         std::string(78 + 21 * 80 + 78, ' ');
  EXPECT_EQ(Sent(), expected);
}

TEST_F(ShellRemoteTest, RepaintWithoutAnsiSendsCharactersOnly) {
  DoorInfo.ansiEnabled = false;
  std::uint8_t image[kScreenBytes];
  for (int i = 0; i < kScreenBytes; i += 2) {
    image[i] = static_cast<std::uint8_t>('a' + (i / 2) % 26);
    // Neighbouring cells never share an attribute, so a repaint that sent colours would put codes
    // all through the text.
    image[i + 1] = static_cast<std::uint8_t>(1 + (i / 2) % 200);
  }
  Sent();
  RepaintSavedScreen(image);
  std::string expected;
  // 22 full rows and 78 cells make 1838 characters. A row is 80 long and the alphabet 26, so row 2
  // starts at 'c', and a lost or repeated row breaks the sequence.
  for (int cell = 0; cell < 22 * 80 + 78; ++cell) expected += static_cast<char>('a' + cell % 26);
  EXPECT_EQ(Sent(), expected);
}

}  // namespace
