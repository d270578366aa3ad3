// tavrel-wallctl: the sysop's side of the wall. Shows the wall with who
// posted each line, lists the log, posts a line as the sysop, takes a line
// off the wall, and exports the wall for a BBS screen, a web page or a
// script. It reads and changes the files with the door's own code: the same
// readers, and the same locked update that a post runs, so it never races a
// node.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_update.h"
#include "platform/dos/halt.h"
#include "tavrel/version.h"
#include "tools/wallctl/wallctl.h"
#include "platform/civil_time.h"
#include "wall/interbbs.h"
#include "wall/pipe_codes.h"
#include "wall/settings.h"
#include "wall/store/wall_store.h"

namespace {

constexpr const char* kProgram = "tavrel-wallctl";
constexpr int kDefaultLogRecords = 10;

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

constexpr const char* kHelp =
    "Usage: tavrel-wallctl [-C DIR] COMMAND [OPTIONS]\n"
    "The sysop's side of the Tavrel Wall, run in the wall's directory.\n"
    "\n"
    "Commands:\n"
    "  show                 the wall's %d lines, 1 (oldest) to %d (newest), each with\n"
    "                       the caller who posted it when user.log tells, in 80\n"
    "                       columns (a long line or name is cut short)\n"
    "  log [-n N]           the last N records of user.log (10 unless given),\n"
    "                       newest last, as \"name: comment\"\n"
    "  add TEXT [--wait SECONDS]\n"
    "                       post TEXT (UTF-8, 1 to 74 characters the wall's\n"
    "                       code page CP437 has; after -- when it starts with\n"
    "                       -) as the newest line, as the sysop, under the lock\n"
    "                       the door takes (waiting for it up to 30 s, or\n"
    "                       SECONDS); the oldest line goes, and user.log gets a\n"
    "                       record of the post; with pipe_codes = \"strip\" its\n"
    "                       pipe colour codes (|00-|23) are taken out first, as\n"
    "                       from a caller's post\n"
    "  remove N [--reason TEXT] [--wait SECONDS]\n"
    "                       take line N (1-%d) off the wall under the lock the\n"
    "                       door takes (waiting for it up to 30 s, or SECONDS);\n"
    "                       the newest logged comment that is not on the wall\n"
    "                       and was never removed fills the oldest place;\n"
    "                       user.log gets a record of the removal\n"
    "  export --format ansi|text|json|html [-o FILE]\n"
    "                       the wall as an ANSI screen (CP437), plain UTF-8 text,\n"
    "                       JSON or an HTML page, on standard output, or written\n"
    "                       atomically to FILE (FILE - is standard output);\n"
    "                       with pipe_codes = \"colour\" the lines' pipe colour\n"
    "                       codes are colours in ansi and taken out of the others\n"
    "  net import [--wait SECONDS]\n"
    "                       with a [net] section: the one-liners the boss's tosser\n"
    "                       routed to the door's point, taken from the outbound\n"
    "                       under the point's busy flag and put on the wall in\n"
    "                       order (each at most once); then the packets waiting\n"
    "                       in wall.queue go to the tosser's inbound\n"
    "  net send             the packets waiting in wall.queue to the tosser's inbound\n"
    "\n"
    "pipe_codes is the [wall] setting in the door's tavrel-wall.toml, read from\n"
    "the wall's directory (or the file TAVREL_SETTINGS names) as the door reads\n"
    "it; what is wrong in that file is told on standard error, and the command\n"
    "goes on with the default (\"keep\": the codes are text like any other).\n"
    "\n"
    "Options:\n"
    "  -C DIR               work in DIR instead of the current directory\n"
    "  --help               show this help and end\n"
    "  --version            show the version and end\n"
    "\n"
    "Exit status: 0 done, 1 a file could not be read or changed (nothing was\n"
    "changed), 2 bad usage, 3 (net) the point's mail or the queue is busy with\n"
    "another program: try again later.\n";

void Complain(const std::string& message) { std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str()); }

// Returns the status so that a caller can complain and leave in one statement.
int Usage(const std::string& message) {
  Complain(message);
  std::fprintf(stderr, "Try '%s --help'.\n", kProgram);
  return kExitUsage;
}

std::string DosError(int number) {
  // A number without a known meaning gives null, and the message then falls back to "error" with
  // the number.
  const char* words = dos_error_meaning(number);
  return std::string(words != nullptr ? words : "error") + " (DOS error " + std::to_string(number) + ")";
}

std::string Quote(const ShortString& text) { return "\"" + cp437_to_utf8(text) + "\""; }

// What the door's settings file says of the wall's pipe codes, read as the
// door reads it (tavrel-wall.toml in the wall's directory, or the file
// TAVREL_SETTINGS names); what is wrong in it is told, and the command
// goes on with the default, as the door does.
PipeCodes WallPipeCodes() {
  LoadSettings();
  for (const std::string& problem : settings.problems) Complain(problem);
  return settings.wall.pipeCodes;
}

// Accepts digits only, so signs and spaces are refused, while leading zeros pass. value is written
// only on success; a caller's default survives a failure.
bool ParseCount(const char* text, int low, int high, int& value) {
  if (*text == '\0') return false;
  long v = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checked after every digit, so v cannot overflow however long the text is. With high = 11,
    // "125" is refused at its second digit, when v is 12.
    if (v > high) return false;
  }
  if (v < low) return false;
  value = static_cast<int>(v);
  return true;
}

// ---- user.log ------------------------------------------------------------

// Every record of the log, oldest first, as a removal needs them: a
// removal logged at any time keeps its comment off the wall. Returns 0 or
// the DOS error number.
void Keep(const WallRecord& record, void* context) {
  static_cast<std::vector<WallRecord>*>(context)->push_back(record);
}

int ReadLog(std::vector<WallRecord>& records) {
  records.clear();
  return TheWallStore().VisitRecords(Keep, &records);
}

// ---- wall.dat --------------------------------------------------------------

std::string LineCountProblem(int count) {
  const std::string kept = std::to_string(kWallLinesKept);
  if (count > kWallLinesKept) return "wall.dat holds more than " + kept + " lines; put it right by hand first";
  return "wall.dat holds " + std::to_string(count) + " lines, not " + kept + "; put it right by hand first";
}

// The wall with its posters; false (with the reason told) when wall.dat is
// missing, unreadable or not kWallLinesKept lines.
bool ReadView(WallContent& view) {
  if (int error = TheWallStore().Read(view)) {
    Complain(std::string("wall.dat: ") + DosError(error));
    return false;
  }
  if (view.lineCount != kWallLinesKept) {
    Complain(LineCountProblem(view.lineCount));
    return false;
  }
  bool unknown = false;
  for (const WallLineInfo& info : view.info) unknown |= info.poster.empty();
  if (!unknown) return true;
  WallPosters posters;
  const int error = TheWallStore().FindPosters(view.lines, posters);
  for (int i = 0; i < kWallLinesKept; ++i) {
    if (view.info[i].poster.empty() && posters.known[i]) view.info[i].poster = posters.names[i];
  }
  if (error != 0) Complain(std::string("user.log: ") + DosError(error) + "; posters not shown");
  return true;
}

// ---- The commands ------------------------------------------------------------

// show's rows fit an 80-column screen: the number, the line, and the
// poster flush right. A CP437 character is one column.
constexpr std::size_t kShowColumns = 80;
constexpr std::size_t kNumberColumns = 4;  // "NN  "
constexpr std::size_t kPosterGap = 2;
constexpr std::size_t kPosterColumns = 20;
constexpr const char* kCutMark = "\xE2\x80\xA6";  // U+2026, in the cut text's last column

// The text in at most `columns` columns, as UTF-8: a longer one loses its
// end to the cut mark.
std::string Fitted(const ShortString& text, std::size_t columns) {
  if (text.size() <= columns) return cp437_to_utf8(text);
  return cp437_to_utf8(text.Sub(0, columns - 1)) + kCutMark;
}

std::size_t Width(const ShortString& text, std::size_t columns) {
  return text.size() < columns ? text.size() : columns;
}

std::string ShowRow(int number, const ShortString& line, const ShortString* poster) {
  char head[8];
  std::snprintf(head, sizeof head, "%2d  ", number);
  std::string row = head;
  if (poster == nullptr) return row + Fitted(line, kShowColumns - kNumberColumns);
  const std::size_t name_width = Width(*poster, kPosterColumns);
  const std::size_t room = kShowColumns - kNumberColumns - kPosterGap - name_width;
  const std::size_t line_width = Width(line, room);
  row += Fitted(line, room);
  row.append(kShowColumns - kNumberColumns - line_width - name_width, ' ');
  return row + Fitted(*poster, kPosterColumns);
}

int Show() {
  WallContent view;
  if (!ReadView(view)) return kExitFailed;
  for (int i = 0; i < kWallLinesKept; ++i) {
    // A line from another board names it beside its poster.
    const ShortString poster = RemotePoster(view.info[i].poster, view.info[i].board);
    std::printf("%s\n", ShowRow(i + 1, view.lines[i], poster.empty() ? nullptr : &poster).c_str());
  }
  return 0;
}

void PrintRecord(const WallRecord& r, void*) {
  std::string name;
  switch (r.kind) {
    case WallRecord::Kind::Post: name = cp437_to_utf8(r.poster); break;
    case WallRecord::Kind::Removal:
      name = "<SYSOP> removed" + (r.reason.empty() ? std::string() : " [" + cp437_to_utf8(r.reason) + "]");
      break;
    case WallRecord::Kind::Other: name = cp437_to_utf8(r.heading); break;
  }
  std::printf("%s: %s\n", name.c_str(), cp437_to_utf8(r.text).c_str());
}

// The records go out as they are read: however many are asked for, the
// log is never held.
int Log(int count) {
  if (int error = TheWallStore().VisitLastRecords(count, PrintRecord, nullptr)) {
    Complain(std::string("user.log: ") + DosError(error));
    return kExitFailed;
  }
  return 0;
}

struct Removal {
  int line = 0;  // 1 (oldest) to kWallLinesKept
  ShortString reason;
  // What came of it, for the report.
  std::string refusal;
  ShortString removed;
  ShortString filled;
};

// The change a removal makes, under the wall's lock: line N goes, the
// others keep their order, and the place freed at the oldest end takes the
// newest logged comment that is neither on the wall nor ever removed.
bool TakeOff(WallUpdate& update, void* context) {
  Removal& removal = *static_cast<Removal*>(context);
  WallContent& wall = update.wall;
  if (wall.lineCount != kWallLinesKept) {
    removal.refusal = LineCountProblem(wall.lineCount);
    return false;
  }
  removal.removed = wall.lines[removal.line - 1];
  if (removal.removed.empty()) {
    removal.refusal = "line " + std::to_string(removal.line) + " is empty; there is nothing to remove";
    return false;
  }
  std::vector<WallRecord> records;
  if (int error = ReadLog(records)) {
    removal.refusal = std::string("user.log: ") + DosError(error);
    return false;
  }
  ShortString kept[kWallLinesKept - 1];
  WallLineInfo keptInfo[kWallLinesKept - 1];
  for (int i = 0, k = 0; i < kWallLinesKept; ++i) {
    if (i == removal.line - 1) continue;
    keptInfo[k] = wall.info[i];
    kept[k++] = wall.lines[i];
  }
  auto on_wall = [&](const ShortString& text) {
    for (const ShortString& line : kept) {
      if (line == text) return true;
    }
    return false;
  };
  auto ever_removed = [&](const ShortString& text) {
    if (text == removal.removed) return true;
    for (const WallRecord& r : records) {
      if (r.kind == WallRecord::Kind::Removal && r.text == text) return true;
    }
    return false;
  };
  removal.filled.clear();
  // What is known of the comment brought back: its poster, from its record.
  WallLineInfo filledInfo;
  for (auto r = records.rbegin(); r != records.rend(); ++r) {
    if (r->kind != WallRecord::Kind::Post || r->text.empty()) continue;
    if (on_wall(r->text) || ever_removed(r->text)) continue;
    removal.filled = r->text;
    filledInfo.poster = r->poster;
    break;
  }
  wall.lines[0] = removal.filled;
  wall.info[0] = filledInfo;
  for (int i = 0; i < kWallLinesKept - 1; ++i) {
    wall.lines[i + 1] = kept[i];
    wall.info[i + 1] = keptInfo[i];
  }
  update.record.time = dos_utc_now();
  update.record.kind = WallRecord::Kind::Removal;
  update.record.reason = removal.reason;
  update.record.text = removal.removed;
  return true;
}

// A node's post holds the lock for milliseconds; a sysop's tool waits for
// it (half a minute unless --wait says otherwise), saying so after a
// second, and then gives up.
constexpr int kLockNoticeMs = 1000;
constexpr int kDefaultLockWaitSeconds = 30;

struct LockWait {
  int patienceMs = kDefaultLockWaitSeconds * 1000;
  int waitedMs = 0;
};

bool PauseForTheLock(void* context) {
  LockWait& w = *static_cast<LockWait*>(context);
  if (w.waitedMs >= w.patienceMs) return false;
  if (w.waitedMs == kLockNoticeMs) {
    std::fprintf(stderr, "%s: another process holds the wall's lock; waiting up to %d s...\n", kProgram,
                 w.patienceMs / 1000);
  }
  usleep(kWallLockPauseMs * 1000);
  w.waitedMs += kWallLockPauseMs;
  return true;
}

// A change made under the lock, waiting for it as long as the sysop said;
// false (with the reason told) when it was not made. refusal is what the
// change says when it refuses, filled in by the change itself.
bool Updated(WallChange change, void* context, const std::string& refusal, int waitSeconds) {
  LockWait wait;
  wait.patienceMs = waitSeconds * 1000;
  const WallUpdateResult result = TheWallStore().Change(change, context, PauseForTheLock, &wait);
  using Outcome = WallUpdateResult::Outcome;
  switch (result.outcome) {
    case Outcome::Done: return true;
    case Outcome::Refused: Complain(refusal + "; nothing was changed"); return false;
    case Outcome::Busy:
      Complain("another process held the wall's lock for " + std::to_string(waitSeconds) + " s; nothing was changed");
      return false;
    case Outcome::LockBroken:
      Complain(std::string(TheWallStore().LockName().view()) +
               " is not a plain file and cannot serve as the wall's lock: remove it; nothing was changed");
      return false;
    case Outcome::FileError:
      Complain("the wall could not be changed: " + DosError(result.error) + "; nothing was changed");
      return false;
  }
  return false;
}

int Remove(int line, const ShortString& reason, bool has_reason, int waitSeconds) {
  Removal removal;
  removal.line = line;
  if (has_reason) removal.reason = reason;
  if (!Updated(TakeOff, &removal, removal.refusal, waitSeconds)) return kExitFailed;
  std::printf("removed line %d: %s\n", line, Quote(removal.removed).c_str());
  if (removal.filled.empty()) {
    std::printf("line 1 is now empty: the log holds no other comment to bring back\n");
  } else {
    std::printf("line 1 is now %s\n", Quote(removal.filled).c_str());
  }
  return 0;
}

struct Addition {
  ShortString text;  // CP437, as the wall stores it
  // What came of it, for the report.
  std::string refusal;
  ShortString gone;  // the oldest line, which the post pushed off
};

// The sysop's post, under the wall's lock: as a caller's, the oldest line
// goes and the text comes in as the newest, and the record's heading names
// the sysop where a caller's names him.
bool RotateInAsSysop(WallUpdate& update, void* context) {
  Addition& addition = *static_cast<Addition*>(context);
  WallContent& wall = update.wall;
  if (wall.lineCount != kWallLinesKept) {
    addition.refusal = LineCountProblem(wall.lineCount);
    return false;
  }
  addition.gone = wall.lines[0];
  for (int i = 0; i + 1 < kWallLinesKept; ++i) {
    wall.lines[i] = wall.lines[i + 1];
    wall.info[i] = wall.info[i + 1];
  }
  const std::int64_t now = dos_utc_now();
  wall.lines[kWallLinesKept - 1] = addition.text;
  // The sysop's tool runs on no node.
  wall.info[kWallLinesKept - 1] = PostedHere(ShortString(kSysopPoster), now, 0);
  update.record.time = now;
  update.record.kind = WallRecord::Kind::Post;
  update.record.poster = ShortString(kSysopPoster);
  update.record.text = addition.text;
  return true;
}

int Add(const ShortString& text, int waitSeconds) {
  Addition addition;
  addition.text = text;
  if (!Updated(RotateInAsSysop, &addition, addition.refusal, waitSeconds)) return kExitFailed;
  std::printf("added line %d: %s\n", kWallLinesKept, Quote(addition.text).c_str());
  if (!addition.gone.empty()) std::printf("off the wall: %s\n", Quote(addition.gone).c_str());
  return 0;
}

// One character of UTF-8 text: its code point and length, or length 0 for
// bytes that are no UTF-8 (an overlong form, a surrogate, past U+10FFFF).
struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;
};

Decoded DecodeUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = lead < 0x80             ? 1
                       : (lead & 0xE0) == 0xC0 ? 2
                       : (lead & 0xF0) == 0xE0 ? 3
                       : (lead & 0xF8) == 0xF0 ? 4
                                               : 0;
  if (length == 0 || length > text.size()) return {};
  char32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return {};
    code = (code << 6) | (byte(i) & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return {code, length};
}

std::string CodePoint(char32_t code) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(code));
  return name;
}

// The sysop's UTF-8 text as a line of the wall, or what keeps it off: a
// character the code page has no glyph for, a control character (or a
// glyph CP437 keeps in the control range, which the wall leaves out), and
// a text no line has room for.
bool WallText(std::string_view utf8, ShortString& line, std::string& problem) {
  line.clear();
  std::size_t characters = 0;
  for (std::string_view rest = utf8; !rest.empty();) {
    const Decoded d = DecodeUtf8(rest);
    if (d.length == 0) {
      problem = "the text is no UTF-8";
      return false;
    }
    const std::string shown(rest.substr(0, d.length));
    rest.remove_prefix(d.length);
    if (d.code < 0x20 || d.code == 0x7F) {
      problem = "the text holds a control character (" + CodePoint(d.code) + "); the wall takes none";
      return false;
    }
    const int c = unicode_to_cp437(d.code);
    if (c < 0) {
      problem = "'" + shown + "' (" + CodePoint(d.code) + ") has no glyph in the wall's code page (CP437)";
      return false;
    }
    const ShortString stored(ShortString().Append(static_cast<std::uint8_t>(c)));
    if (WithoutControls(stored).empty()) {
      problem = "'" + shown + "' (" + CodePoint(d.code) +
                ") stands in the control range of the wall's code page (CP437), which the wall leaves out";
      return false;
    }
    ++characters;
    line.Append(static_cast<std::uint8_t>(c));
  }
  if (characters == 0) {
    problem = "the text is empty";
    return false;
  }
  if (characters > kWallLineLength) {
    problem = "the text has " + std::to_string(characters) + " characters; a line of the wall holds at most " +
              std::to_string(kWallLineLength);
    return false;
  }
  return true;
}

// Writes bytes as FILE's new content in one step: a reader of FILE sees the
// old file or the new one, never a part.
int WriteAtomically(const std::string& file, const std::string& bytes) {
  if (file == "-") {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    // Output to stdout is buffered, so a failed write, to a full disk for example, may only show
    // at the flush.
    return std::fflush(stdout) == 0 ? 0 : kExitFailed;
  }
  // The DOS file calls take the name as a ShortString, so a longer one has to be refused before
  // the conversion.
  if (file.empty() || file.size() > ShortString::kCapacity) {
    Complain("'" + file + "': the output file's name must have 1 to 255 bytes");
    return kExitFailed;
  }
  ShortString path(file);
  Replacement out;
  dos_text_create_replacement(out, path);
  // A ShortString holds at most 255 bytes, so the content goes out in pieces: 600 bytes make
  // writes of 255, 255 and 90.
  for (std::size_t at = 0; at < bytes.size(); at += ShortString::kCapacity) {
    dos_text_write(out.file, ShortString(std::string_view(bytes).substr(at, ShortString::kCapacity)));
  }
  dos_text_commit_replacement(out, path);
  // Asked once, after the commit, instead of after each write.
  if (int error = dos_io_result()) {
    // Clears away the unfinished replacement, since FILE keeps its old content.
    dos_text_discard_replacement(out);
    Complain(file + ": " + DosError(error) + "; the file was not changed");
    return kExitFailed;
  }
  return 0;
}

int Export(const std::string& format, const std::string& file) {
  std::string (*render)(const WallContent&, bool) = nullptr;
  if (format == "ansi") render = ExportAnsi;
  if (format == "text") render = ExportText;
  if (format == "json") render = ExportJson;
  if (format == "html") render = ExportHtml;
  if (render == nullptr) return Usage("unknown export format '" + format + "' (ansi, text, json or html)");
  const bool pipeColours = WallPipeCodes() == PipeCodes::Colour;
  WallContent view;
  if (!ReadView(view)) return kExitFailed;
  return WriteAtomically(file, render(view, pipeColours));
}

// ---- The network -------------------------------------------------------------

constexpr int kExitBusy = 3;
// A flag this old was left by a program that ended without removing it:
// a mailer in a session rewrites its own about once a minute.
constexpr std::int64_t kStaleFlagSeconds = 3600;

bool NetworkOn(const char* command) {
  LoadSettings();
  for (const std::string& problem : settings.problems) Complain(problem);
  if (settings.net.enabled) return true;
  Complain(std::string(command) + ": networking is off: the settings file (" + settings.path +
           ") has no usable [net] section");
  return false;
}

std::string QueueReport(const FtnFlushReport& flush) {
  std::string report;
  if (flush.moved > 0) {
    report += std::to_string(flush.moved) + " queued packet(s) went to the tosser's inbound";
  }
  if (flush.left > 0) {
    if (!report.empty()) report += "; ";
    report += std::to_string(flush.left) + " packet(s) still wait in " + kNetQueueDir;
    if (flush.dosError != 0) report += ": the inbound: " + DosError(flush.dosError);
  }
  return report;
}

int ImportTheMail(int waitSeconds) {
  if (!NetworkOn("net import")) return kExitFailed;
  LockWait wait;
  wait.patienceMs = waitSeconds * 1000;
  const NetVisit visit = ImportPointMail(settings.net, dos_utc_now(), 0, PauseForTheLock, &wait);
  switch (visit.result) {
    case NetVisitResult::kBusy: {
      std::string since;
      char iso[kIsoUtcSize];
      if (FormatIsoUtc(visit.busySince, iso)) since = std::string(" since ") + iso;
      Complain("net import: the point's mail is busy: " + std::string(visit.busyFlag.view()) +
               " is held by another program" + since + "; try again later");
      if (dos_utc_now() - visit.busySince > kStaleFlagSeconds) {
        Complain("net import: if no mailer or tosser is at work, the flag was left by one that ended: remove it");
      }
      return kExitBusy;
    }
    case NetVisitResult::kNoAddress:
      Complain("net import: the point's place in the outbound (" + settings.net.outbound +
               ") cannot be named: its path is too long");
      return kExitFailed;
    case NetVisitResult::kDone:
    case NetVisitResult::kFailed: break;
  }
  const NetImportCounts& c = visit.counts;
  std::printf(
      "net import: packets %d (damaged %d, not from the link %d, left for later %zu), messages %d: new %d (on the "
      "wall %d), duplicates %d, other area %d, not one-liners %d, twits %d, too old %d, over the hourly cap %d, "
      "dated ahead and clamped %d, older than the seen set %d\n",
      c.packets, c.damagedPackets, c.refusedPackets, visit.packetsLeft, c.messages, c.taken, c.onWall, c.duplicates,
      c.otherArea, c.notOneliner, c.twits, c.tooOld, c.overCap, c.clamped, c.beforeSeen);
  if (visit.finish.movedAside > 0) {
    std::printf("net import: %zu packet(s) damaged or not from the link were moved aside as *.bad\n",
                visit.finish.movedAside);
  }
  if (visit.scan.others > 0) {
    std::printf("net import: %zu flow line(s) name no packet (a bundle or another file): left for the mailer\n",
                visit.scan.others);
  }
  if (visit.scan.more) std::printf("net import: more mail waits than one visit takes: run it again\n");
  if (const std::string queue = QueueReport(visit.flush); !queue.empty())
    std::printf("net import: %s\n", queue.c_str());
  if (visit.result == NetVisitResult::kFailed) {
    Complain("net import: " + DosError(visit.dosError) + "; what could not be done is left for the next import");
    return kExitFailed;
  }
  return 0;
}

int SendTheQueue() {
  if (!NetworkOn("net send")) return kExitFailed;
  const FtnFlushReport flush = FtnFlushQueue(kNetQueueDir, settings.net.inbound);
  if (flush.busy) {
    Complain("net send: another node is sending the queue on; try again later");
    return kExitBusy;
  }
  if (flush.moved == 0 && flush.left == 0) {
    std::printf("net send: nothing waits in %s\n", kNetQueueDir);
    return 0;
  }
  std::printf("net send: %s\n", QueueReport(flush).c_str());
  return flush.left > 0 ? kExitFailed : 0;
}

// ---- The command line ----------------------------------------------------------

struct Arguments {
  std::vector<std::string> words;
  std::size_t next = 0;
  bool more() const { return next < words.size(); }
  // The caller must have checked more() first; there is no bounds check here.
  const std::string& take() { return words[next++]; }
};

// "--name VALUE" or "--name=VALUE"; true when the word was that option.
bool OptionValue(Arguments& args, const std::string& word, const char* name, std::string& value, bool& missing) {
  std::string n = name;
  if (word == n) {
    if (!args.more()) {
      // Still returns true, since the word was recognised. The caller looks at missing and words
      // its own complaint.
      missing = true;
      return true;
    }
    value = args.take();
    return true;
  }
  // Only names with two dashes take the "=" form: "--format=json" gives "json", while "-o=x" is
  // not matched. "--reason=" gives an empty value and does not count as missing.
  if (word.rfind(n + "=", 0) == 0 && n.rfind("--", 0) == 0) {
    value = word.substr(n.size() + 1);
    return true;
  }
  return false;
}

// "--wait SECONDS": how long a change waits for the wall's lock.
enum class WaitOption { kNot, kTaken, kBad };

WaitOption TakeWait(Arguments& args, const std::string& word, int& seconds) {
  std::string text;
  bool missing = false;
  if (!OptionValue(args, word, "--wait", text, missing)) return WaitOption::kNot;
  return !missing && ParseCount(text.c_str(), 0, 3600, seconds) ? WaitOption::kTaken : WaitOption::kBad;
}

int BadWait() { return Usage("--wait needs a number of seconds (0-3600)"); }

int RunRemove(Arguments& args) {
  if (!args.more()) return Usage("remove needs the number of the line (1-" + std::to_string(kWallLinesKept) + ")");
  const std::string number = args.take();
  int line = 0;
  if (!ParseCount(number.c_str(), 1, kWallLinesKept, line)) {
    return Usage("'" + number + "' is no line of the wall: give a number from 1 to " + std::to_string(kWallLinesKept));
  }
  bool has_reason = false;
  std::string reason_text;
  int wait_seconds = kDefaultLockWaitSeconds;
  while (args.more()) {
    const std::string word = args.take();
    bool missing = false;
    if (OptionValue(args, word, "--reason", reason_text, missing)) {
      if (missing) return Usage("--reason needs a text");
      has_reason = true;
      continue;
    }
    if (const WaitOption w = TakeWait(args, word, wait_seconds); w != WaitOption::kNot) {
      if (w == WaitOption::kBad) return BadWait();
      continue;
    }
    return Usage("remove does not take '" + word + "'");
  }
  ShortString reason;
  if (has_reason) {
    if (!utf8_to_cp437(reason_text, reason)) {
      return Usage("the reason holds characters the wall's code page (CP437) has no glyph for, or is too long");
    }
    if (WithoutControls(reason) != reason) return Usage("the reason may not hold control characters");
    // An empty reason is no reason: no empty brackets in the log.
    has_reason = !reason.empty();
    if (reason.size() > kWallReasonLength) {
      return Usage("the reason is too long (at most " + std::to_string(kWallReasonLength) + " characters)");
    }
  }
  return Remove(line, reason, has_reason, wait_seconds);
}

int RunAdd(Arguments& args) {
  bool have_text = false;
  bool options_done = false;
  std::string text;
  int wait_seconds = kDefaultLockWaitSeconds;
  while (args.more()) {
    const std::string word = args.take();
    if (!options_done) {
      if (const WaitOption w = TakeWait(args, word, wait_seconds); w != WaitOption::kNot) {
        if (w == WaitOption::kBad) return BadWait();
        continue;
      }
      if (word == "--") {
        options_done = true;
        continue;
      }
      if (word.size() > 1 && word[0] == '-') return Usage("add does not take '" + word + "' (a text put after -- may)");
    }
    if (have_text) return Usage("add takes one text: put it in quotes");
    text = word;
    have_text = true;
  }
  if (!have_text) return Usage("add needs the text of the line");
  ShortString line;
  std::string problem;
  if (!WallText(text, line, problem)) return Usage(problem);
  // As from a caller's post, the codes go when the wall takes them out.
  if (WallPipeCodes() == PipeCodes::Strip) {
    line = StrippedOfPipeCodes(line);
    if (line.empty()) {
      return Usage(
          "the text is nothing but pipe colour codes, which this wall takes out ([wall] pipe_codes = \"strip\")");
    }
  }
  return Add(line, wait_seconds);
}

int RunLog(Arguments& args) {
  int count = kDefaultLogRecords;
  while (args.more()) {
    const std::string word = args.take();
    if (word == "-n") {
      if (!args.more()) return Usage("-n needs a number");
      const std::string n = args.take();
      // The upper limit keeps the number well inside an int; a larger one is refused, not cut
      // down.
      if (!ParseCount(n.c_str(), 1, 1000000, count)) return Usage("'" + n + "' is no number of records (1 or more)");
      continue;
    }
    return Usage("log does not take '" + word + "'");
  }
  return Log(count);
}

int RunExport(Arguments& args) {
  std::string format, file;
  bool have_format = false, have_file = false;
  while (args.more()) {
    const std::string word = args.take();
    bool missing = false;
    if (OptionValue(args, word, "--format", format, missing)) {
      if (missing) return Usage("--format needs ansi, text, json or html");
      have_format = true;
      continue;
    }
    if (OptionValue(args, word, "-o", file, missing)) {
      if (missing) return Usage("-o needs the name of the file to write");
      have_file = true;
      continue;
    }
    return Usage("export does not take '" + word + "'");
  }
  if (!have_format) return Usage("export needs --format ansi|text|json|html");
  return Export(format, have_file ? file : "-");
}

}  // namespace

int RunNet(Arguments& args) {
  if (!args.more()) return Usage("net needs import or send");
  const std::string what = args.take();
  if (what == "send") {
    if (args.more()) return Usage("net send takes nothing more");
    return SendTheQueue();
  }
  if (what != "import") return Usage("net does not take '" + what + "' (import or send)");
  int wait_seconds = kDefaultLockWaitSeconds;
  while (args.more()) {
    const std::string word = args.take();
    if (const WaitOption w = TakeWait(args, word, wait_seconds); w != WaitOption::kNot) {
      if (w == WaitOption::kBad) return BadWait();
      continue;
    }
    return Usage("net import does not take '" + word + "'");
  }
  return ImportTheMail(wait_seconds);
}

int main(int argc, char** argv) {
  Arguments args;
  for (int i = 1; i < argc; ++i) args.words.push_back(argv[i]);

  std::string command;
  while (args.more()) {
    const std::string word = args.take();
    if (word == "--help" || word == "-h") {
      std::printf(kHelp, kWallLinesKept, kWallLinesKept, kWallLinesKept);
      return 0;
    }
    if (word == "--version") {
      std::printf("%s (Tavrel Wall) %s\n", kProgram, TAVREL_VERSION);
      return 0;
    }
    if (word == "-C") {
      if (!args.more()) return Usage("-C needs a directory");
      const std::string dir = args.take();
      if (chdir(dir.c_str()) != 0) {
        Complain(dir + ": " + std::strerror(errno));
        return kExitFailed;
      }
      continue;
    }
    if (!word.empty() && word[0] == '-') return Usage("unknown option '" + word + "'");
    command = word;
    break;
  }
  // A --help after the command still helps.
  for (std::size_t i = args.next; i < args.words.size(); ++i) {
    if (args.words[i] == "--help") {
      std::printf(kHelp, kWallLinesKept, kWallLinesKept, kWallLinesKept);
      return 0;
    }
  }
  if (command.empty()) return Usage("no command given (show, log, add, remove, export or net)");
  if (command == "show") {
    if (args.more()) return Usage("show takes nothing more");
    return Show();
  }
  if (command == "log") return RunLog(args);
  if (command == "add") return RunAdd(args);
  if (command == "remove") return RunRemove(args);
  if (command == "export") return RunExport(args);
  if (command == "net") return RunNet(args);
  return Usage("unknown command '" + command + "'");
}
