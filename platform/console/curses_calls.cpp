/*
 * Fills one table of ncursesw and terminfo entry points, in one of two ways chosen when the door
 * is built. Without TAVREL_LOAD_CURSES the table is a constant whose addresses the linker
 * supplies; with it, load() opens the library and looks up each member by its symbol name. Callers
 * see neither way: they get a const pointer from curses_calls() and go through its members. A new
 * call therefore needs a member in the header, an entry in the constant and a lookup in load().
 */
#include "platform/console/curses_calls.h"

#include <term.h>

// <term.h> names every capability as a macro; these three would rename
// the table's members.
#undef lines
#undef columns

#ifdef TAVREL_LOAD_CURSES
#include "platform/loaded_library.h"
#endif

namespace {

#ifndef TAVREL_LOAD_CURSES

// Initialised by position, so the order must be that of the members in CursesCalls. Swapping two
// entries of one type, such as LINES and COLS or raw and noecho, would still compile and call the
// wrong thing.
const CursesCalls kBuiltIn = {
    &::stdscr,       &::curscr,
    &::COLORS,       &::COLOR_PAIRS,
    &::LINES,        &::COLS,
    &::cur_term,     ::newterm,
    ::set_term,      ::raw,
    ::noecho,        ::nonl,
    ::intrflush,     ::keypad,
    ::nodelay,       ::set_escdelay,
    ::typeahead,     ::key_defined,
    ::define_key,    ::has_colors,
    ::start_color,   ::assume_default_colors,
    ::init_pair,     ::setcchar,
    ::wmove,         ::wadd_wchnstr,
    ::werase,        ::clearok,
    ::wrefresh,      ::curs_set,
    ::def_prog_mode, ::reset_prog_mode,
    ::endwin,        ::beep,
    ::wget_wch,      ::setupterm,
    ::tigetstr,      ::tigetnum,
    ::del_curterm,
};

#else

// Two steps are needed because # does not expand its operand: with a major version of 6 the outer
// macro passes on 6 and the name ends in ".so.6", where a single step would give
// ".so.NCURSES_VERSION_MAJOR".
#define TAVREL_STRINGIFY2(x) #x
#define TAVREL_STRINGIFY(x) TAVREL_STRINGIFY2(x)
// The library of the ABI the door was built against (libtinfo comes with it).
constexpr const char* kLibrary = "libncursesw.so." TAVREL_STRINGIFY(NCURSES_VERSION_MAJOR);

// True only when every lookup succeeds; after false the table may be partly filled and must not be
// used.
bool load(CursesCalls& c) {
  void* library = library_load(kLibrary);
  if (library == nullptr) return false;
  bool ok = library_find(library, "stdscr", c.stdscr) && library_find(library, "curscr", c.curscr) &&
            library_find(library, "COLORS", c.colors) && library_find(library, "COLOR_PAIRS", c.color_pairs) &&
            library_find(library, "LINES", c.lines) && library_find(library, "COLS", c.cols) &&
            library_find(library, "cur_term", c.cur_term);
  // Starting from ok carries an earlier failure through, and && stops at the first missing name.
  ok = ok && library_find(library, "newterm", c.newterm) && library_find(library, "set_term", c.set_term) &&
       library_find(library, "raw", c.raw) && library_find(library, "noecho", c.noecho) &&
       library_find(library, "nonl", c.nonl) && library_find(library, "intrflush", c.intrflush) &&
       library_find(library, "keypad", c.keypad) && library_find(library, "nodelay", c.nodelay) &&
       library_find(library, "set_escdelay", c.set_escdelay) && library_find(library, "typeahead", c.typeahead) &&
       library_find(library, "key_defined", c.key_defined) && library_find(library, "define_key", c.define_key) &&
       library_find(library, "has_colors", c.has_colors) && library_find(library, "start_color", c.start_color) &&
       library_find(library, "assume_default_colors", c.assume_default_colors) &&
       library_find(library, "init_pair", c.init_pair) && library_find(library, "setcchar", c.setcchar) &&
       library_find(library, "wmove", c.wmove) && library_find(library, "wadd_wchnstr", c.wadd_wchnstr) &&
       library_find(library, "werase", c.werase) && library_find(library, "clearok", c.clearok) &&
       library_find(library, "wrefresh", c.wrefresh) && library_find(library, "curs_set", c.curs_set) &&
       library_find(library, "def_prog_mode", c.def_prog_mode) &&
       library_find(library, "reset_prog_mode", c.reset_prog_mode) && library_find(library, "endwin", c.endwin) &&
       library_find(library, "beep", c.beep) && library_find(library, "wget_wch", c.wget_wch);
  // The terminfo calls are asked of the same handle, without opening libtinfo separately.
  ok = ok && library_find(library, "setupterm", c.setupterm) && library_find(library, "tigetstr", c.tigetstr) &&
       library_find(library, "tigetnum", c.tigetnum) && library_find(library, "del_curterm", c.del_curterm);
  // A library without every call is not used at all (and stays loaded:
  // unloading a terminal library is not worth its risks).
  return ok;
}

#endif

}  // namespace

// Callers must test for nullptr, though only the loading build can return it.
const CursesCalls* curses_calls() {
#ifndef TAVREL_LOAD_CURSES
  return &kBuiltIn;
#else
  return library_calls<CursesCalls, load>();
#endif
}
