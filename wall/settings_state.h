// The door's settings as one typed record, a section a concern; every
// field's default is the door as it always was.
#pragma once

#include <string>
#include <vector>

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

struct Settings {
  std::string path;      // the file read, or looked for
  bool present = false;  // the file was there
  CallerSettings caller;
  ConsoleSettings console;
  // "file:line: [section] key: why", in the file's order.
  std::vector<std::string> problems;
};
