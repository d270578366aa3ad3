#include "wall/store/wall_store.h"

#include "platform/ascii.h"
#include "wall/store/dos_text_store.h"

ShortString WithoutControls(const ShortString& text) {
  ShortString kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint8_t c = text[i];
    // Every later caller's terminal and the sysop's log viewer would act on
    // these; the glyphs from 80h up are the caller's to use.
    if (c < 0x20 || c == ascii::kDel) continue;
    kept.Append(c);
  }
  return kept;
}

bool SameName(const ShortString& a, const ShortString& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii::ToLower(a[i]) != ascii::ToLower(b[i])) return false;
  }
  return true;
}

int PostsOfTheLastDay(const WallPostHistory& history, const ShortString& poster, std::int64_t now) {
  int count = 0;
  for (int i = 0; i < history.count; ++i) {
    const WallPostHistory::Post& post = history.posts[i];
    if (post.time > now - kWallHistorySeconds && SameName(post.poster, poster)) ++count;
  }
  return count;
}

bool WallForgotten(const WallNetState& state, std::int64_t time) {
  return state.forgotten != 0 && time <= state.forgotten;
}

bool WallSeen(const WallNetState& state, std::uint64_t key) {
  for (int i = state.seenCount - 1; i >= 0; --i) {
    if (state.seen[i].key == key) return true;
  }
  return false;
}

void WallRemember(WallNetState& state, std::uint64_t key, std::int64_t time) {
  for (int i = state.seenCount - 1; i >= 0; --i) {
    if (state.seen[i].key == key) return;
  }
  if (state.seenCount < kWallSeenMax) {
    state.seen[state.seenCount++] = {key, time};
    return;
  }
  // Full: the oldest post goes, and is remembered as its date. Every post
  // dated no later is older than all the set holds, so it could only have
  // gone to the log, never onto the wall: the walls of two boards agree
  // whatever each one's set let go.
  int oldest = 0;
  for (int i = 1; i < state.seenCount; ++i) {
    if (state.seen[i].time < state.seen[oldest].time) oldest = i;
  }
  if (time <= state.seen[oldest].time) {
    if (time > state.forgotten) state.forgotten = time;
    return;
  }
  if (state.seen[oldest].time > state.forgotten) state.forgotten = state.seen[oldest].time;
  state.seen[oldest] = {key, time};
}

int WallArrivalsSince(const WallNetState& state, std::uint64_t board, std::int64_t since) {
  int count = 0;
  for (int i = 0; i < state.arrivalCount; ++i) {
    if (state.arrivals[i].board == board && state.arrivals[i].time >= since) ++count;
  }
  return count;
}

void WallAddArrival(WallNetState& state, std::uint64_t board, std::int64_t time) {
  constexpr std::int64_t kHour = 60 * 60;
  int kept = 0;
  for (int i = 0; i < state.arrivalCount; ++i) {
    if (state.arrivals[i].time > time - kHour) state.arrivals[kept++] = state.arrivals[i];
  }
  state.arrivalCount = kept;
  if (state.arrivalCount == kWallArrivalsMax) {
    for (int i = 1; i < state.arrivalCount; ++i) state.arrivals[i - 1] = state.arrivals[i];
    --state.arrivalCount;
  }
  state.arrivals[state.arrivalCount++] = {time, board};
}

std::uint64_t WallKey(std::string_view text) {
  // FNV-1a, 64 bits: a key, not a secret.
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (char c : text) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 0x100000001b3ULL;
  }
  return h;
}

WallLineInfo PostedHere(const ShortString& poster, std::int64_t time, int node) {
  WallLineInfo info;
  info.poster = poster;
  info.time = time;
  info.node = node;
  info.origin = kThisBoard;
  return info;
}

WallStore& TheWallStore() {
  static DosTextStore store;
  return store;
}
