// The door's settings as one typed record, a section a concern; every
// field's default is the door as it always was.
#pragma once

#include <string>
#include <vector>

#include "platform/short_string.h"

// [caller]
enum class CallerName {
  Real,   // the caller's name from the drop file
  Alias,  // the alias or handle, where the drop file has one
};
struct CallerSettings {
  CallerName name = CallerName::Real;
};

// [console]
struct ConsoleSettings {
  // false: no local screen whatever the standard streams are (a BBS that
  // runs its doors on its own terminal).
  bool local = true;
};

// [wall]
enum class PipeCodes {
  Keep,    // stored and shown as typed
  Strip,   // taken out before the comment is stored
  Colour,  // stored as typed; colours on an ANSI screen, taken out elsewhere
};
struct WallSettings {
  // Beside each line, dimmed: who posted it, and the day.
  bool showPoster = false;
  bool showDate = false;
  // The board's own art instead of the built-in banner, for an ANSI and a
  // plain caller; empty: the banner. Paths as the sysop wrote them.
  std::string header;
  std::string headerPlain;
  // The lines of the file that named them, for what the sysop is told.
  int headerLine = 0;
  int headerPlainLine = 0;
  // A caller below this security level reads the wall but may not post.
  int minLevel = 0;
  // Posts a poster may make in 24 hours; 0: no limit.
  int postsPerDay = 0;
  // Names that may read but not post, in CP437, compared without case.
  std::vector<ShortString> twits;
  // true: an empty comment is posted as it always was, pushing a line off.
  bool postEmpty = false;
  PipeCodes pipeCodes = PipeCodes::Keep;
};

struct Settings {
  std::string path;      // the file read, or looked for
  bool present = false;  // the file was there
  CallerSettings caller;
  ConsoleSettings console;
  WallSettings wall;
  // "file:line: [section] key: why", in the file's order.
  std::vector<std::string> problems;
};
