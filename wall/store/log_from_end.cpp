#include "wall/store/log_from_end.h"

#include <cstring>
#include <string_view>

#include "platform/ascii.h"

namespace {

constexpr std::string_view kSeparator = kLogSeparator;
constexpr std::size_t kSeparatorLength = kSeparator.size();

// Line ends are looked for eight bytes at a time: a word is looked at byte
// by byte only when it holds a CR or an LF.
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

bool MayHoldLineEnd(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  const std::uint64_t cr = word ^ (kEveryByte * ascii::kCr);
  const std::uint64_t lf = word ^ (kEveryByte * ascii::kLf);
  // A byte that is zero in cr or lf leaves its high bit set here.
  return (((cr - kEveryByte) & ~cr) | ((lf - kEveryByte) & ~lf)) & kHighBits;
}

bool IsLineEnd(std::uint8_t c) { return c == ascii::kCr || c == ascii::kLf; }

// The first CR or LF of bytes[0, n), or n.
std::size_t LineEndIn(const std::uint8_t* bytes, std::size_t n) {
  std::size_t i = 0;
  while (i + 8 <= n && !MayHoldLineEnd(bytes + i)) i += 8;
  while (i < n && !IsLineEnd(bytes[i])) ++i;
  return i;
}

// The last CR or LF of bytes[0, n), or -1.
std::int64_t LastLineEndIn(const std::uint8_t* bytes, std::size_t n) {
  std::size_t i = n;
  while (i >= 8 && !MayHoldLineEnd(bytes + i - 8)) i -= 8;
  while (i > 0 && !IsLineEnd(bytes[i - 1])) --i;
  return static_cast<std::int64_t>(i) - 1;
}

// The result of a look at the bytes in front of a place.
enum class Look {
  Done,
  Start,  // the place is the start of the file
  Limit,  // the bytes needed lie in front of the floor
  Moved,  // a Ctrl-Z in the bytes just read moved the text's end in front of the place
  Error,  // a read failed (pending)
};

// Makes the window hold the byte at `at`, with what fits in front of it and
// a little behind it (where a line that starts in it goes on). Every byte
// read is looked at for a Ctrl-Z: the first one ends the text.
Look Cover(LogFromEnd& log, std::int64_t at) {
  if (at >= log.windowStart && at < log.windowEnd) return Look::Done;
  if (at < log.floor) return Look::Limit;
  const std::int64_t behind = static_cast<std::int64_t>(log.windowBytes / 4);
  const std::int64_t to = at + 1 + behind < log.end ? at + 1 + behind : log.end;
  const std::int64_t wide = static_cast<std::int64_t>(log.windowBytes);
  const std::int64_t from = to - wide > log.floor ? to - wide : log.floor;
  const std::size_t n = static_cast<std::size_t>(to - from);
  dos_block_read(log.file, from, log.window, n);
  if (dos_error_pending()) {
    log.windowStart = log.windowEnd = 0;
    return Look::Error;
  }
  log.windowStart = from;
  log.windowEnd = to;
  if (const void* mark = std::memchr(log.window, ascii::kCtrlZ, n)) {
    log.end = from + (static_cast<const std::uint8_t*>(mark) - log.window);
    // Only bytes in front of the end count from now on.
    if (log.windowEnd > log.end) log.windowEnd = log.end;
    return Look::Moved;
  }
  return Look::Done;
}

std::uint8_t ByteAt(const LogFromEnd& log, std::int64_t at) { return log.window[at - log.windowStart]; }

bool IsSeparator(LogFromEnd& log, const LogLine& line) {
  if (line.end - line.start != static_cast<std::int64_t>(kSeparatorLength)) return false;
  if (line.start >= log.windowStart && line.end <= log.windowEnd) {
    return std::memcmp(log.window + (line.start - log.windowStart), kSeparator.data(), kSeparatorLength) == 0;
  }
  // Bytes read before (and looked at for a Ctrl-Z then) that the window
  // has moved away from.
  std::uint8_t text[kSeparatorLength];
  dos_block_read(log.file, line.start, text, kSeparatorLength);
  return !dos_error_pending() && std::memcmp(text, kSeparator.data(), kSeparatorLength) == 0;
}

// The line that ends at pos (a line's start, or the text's end) by the
// reading rules: a line ends at CR with an optional LF behind it, or at a
// lone LF; the text's last line may have no end.
Look LineBefore(LogFromEnd& log, std::int64_t pos, LogLine& line) {
  if (pos <= 0) return Look::Start;
  Look look = Cover(log, pos - 1);
  if (look != Look::Done) return look;
  std::int64_t end = pos;
  const std::uint8_t last = ByteAt(log, pos - 1);
  if (last == ascii::kLf) {
    end = pos - 1;
    if (end > 0) {
      look = Cover(log, end - 1);
      if (look != Look::Done) return look;
      if (ByteAt(log, end - 1) == ascii::kCr) end -= 1;
    }
  } else if (last == ascii::kCr) {
    end = pos - 1;
  }
  // Back to the end of the line in front, or to the start of the file.
  std::int64_t at = end - 1;
  while (at >= 0) {
    look = Cover(log, at);
    if (look != Look::Done) return look;
    const std::int64_t i = LastLineEndIn(log.window, static_cast<std::size_t>(at - log.windowStart + 1));
    if (i >= 0) {
      at = log.windowStart + i;
      break;
    }
    at = log.windowStart - 1;
  }
  line.start = at + 1;
  line.end = end;
  line.separator = IsSeparator(log, line);
  return dos_error_pending() ? Look::Error : Look::Done;
}

LogStep TryStepBack(LogFromEnd& log, LogStretch& stretch, bool& moved) {
  moved = false;
  const std::int64_t to = log.next;
  if (to <= 0) return LogStep::Start;
  // The lines in front of `to`, nearest first: B1, B2, ... A place in front
  // of B(k-2) is found when B(k-1) and B(k) are both no separator.
  LogLine older, middle, nearest;  // B(k-2), B(k-1), B(k)
  int k = 0;
  for (;;) {
    LogLine line;
    if (k < log.aheadCount) {
      line = log.ahead[k];
    } else {
      const std::int64_t pos = k == 0 ? to : nearest.start;
      switch (LineBefore(log, pos, line)) {
        case Look::Done: break;
        case Look::Start:
          stretch = {0, to};
          log.next = 0;
          log.aheadCount = 0;
          log.given = true;
          return LogStep::Stretch;
        case Look::Limit: return LogStep::Limit;
        case Look::Moved: moved = true; return LogStep::Restart;
        case Look::Error: return LogStep::Error;
      }
    }
    ++k;
    older = middle;
    middle = nearest;
    nearest = line;
    if (k >= 3 && !middle.separator && !nearest.separator) {
      stretch = {older.start, to};
      log.next = older.start;
      log.ahead[0] = middle;
      log.ahead[1] = nearest;
      log.aheadCount = 2;
      log.given = true;
      return LogStep::Stretch;
    }
  }
}

// ---- Forwards ---------------------------------------------------------------

// Brings the bytes from the cursor's place on into its buffer: from the
// window when it holds them (the usual case: a stretch was just found
// there), else from the file.
bool Fill(LogFromEnd& log, LogCursor& c) {
  const std::int64_t left = c.to - c.at;
  const std::size_t n =
      left < static_cast<std::int64_t>(kLogCursorBytes) ? static_cast<std::size_t>(left) : kLogCursorBytes;
  if (c.at >= log.windowStart && c.at + static_cast<std::int64_t>(n) <= log.windowEnd) {
    std::memcpy(c.buffer, log.window + (c.at - log.windowStart), n);
  } else {
    dos_block_read(log.file, c.at, c.buffer, n);
    if (dos_error_pending()) return false;
  }
  c.bufferStart = c.at;
  c.bufferLength = n;
  return true;
}

bool Buffered(const LogCursor& c) {
  return c.at >= c.bufferStart && c.at < c.bufferStart + static_cast<std::int64_t>(c.bufferLength);
}

// Readln by the reading rules: at most 255 bytes kept, the rest of the line
// skipped; at the end an empty line.
void CursorLine(LogFromEnd& log, LogCursor& c, ShortString& line) {
  line.clear();
  while (c.at < c.to) {
    if (!Buffered(c) && !Fill(log, c)) {
      line.clear();
      return;
    }
    const std::size_t offset = static_cast<std::size_t>(c.at - c.bufferStart);
    const std::uint8_t* bytes = c.buffer + offset;
    const std::size_t have = c.bufferLength - offset;
    const std::size_t i = LineEndIn(bytes, have);
    line.Append(bytes, i);  // cut at 255 by the text itself
    c.at += static_cast<std::int64_t>(i);
    if (i == have) continue;
    c.at += 1;
    if (bytes[i] == ascii::kCr && c.at < c.to) {
      if (!Buffered(c) && !Fill(log, c)) {
        line.clear();
        return;
      }
      if (c.buffer[c.at - c.bufferStart] == ascii::kLf) c.at += 1;
    }
    return;
  }
}

}  // namespace

int OpenLogFromEnd(LogFromEnd& log, const ShortString& path, std::int64_t limit, std::size_t windowBytes) {
  dos_block_open_read(log.file, path);
  if (int error = dos_io_result()) return error;
  log.end = log.file.size;
  log.floor = limit < 0 || limit >= log.file.size ? 0 : log.file.size - limit;
  log.windowBytes = windowBytes < kLogWindowLeast   ? kLogWindowLeast
                    : windowBytes > kLogWindowBytes ? kLogWindowBytes
                                                    : windowBytes;
  log.windowStart = log.windowEnd = 0;
  RewindLogFromEnd(log);
  return 0;
}

void CloseLogFromEnd(LogFromEnd& log) {
  if (log.file.fd >= 0) dos_block_close(log.file);
  log.windowStart = log.windowEnd = 0;
}

void RewindLogFromEnd(LogFromEnd& log) {
  log.next = log.end;
  log.aheadCount = 0;
  log.given = false;
}

LogStep StepBack(LogFromEnd& log, LogStretch& stretch) {
  if (dos_error_pending()) return LogStep::Error;
  for (;;) {
    bool moved = false;
    const LogStep step = TryStepBack(log, stretch, moved);
    if (!moved) return step;
    const bool given = log.given;
    RewindLogFromEnd(log);
    // Nothing handed over lay behind the new end: go on from it unasked.
    if (given) return LogStep::Restart;
  }
}

void StartLogCursor(LogCursor& cursor, std::int64_t from, std::int64_t to) {
  cursor.at = from;
  cursor.to = to;
  cursor.bufferStart = 0;
  cursor.bufferLength = 0;
}

bool NextLogRecord(LogFromEnd& log, LogCursor& cursor, UserLogRecord& record) {
  if (dos_error_pending()) return false;
  ShortString line;
  while (cursor.at < cursor.to) {
    CursorLine(log, cursor, line);
    if (dos_error_pending()) return false;
    if (line != kSeparator) continue;
    if (cursor.at >= cursor.to) return false;
    CursorLine(log, cursor, record.heading);
    // The comment is taken whatever it reads, a separator included.
    CursorLine(log, cursor, record.quote);
    return !dos_error_pending();
  }
  return false;
}

int FindLinePosters(LogFromEnd& log, const ShortString (&lines)[kWallLinesKept], WallPosters& posters) {
  posters = {};
  RewindLogFromEnd(log);
  int left = kWallLinesKept;
  LogCursor cursor;
  LogStretch stretch;
  UserLogRecord record;
  ShortString name;
  while (left > 0) {
    const LogStep step = StepBack(log, stretch);
    if (step == LogStep::Restart) {
      posters = {};
      left = kWallLinesKept;
      continue;
    }
    if (step != LogStep::Stretch) break;
    // Within a stretch the later post is the newer; a line named in a
    // stretch behind this one keeps that poster.
    bool named[kWallLinesKept] = {};
    StartLogCursor(cursor, stretch.from, stretch.to);
    while (NextLogRecord(log, cursor, record)) {
      if (!PosterOf(record, name)) continue;
      for (int i = 0; i < kWallLinesKept; ++i) {
        if (posters.known[i] || record.quote != lines[i]) continue;
        posters.names[i] = name;
        named[i] = true;
      }
    }
    for (int i = 0; i < kWallLinesKept; ++i) {
      if (!named[i]) continue;
      posters.known[i] = true;
      --left;
    }
  }
  const int error = dos_io_result();
  if (error != 0) posters = {};
  return error;
}

int VisitLastRecords(LogFromEnd& log, std::int64_t count, LogRecordVisit visit, void* context) {
  RewindLogFromEnd(log);
  if (count <= 0) return 0;
  // Back until the stretches hold count records; the first of them to
  // hand over is `skip` records into the oldest stretch.
  std::int64_t found = 0;
  std::int64_t skip = 0;
  LogCursor cursor;
  LogStretch stretch;
  UserLogRecord record;
  for (;;) {
    const LogStep step = StepBack(log, stretch);
    if (step == LogStep::Restart) {
      found = 0;
      continue;
    }
    if (step != LogStep::Stretch) break;
    std::int64_t here = 0;
    StartLogCursor(cursor, stretch.from, stretch.to);
    while (NextLogRecord(log, cursor, record)) ++here;
    if (found + here >= count) {
      skip = found + here - count;
      break;
    }
    found += here;
  }
  if (dos_error_pending()) return dos_io_result();
  StartLogCursor(cursor, log.next, log.end);
  while (NextLogRecord(log, cursor, record)) {
    if (skip > 0) {
      --skip;
      continue;
    }
    visit(record, context);
  }
  return dos_io_result();
}
