/*
 * Hands a program's output to libvterm and reads the emulated screen back as text, cells and PC
 * colours. Bytes enter through Feed, which turns code page 437 into UTF-8 first when the screen
 * was built for it. Text, cells and the cursor position are asked of libvterm at each call, while
 * bells, cursor visibility and replies are gathered by callbacks as libvterm works. Positions are
 * 1-based for callers and 0-based for libvterm, and are shifted by one where the two meet.
 */
#include "tests/support/vterm_screen.h"

#include <algorithm>
#include <cstdio>

int AnsiToPcColour(int ansi_index) {
  const int low = ansi_index & 7;
  // Bit 1 stays while bits 0 and 2 change places: 1 becomes 4, 6 becomes 3, and with the bright
  // bit 9 becomes 12. Applying it twice gives the number back.
  const int swapped = (low & 2) | ((low & 1) << 2) | ((low & 4) >> 2);
  return swapped | (ansi_index & 8);
}

int PcToAnsiColour(int pc_colour) { return AnsiToPcColour(pc_colour); }

std::optional<int> ScreenCell::PcAttribute() const {
  if (pc_fg < 0 || pc_bg < 0) return std::nullopt;
  // Bit 7 stands for blink and for a bright background alike, so the two cannot be told apart in
  // the result. Foreground 7 on background 12 gives 7 + 0x40 + 0x80 = 0xC7.
  const bool bit7 = blink || pc_bg >= 8;
  return pc_fg | ((pc_bg & 7) << 4) | (bit7 ? 0x80 : 0);
}

// The ranges take one to four bytes: U+00E9 becomes C3 A9, and U+2591 becomes E2 96 91. The code
// point is not checked for validity.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

constexpr char32_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

}  // namespace

// Bytes below 0x80, controls included, come back as themselves; the table starts at 0x80.
char32_t Cp437Glyph(unsigned char byte) { return byte < 0x80 ? byte : kCp437High[byte - 0x80]; }

VtermScreen::VtermScreen(int rows, int cols, ScreenEncoding encoding, bool alternate_screen)
    : rows_(rows), cols_(cols), encoding_(encoding) {
  vt_ = vterm_new(rows, cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, &VtermScreen::OnOutput, this);
  state_ = vterm_obtain_state(vt_);
  screen_ = vterm_obtain_screen(vt_);
  callbacks_.bell = &VtermScreen::OnBell;
  callbacks_.settermprop = &VtermScreen::OnTermProp;
  // libvterm keeps the pointer to the callback table instead of copying it, so the table is a
  // member that lives as long as the terminal.
  vterm_screen_set_callbacks(screen_, &callbacks_, this);
  vterm_screen_enable_altscreen(screen_, alternate_screen ? 1 : 0);
  // libvterm wants a reset before its first use; it comes after the callbacks are set, so that the
  // properties it sets reach OnTermProp.
  vterm_screen_reset(screen_, 1);
}

// This frees the state and screen layers too, as they belong to the VTerm.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::Feed(std::string_view bytes) {
  if (bytes.empty()) return;
  if (encoding_ == ScreenEncoding::kUtf8) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return;
  }
  // libvterm knows no code page 437; its glyphs go in as UTF-8, and the
  // ASCII half, control bytes and escape sequences pass unchanged.
  std::string utf8;
  // Two bytes for each input byte is an estimate: ASCII needs one and a shade block three, and the
  // string grows if it must.
  utf8.reserve(bytes.size() * 2);
  for (const char c : bytes) AppendUtf8(utf8, Cp437Glyph(static_cast<unsigned char>(c)));
  vterm_input_write(vt_, utf8.data(), utf8.size());
}

int VtermScreen::OnBell(void* user) {
  ++static_cast<VtermScreen*>(user)->bells_;
  return 1;
}

int VtermScreen::OnTermProp(VTermProp prop, VTermValue* val, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) {
    static_cast<VtermScreen*>(user)->cursor_visible_ = val->boolean != 0;
  }
  // 1 accepts the property, including those not recorded here; on 0 libvterm would not store the
  // new value.
  return 1;
}

void VtermScreen::OnOutput(const char* bytes, size_t len, void* user) {
  static_cast<VtermScreen*>(user)->replies_.append(bytes, len);
}

std::string VtermScreen::TakeReplies() {
  std::string out;
  // Swapping empties replies_, so each reply is handed out once.
  out.swap(replies_);
  return out;
}

namespace {

// Index as the terminal got it; a true colour is looked up in the first
// sixteen palette entries.
int PaletteIndex(const VTermState* state, const VTermColor& colour, bool is_fg) {
  if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return ScreenCell::kDefaultColour;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  // The first entry with the same red, green and blue wins. Both sides have to be RGB for the
  // parts to be compared.
  for (int i = 0; i < 16; ++i) {
    VTermColor entry;
    vterm_state_get_palette_color(state, i, &entry);
    vterm_state_convert_color_to_rgb(state, &entry);
    if (entry.rgb.red == colour.rgb.red && entry.rgb.green == colour.rgb.green && entry.rgb.blue == colour.rgb.blue) {
      return i;
    }
  }
  return ScreenCell::kUnmappedColour;
}

int VisiblePc(int index, bool bold, int default_pc) {
  // Bold turns the default foreground 7 into 15. The background is asked for with bold off, so it
  // is not brightened.
  if (index == ScreenCell::kDefaultColour) return default_pc | (bold && default_pc < 8 ? 8 : 0);
  if (index < 0 || index > 15) return ScreenCell::kUnmappedColour;
  int pc = AnsiToPcColour(index);
  // Bold raises dark colours alone: ANSI 1 gives PC 4 and then 12, while ANSI 9 is 12 already and
  // stays so.
  if (bold && pc < 8) pc += 8;
  return pc;
}

}  // namespace

ScreenCell VtermScreen::Cell(int row, int col) const {
  ScreenCell out;
  // A position off the screen reads as a default blank cell, not as an error.
  if (row < 1 || row > rows_ || col < 1 || col > cols_) return out;
  VTermScreenCell cell;
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &cell);
  const uint32_t first = cell.chars[0];
  // 0 marks an empty cell and -1 the right half of a wide character; both read as a blank.
  out.ch = (first == 0 || first == static_cast<uint32_t>(-1)) ? U' ' : static_cast<char32_t>(first);
  out.width = cell.width > 0 ? cell.width : 1;
  out.bold = cell.attrs.bold != 0;
  out.blink = cell.attrs.blink != 0;
  out.reverse = cell.attrs.reverse != 0;
  out.underline = cell.attrs.underline != 0;
  out.fg_index = PaletteIndex(state_, cell.fg, true);
  out.bg_index = PaletteIndex(state_, cell.bg, false);
  int fg = VisiblePc(out.fg_index, out.bold, 7);
  int bg = VisiblePc(out.bg_index, false, 0);
  // The swap comes after the brightening, so bold red on the default background, when reversed, is
  // 0 on 12: the bright colour moves to the background.
  if (out.reverse) std::swap(fg, bg);
  out.pc_fg = fg;
  out.pc_bg = bg;
  return out;
}

std::string VtermScreen::TextAt(int row, int col, int count) const {
  std::string out;
  if (row < 1 || row > rows_) return out;
  const int end = std::min(cols_ + 1, col + count);
  // Columns left of the screen use up part of count: from column -1, a count of 5 ends before
  // column 4 and yields columns 1 to 3.
  for (int c = std::max(1, col); c < end;) {
    VTermScreenCell cell;
    vterm_screen_get_cell(screen_, VTermPos{row - 1, c - 1}, &cell);
    const uint32_t first = cell.chars[0];
    if (first == 0 || first == static_cast<uint32_t>(-1)) {
      out += ' ';
    } else {
      for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
        AppendUtf8(out, static_cast<char32_t>(cell.chars[i]));
      }
    }
    // A wide character takes two columns, so its right half is stepped over and adds no blank.
    c += cell.width > 1 ? cell.width : 1;
  }
  return out;
}

std::string VtermScreen::RowText(int row) const {
  std::string text = TextAt(row, 1, cols_);
  const auto last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
  return text;
}

std::optional<ScreenPos> VtermScreen::Find(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    const std::string line = TextAt(row, 1, cols_);
    const auto at = line.find(text);
    if (at == std::string::npos) continue;
    // Columns count code points, not bytes.
    int col = 1;
    // Continuation bytes have the form 10xxxxxx and do not move the column. In "é x" the x is at
    // byte 3, past two code points, so it is found in column 3.
    for (size_t i = 0; i < at; ++i) {
      if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++col;
    }
    return ScreenPos{row, col};
  }
  return std::nullopt;
}

int VtermScreen::Count(std::string_view text) const {
  // An empty text would match at each position without moving the search on, and the loop below
  // would not end.
  if (text.empty()) return 0;
  int n = 0;
  for (int row = 1; row <= rows_; ++row) {
    const std::string line = TextAt(row, 1, cols_);
    // The search goes on behind each match, so overlapping ones are not counted: "aa" is in "aaa"
    // once.
    for (auto at = line.find(text); at != std::string::npos; at = line.find(text, at + text.size())) ++n;
  }
  return n;
}

ScreenPos VtermScreen::Cursor() const {
  VTermPos pos;
  vterm_state_get_cursorpos(state_, &pos);
  return ScreenPos{pos.row + 1, pos.col + 1};
}

std::string VtermScreen::Dump() const {
  std::string out;
  char head[64];
  const ScreenPos cursor = Cursor();
  std::snprintf(head, sizeof head, "screen %dx%d, cursor at row %d col %d%s\n", cols_, rows_, cursor.row, cursor.col,
                cursor_visible_ ? "" : " (hidden)");
  out += head;
  for (int row = 1; row <= rows_; ++row) {
    std::snprintf(head, sizeof head, "%2d |", row);
    out += head;
    out += TextAt(row, 1, cols_);
    out += "|\n";
  }
  return out;
}
