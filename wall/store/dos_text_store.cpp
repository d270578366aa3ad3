#include "wall/store/dos_text_store.h"

#include "platform/dos/dos.h"
#include "platform/dos/file_update.h"
#include "wall/store/log_from_end.h"
#include "wall/store/user_log.h"

namespace {

// user.log read from its end, for the records at its end only: the
// store's one big buffer, used by one reader at a time.
LogFromEnd logFromEnd;

struct Visit {
  WallRecordVisit visit;
  void* context;
};

void VisitLines(const UserLogRecord& lines, void* context) {
  const Visit& v = *static_cast<const Visit*>(context);
  v.visit(RecordOf(lines), v.context);
}

}  // namespace

int DosTextStore::Read(ShortString (&lines)[kWallLinesKept], int* lineCount) {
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

WallUpdateResult DosTextStore::Change(WallChange change, void* context, WallLockPause pause, void* pauseContext) {
  using Outcome = WallUpdateResult::Outcome;
  // Two nodes changing the wall at once must not both rotate the wall they
  // read; the log record goes under the same lock so the log's order is
  // the wall's.
  UpdateLock lock;
  switch (update_lock_acquire(lock, kWallFile, pause, pauseContext)) {
    case UpdateLockResult::Taken: break;
    case UpdateLockResult::Busy: return {Outcome::Busy, 0};
    case UpdateLockResult::NotAFile: return {Outcome::LockBroken, dos_io_result()};
    case UpdateLockResult::Refused: return {Outcome::FileError, dos_io_result()};
  }

  // The wall as it is now, not as it was shown: another node may have
  // posted since.
  WallUpdate update;
  if (int error = Read(update.lines, &update.lineCount)) return {Outcome::FileError, error};
  if (!change(update, context)) return {Outcome::Refused, 0};
  UserLogRecord record;
  LinesOf(update.record, record);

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
    return {Outcome::FileError, error};
  }

  for (const ShortString& line : update.lines) dos_text_write_line(wall.file, line);
  // The record is on the disk before the new wall is renamed into place:
  // a crash in between leaves a record of a comment that did not make it,
  // never a comment nobody can trace.
  dos_text_write_line(log, kLogSeparator);
  dos_text_write_line(log, record.heading);
  dos_text_write_line(log, record.quote);
  dos_text_sync(log);
  dos_text_commit_replacement(wall, kWallFile);
  if (int error = dos_io_result()) {
    dos_text_discard_replacement(wall);
    dos_text_cut_back(log);
    return {Outcome::FileError, error};
  }
  dos_text_close(log);
  if (int error = dos_io_result()) return {Outcome::FileError, error};
  return {};
}

int DosTextStore::VisitRecords(WallRecordVisit visit, void* context) {
  DosTextFile log;
  dos_text_open_read(log, kLogFile);
  if (int error = dos_io_result()) return error;
  UserLogRecord lines;
  while (ReadLogRecord(log, lines)) visit(RecordOf(lines), context);
  dos_text_close(log);
  return dos_io_result();
}

int DosTextStore::VisitLastRecords(std::int64_t count, WallRecordVisit visit, void* context) {
  int error = OpenLogFromEnd(logFromEnd, kLogFile);
  if (error != 0) return error;
  Visit v{visit, context};
  error = ::VisitLastRecords(logFromEnd, count, VisitLines, &v);
  CloseLogFromEnd(logFromEnd);
  return error;
}

int DosTextStore::FindPosters(const ShortString (&lines)[kWallLinesKept], WallPosters& posters) {
  posters = {};
  int error = OpenLogFromEnd(logFromEnd, kLogFile, kPosterSearchBytes);
  if (error != 0) return error;
  error = FindLinePosters(logFromEnd, lines, posters);
  CloseLogFromEnd(logFromEnd);
  return error;
}

ShortString DosTextStore::LockName() const { return update_lock_name(kWallFile); }
