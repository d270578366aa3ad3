// The sysop's local console: an 80 x 25 text screen in emulated video memory
// with a text window, a cursor, a current attribute and the console's
// character output (wrap, scroll, CR, LF, BS, BEL), and the local keyboard.
//
// The screen lives in video memory at the segment that the start video mode
// gives (B800h, or B000h for mode 7). A renderer paints it onto the sysop's
// terminal with ncursesw at every waiting call, never byte by byte. With no
// terminal to paint on (none attached, or the caller's line is on the
// standard streams) the console is headless: the screen lives in memory only
// and no key ever arrives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/short_string.h"

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;
constexpr int kScreenBytes = kScreenColumns * kScreenRows * 2;

// ---- Bringing the console up and down --------------------------------------

enum class ConsoleKind {
  Terminal,  // painted on the sysop's terminal with ncursesw
  Headless,  // memory only
};

// Chooses the backend from the environment: a terminal on standard input and
// output, unless the caller's line is on them, the program said it wants
// no local screen, or another program has the terminal raw already (then
// headless). Safe to call more than once; the first call decides.
void con_startup();
// Before con_startup: false runs the console headless whatever the
// standard streams are (a BBS that starts its doors on its own terminal).
void con_set_local_screen(bool wanted);
// The caller's line turned out to be on standard input and output after
// the console took them: the terminal is given back and the console goes on
// headless, writing what it kept to standard error.
void con_give_terminal_to_line();
// Gives the sysop's terminal back in its normal mode. Idempotent.
void con_shutdown();
// The sysop's terminal hung up (its descriptor says so: an ssh session
// dropped, a pane closed): from now on the console is headless, nothing is
// painted or read there, and nothing is given back to it at the end.
void con_terminal_hung_up();
// Whether that happened.
bool con_terminal_lost();
// Whether the sysop has a keyboard: a terminal that is there, or (in tests)
// a headless console given scripted keys.
bool con_has_keyboard();
// For tests: a headless console with a scripted keyboard (see kbd_script),
// everything as at power-on; start_video_mode 7 puts the screen at B000h.
void con_reset_headless(int start_video_mode = 3);
ConsoleKind con_kind();
// The video mode in force when the program started: 7 when the sysop's
// terminal has no colour, else 3.
int con_start_video_mode();

// While on, what the console is given to write is also copied to standard
// error, as UTF-8 with control bytes left out: on a headless console this is
// how start-up, drop-file and fatal-error messages reach the BBS's log. On a
// terminal console the copy is kept and written to standard error when the
// terminal is given back, so the sysop still reads why the door ended.
void con_copy_messages(bool on);

// Hands the terminal back in its normal mode for a child program (the DOS
// shell) and takes it over again afterwards, repainting everything.
void con_suspend();
void con_resume();

// ---- The screen (Turbo-style console operations) --------------------------

// The window, 1-based whole-screen coordinates; the cursor goes to its top
// left. An invalid rectangle is ignored.
void con_window(int x1, int y1, int x2, int y2);
// Cursor relative to the window, 1-based.
int con_where_x();
int con_where_y();
// A target outside the window leaves the cursor where it is.
void con_goto_xy(int x, int y);
std::uint8_t con_text_attr();
void con_set_text_attr(std::uint8_t attr);
// Blanks in the current attribute; cursor to 1,1.
void con_clear_window();
// From the cursor to the window's right edge.
void con_clear_eol();
// At the cursor in the current attribute; wraps at the window's right edge,
// scrolls the window at its bottom; CR, LF, BS (not past column 1) and BEL
// act, every other byte shows as its code page 437 glyph.
void con_write_char(std::uint8_t c);
// The same as con_write_char for each of the n bytes in turn, with the cells
// of a row written in one go: the way a run of text reaches the screen.
void con_write_run(const std::uint8_t* bytes, std::size_t n);
void con_write(const ShortString& text);
// Right-aligned in at least width columns; a wider number is written whole.
void con_write_number(std::int32_t value, int width);
// Line input with echo up to Enter; BS erases. Keeps at most max bytes.
// Returns false at once when no key can ever arrive (a headless console with
// no scripted keys left), so a caller never waits for a keyboard that is not
// there.
bool con_read_line(ShortString& line, int max = 255);
// The retrace wait for direct screen writes (a CGA matter); kept as a
// setting, it has no effect here.
void con_set_retrace_wait(bool on);

// ---- Video memory and the BIOS cursor --------------------------------------

// The 4000 bytes of page 0 at this segment (B800h or B000h); nullptr for any
// other segment.
std::uint8_t* video_memory(std::uint16_t segment);
// The segment the console writes through: B000h in mode 7, else B800h.
std::uint16_t video_segment_in_use();
// int 10h, AH=03h (read cursor shape, page 0) and AH=01h (set it). Bit 5 of
// the start line (CX & 2000h) hides the cursor on the sysop's terminal.
std::uint16_t bios_get_cursor_shape();
void bios_set_cursor_shape(std::uint16_t cx);

// ---- The keyboard ----------------------------------------------------------

// True when a key is waiting; consumes nothing. A polling call.
bool kbd_key_pressed();
// One byte; an extended key comes as 0 and then its PC scan code on the next
// read (F6 40h, F7 41h, F9 43h, F10 44h, HOME 47h, Alt-D 20h, ...). Enter
// is CR, Backspace BS, Escape ESC; typed UTF-8 comes as its CP437 byte where
// code page 437 has the glyph. Waits when no key is there (never returns on
// a headless console without scripted keys: test kbd_key_pressed first).
std::uint8_t kbd_read_key();
// The first byte of every extended key.
constexpr std::uint8_t kKeyExtended = 0x00;

// For tests: keys that a headless console delivers, in order. Each byte is
// one key byte as kbd_read_key returns it (so "\0\x40" is F6; pass the
// length when the keys hold a 0). The _at form makes the keys available only
// once the monotonic clock reaches the given time (and asks the manual
// clock to wake there).
// Scripting keys (none too) gives the headless console its keyboard.
void kbd_script(const std::uint8_t* bytes, int n);
void kbd_script(const char* bytes);
void kbd_script_at(std::int64_t micros, const std::uint8_t* bytes, int n);

// How a key that ncurses reports (wget_wch) reaches the program: a
// character (function_key false) or a KEY_ code (function_key true, when
// wget_wch answered KEY_CODE_YES) gives 0-2 PC key bytes in out; the result
// is their count, 0 for a key the PC has no code for.
int kbd_translate_key(bool function_key, std::uint32_t code, std::uint8_t out[2]);
// The scan code of Alt with this key (a letter of either case, a digit,
// "-" or "="), or 0; terminals send Alt as ESC before the key.
std::uint8_t kbd_alt_scan_code(std::uint32_t ch);

// ---- For the machine ----------------------------------------------------------

// The descriptor keys arrive on, for the idle poll; -1 when headless.
int con_key_fd();
// Paints what changed in video memory (and the cursor) onto the terminal.
void con_render();
// The machine's poll has just found the key descriptor with nothing to
// read: the keys need no fetch of their own until the next interval.
void con_keys_found_idle();

// What the console tells the machine behind it, and the one thing it asks,
// through calls the machine sets as the program starts; the console itself
// knows no machine. A hook left unset does nothing (the line: not on the
// standard streams).
struct ConsoleHooks {
  // Output was written or a key taken: the program is busy.
  void (*activity)() = nullptr;
  // The key test: a polling call.
  void (*poll)() = nullptr;
  // Whether the caller's line is on standard input and output, where the
  // console must not take the terminal.
  bool (*line_on_stdio)() = nullptr;
};
void con_set_hooks(const ConsoleHooks& hooks);
// Called once a pass of the keyboard's own wait for a key (a local logon's
// name), where an end asked for from outside must still end the program:
// DOS sets its break check here (halt.h).
void con_set_wait_hook(void (*waiting)());
