/*
 * Turns the lines of wall.meta into a WallMeta and back, and matches what it holds to the lines of
 * the wall. ReadWallMeta walks the file strictly forward through Lines and sets present only once
 * everything has parsed; WriteWallMeta must put out the same sections in the same order.
 * ResolveLineInfo then pairs stored entries with the wall's texts, while KeepRecentPosts and
 * AddPost maintain the post history in place. Flags and counts decide what is valid, since the
 * arrays behind them may still hold old data.
 */
#include "wall/store/wall_meta.h"

#include <string_view>

#include "platform/civil_time.h"

namespace {

constexpr const char* kMagic = "TAVREL-WALL-META 1";
constexpr const char* kWallSection = "[wall]";
constexpr const char* kBeforeSection = "[before]";
constexpr const char* kNetSection = "[net]";
constexpr const char* kPostsSection = "[posts]";
constexpr std::string_view kSerial = "serial ";
constexpr const char* kNotKnown = "-";

// The file's lines one at a time; false once it has none left (or a read
// failed, which stays pending).
struct Lines {
  DosTextFile& file;
  bool Next(ShortString& line) {
    if (dos_text_eof(file) || dos_error_pending()) return false;
    dos_text_read_line(file, line);
    return !dos_error_pending();
  }
};

// Five digits at most keep v at 99999 or below, so it cannot overflow; value is written only on
// success.
bool ParseNumber(std::string_view s, int& value) {
  if (s.empty() || s.size() > 5) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  value = v;
  return true;
}

// "<time> <node>", each "-" when not known.
bool ParseWhenAndNode(const ShortString& line, WallLineInfo& info) {
  const std::string_view s = line.view();
  const std::size_t blank = s.find(' ');
  if (blank == std::string_view::npos) return false;
  const std::string_view time = s.substr(0, blank);
  const std::string_view node = s.substr(blank + 1);
  info.time = 0;
  // 1970-01-01T00:00:00Z would parse to 0, which stands for not known, so it is refused: "-" is
  // the one way to write that.
  if (time != kNotKnown && (!ParseIsoUtc(time, info.time) || info.time == 0)) return false;
  info.node = 0;
  if (node != kNotKnown && (!ParseNumber(node, info.node) || info.node == 0)) return false;
  return true;
}

// "serial " and 8 hex digits.
bool ParseSerial(std::string_view s, std::uint32_t& serial) {
  // With the length settled first, exactly eight digits follow and fill the 32 bits: "serial
  // 0000001f" gives 31. Upper-case digits fail, and so does zero, which means no serial yet.
  if (s.size() != kSerial.size() + 8 || s.substr(0, kSerial.size()) != kSerial) return false;
  std::uint32_t v = 0;
  for (char c : s.substr(kSerial.size())) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    v = v << 4 | static_cast<std::uint32_t>(digit);
  }
  serial = v;
  return v != 0;
}

void AppendSerial(ShortString& out, std::uint32_t serial) {
  for (int shift = 28; shift >= 0; shift -= 4)
    out.Append(static_cast<std::uint8_t>("0123456789abcdef"[serial >> shift & 0xF]));
}

// Takes the six lines of an entry in the order WriteSection puts them out. A false return may
// leave text and info half filled, so the caller must not use them.
bool ReadEntry(Lines& in, ShortString& text, WallLineInfo& info) {
  ShortString when;
  if (!in.Next(when) || !ParseWhenAndNode(when, info)) return false;
  if (!in.Next(info.origin)) return false;
  if (info.origin == kNotKnown) info.origin.clear();
  return in.Next(info.board) && in.Next(info.msgid) && in.Next(info.poster) && in.Next(text);
}

bool ReadSection(Lines& in, WallMetaSection& section) {
  for (int i = 0; i < kWallLinesKept; ++i) {
    if (!ReadEntry(in, section.lines[i], section.info[i])) return false;
  }
  section.present = true;
  return true;
}

// A section read and checked, and not kept.
bool SkipSection(Lines& in) {
  ShortString text;
  WallLineInfo info;
  for (int i = 0; i < kWallLinesKept; ++i) {
    if (!ReadEntry(in, text, info)) return false;
  }
  return true;
}

// Whether the section is the wall of these lines.
bool SectionHolds(const WallMetaSection& section, const ShortString (&lines)[kWallLinesKept]) {
  if (!section.present) return false;
  for (int i = 0; i < kWallLinesKept; ++i) {
    if (section.lines[i] != lines[i]) return false;
  }
  return true;
}

ShortString Time(std::int64_t seconds) {
  char iso[kIsoUtcSize];
  if (seconds == 0 || !FormatIsoUtc(seconds, iso)) return ShortString(kNotKnown);
  return ShortString(iso);
}

void WriteSection(DosTextFile& f, const char* name, const WallMetaSection& section) {
  dos_text_write_line(f, name);
  for (int i = 0; i < kWallLinesKept; ++i) {
    const WallLineInfo& info = section.info[i];
    ShortString when = Time(info.time);
    when.Append(" ");
    if (info.node == 0) {
      when.Append(kNotKnown);
    } else {
      char digits[8];
      int n = 0;
      // Digits come out lowest first and are appended from the back: node 120 fills 0, 2, 1 and is
      // written as "120". The bound on n keeps it inside digits.
      for (int v = info.node; v > 0 && n < 7; v /= 10) digits[n++] = static_cast<char>('0' + v % 10);
      while (n > 0) when.Append(static_cast<std::uint8_t>(digits[--n]));
    }
    dos_text_write_line(f, when);
    // A name is outside text, from a drop file or another board: a line
    // end in it would shift every entry behind it.
    dos_text_write_line(f, info.origin.empty() ? ShortString(kNotKnown) : WithoutControls(info.origin));
    dos_text_write_line(f, WithoutControls(info.board));
    dos_text_write_line(f, WithoutControls(info.msgid));
    dos_text_write_line(f, WithoutControls(info.poster));
    dos_text_write_line(f, section.lines[i]);
  }
}

// The record emptied, writing only what is not empty yet: a wall without
// wall.meta then leaves every page of its 94 KiB untouched, as the zeroed
// memory it starts in.
void Empty(WallMeta& meta) {
  if (meta.present) meta.present = false;
  if (meta.wall.present) meta.wall.present = false;
  if (meta.before.present) meta.before.present = false;
  if (meta.posts.count != 0) meta.posts.count = 0;
  if (meta.serial != 0) meta.serial = 0;
}

}  // namespace

int ReadWallMeta(const ShortString& path, WallMeta& meta, const ShortString (*lines)[kWallLinesKept]) {
  Empty(meta);
  DosTextFile file;
  dos_text_open_read(file, path);
  if (int error = dos_io_result()) return error == kDosFileNotFound ? 0 : error;
  Lines in{file};
  ShortString line;
  // The chain stops at the first failure. Its last Next puts the following section's name in line,
  // and each optional section below does the same once read, so an absent one is simply passed by.
  bool ok = in.Next(line) && line == kMagic && in.Next(line) && line == kWallSection && ReadSection(in, meta.wall) &&
            in.Next(line);
  if (ok && line == kBeforeSection) {
    // The wall before the last change matters only when wall.dat is not
    // the wall after it (a change cut short).
    const bool wanted = lines == nullptr || !SectionHolds(meta.wall, *lines);
    ok = (wanted ? ReadSection(in, meta.before) : SkipSection(in)) && in.Next(line);
  }
  meta.serial = 0;
  if (ok && line == kNetSection) {
    ok = in.Next(line) && ParseSerial(line.view(), meta.serial) && in.Next(line);
  }
  ok = ok && line == kPostsSection;
  // A read that fails here ends the loop as the end of the file does, with ok still true; only the
  // dos_io_result after the close tells the two apart.
  while (ok && in.Next(line)) {
    WallPostHistory::Post post;
    ok = ParseIsoUtc(line.view(), post.time) && in.Next(post.poster);
    if (ok && meta.posts.count < kWallPostHistory) meta.posts.posts[meta.posts.count++] = post;
  }
  dos_text_close(file);
  if (int error = dos_io_result()) {
    meta.wall.present = meta.before.present = false;
    meta.posts.count = 0;
    return error;
  }
  // Returns 0 as for a missing file, so a caller has to look at present, not at the result, to
  // know whether the file was taken.
  if (!ok) {
    meta.wall.present = meta.before.present = false;
    meta.posts.count = 0;
    return 0;
  }
  meta.present = true;
  return 0;
}

void WriteWallMeta(DosTextFile& file, const WallMeta& meta) {
  dos_text_write_line(file, kMagic);
  WriteSection(file, kWallSection, meta.wall);
  if (meta.before.present) WriteSection(file, kBeforeSection, meta.before);
  if (meta.serial != 0) {
    dos_text_write_line(file, kNetSection);
    ShortString serial(kSerial);
    AppendSerial(serial, meta.serial);
    dos_text_write_line(file, serial);
  }
  dos_text_write_line(file, kPostsSection);
  for (int i = 0; i < meta.posts.count; ++i) {
    dos_text_write_line(file, Time(meta.posts.posts[i].time));
    dos_text_write_line(file, WithoutControls(meta.posts.posts[i].poster));
  }
}

bool ResolveLineInfo(const WallMeta& meta, const ShortString (&lines)[kWallLinesKept],
                     WallLineInfo (&info)[kWallLinesKept]) {
  // The before section serves only when it matches whole; the search further down looks in the
  // wall section alone.
  for (const WallMetaSection* section : {&meta.wall, &meta.before}) {
    if (!SectionHolds(*section, lines)) continue;
    for (int i = 0; i < kWallLinesKept; ++i) info[i] = section->info[i];
    return true;
  }
  // Lines the sysop moved or kept while he edited the others still carry
  // what is known of them; a line the file does not hold is not known.
  bool taken[kWallLinesKept] = {};
  for (int i = 0; i < kWallLinesKept; ++i) {
    info[i] = {};
    if (!meta.wall.present || lines[i].empty()) continue;
    for (int k = 0; k < kWallLinesKept; ++k) {
      if (taken[k] || meta.wall.lines[k] != lines[i]) continue;
      taken[k] = true;
      info[i] = meta.wall.info[k];
      break;
    }
  }
  return false;
}

void KeepRecentPosts(WallPostHistory& history, std::int64_t now) {
  if (now == 0) return;
  int kept = 0;
  for (int i = 0; i < history.count; ++i) {
    // The bound is strict: with now at 100000 the cutoff is 13600, so a post at 13600 goes and one
    // at 13601 stays. kept never passes i, so packing in place overwrites nothing unread.
    if (history.posts[i].time > now - kWallHistorySeconds) history.posts[kept++] = history.posts[i];
  }
  history.count = kept;
}

void AddPost(WallPostHistory& history, std::int64_t time, const ShortString& poster) {
  if (history.count == kWallPostHistory) {
    // The first post gives way by position, not by time, so posts must be added in order for it to
    // be the oldest.
    for (int i = 1; i < history.count; ++i) history.posts[i - 1] = history.posts[i];
    --history.count;
  }
  history.posts[history.count++] = {time, poster};
}
