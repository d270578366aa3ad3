// The ncursesw and terminfo calls that the renderer and the terminal probe
// make, reached through one table. A door linked statically has them built
// in. The shared link (the Debian package's) loads the libraries the first
// time there is a terminal to look at: a headless door, which most of a
// board's nodes are, then maps neither library and pays none of the pages
// that loading them dirties. A door that finds a terminal but cannot load
// them runs headless.
#pragma once

#include <curses.h>

struct term;  // terminfo's TERMINAL, declared in <term.h>

struct CursesCalls {
  // The library's variables, by address.
  WINDOW** stdscr;
  WINDOW** curscr;
  int* colors;
  int* color_pairs;
  int* lines;
  int* cols;
  term** cur_term;

  decltype(&::newterm) newterm;
  decltype(&::set_term) set_term;
  decltype(&::raw) raw;
  decltype(&::noecho) noecho;
  decltype(&::nonl) nonl;
  decltype(&::intrflush) intrflush;
  decltype(&::keypad) keypad;
  decltype(&::nodelay) nodelay;
  decltype(&::set_escdelay) set_escdelay;
  decltype(&::typeahead) typeahead;
  decltype(&::key_defined) key_defined;
  decltype(&::define_key) define_key;
  decltype(&::has_colors) has_colors;
  decltype(&::start_color) start_color;
  decltype(&::assume_default_colors) assume_default_colors;
  decltype(&::init_pair) init_pair;
  decltype(&::setcchar) setcchar;
  decltype(&::wmove) wmove;
  decltype(&::wadd_wchnstr) wadd_wchnstr;
  decltype(&::werase) werase;
  decltype(&::clearok) clearok;
  decltype(&::wrefresh) wrefresh;
  decltype(&::curs_set) curs_set;
  decltype(&::def_prog_mode) def_prog_mode;
  decltype(&::reset_prog_mode) reset_prog_mode;
  decltype(&::endwin) endwin;
  decltype(&::beep) beep;
  decltype(&::wget_wch) wget_wch;
  // terminfo (libtinfo, which libncursesw brings along)
  int (*setupterm)(const char* name, int fd, int* error);
  char* (*tigetstr)(const char* cap);
  int (*tigetnum)(const char* cap);
  int (*del_curterm)(term* terminal);
};

// The calls, loading the libraries first where the link left that to now;
// nullptr when they cannot be had (the console then stays headless).
const CursesCalls* curses_calls();
