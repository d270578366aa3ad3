#include "wall/settings.h"

#include "doorkit/core/door_info.h"
#include "doorkit/core/messages.h"
#include "doorkit/kit_state.h"
#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/settings/settings_file.h"

namespace {

using Kind = SettingsEntry::Kind;

// One setting the door knows: where it stands, and how its value is taken
// (false with why for a value it cannot be).
struct SettingRule {
  const char* section;
  const char* key;
  bool (*take)(const SettingsEntry& entry, Settings& s, std::string& why);
};

bool TakeCallerName(const SettingsEntry& e, Settings& s, std::string& why) {
  if (e.kind == Kind::Text && e.text == "real") {
    s.caller.name = CallerName::Real;
  } else if (e.kind == Kind::Text && e.text == "alias") {
    s.caller.name = CallerName::Alias;
  } else {
    why = "must be \"real\" or \"alias\"";
    return false;
  }
  return true;
}

bool TakeConsoleLocal(const SettingsEntry& e, Settings& s, std::string& why) {
  if (e.kind != Kind::YesNo) {
    why = "must be true or false";
    return false;
  }
  s.console.local = e.yes;
  return true;
}

bool TakeYesNo(const SettingsEntry& e, bool& to, std::string& why) {
  if (e.kind != Kind::YesNo) {
    why = "must be true or false";
    return false;
  }
  to = e.yes;
  return true;
}

// A whole number from 0 to high.
bool TakeCount(const SettingsEntry& e, int high, int& to, std::string& why) {
  if (e.kind != Kind::Number || e.number < 0 || e.number > high) {
    why = "must be a whole number from 0 to " + std::to_string(high);
    return false;
  }
  to = static_cast<int>(e.number);
  return true;
}

// A file's path, which the sysop names once and the door opens at each
// visit: a text that a path can be.
bool TakePath(const SettingsEntry& e, std::string& to, std::string& why) {
  if (e.kind != Kind::Text || e.text.size() > ShortString::kCapacity || e.text.find('\0') != std::string::npos) {
    why = "must be the path of a file, in quotes";
    return false;
  }
  to = e.text;
  return true;
}

bool TakeWallShowPoster(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeYesNo(e, s.wall.showPoster, why);
}
bool TakeWallShowDate(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeYesNo(e, s.wall.showDate, why);
}
bool TakeWallHeader(const SettingsEntry& e, Settings& s, std::string& why) {
  s.wall.headerLine = e.line;
  return TakePath(e, s.wall.header, why);
}
bool TakeWallHeaderPlain(const SettingsEntry& e, Settings& s, std::string& why) {
  s.wall.headerPlainLine = e.line;
  return TakePath(e, s.wall.headerPlain, why);
}
// A drop file's security level is a 16-bit number.
bool TakeWallMinLevel(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeCount(e, 32767, s.wall.minLevel, why);
}
bool TakeWallPostsPerDay(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeCount(e, 10000, s.wall.postsPerDay, why);
}
bool TakeWallPostEmpty(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeYesNo(e, s.wall.postEmpty, why);
}

// Names as the drop file gives them, in CP437: a name with a character
// CP437 has not could never match, and is refused rather than ignored.
bool TakeWallTwits(const SettingsEntry& e, Settings& s, std::string& why) {
  if (e.kind != Kind::TextList) {
    why = "must be a list of names, [\"name\", ...]";
    return false;
  }
  std::vector<ShortString> names;
  for (const std::string& name : e.list) {
    ShortString cp437;
    if (!utf8_to_cp437(name, cp437) || cp437.empty()) {
      why = "\"" + name + "\" is no name a caller can have (empty, or a character CP437 has no glyph for)";
      return false;
    }
    names.push_back(cp437);
  }
  s.wall.twits = std::move(names);
  return true;
}

bool TakeWallPipeCodes(const SettingsEntry& e, Settings& s, std::string& why) {
  if (e.kind == Kind::Text && e.text == "keep") {
    s.wall.pipeCodes = PipeCodes::Keep;
  } else if (e.kind == Kind::Text && e.text == "strip") {
    s.wall.pipeCodes = PipeCodes::Strip;
  } else if (e.kind == Kind::Text && (e.text == "colour" || e.text == "color")) {
    s.wall.pipeCodes = PipeCodes::Colour;
  } else {
    why = "must be \"keep\", \"strip\" or \"colour\"";
    return false;
  }
  return true;
}

constexpr SettingRule kRules[] = {
    {"caller", "name", TakeCallerName},
    {"console", "local", TakeConsoleLocal},
    {"wall", "show_poster", TakeWallShowPoster},
    {"wall", "show_date", TakeWallShowDate},
    {"wall", "header", TakeWallHeader},
    {"wall", "header_plain", TakeWallHeaderPlain},
    {"wall", "min_level", TakeWallMinLevel},
    {"wall", "posts_per_day", TakeWallPostsPerDay},
    {"wall", "twits", TakeWallTwits},
    {"wall", "post_empty", TakeWallPostEmpty},
    {"wall", "pipe_codes", TakeWallPipeCodes},
};

const char* PipeCodesName(PipeCodes p) {
  switch (p) {
    case PipeCodes::Keep: return "keep";
    case PipeCodes::Strip: return "strip";
    case PipeCodes::Colour: return "colour";
  }
  return "keep";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string Named(const SettingsFile& file, const SettingsEntry& e) {
  std::string at = file.path + ":" + std::to_string(e.line) + ": ";
  return e.section.empty() ? at + e.key : at + "[" + e.section + "] " + e.key;
}

}  // namespace

void LoadSettings() {
  settings = Settings{};
  const ShortString named = dos_get_env(kSettingsVariable);
  const std::string path = named.empty() ? std::string(kSettingsFile) : std::string(named.view());
  const SettingsFile file = settings_file_read(path.c_str(), !named.empty());
  settings.path = path;
  settings.present = file.present;
  settings.problems = file.problems;
  for (const SettingsEntry& e : file.entries) {
    const SettingRule* rule = nullptr;
    for (const SettingRule& r : kRules) {
      if (e.section == r.section && e.key == r.key) rule = &r;
    }
    if (rule == nullptr) {
      settings.problems.push_back(Named(file, e) + ": no such setting");
      continue;
    }
    std::string why;
    if (!rule->take(e, settings, why)) settings.problems.push_back(Named(file, e) + ": " + why + "; the default holds");
  }
}

std::vector<std::string> SettingsInForce(const Settings& s) {
  const auto yes_no = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string twits = "[";
  for (const ShortString& name : s.wall.twits) {
    if (twits.size() > 1) twits += ", ";
    twits += Quoted(cp437_to_utf8(name));
  }
  twits += "]";
  return {
      std::string("caller.name=") + (s.caller.name == CallerName::Alias ? "alias" : "real"),
      "console.local=" + yes_no(s.console.local),
      "wall.show_poster=" + yes_no(s.wall.showPoster),
      "wall.show_date=" + yes_no(s.wall.showDate),
      "wall.header=" + Quoted(s.wall.header),
      "wall.header_plain=" + Quoted(s.wall.headerPlain),
      "wall.min_level=" + std::to_string(s.wall.minLevel),
      "wall.posts_per_day=" + std::to_string(s.wall.postsPerDay),
      "wall.twits=" + twits,
      "wall.post_empty=" + yes_no(s.wall.postEmpty),
      std::string("wall.pipe_codes=") + PipeCodesName(s.wall.pipeCodes),
  };
}

void ReportSettingsProblems() {
  for (const std::string& problem : settings.problems) ReportStartupLine(problem);
}

void ReportStartupLine(std::string_view line) {
  ShortString text("\xFE ");
  text.Append(line.substr(0, ShortString::kCapacity - 2));
  con_copy_messages(true);
  StartupInfo(text);
  con_copy_messages(false);
}

ShortString PostingName() {
  if (settings.caller.name == CallerName::Alias && !DoorInfo.userAlias.empty()) return DoorInfo.userAlias;
  return DoorInfo.userName;
}
