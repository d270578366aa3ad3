#include "wall/store/user_log.h"

// A removal's heading, its reason in brackets, is one line of the log.
static_assert(kLogRemoved.size() + 3 + kWallReasonLength <= ShortString::kCapacity);

namespace {

// "<SYSOP> Removed The Following Quote:", alone or with " [reason]".
bool IsRemoval(const ShortString& heading, ShortString& reason) {
  std::string_view h = heading.view();
  if (h.substr(0, kLogRemoved.size()) != kLogRemoved) return false;
  std::string_view rest = h.substr(kLogRemoved.size());
  if (rest.empty()) {
    reason.clear();
    return true;
  }
  if (rest.size() < 3 || rest.substr(0, 2) != " [" || rest.back() != ']') return false;
  reason = ShortString(rest.substr(2, rest.size() - 3));
  return true;
}

}  // namespace

bool ReadLogRecord(DosTextFile& log, UserLogRecord& record) {
  ShortString line;
  while (!dos_text_eof(log)) {
    dos_text_read_line(log, line);
    if (line != kLogSeparator) continue;
    if (dos_text_eof(log)) return false;
    dos_text_read_line(log, record.heading);
    // The comment is taken whatever it reads, a separator included: a
    // caller may post one.
    dos_text_read_line(log, record.quote);
    return !dos_error_pending();
  }
  return false;
}

bool PosterOf(const UserLogRecord& record, ShortString& name) {
  std::string_view heading = record.heading.view();
  std::string_view entered = kLogEntered;
  if (heading.size() < entered.size() || heading.substr(heading.size() - entered.size()) != entered) return false;
  name = ShortString(heading.substr(0, heading.size() - entered.size()));
  return true;
}

WallRecord RecordOf(const UserLogRecord& lines) {
  WallRecord r;
  r.heading = lines.heading;
  r.text = lines.quote;
  // A removal's heading never ends as a post's does.
  if (IsRemoval(lines.heading, r.reason)) {
    r.kind = WallRecord::Kind::Removal;
  } else if (PosterOf(lines, r.poster)) {
    r.kind = WallRecord::Kind::Post;
  }
  return r;
}

void LinesOf(const WallRecord& record, UserLogRecord& lines) {
  lines.quote = record.text;
  switch (record.kind) {
    case WallRecord::Kind::Post:
      // The name comes from the drop file or the keyboard, outside text
      // like the comment, and the sysop reads it in the log as he reads
      // the comment.
      lines.heading = WithoutControls(record.poster);
      lines.heading.Append(kLogEntered);
      return;
    case WallRecord::Kind::Removal:
      lines.heading = ShortString(kLogRemoved);
      if (!record.reason.empty()) lines.heading.Append(" [").Append(WithoutControls(record.reason)).Append("]");
      return;
    case WallRecord::Kind::Other: lines.heading = record.heading; return;
  }
}
