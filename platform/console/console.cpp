// The console's screen: two pages of emulated text video memory, the text
// window, cursor and attribute, and the console's character output with its
// wrap and scroll. All of it works on video memory only; the renderer paints
// the page in use onto the terminal at waiting calls.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "platform/ascii.h"
#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/console/console_backend.h"

namespace {

constexpr std::uint16_t kColourSegment = 0xB800;
constexpr std::uint16_t kMonoSegment = 0xB000;
constexpr int kMonoVideoMode = 7;
constexpr int kColourVideoMode = 3;
constexpr int kRowBytes = kScreenColumns * 2;
constexpr std::uint8_t kBlank = 0x20;
constexpr std::uint8_t kPowerOnAttr = 0x07;            // light grey on black
constexpr std::uint16_t kPowerOnCursorShape = 0x0607;  // scan lines 6-7: the underline cursor

// The host's memory page: what a first write makes resident.
constexpr std::size_t kMemoryPage = 4096;

constexpr std::array<std::uint8_t, kScreenBytes> blank_page() {
  std::array<std::uint8_t, kScreenBytes> page{};
  for (int i = 0; i < kScreenBytes; i += 2) {
    page[i] = kBlank;
    page[i + 1] = kPowerOnAttr;
  }
  return page;
}

// Page 0 of the colour adapter and of the monochrome adapter; the console
// writes through the one the start mode selects, the other stays as it was.
// Each on a memory page of its own, so that writing the screen in use
// touches one page, and the other adapter's none.
struct alignas(kMemoryPage) VideoMemory {
  alignas(kMemoryPage) std::array<std::uint8_t, kScreenBytes> colour = blank_page();
  alignas(kMemoryPage) std::array<std::uint8_t, kScreenBytes> mono = blank_page();
};
VideoMemory g_video;

// What is copied of the console's output for standard error: UTF-8 waiting
// to be written (headless), or kept until the terminal is given back. Its
// switches are the console's (copy_on, copy_in_write), so that a door
// that copies no message never writes these pages.
struct MessageCopy {
  char pending[512] = {};
  int pending_len = 0;
  char kept[4096] = {};
  int kept_len = 0;
};

struct Console {
  bool started = false;
  ConsoleKind kind = ConsoleKind::Headless;
  int start_mode = kColourVideoMode;
  std::uint16_t segment = kColourSegment;
  std::uint8_t* page = g_video.colour.data();
  // The window and the cursor, both on the whole screen, 1-based.
  int x1 = 1, y1 = 1, x2 = kScreenColumns, y2 = kScreenRows;
  int cx = 1, cy = 1;
  std::uint8_t attr = kPowerOnAttr;
  bool retrace_wait = true;  // start-up switches it off
  std::uint16_t cursor_shape = kPowerOnCursorShape;
  // Output tells the machine it is busy once, not at every byte; the
  // renderer and the key test clear this so the next write tells it again.
  bool activity_noted = false;
  bool shut_down = false;
  bool lost = false;  // the terminal hung up
  bool local_wanted = true;
  bool copy_on = false;        // a copy of the output goes to standard error
  bool copy_in_write = false;  // inside con_write: one write(2) for the whole text
};
Console g_con;
MessageCopy g_copy;
// Set once by the machine and kept through every reset of the console.
constinit ConsoleHooks g_hooks;
using WaitHook = void (*)();
constinit WaitHook g_wait_hook = nullptr;

void note_activity() {
  g_con.activity_noted = true;
  con_hook_activity();
}

void write_all(int fd, const char* bytes, int n) {
  while (n > 0) {
    ssize_t done = ::write(fd, bytes, static_cast<std::size_t>(n));
    if (done <= 0) return;  // nowhere to report a failing stderr to
    bytes += done;
    n -= static_cast<int>(done);
  }
}

void flush_pending_copy() {
  if (g_copy.pending_len == 0) return;
  write_all(STDERR_FILENO, g_copy.pending, g_copy.pending_len);
  g_copy.pending_len = 0;
}

// The terminal is on screen: stderr would scribble over it, so the copy is
// kept; when the buffer is full the oldest half goes, since the last words
// (why the door ended) matter most.
void keep_copy(const char* utf8, int n) {
  if (g_copy.kept_len + n > static_cast<int>(sizeof g_copy.kept)) {
    int drop = static_cast<int>(sizeof g_copy.kept) / 2;
    std::memmove(g_copy.kept, g_copy.kept + drop, static_cast<std::size_t>(g_copy.kept_len - drop));
    g_copy.kept_len -= drop;
  }
  std::memcpy(g_copy.kept + g_copy.kept_len, utf8, static_cast<std::size_t>(n));
  g_copy.kept_len += n;
}

void copy_message_byte(std::uint8_t c) {
  char utf8[4];
  int n;
  if (c == ascii::kLf) {
    // A line ends at its LF; the CR before it has nothing to add in a log.
    utf8[0] = '\n';
    n = 1;
  } else if (c < 0x20) {
    return;
  } else {
    n = cp437_to_utf8(c, utf8);
  }
  if (term_active()) {
    keep_copy(utf8, n);
    return;
  }
  if (g_copy.pending_len + n > static_cast<int>(sizeof g_copy.pending)) flush_pending_copy();
  std::memcpy(g_copy.pending + g_copy.pending_len, utf8, static_cast<std::size_t>(n));
  g_copy.pending_len += n;
  if (!g_con.copy_in_write) flush_pending_copy();
}

void blank_cells(int row, int from_col, int to_col) {
  std::uint8_t* cell = g_con.page + (row - 1) * kRowBytes + (from_col - 1) * 2;
  for (int c = from_col; c <= to_col; ++c, cell += 2) {
    cell[0] = kBlank;
    cell[1] = g_con.attr;
  }
}

// Only the window's own columns move; whatever lies beside the window
// (a status bar, the other half of a split screen) stays put.
void scroll_window_up() {
  const std::size_t width = static_cast<std::size_t>(g_con.x2 - g_con.x1 + 1) * 2;
  std::uint8_t* row = g_con.page + (g_con.y1 - 1) * kRowBytes + (g_con.x1 - 1) * 2;
  if (width == kRowBytes) {
    // Whole rows lie end to end: one move takes them all.
    std::memmove(row, row + kRowBytes, static_cast<std::size_t>(g_con.y2 - g_con.y1) * kRowBytes);
  } else {
    for (int r = g_con.y1; r < g_con.y2; ++r, row += kRowBytes) {
      std::memcpy(row, row + kRowBytes, width);
    }
  }
  blank_cells(g_con.y2, g_con.x1, g_con.x2);
}

void line_feed() {
  if (g_con.cy < g_con.y2) {
    ++g_con.cy;
  } else {
    scroll_window_up();
  }
}

// Every byte but the four that act shows as its glyph.
bool is_glyph(std::uint8_t c) { return c != ascii::kBel && c != ascii::kBs && c != ascii::kLf && c != ascii::kCr; }

void select_page(int start_mode) {
  g_con.start_mode = start_mode;
  g_con.segment = start_mode == kMonoVideoMode ? kMonoSegment : kColourSegment;
  g_con.page = video_memory(g_con.segment);
}

}  // namespace

// ---- The seams to the renderer ----------------------------------------------

const std::uint8_t* con_screen_page() { return g_con.page; }
int con_cursor_column() { return g_con.cx; }
int con_cursor_row() { return g_con.cy; }
void con_clear_activity_note() { g_con.activity_noted = false; }

// ---- The machine behind the console ------------------------------------------

void con_set_hooks(const ConsoleHooks& hooks) { g_hooks = hooks; }

void con_set_wait_hook(void (*waiting)()) { g_wait_hook = waiting; }

void con_hook_activity() {
  if (g_hooks.activity != nullptr) g_hooks.activity();
}

void con_hook_poll() {
  if (g_hooks.poll != nullptr) g_hooks.poll();
}

void con_hook_waiting() {
  if (g_wait_hook != nullptr) g_wait_hook();
}

bool con_hook_line_on_stdio() { return g_hooks.line_on_stdio != nullptr && g_hooks.line_on_stdio(); }

// ---- Bringing the console up and down --------------------------------------

void con_startup() {
  if (g_con.started) return;
  g_con.started = true;
  if (g_con.local_wanted && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO) && !con_hook_line_on_stdio() &&
      term_start()) {
    g_con.kind = ConsoleKind::Terminal;
    select_page(term_has_colour() ? kColourVideoMode : kMonoVideoMode);
  }
}

void con_set_local_screen(bool wanted) { g_con.local_wanted = wanted; }

void con_give_terminal_to_line() {
  if (g_con.kind != ConsoleKind::Terminal) return;
  if (term_active()) term_stop();
  g_con.kind = ConsoleKind::Headless;
  flush_pending_copy();
  write_all(STDERR_FILENO, g_copy.kept, g_copy.kept_len);
  g_copy.kept_len = 0;
}

void con_shutdown() {
  if (g_con.shut_down) return;
  g_con.shut_down = true;
  if (term_active()) {
    term_render();
    term_stop();
  }
  flush_pending_copy();
  write_all(STDERR_FILENO, g_copy.kept, g_copy.kept_len);
  g_copy.kept_len = 0;
}

void con_terminal_hung_up() {
  if (g_con.kind != ConsoleKind::Terminal) return;
  term_lose();
  g_con.kind = ConsoleKind::Headless;
  g_con.lost = true;
}

bool con_terminal_lost() { return g_con.lost; }

bool con_has_keyboard() { return g_con.kind == ConsoleKind::Terminal || kbd_queue_scripted(); }

void con_reset_headless(int start_mode) {
  if (term_active()) term_stop();
  g_video = VideoMemory{};
  g_con = Console{};
  g_copy = MessageCopy{};
  // A reset console has decided: a later con_startup keeps it headless.
  g_con.started = true;
  select_page(start_mode);
  kbd_queue_clear();
}

ConsoleKind con_kind() { return g_con.kind; }
int con_start_video_mode() { return g_con.start_mode; }

void con_copy_messages(bool on) {
  if (!on) flush_pending_copy();
  g_con.copy_on = on;
}

void con_suspend() {
  if (term_active()) {
    term_render();
    term_suspend();
  }
}

void con_resume() {
  if (g_con.kind == ConsoleKind::Terminal && !g_con.shut_down) term_resume();
}

[[gnu::hot]] bool con_terminal_active() { return g_con.kind == ConsoleKind::Terminal && term_active(); }

[[gnu::hot]] void con_render() {
  g_con.activity_noted = false;
  if (con_terminal_active()) term_render();
}

void con_keys_found_idle() {
  if (term_active()) term_keys_found_idle();
}

// ---- The screen ---------------------------------------------------------------

void con_window(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || y1 < 1 || x2 > kScreenColumns || y2 > kScreenRows || x1 > x2 || y1 > y2) return;
  g_con.x1 = x1;
  g_con.y1 = y1;
  g_con.x2 = x2;
  g_con.y2 = y2;
  g_con.cx = x1;
  g_con.cy = y1;
}

int con_where_x() { return g_con.cx - g_con.x1 + 1; }
int con_where_y() { return g_con.cy - g_con.y1 + 1; }

[[gnu::hot]] void con_goto_xy(int x, int y) {
  const int col = g_con.x1 + x - 1;
  const int row = g_con.y1 + y - 1;
  if (x < 1 || y < 1 || col > g_con.x2 || row > g_con.y2) return;
  g_con.cx = col;
  g_con.cy = row;
}

[[gnu::hot]] std::uint8_t con_text_attr() { return g_con.attr; }
[[gnu::hot]] void con_set_text_attr(std::uint8_t attr) { g_con.attr = attr; }

void con_clear_window() {
  for (int r = g_con.y1; r <= g_con.y2; ++r) blank_cells(r, g_con.x1, g_con.x2);
  g_con.cx = g_con.x1;
  g_con.cy = g_con.y1;
}

void con_clear_eol() { blank_cells(g_con.cy, g_con.cx, g_con.x2); }

void con_write_char(std::uint8_t c) {
  Console& con = g_con;
  if (!con.activity_noted) note_activity();
  if (g_con.copy_on) copy_message_byte(c);
  switch (c) {
    case ascii::kBel: term_beep(); return;
    case ascii::kBs:
      if (con.cx > con.x1) --con.cx;
      return;
    case ascii::kLf: line_feed(); return;
    case ascii::kCr: con.cx = con.x1; return;
    default: break;
  }
  std::uint8_t* cell = con.page + (con.cy - 1) * kRowBytes + (con.cx - 1) * 2;
  cell[0] = c;
  cell[1] = con.attr;
  if (++con.cx > con.x2) {
    con.cx = con.x1;
    line_feed();
  }
}

[[gnu::hot]] void con_write_run(const std::uint8_t* bytes, std::size_t n) {
  Console& con = g_con;
  // A copy for standard error goes byte by byte, with its own rules for
  // control bytes; it is on only for the few messages of start and end.
  if (g_con.copy_on) {
    for (std::size_t i = 0; i < n; ++i) con_write_char(bytes[i]);
    return;
  }
  if (n > 0 && !con.activity_noted) note_activity();
  const std::uint8_t* const end = bytes + n;
  while (bytes < end) {
    const int room = con.x2 - con.cx + 1;
    if (!is_glyph(*bytes) || room < 1) {
      con_write_char(*bytes++);
      continue;
    }
    // The glyphs that fit before the window's right edge: none of them
    // wraps, so the cursor moves once and wraps at most once, after the last.
    const std::uint8_t* const run_end = end - bytes < room ? end : bytes + room;
    std::uint8_t* cell = con.page + (con.cy - 1) * kRowBytes + (con.cx - 1) * 2;
    const std::uint8_t attr = con.attr;
    const std::uint8_t* p = bytes;
    while (p < run_end && is_glyph(*p)) {
      cell[0] = *p++;
      cell[1] = attr;
      cell += 2;
    }
    con.cx += static_cast<int>(p - bytes);
    bytes = p;
    if (con.cx > con.x2) {
      con.cx = con.x1;
      line_feed();
    }
  }
}

void con_write(const ShortString& text) {
  note_activity();
  g_con.copy_in_write = true;
  con_write_run(text.data(), text.size());
  g_con.copy_in_write = false;
  flush_pending_copy();
}

void con_write_number(std::int32_t value, int width) {
  ShortString digits;
  digits.AppendDecimal(value);
  ShortString text;
  for (int pad = width - static_cast<int>(digits.size()); pad > 0; --pad) text.Append(kBlank);
  text.Append(digits);
  con_write(text);
}

namespace {

// The editing itself (echo, the BS blank BS of every correction) would read
// as noise in a log: a copy gets the line as it was entered.
bool read_line_with_echo(ShortString& line, int max) {
  for (;;) {
    // A headless console with nothing scripted never gets a key: waiting
    // for one would hang the door.
    if (g_con.kind == ConsoleKind::Headless && kbd_queue_empty()) return false;
    const std::uint8_t key = kbd_read_key();
    if (key == kKeyExtended) {
      // The scan code follows; no editing key is taken from the extended set.
      if (g_con.kind == ConsoleKind::Headless && kbd_queue_empty()) return false;
      kbd_read_key();
      continue;
    }
    if (key == ascii::kCr) {
      con_write_char(ascii::kCr);
      con_write_char(ascii::kLf);
      return true;
    }
    if (key == ascii::kBs) {
      if (!line.empty()) {
        line.PopBack();
        con_write_char(ascii::kBs);
        con_write_char(kBlank);
        con_write_char(ascii::kBs);
      }
      continue;
    }
    if (key < kBlank || static_cast<int>(line.size()) >= max) continue;
    line.Append(key);
    con_write_char(key);
  }
}

}  // namespace

bool con_read_line(ShortString& line, int max) {
  if (max < 0) max = 0;
  if (max > static_cast<int>(ShortString::kCapacity)) max = static_cast<int>(ShortString::kCapacity);
  line.clear();
  const bool copying = g_con.copy_on;
  g_con.copy_on = false;
  const bool entered = read_line_with_echo(line, max);
  g_con.copy_on = copying;
  if (copying) {
    g_con.copy_in_write = true;
    for (std::size_t i = 0; i < line.size(); ++i) copy_message_byte(line[i]);
    if (entered) copy_message_byte(ascii::kLf);
    g_con.copy_in_write = false;
    flush_pending_copy();
  }
  return entered;
}

void con_set_retrace_wait(bool on) { g_con.retrace_wait = on; }

// ---- Video memory and the BIOS cursor --------------------------------------

std::uint8_t* video_memory(std::uint16_t segment) {
  if (segment == kColourSegment) return g_video.colour.data();
  if (segment == kMonoSegment) return g_video.mono.data();
  return nullptr;
}

std::uint16_t video_segment_in_use() { return g_con.segment; }

std::uint16_t bios_get_cursor_shape() { return g_con.cursor_shape; }
void bios_set_cursor_shape(std::uint16_t cx) { g_con.cursor_shape = cx; }
