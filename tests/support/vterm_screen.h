// A terminal screen rendered by libvterm, an emulator independent of the
// door's own renderer: what the sysop or the caller would see. Rows and
// columns are 1-based, as on the PC screen the door describes.
#pragma once

#include <vterm.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// PC colour numbers: 1 blue, 2 green, 4 red, +8 bright. ANSI numbers swap
// the blue and red bits, so one mapping serves both directions.
int AnsiToPcColour(int ansi_index);
int PcToAnsiColour(int pc_colour);

// How the terminal reads bytes above 0x7F: the sysop's terminal is a
// UTF-8 one; a caller's ANSI terminal shows code page 437, each byte a glyph.
enum class ScreenEncoding { kUtf8, kCp437 };

// The Unicode glyph of a code page 437 byte of 0x80 or above.
char32_t Cp437Glyph(unsigned char byte);

struct ScreenCell {
  char32_t ch = U' ';  // an erased cell reads as a blank
  int width = 1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
  // The palette index the terminal was given: 0-255, kDefaultColour for the
  // terminal's default, kUnmappedColour for a true colour outside 0-15.
  int fg_index = kDefaultColour;
  int bg_index = kDefaultColour;
  // What the eye sees, as PC colour numbers 0-15: bold brightens a dark
  // foreground, reverse swaps, the default colours are light grey on black.
  // kUnmappedColour when no PC colour matches.
  int pc_fg = 7;
  int pc_bg = 0;

  static constexpr int kDefaultColour = -1;
  static constexpr int kUnmappedColour = -2;

  // The PC text attribute the cell shows (background 8-15 or blink set
  // bit 7), or nothing when a colour is unmapped.
  std::optional<int> PcAttribute() const;
};

struct ScreenPos {
  int row = 0;  // 1-based
  int col = 0;  // 1-based
  friend bool operator==(const ScreenPos&, const ScreenPos&) = default;
};

class VtermScreen {
 public:
  // With alternate_screen, a full-screen program's picture goes when it
  // leaves full-screen mode, as on xterm; without it the last picture stays
  // where a test can still read it, and what follows is written over it.
  explicit VtermScreen(int rows = 25, int cols = 80, ScreenEncoding encoding = ScreenEncoding::kUtf8,
                       bool alternate_screen = false);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void Feed(std::string_view bytes);

  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // The row as UTF-8, trailing blanks removed.
  std::string RowText(int row) const;
  // count columns from (row, col), blanks kept; stops at the right edge.
  std::string TextAt(int row, int col, int count) const;
  ScreenCell Cell(int row, int col) const;

  // Text is matched within single rows.
  std::optional<ScreenPos> Find(std::string_view text) const;
  bool Contains(std::string_view text) const { return Find(text).has_value(); }
  int Count(std::string_view text) const;

  ScreenPos Cursor() const;
  bool CursorVisible() const { return cursor_visible_; }
  int Bells() const { return bells_; }

  // What the terminal answers to queries (cursor position, device
  // attributes), collected until taken; a real terminal sends it back.
  std::string TakeReplies();

  // Every row with its number, and the cursor: for failure messages.
  std::string Dump() const;

 private:
  static int OnBell(void* user);
  static int OnTermProp(VTermProp prop, VTermValue* val, void* user);
  static void OnOutput(const char* bytes, size_t len, void* user);

  int rows_;
  int cols_;
  ScreenEncoding encoding_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  VTermState* state_ = nullptr;
  VTermScreenCallbacks callbacks_{};
  bool cursor_visible_ = true;
  int bells_ = 0;
  std::string replies_;
};

// Code point to UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
