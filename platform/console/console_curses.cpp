// The sysop's terminal, driven with ncursesw: paints the console's page of
// video memory (only the rows that changed since the last paint), places
// and shows or hides the cursor, and reads keys for the keyboard queue.
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/ascii.h"
#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/console/console_backend.h"
#include "platform/console/curses_calls.h"

namespace {

constexpr int kEscapeDelayMs = 25;  // long enough for a sequence, short for a lone ESC
constexpr int kRowBytes = kScreenColumns * 2;
constexpr std::uint16_t kCursorHidden = 0x2000;  // bit 5 of the start scan line
constexpr std::uint8_t kBlink = 0x80;
constexpr std::uint8_t kBright = 0x08;

// Sequences that terminals send for keys their terminfo entry may not list
// (a terminal in normal rather than application cursor mode, the Linux
// console's function keys, rxvt's Home and End).
struct ExtraKey {
  const char* sequence;
  int code;
};
constexpr ExtraKey kExtraKeys[] = {
    {"\033[A", KEY_UP},     {"\033[B", KEY_DOWN},    {"\033[C", KEY_RIGHT},   {"\033[D", KEY_LEFT},
    {"\033[H", KEY_HOME},   {"\033[F", KEY_END},     {"\033OA", KEY_UP},      {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT},  {"\033OD", KEY_LEFT},    {"\033OH", KEY_HOME},    {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME},  {"\033[4~", KEY_END},    {"\033[7~", KEY_HOME},   {"\033[8~", KEY_END},
    {"\033[2~", KEY_IC},    {"\033[3~", KEY_DC},     {"\033[5~", KEY_PPAGE},  {"\033[6~", KEY_NPAGE},
    {"\033OP", KEY_F(1)},   {"\033OQ", KEY_F(2)},    {"\033OR", KEY_F(3)},    {"\033OS", KEY_F(4)},
    {"\033[11~", KEY_F(1)}, {"\033[12~", KEY_F(2)},  {"\033[13~", KEY_F(3)},  {"\033[14~", KEY_F(4)},
    {"\033[15~", KEY_F(5)}, {"\033[17~", KEY_F(6)},  {"\033[18~", KEY_F(7)},  {"\033[19~", KEY_F(8)},
    {"\033[20~", KEY_F(9)}, {"\033[21~", KEY_F(10)}, {"\033[23~", KEY_F(11)}, {"\033[24~", KEY_F(12)},
    {"\033[[A", KEY_F(1)},  {"\033[[B", KEY_F(2)},   {"\033[[C", KEY_F(3)},   {"\033[[D", KEY_F(4)},
    {"\033[[E", KEY_F(5)},
};

struct CellLook {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool invisible = false;  // a monochrome attribute that shows nothing
};

// Whole memory pages of its own: a headless door, which never writes it,
// shares none of them with state it does write.
struct alignas(4096) Terminal {
  SCREEN* screen = nullptr;
  bool pending = false;  // looked at, not yet taken over
  bool started = false;
  bool suspended = false;
  bool ended = false;
  bool colour = false;        // colour pairs set up for the PC's attributes
  bool shows_colour = false;  // what the terminfo entry says, known before the terminal is taken
  bool utf8 = true;
  bool repaint_all = true;
  // What the terminal shows now, as video memory bytes.
  std::uint8_t shadow[kScreenBytes] = {};
  int shown_col = -1;
  int shown_row = -1;
  int shown_visible = -1;  // unknown
  CellLook looks[256] = {};
  // Asking the terminal for keys is a system call, and the key test is
  // polled in tight loops: keys are fetched after each paint (the machine
  // paints before it sleeps, so a key that woke it is fetched at once) and
  // otherwise at most once a clock tick of the coarse clock.
  bool keys_due = true;
  std::int64_t keys_fetched_ns = 0;
};
Terminal g_term;
// The terminal library's calls, once term_start has found a terminal.
const CursesCalls* g_cc = nullptr;

// PC colour numbers put red in bit 2 and blue in bit 0; curses the other
// way round. The bright bit stays bit 3 on a terminal with 16 colours.
short curses_colour(int pc) { return static_cast<short>((pc & 0x0A) | ((pc & 1) << 2) | ((pc & 4) >> 2)); }

// Pair 0 cannot be redefined, and an 8-colour terminal often offers only
// 64 pairs: numbering them so that light grey on black is pair 0 (made so
// with assume_default_colors) fits every combination in.
short pair_number(int fg, int bg, int fg_count) { return static_cast<short>(bg * fg_count + (fg ^ 7)); }

void set_up_colours() {
  g_cc->start_color();
  const int fg_count = (*g_cc->colors >= 16 && *g_cc->color_pairs >= 16 * 8) ? 16 : 8;
  g_term.colour = *g_cc->color_pairs >= 8 * 8;
  if (!g_term.colour) return;
  g_cc->assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int bg = 0; bg < 8; ++bg) {
    for (int fg = 0; fg < fg_count; ++fg) {
      const short pair = pair_number(fg, bg, fg_count);
      if (pair != 0) g_cc->init_pair(pair, curses_colour(fg), curses_colour(bg));
    }
  }
  for (int a = 0; a < 256; ++a) {
    CellLook& look = g_term.looks[a];
    const int fg = a & 0x0F;
    const int bg = (a >> 4) & 0x07;
    look.attrs = (a & kBlink) ? A_BLINK : A_NORMAL;
    if (fg_count == 16) {
      look.pair = pair_number(fg, bg, 16);
    } else {
      look.pair = pair_number(fg & 7, bg, 8);
      if (fg & kBright) look.attrs |= A_BOLD;
    }
  }
}

// A display without colour shows the attributes as a monochrome adapter
// does: a background means reverse video, blue foreground on black means
// underline, black on black nothing at all. Dark grey, which a colour
// screen shows, is kept visible as dim text.
void set_up_monochrome() {
  for (int a = 0; a < 256; ++a) {
    CellLook& look = g_term.looks[a];
    const int fg = a & 0x07;
    const int bg = (a >> 4) & 0x07;
    look.attrs = A_NORMAL;
    if (bg != 0) {
      look.attrs |= A_REVERSE;
    } else if (fg == 0) {
      if (a & kBright) {
        look.attrs |= A_DIM;
      } else {
        look.invisible = true;
      }
    } else if (fg == 1) {
      look.attrs |= A_UNDERLINE;
    }
    if ((a & kBright) && fg != 0) look.attrs |= A_BOLD;
    if (a & kBlink) look.attrs |= A_BLINK;
  }
}

// The cell's character as the terminal can take it: the picture itself in
// a UTF-8 locale; otherwise an ASCII look-alike or a shape of the
// terminal's line-drawing set (its alternate character set), so that boxes
// stay boxes.
void cell_text(std::uint8_t c, wchar_t& text, attr_t& attrs) {
  if (g_term.utf8) {
    text = c == 0x00 ? L' ' : static_cast<wchar_t>(cp437_to_unicode(c));
    return;
  }
  const NarrowGlyph narrow = cp437_narrow(c);
  text = static_cast<wchar_t>(narrow.ch);
  if (narrow.line_drawing) attrs |= A_ALTCHARSET;
}

// Paints the cells first..end-1 of a row; only those changed.
void paint_row(int row, const std::uint8_t* cells, int first, int end) {
  cchar_t line[kScreenColumns];
  for (int c = first; c < end; ++c) {
    const CellLook& look = g_term.looks[cells[c * 2 + 1]];
    wchar_t text[2] = {L' ', L'\0'};
    attr_t attrs = look.attrs;
    if (!look.invisible) cell_text(cells[c * 2], text[0], attrs);
    g_cc->setcchar(&line[c - first], text, attrs, look.pair, nullptr);
  }
  if (g_cc->wmove(*g_cc->stdscr, row, first) != ERR) g_cc->wadd_wchnstr(*g_cc->stdscr, line, end - first);
}

void stop_at_exit() { con_shutdown(); }

constexpr std::int64_t kKeyFetchIntervalNs = 2'000'000;

std::int64_t coarse_now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return ts.tv_sec * 1'000'000'000LL + ts.tv_nsec;
}

// Feeds one key that ncurses reported into the queue.
void queue_key(int status, wint_t ch) {
  std::uint8_t bytes[2];
  const int n = kbd_translate_key(status == KEY_CODE_YES, static_cast<std::uint32_t>(ch), bytes);
  kbd_queue_push(bytes, n, 0);
}

// A terminal whose line editing and echo are both off is already some
// program's screen (another door the BBS started on the same terminal):
// taking it over would save that program's raw mode and leave it behind.
bool in_use_by_another() {
  termios t{};
  return tcgetattr(STDIN_FILENO, &t) == 0 && (t.c_lflag & (ICANON | ECHO)) == 0;
}

}  // namespace

// The terminal is looked at when the program starts (its terminfo entry,
// whether it shows colour) and taken over at its first use: a caller whom
// the drop file later finds on the same terminal (the standard streams)
// then never receives the set-up of the sysop's screen.
bool term_start() {
  // Only the character set is the sysop's to choose (ncursesw needs it to
  // draw and read UTF-8); the other categories keep the C rules, and not
  // loading them spares every start a few dozen file lookups.
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  g_term.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  g_cc = curses_calls();
  if (g_cc == nullptr) return false;
  TermProbe probe;
  if (!term_probe(*g_cc, probe) || !probe.addressable || in_use_by_another()) return false;
  g_term.shows_colour = probe.colour;
  g_term.pending = true;
  return true;
}

namespace {

// Takes the terminal over, the first time it is used; false when it cannot
// be after all (the console then shows nothing, and its kept messages still
// reach standard error at the end).
bool take() {
  if (!g_term.pending) return g_term.started;
  g_term.pending = false;
  if (in_use_by_another()) {
    g_term.ended = true;
    return false;
  }
  // In raw mode no key stops the door, and a stop handler of the terminal
  // library would cost two system calls at every paint; a program the
  // door starts gets every signal back at its default.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGTSTP, &ignore, nullptr);
  g_term.screen = g_cc->newterm(nullptr, stdout, stdin);
  if (g_term.screen == nullptr) {
    g_term.ended = true;
    return false;
  }
  g_cc->set_term(g_term.screen);
  g_cc->raw();
  g_cc->noecho();
  g_cc->nonl();
  g_cc->intrflush(*g_cc->stdscr, FALSE);
  g_cc->keypad(*g_cc->stdscr, TRUE);
  g_cc->nodelay(*g_cc->stdscr, TRUE);
  g_cc->set_escdelay(kEscapeDelayMs);
  // A paint is small and the keys are fetched right after it; checking for
  // typed-ahead input in the middle of it only costs system calls.
  g_cc->typeahead(-1);
  for (const ExtraKey& key : kExtraKeys) {
    if (g_cc->key_defined(key.sequence) == 0) g_cc->define_key(key.sequence, key.code);
  }
  if (g_cc->has_colors()) {
    set_up_colours();
  } else {
    set_up_monochrome();
  }
  g_term.started = true;
  g_term.repaint_all = true;
  static bool exit_hook = false;
  if (!exit_hook) {
    exit_hook = true;
    std::atexit(stop_at_exit);
  }
  return true;
}

}  // namespace

bool term_has_colour() { return g_term.shows_colour; }

[[gnu::hot]] bool term_active() { return (g_term.started || g_term.pending) && !g_term.suspended && !g_term.ended; }

void term_render() {
  if (!term_active() || !take()) return;
  const std::uint8_t* page = con_screen_page();
  const int rows = *g_cc->lines < kScreenRows ? *g_cc->lines : kScreenRows;
  const int columns = *g_cc->cols < kScreenColumns ? *g_cc->cols : kScreenColumns;
  bool changed = false;
  if (g_term.repaint_all) {
    g_cc->werase(*g_cc->stdscr);
    g_cc->clearok(*g_cc->curscr, TRUE);
    g_term.shown_col = -1;
    g_term.shown_visible = -1;
  }
  for (int r = 0; r < kScreenRows; ++r) {
    const std::uint8_t* cells = page + r * kRowBytes;
    std::uint8_t* shown = g_term.shadow + r * kRowBytes;
    if (!g_term.repaint_all && std::memcmp(cells, shown, kRowBytes) == 0) continue;
    // An echoed key changes one cell: only the changed span is handed to
    // ncurses, which then compares no more than that.
    int first = 0;
    int end = columns;
    if (!g_term.repaint_all) {
      while (first < end && std::memcmp(cells + first * 2, shown + first * 2, 2) == 0) ++first;
      while (end > first && std::memcmp(cells + (end - 1) * 2, shown + (end - 1) * 2, 2) == 0) --end;
    }
    std::memcpy(shown, cells, kRowBytes);
    if (r < rows && first < end) paint_row(r, cells, first, end);
    changed = true;
  }
  g_term.repaint_all = false;
  const int col = con_cursor_column();
  const int row = con_cursor_row();
  if (changed || col != g_term.shown_col || row != g_term.shown_row) {
    if (row <= rows && col <= columns) g_cc->wmove(*g_cc->stdscr, row - 1, col - 1);
    g_term.shown_col = col;
    g_term.shown_row = row;
    changed = true;
  }
  const int visible = (bios_get_cursor_shape() & kCursorHidden) ? 0 : 1;
  if (visible != g_term.shown_visible) {
    g_cc->curs_set(visible);
    g_term.shown_visible = visible;
    changed = true;
  }
  if (changed) g_cc->wrefresh(*g_cc->stdscr);
  g_term.keys_due = true;
}

void term_suspend() {
  // A terminal not yet taken is the sysop's as it is.
  if (!term_active() || g_term.pending) return;
  g_cc->def_prog_mode();
  g_cc->endwin();
  g_term.suspended = true;
}

void term_resume() {
  if (!g_term.started || g_term.ended || !g_term.suspended) return;
  g_cc->reset_prog_mode();
  g_term.suspended = false;
  g_term.repaint_all = true;
  term_render();
}

void term_stop() {
  if (g_term.pending) {
    // Never taken: nothing to give back.
    g_term.pending = false;
    g_term.ended = true;
    return;
  }
  if (!g_term.started || g_term.ended) return;
  if (g_term.suspended) {
    // endwin has given the terminal back already.
    g_term.ended = true;
    return;
  }
  g_cc->curs_set(1);
  g_cc->endwin();
  g_term.ended = true;
}

void term_lose() {
  g_term.pending = false;
  g_term.ended = true;
}

void term_beep() {
  if (term_active() && take()) g_cc->beep();
}

void term_pump_keys() {
  if (!term_active() || !take()) return;
  const std::int64_t now = coarse_now_ns();
  if (!g_term.keys_due && now - g_term.keys_fetched_ns < kKeyFetchIntervalNs) return;
  g_term.keys_due = false;
  g_term.keys_fetched_ns = now;
  wint_t ch;
  int status = g_cc->wget_wch(*g_cc->stdscr, &ch);
  while (status != ERR) {
    if (status == KEY_CODE_YES && ch == KEY_RESIZE) {
      g_term.repaint_all = true;
    } else if (status == OK && ch == ascii::kEsc) {
      // Alt sends ESC before the key; an ESC with nothing hard behind it
      // is the Escape key itself.
      wint_t next;
      const int next_status = g_cc->wget_wch(*g_cc->stdscr, &next);
      const std::uint8_t scan = next_status == OK ? kbd_alt_scan_code(next) : 0;
      if (scan != 0) {
        const std::uint8_t alt[2] = {0x00, scan};
        kbd_queue_push(alt, 2, 0);
        status = g_cc->wget_wch(*g_cc->stdscr, &ch);
      } else {
        queue_key(status, ch);
        status = next_status;
        ch = next;
      }
      continue;
    } else {
      queue_key(status, ch);
    }
    status = g_cc->wget_wch(*g_cc->stdscr, &ch);
  }
  if (g_term.repaint_all) term_render();
}

void term_keys_found_idle() {
  // A fetch now would only ask the kernel again what its poll just said.
  g_term.keys_due = false;
  g_term.keys_fetched_ns = coarse_now_ns();
}

int term_key_fd() { return term_active() ? STDIN_FILENO : -1; }
