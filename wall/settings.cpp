#include "wall/settings.h"

#include "doorkit/core/door_info.h"
#include "doorkit/core/messages.h"
#include "doorkit/kit_state.h"
#include "platform/console/console.h"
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

constexpr SettingRule kRules[] = {
    {"caller", "name", TakeCallerName},
    {"console", "local", TakeConsoleLocal},
};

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
  return {
      std::string("caller.name=") + (s.caller.name == CallerName::Alias ? "alias" : "real"),
      std::string("console.local=") + (s.console.local ? "true" : "false"),
  };
}

void ReportSettingsProblems() {
  if (settings.problems.empty()) return;
  con_copy_messages(true);
  for (const std::string& problem : settings.problems) {
    ShortString line("\xFE ");
    line.Append(std::string_view(problem).substr(0, ShortString::kCapacity - 2));
    StartupInfo(line);
  }
  con_copy_messages(false);
}

ShortString PostingName() {
  if (settings.caller.name == CallerName::Alias && !DoorInfo.userAlias.empty()) return DoorInfo.userAlias;
  return DoorInfo.userName;
}
