// The seams between the console's own parts: the screen and its operations
// (console.cpp), the keyboard queue and its key translation (keyboard.cpp)
// and the terminal behind both (console_curses.cpp, the only part that
// drives ncurses). Nothing
// outside the console includes this.
#pragma once

#include <cstdint>

// ---- The screen, for the renderer -------------------------------------------

// The page the console writes through.
const std::uint8_t* con_screen_page();
// The cursor on the whole screen, 1-based.
int con_cursor_column();
int con_cursor_row();
// Whether the console's output has been noted as activity since the
// machine last looked; clearing it makes the next write report again.
void con_clear_activity_note();
// Whether a terminal is the console's and is ours to draw on now
// (term_active), asked of the console's own state first: a headless door's
// every wake-up then leaves the renderer's pages alone.
bool con_terminal_active();

// ---- The machine behind the console ------------------------------------------

// Each calls its hook (see con_set_hooks), when one is set.
void con_hook_activity();
void con_hook_poll();
void con_hook_waiting();
bool con_hook_line_on_stdio();

// ---- The keyboard queue -----------------------------------------------------

// Appends key bytes (one key: 1 byte, or 0 and a scan code) that become
// available at the given monotonic time (0: at once). A key that does not
// fit whole is dropped.
void kbd_queue_push(const std::uint8_t* bytes, int n, std::int64_t at_micros);
void kbd_queue_clear();
bool kbd_queue_empty();
// Whether a test scripted keys since the queue was last cleared.
bool kbd_queue_scripted();

// ---- The terminal -----------------------------------------------------------

// What the terminal's terminfo entry says; false when it has none.
struct TermProbe {
  bool addressable = false;  // the cursor can be placed
  bool colour = false;
};
struct CursesCalls;
bool term_probe(const CursesCalls& calls, TermProbe& probe);
// Readies the terminal, to be taken over at its first use; false when it
// cannot be driven (no terminfo entry, no cursor addressing), and the
// console stays headless.
bool term_start();
// Whether the terminal shows colour (else the start mode is 7).
bool term_has_colour();
// True while the terminal is ours: started, not suspended, not ended.
bool term_active();
void term_render();
void term_suspend();
void term_resume();
// Gives the terminal back for good.
void term_stop();
// The terminal is gone: it is let go without a word written to it.
void term_lose();
void term_beep();
// Moves whatever keys the terminal holds into the keyboard queue.
void term_pump_keys();
// The key descriptor was just seen empty by someone else's poll.
void term_keys_found_idle();
int term_key_fd();
