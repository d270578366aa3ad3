/*
 * Reads the settings file into the one settings record and gives that record back in words for the
 * sysop. LoadSettings starts from the defaults, finds each entry's rule in kRules and hands the
 * entry to the rule's take function, which either stores the value or returns false with the
 * reason. A refused entry becomes a problem and loading goes on; FinishNet then judges [net] as a
 * whole, since its keys depend on one another. Problems wait in the record until
 * ReportSettingsProblems, so LoadSettings has to run first, as it does for PostingName.
 */
#include "wall/settings.h"

#include "doorkit/core/door_info.h"
#include "doorkit/core/messages.h"
#include "doorkit/kit_state.h"
#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/ascii.h"
#include "platform/settings/settings_file.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/store/wall_store.h"

namespace {

using Kind = SettingsEntry::Kind;

// One setting the door knows: where it stands, and how its value is taken
// (false with why for a value it cannot be).
struct SettingRule {
  const char* section;
  const char* key;
  // A take function that returns false must have set why and left the setting's value as it was:
  // LoadSettings prints why and tells the sysop that the default holds. It gets the whole record
  // because some keys write more than one field, or add a problem of their own.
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
  // The range is checked on the number as read, before the cast below, so the cast cannot change
  // the value.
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
  // An empty text passes: for the wall's header it means the built-in banner, and for the net's
  // directories FinishNet counts it as missing. A NUL is refused because a path handed on as a C
  // string would end there.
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
  // The line is noted before the path is judged, so it is set even when the path is refused.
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

// Names in CP437: a name with a character CP437 has not could never match,
// and is refused rather than ignored. what: what such a name is.
bool TakeNames(const SettingsEntry& e, std::vector<ShortString>& to, const char* what, std::string& why) {
  if (e.kind != Kind::TextList) {
    why = "must be a list of names, [\"name\", ...]";
    return false;
  }
  // Gathered in a local list and moved over only when each name has passed: one bad name refuses
  // the whole list and leaves the setting as it was.
  std::vector<ShortString> names;
  for (const std::string& name : e.list) {
    ShortString cp437;
    if (!utf8_to_cp437(name, cp437) || cp437.empty()) {
      why = "\"" + name + "\" is no " + what + " (empty, or a character CP437 has no glyph for)";
      return false;
    }
    names.push_back(cp437);
  }
  to = std::move(names);
  return true;
}

// Names as the drop file gives them.
bool TakeWallTwits(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeNames(e, s.wall.twits, "name a caller can have", why);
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

bool TakeAddress(const SettingsEntry& e, FtnAddress& to, bool point, std::string& why) {
  FtnAddress a;
  // The same parser serves both keys, and the point number tells them apart: "1:2/3.4" is taken
  // for point and refused for boss, "1:2/3" the other way round.
  if (e.kind != Kind::Text || !FtnParseAddress(e.text, a) || (point ? a.point == 0 : a.point != 0)) {
    why = point ? "must be the door's point address, \"zone:net/node.point\", in quotes"
                : "must be a node's address, \"zone:net/node\", in quotes";
    return false;
  }
  to = a;
  return true;
}

// A text that goes on the wall or into a packet, in CP437.
bool TakeCp437(const SettingsEntry& e, std::size_t max, ShortString& to, std::string& why) {
  ShortString cp437;
  // The length is counted after conversion, one byte a character, so an accented letter that takes
  // two bytes in UTF-8 counts once. A text with control characters is refused, not quietly
  // shortened.
  if (e.kind != Kind::Text || !utf8_to_cp437(e.text, cp437) || cp437.empty() || cp437.size() > max ||
      WithoutControls(cp437) != cp437) {
    why = "must be a text of 1 to " + std::to_string(max) + " characters CP437 has, in quotes";
    return false;
  }
  to = cp437;
  return true;
}

bool TakeNetPoint(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeAddress(e, s.net.point, true, why);
}
bool TakeNetBoss(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeAddress(e, s.net.boss, false, why);
}
bool TakeNetArea(const SettingsEntry& e, Settings& s, std::string& why) {
  if (e.kind != Kind::Text || e.text.empty() || e.text.size() > 60 ||
      e.text.find_first_of(" \t\r\n") != std::string::npos) {
    why = "must be the echo's tag, one word, in quotes";
    return false;
  }
  s.net.area = e.text;
  // The tag is kept in capitals, so the case the sysop typed makes no difference. The cast to an
  // unsigned byte keeps a character above 0x7F from going in as a negative number where char is
  // signed.
  for (char& c : s.net.area) c = static_cast<char>(ascii::ToUpper(static_cast<std::uint8_t>(c)));
  return true;
}
bool TakeNetInbound(const SettingsEntry& e, Settings& s, std::string& why) { return TakePath(e, s.net.inbound, why); }
bool TakeNetOutbound(const SettingsEntry& e, Settings& s, std::string& why) { return TakePath(e, s.net.outbound, why); }
bool TakeNetOutboundZone(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeCount(e, 65535, s.net.outboundZone, why);
}
bool TakeNetPassword(const SettingsEntry& e, Settings& s, std::string& why) {
  // The packet's password field holds eight characters.
  if (e.kind != Kind::Text || e.text.size() > 8 || e.text.find('\0') != std::string::npos) {
    why = "must be the packet password, at most 8 characters, in quotes";
    return false;
  }
  s.net.password = e.text;
  s.net.passwordFrom = s.path;
  return true;
}
bool TakeNetPasswordFile(const SettingsEntry& e, Settings& s, std::string& why) {
  std::string path;
  // The path goes into a local because the record keeps it only as passwordFrom, and only once the
  // file has given a usable password.
  if (!TakePath(e, path, why)) return false;
  const SecretFile secret = settings_secret_read(path.c_str());
  if (!secret.read) {
    why = path + ": " + secret.problem;
    return false;
  }
  if (secret.secret.size() > 8) {
    why = path + ": the packet password holds at most 8 characters";
    return false;
  }
  // The password key writes these same two fields, so when both keys are given the entry taken
  // last holds.
  s.net.password = secret.secret;
  s.net.passwordFrom = path;
  // A warning, not a refusal: the password is in force and the function still returns true.
  if (secret.othersMayRead) {
    s.problems.push_back(path + ": holds the packet password, and other users may read it: chmod o-r " + path);
  }
  return true;
}
bool TakeNetBoard(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeCp437(e, kOnelinerSourceMax, s.net.board, why);
}
bool TakeNetOrigin(const SettingsEntry& e, Settings& s, std::string& why) {
  // " * Origin: " and " (zone:net/node.point@domain)" around it, in 79 columns.
  return TakeCp437(e, 40, s.net.origin, why);
}
bool TakeNetTwitAuthors(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeNames(e, s.net.twitAuthors, "name a caller can have", why);
}
bool TakeNetTwitBoards(const SettingsEntry& e, Settings& s, std::string& why) {
  std::vector<ShortString> names;
  if (!TakeNames(e, names, "board or address", why)) return false;
  // Both lists are emptied first, as they are filled from one key and together stand for its whole
  // value.
  s.net.twitBoards.clear();
  s.net.twitAddresses.clear();
  for (const ShortString& name : names) {
    FtnAddress a;
    // What parses as an address is matched as an address and the rest as a board's name: "1:2/3"
    // goes to twitAddresses, "Night Owl" to twitBoards.
    if (FtnParseAddress(name.view(), a)) {
      s.net.twitAddresses.push_back(a);
    } else {
      s.net.twitBoards.push_back(name);
    }
  }
  return true;
}
bool TakeNetLinesPerHour(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeCount(e, 1000, s.net.linesPerHour, why);
}
bool TakeNetMaxSkew(const SettingsEntry& e, Settings& s, std::string& why) {
  // At most one day, 1440 minutes.
  return TakeCount(e, 24 * 60, s.net.maxSkewMinutes, why);
}
bool TakeNetMaxAge(const SettingsEntry& e, Settings& s, std::string& why) {
  if (!TakeCount(e, 3650, s.net.maxAgeDays, why)) return false;
  // TakeCount allows 0 and has already stored it by now, so the default has to be put back by
  // hand: max_age_days = 0 leaves 14 in force.
  if (s.net.maxAgeDays == 0) {
    why = "must be a whole number from 1 to 3650";
    s.net.maxAgeDays = NetSettings{}.maxAgeDays;
    return false;
  }
  return true;
}
bool TakeNetImportAtStart(const SettingsEntry& e, Settings& s, std::string& why) {
  return TakeYesNo(e, s.net.importAtStart, why);
}
bool TakeNetPointForm(const SettingsEntry& e, Settings& s, std::string& why) {
  if (e.kind == Kind::Text && e.text == "fsc0039") {
    // SettingsInForce turns the two forms back into these words, so a further form has to be added
    // in both places.
    s.net.pointForm = FtnPointForm::kRealNet;
  } else if (e.kind == Kind::Text && e.text == "fsc0048") {
    s.net.pointForm = FtnPointForm::kAuxNet;
  } else {
    why = "must be \"fsc0039\" or \"fsc0048\"";
    return false;
  }
  return true;
}

// The whole list of known settings; a key not in it is reported as "no such setting". Section and
// key are compared exactly, capitals included, and each pair must stand here once, since the
// search in LoadSettings keeps the last match. A new setting needs a row here and a line in
// SettingsInForce, or the sysop will not see its value.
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
    {"net", "point", TakeNetPoint},
    {"net", "boss", TakeNetBoss},
    {"net", "area", TakeNetArea},
    {"net", "inbound", TakeNetInbound},
    {"net", "outbound", TakeNetOutbound},
    {"net", "outbound_zone", TakeNetOutboundZone},
    {"net", "password", TakeNetPassword},
    {"net", "password_file", TakeNetPasswordFile},
    {"net", "board", TakeNetBoard},
    {"net", "origin", TakeNetOrigin},
    {"net", "twit_authors", TakeNetTwitAuthors},
    {"net", "twit_boards", TakeNetTwitBoards},
    {"net", "lines_per_hour", TakeNetLinesPerHour},
    {"net", "max_skew_minutes", TakeNetMaxSkew},
    {"net", "max_age_days", TakeNetMaxAge},
    {"net", "import_at_start", TakeNetImportAtStart},
    {"net", "point_form", TakeNetPointForm},
};

// Networking is on only with every key it cannot do without, taken: one
// message names those missing, and the local wall is served all the same.
void FinishNet(const SettingsFile& file, Settings& s, bool section, bool passwordHere) {
  // section is true once a known [net] key was seen, even one whose value was refused. A file
  // without any stays silent here: a board that does not network is told nothing about missing
  // keys.
  if (!section) return;
  NetSettings& n = s.net;
  std::string missing;
  const auto need = [&](bool have, const char* key) {
    if (!have) missing += std::string(missing.empty() ? "" : ", ") + key;
  };
  // Zone 0 marks an address that was not set. A key whose value was refused is still at its
  // default, so it is named as missing just like one that was left out.
  need(n.point.zone != 0, "point");
  need(n.boss.zone != 0, "boss");
  need(!n.area.empty(), "area");
  need(!n.inbound.empty(), "inbound");
  need(!n.outbound.empty(), "outbound");
  need(!n.board.empty(), "board");
  // Asked only when both addresses are there, so that a missing one is not complained of twice. A
  // point of 1:2/3.4 fits a boss of 1:2/3, but not one of 1:2/9.
  if (n.point.zone != 0 && n.boss.zone != 0 && !n.point.Boss().SameSystem(n.boss)) {
    missing += std::string(missing.empty() ? "" : ", ") + "a point of boss";
  }
  if (!missing.empty()) {
    s.problems.push_back(file.path + ": [net] needs " + missing + "; networking stays off");
    // The values already taken stay in the record; enabled, still false, is what says they are not
    // in use.
    return;
  }
  if (passwordHere && file.othersMayRead) {
    s.problems.push_back(file.path + ": holds the packet password, and other users may read it: chmod o-r " +
                         file.path);
  }
  // These two defaults come from other keys, so they can be filled in only after the last entry:
  // board or boss may stand below origin or outbound_zone in the file.
  if (n.origin.empty()) n.origin = n.board;
  if (n.outboundZone == 0) n.outboundZone = n.boss.zone;
  n.enabled = true;
}

const char* PipeCodesName(PipeCodes p) {
  switch (p) {
    case PipeCodes::Keep: return "keep";
    case PipeCodes::Strip: return "strip";
    case PipeCodes::Colour: return "colour";
  }
  // Reached only by a value outside the enum, as each named one has returned above.
  return "keep";
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Gives "tavrel-wall.toml:7: [wall] min_level", or without the brackets for a key that stands
// before any section.
std::string Named(const SettingsFile& file, const SettingsEntry& e) {
  std::string at = file.path + ":" + std::to_string(e.line) + ": ";
  return e.section.empty() ? at + e.key : at + "[" + e.section + "] " + e.key;
}

}  // namespace

void LoadSettings() {
  // Starting from a fresh record means a second load keeps nothing of the first, problems
  // included.
  settings = Settings{};
  const ShortString named = dos_get_env(kSettingsVariable);
  const std::string path = named.empty() ? std::string(kSettingsFile) : std::string(named.view());
  const SettingsFile file = settings_file_read(path.c_str(), !named.empty());
  // Set before the entries are taken, because TakeNetPassword copies it into passwordFrom.
  settings.path = path;
  settings.present = file.present;
  settings.problems = file.problems;
  bool netSection = false;
  bool passwordHere = false;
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
    if (!rule->take(e, settings, why)) {
      settings.problems.push_back(Named(file, e) + ": " + why + "; the default holds");
    } else if (e.section == "net" && e.key == "password") {
      // Only a password that was taken counts. It stays true if password_file then replaces the
      // value, since the settings file still holds a password that others might read.
      passwordHere = true;
    }
    // An unknown key has already left the loop by continue, so a [net] with nothing but unknown
    // keys does not count as a section.
    netSection |= e.section == "net";
  }
  FinishNet(file, settings, netSection, passwordHere);
}

std::vector<std::string> SettingsInForce(const Settings& s) {
  const auto yes_no = [](bool b) { return std::string(b ? "true" : "false"); };
  std::string twits = "[";
  for (const ShortString& name : s.wall.twits) {
    // The opening bracket is already one character, so the first name gets no comma before it.
    if (twits.size() > 1) twits += ", ";
    twits += Quoted(cp437_to_utf8(name));
  }
  twits += "]";
  std::vector<std::string> in_force = {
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
  if (!s.net.enabled) {
    // One line stands for the whole section: values that were taken but are not in use are not
    // listed, so as not to look as if they were.
    in_force.push_back("net=off");
    return in_force;
  }
  const NetSettings& n = s.net;
  // Joins again what TakeNetTwitBoards split, names first and addresses after them, so the order
  // may differ from the file's.
  const auto names = [](const std::vector<ShortString>& list, const std::vector<FtnAddress>& addresses) {
    std::string out = "[";
    for (const ShortString& name : list) out += (out.size() > 1 ? ", " : "") + Quoted(cp437_to_utf8(name));
    for (const FtnAddress& a : addresses)
      out += (out.size() > 1 ? ", " : "") + Quoted(std::string(FtnAddressText(a).view()));
    return out + "]";
  };
  const std::vector<std::string> net = {
      "net.point=" + std::string(FtnAddressText(n.point).view()),
      "net.boss=" + std::string(FtnAddressText(n.boss).view()),
      "net.area=" + n.area,
      "net.inbound=" + Quoted(n.inbound),
      "net.outbound=" + Quoted(n.outbound),
      "net.outbound_zone=" + std::to_string(n.outboundZone),
      // The password itself is never shown: only whether there is one, and where it is kept.
      "net.password=" + (n.password.empty() ? std::string("(none)") : "(set, in " + n.passwordFrom + ")"),
      "net.board=" + Quoted(cp437_to_utf8(n.board)),
      "net.origin=" + Quoted(cp437_to_utf8(n.origin)),
      "net.twit_authors=" + names(n.twitAuthors, {}),
      "net.twit_boards=" + names(n.twitBoards, n.twitAddresses),
      "net.lines_per_hour=" + std::to_string(n.linesPerHour),
      "net.max_skew_minutes=" + std::to_string(n.maxSkewMinutes),
      "net.max_age_days=" + std::to_string(n.maxAgeDays),
      "net.import_at_start=" + yes_no(n.importAtStart),
      std::string("net.point_form=") + (n.pointForm == FtnPointForm::kAuxNet ? "fsc0048" : "fsc0039"),
  };
  in_force.insert(in_force.end(), net.begin(), net.end());
  return in_force;
}

void ReportSettingsProblems() {
  for (const std::string& problem : settings.problems) ReportStartupLine(problem);
}

void ReportStartupLine(std::string_view line) {
  ShortString text("\xFE ");
  // The prefix takes two characters, so the line is cut to the capacity less two and the whole
  // still fits.
  text.Append(line.substr(0, ShortString::kCapacity - 2));
  // Copying is on for this one message and off again after it, whatever it was before the call.
  con_copy_messages(true);
  StartupInfo(text);
  con_copy_messages(false);
}

ShortString PostingName() {
  // Without an alias in the drop file the setting falls back to the user name, so a caller is not
  // left nameless for want of an alias.
  if (settings.caller.name == CallerName::Alias && !DoorInfo.userAlias.empty()) return DoorInfo.userAlias;
  return DoorInfo.userName;
}
