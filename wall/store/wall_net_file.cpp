/*
 * Loads and saves the wall's network state as a text file with a fixed order of sections.
 * ReadWallNet checks the heading lines one by one, then runs a single loop that takes seen keys
 * until the arrivals name and arrivals after it; a read error or a malformed line empties the
 * state again. WriteWallNet must keep to the same order and spelling, or the next read discards
 * everything.
 */
#include "wall/store/wall_net_file.h"

#include <string_view>

#include "platform/civil_time.h"

namespace {

constexpr const char* kMagic = "TAVREL-WALL-NET 2";
constexpr const char* kForgottenSection = "[forgotten]";
constexpr const char* kSeenSection = "[seen]";
constexpr const char* kArrivalsSection = "[arrivals]";

bool ParseKey(std::string_view s, std::uint64_t& key) {
  if (s.size() != 16) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    v = v << 4 | static_cast<std::uint64_t>(digit);
  }
  key = v;
  return true;
}

void AppendKey(ShortString& out, std::uint64_t key) {
  // Leading zeros are kept because ParseKey accepts sixteen digits and no other length: 31 becomes
  // fourteen zeros and 1f.
  for (int shift = 60; shift >= 0; shift -= 4)
    out.Append(static_cast<std::uint8_t>("0123456789abcdef"[key >> shift & 0xF]));
}

}  // namespace

int ReadWallNet(const ShortString& path, WallNetState& state) {
  state.seenCount = 0;
  state.arrivalCount = 0;
  state.forgotten = 0;
  DosTextFile file;
  dos_text_open_read(file, path);
  if (int error = dos_io_result()) return error == kDosFileNotFound ? 0 : error;
  ShortString line;
  bool ok = !dos_text_eof(file);
  if (ok) {
    dos_text_read_line(file, line);
    ok = line == kMagic;
  }
  if (ok && !dos_text_eof(file)) {
    dos_text_read_line(file, line);
    ok = line == kForgottenSection;
  }
  if (ok && !dos_text_eof(file)) {
    dos_text_read_line(file, line);
    ok = line == "-" || ParseIsoUtc(line.view(), state.forgotten);
  }
  if (ok && !dos_text_eof(file)) {
    dos_text_read_line(file, line);
    ok = line == kSeenSection;
  }
  bool arrivals = false;
  while (ok && !dos_text_eof(file) && !dos_error_pending()) {
    dos_text_read_line(file, line);
    const std::string_view s = line.view();
    // Tested before the entry is parsed, since the name has no blank and would fail as a key line.
    // Met a second time it does fail, and the state ends up empty.
    if (!arrivals && line == kArrivalsSection) {
      arrivals = true;
      continue;
    }
    const std::size_t blank = s.find(' ');
    if (!arrivals) {
      WallNetState::Seen seen;
      // The count is part of the check: entry 4097 is not dropped quietly but makes the whole file
      // count as malformed.
      ok = blank != std::string_view::npos && ParseKey(s.substr(0, blank), seen.key) &&
           ParseIsoUtc(s.substr(blank + 1), seen.time) && state.seenCount < kWallSeenMax;
      if (ok) state.seen[state.seenCount++] = seen;
      continue;
    }
    WallNetState::Arrival a;
    ok = blank != std::string_view::npos && ParseIsoUtc(s.substr(0, blank), a.time) &&
         ParseKey(s.substr(blank + 1), a.board) && state.arrivalCount < kWallArrivalsMax;
    if (ok) state.arrivals[state.arrivalCount++] = a;
  }
  dos_text_close(file);
  const int error = dos_io_result();
  // Entries already read stay in the arrays; the zero counts alone make them void.
  if (error != 0 || !ok) {
    state.seenCount = 0;
    state.arrivalCount = 0;
    state.forgotten = 0;
  }
  return error;
}

void WriteWallNet(DosTextFile& file, const WallNetState& state) {
  dos_text_write_line(file, kMagic);
  dos_text_write_line(file, kForgottenSection);
  char iso[kIsoUtcSize];
  dos_text_write_line(file, state.forgotten != 0 && FormatIsoUtc(state.forgotten, iso) ? iso : "-");
  dos_text_write_line(file, kSeenSection);
  for (int i = 0; i < state.seenCount; ++i) {
    // A time that cannot be formatted costs only its own entry; a line written without one would
    // make ReadWallNet reject the whole file.
    if (!FormatIsoUtc(state.seen[i].time, iso)) continue;
    ShortString line;
    AppendKey(line, state.seen[i].key);
    line.Append(' ').Append(iso);
    dos_text_write_line(file, line);
  }
  dos_text_write_line(file, kArrivalsSection);
  for (int i = 0; i < state.arrivalCount; ++i) {
    if (!FormatIsoUtc(state.arrivals[i].time, iso)) continue;
    ShortString line(iso);
    line.Append(' ');
    AppendKey(line, state.arrivals[i].board);
    dos_text_write_line(file, line);
  }
}
