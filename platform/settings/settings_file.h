// The settings file: TOML, in sections, each key holding a text, a whole
// number, a yes or no, or a list of texts. It is read whole at start-up
// into plain values, each with the line it stands on, for the program to
// hold against the settings it knows; nothing here knows which settings
// there are.
#pragma once

#include <string>
#include <vector>

struct SettingsEntry {
  enum class Kind { Text, Number, YesNo, TextList, Other };
  std::string section;  // the table's dotted name; "" outside any table
  std::string key;
  Kind kind = Kind::Other;
  std::string text;
  long long number = 0;
  bool yes = false;
  std::vector<std::string> list;
  int line = 0;
};

struct SettingsFile {
  std::string path;                    // as it was named
  bool present = false;                // false: there is no such file, and every default holds
  std::vector<SettingsEntry> entries;  // in the file's order
  // What kept the file, or part of it, from being read, each as
  // "path:line: why" (or "path: why").
  std::vector<std::string> problems;
  // The file's mode lets users other than its owner and group read it.
  bool othersMayRead = false;
};

// Reads the file at path. A missing file is no settings at all unless
// mustExist (a file the sysop named), which makes it a problem.
SettingsFile settings_file_read(const char* path, bool mustExist);

// A secret kept in a file of its own (a password a setting names rather
// than holds): its first line, without the line end.
struct SecretFile {
  bool read = false;
  std::string secret;
  std::string problem;  // why it was not read, when it was not
  bool othersMayRead = false;
};
SecretFile settings_secret_read(const char* path);
