#include "wall/wall_file.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_update.h"
#include "platform/dos/halt.h"

WallState wallState;

namespace {

struct Post {
  ShortString stored;
};

// The door's change: the oldest line goes, the comment comes in at the end.
bool RotateIn(WallUpdate& update, void* context) {
  const Post& post = *static_cast<const Post*>(context);
  for (int i = 0; i + 1 < kWallLines; ++i) update.lines[i] = update.lines[i + 1];
  update.lines[kWallLines - 1] = post.stored;
  // The name comes from the drop file or the keyboard, outside text like
  // the comment, and the sysop reads it in the log as he reads the comment.
  update.heading = WithoutControls(DoorInfo.userName);
  update.heading.Append(kLogEntered);
  update.quote = post.stored;
  return true;
}

}  // namespace

int ReadWall(ShortString (&lines)[kWallLines], int* lineCount) {
  DosTextFile wall;
  dos_text_open_read(wall, kWallFile);
  if (int error = dos_io_result()) return error;
  int count = 0;
  for (ShortString& line : lines) {
    if (!dos_text_eof(wall)) ++count;
    dos_text_read_line(wall, line, kWallLineLength);
  }
  if (!dos_text_eof(wall)) ++count;
  dos_text_close(wall);
  if (lineCount != nullptr) *lineCount = count;
  return dos_io_result();
}

void LoadWall() {
  if (int error = ReadWall(wallState.wallLines)) fatal_io_end(error);
}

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

ShortString StoredComment(const ShortString& comment) {
  std::size_t end = 0;
  while (end < comment.size() && end < kWallLineLength && comment[end] != ascii::kCtrlZ) ++end;
  return WithoutControls(comment.Sub(0, end));
}

int UpdateWall(WallChange change, void* context) {
  // Two nodes changing the wall at once must not both rotate the wall they
  // read; the log record goes under the same lock so the log's order is
  // the wall's.
  UpdateLock lock;
  update_lock_acquire(lock, kWallFile);
  if (int error = dos_io_result()) return error;

  // The wall as it is now, not as it was shown: another node may have
  // posted since.
  WallUpdate update;
  if (int error = ReadWall(update.lines, &update.lineCount)) return error;
  if (!change(update, context)) return kWallChangeRefused;

  // Everything that can refuse the change is asked before anything is
  // written: a frozen wall.dat, then a user.log that cannot be appended to.
  Replacement wall;
  dos_text_create_replacement(wall, kWallFile);
  DosTextFile log;
  dos_text_append(log, kLogFile);
  if (int error = dos_io_result()) {
    dos_text_discard_replacement(wall);
    if (log.mode != DosTextFile::Mode::Closed) dos_text_close(log);
    dos_io_result();
    return error;
  }

  for (const ShortString& line : update.lines) dos_text_write_line(wall.file, line);
  // The record is on the disk before the new wall is renamed into place:
  // a crash in between leaves a record of a comment that did not make it,
  // never a comment nobody can trace.
  dos_text_write_line(log, kLogSeparator);
  dos_text_write_line(log, update.heading);
  dos_text_write_line(log, update.quote);
  dos_text_sync(log);
  dos_text_commit_replacement(wall, kWallFile);
  if (int error = dos_io_result()) {
    dos_text_discard_replacement(wall);
    dos_text_cut_back(log);
    return error;
  }
  dos_text_close(log);
  return dos_io_result();
}

void PostComment(const ShortString& comment) {
  Post post{StoredComment(comment)};
  if (int error = UpdateWall(RotateIn, &post)) fatal_io_end(error);
}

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
