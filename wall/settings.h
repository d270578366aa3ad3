// The door's settings beyond the five-line configuration: tavrel-wall.toml
// in the door's directory (TAVREL_SETTINGS may name another file), read
// once at start into one typed record, a section a concern. Without the
// file every setting has its default, which is the door as it always was.
// A key, type or value that is wrong is one message naming the file, line
// and key, and that setting keeps its default.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/short_string.h"
#include "wall/program_state.h"

constexpr const char* kSettingsFile = "tavrel-wall.toml";
constexpr const char* kSettingsVariable = "TAVREL_SETTINGS";

// The settings in force, as LoadSettings left them, are the owner's
// (program_state.h).

// Reads the file (TAVREL_SETTINGS, else kSettingsFile in the current
// directory) into settings; problems are kept there, not reported.
void LoadSettings();
// Each setting in force as "section.key=value", for the sysop to read.
std::vector<std::string> SettingsInForce(const Settings& s);
// The problems found, each as a start-up line on the console (and so in
// the BBS's log), before anything else of the visit.
void ReportSettingsProblems();
// One line for the sysop at start, as the settings' problems are given:
// after the 0xFE prefix on the console, and copied for the BBS's log.
void ReportStartupLine(std::string_view line);

// The name that goes on the wall and into user.log: the alias or handle
// when [caller] name asks for it and the drop file gave one, else the
// caller's name.
ShortString PostingName();
