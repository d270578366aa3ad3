#include "wall/store/dos_text_store.h"

#include "platform/dos/dos.h"
#include "platform/dos/file_update.h"
#include "wall/store/log_from_end.h"
#include "wall/store/user_log.h"
#include "wall/store/wall_meta.h"
#include "wall/store/wall_net_file.h"

namespace {

// user.log read from its end, for the records at its end only: the
// store's one big buffer, used by one reader at a time.
constinit LogFromEnd logFromEnd;
// wall.meta as read, and the one a change writes: the history makes them
// too big for the stack.
constinit WallMeta metaRead;
constinit WallMeta metaWritten;

struct Visit {
  WallRecordVisit visit;
  void* context;
};

void VisitLines(const UserLogRecord& lines, void* context) {
  const Visit& v = *static_cast<const Visit*>(context);
  v.visit(RecordOf(lines), v.context);
}

}  // namespace

namespace {

int ReadLines(WallContent& content) {
  DosTextFile wall;
  dos_text_open_read(wall, kWallFile);
  if (int error = dos_io_result()) return error;
  int count = 0;
  for (ShortString& line : content.lines) {
    if (!dos_text_eof(wall)) ++count;
    dos_text_read_line(wall, line, kWallLineLength);
  }
  if (!dos_text_eof(wall)) ++count;
  dos_text_close(wall);
  content.lineCount = count;
  return dos_io_result();
}

// The wall and wall.meta as they are now, what is known of each line
// worked out; returns 0 or the DOS error number, matched whether wall.meta
// belongs to this wall.
int ReadWall(WallContent& content, bool keepMeta, bool& matched) {
  matched = false;
  for (WallLineInfo& info : content.info) info = {};
  if (int error = ReadLines(content)) return error;
  if (!keepMeta) return 0;
  if (int error = ReadWallMeta(kMetaFile, metaRead, &content.lines)) return error;
  matched = ResolveLineInfo(metaRead, content.lines, content.info);
  return 0;
}

constexpr ShortString kWallFileName(kWallFile);

void WriteRecord(DosTextFile& log, const WallRecord& record) {
  UserLogRecord lines;
  LinesOf(record, lines);
  dos_text_write_line(log, kLogSeparator);
  dos_text_write_line(log, lines.heading);
  dos_text_write_line(log, lines.quote);
}

// A wall that wall.meta did not match (an old one, or one the sysop
// edited) is rebuilt from what is known: the poster of each line whose
// poster is not known, where user.log still tells it. Only the change
// that rebuilds it pays for the search.
void RebuildPosters(WallContent& content) {
  bool unknown = false;
  for (int i = 0; i < kWallLinesKept; ++i) unknown |= content.info[i].poster.empty() && !content.lines[i].empty();
  if (!unknown) return;
  WallPosters posters;
  if (OpenLogFromEnd(logFromEnd, kLogFile, kPosterSearchBytes) != 0) return;
  const int error = FindLinePosters(logFromEnd, content.lines, posters);
  CloseLogFromEnd(logFromEnd);
  if (error != 0) return;
  for (int i = 0; i < kWallLinesKept; ++i) {
    if (content.info[i].poster.empty() && posters.known[i]) content.info[i].poster = posters.names[i];
  }
}

// wall.meta after the change: the new wall, the wall it replaces, and the
// posts of the last day with this one.
void MetaOfTheChange(const WallContent& before, const WallUpdate& update, WallMeta& meta) {
  meta.present = true;
  meta.wall.present = true;
  meta.before.present = true;
  for (int i = 0; i < kWallLinesKept; ++i) {
    meta.wall.lines[i] = update.wall.lines[i];
    meta.wall.info[i] = update.wall.info[i];
    meta.before.lines[i] = before.lines[i];
    meta.before.info[i] = before.info[i];
  }
  meta.serial = update.serial;
  meta.posts = metaRead.posts;
  KeepRecentPosts(meta.posts, update.record.time);
  if (update.record.kind == WallRecord::Kind::Post && update.record.time != 0) {
    AddPost(meta.posts, update.record.time, update.record.poster);
  }
}

}  // namespace

int DosTextStore::Read(WallContent& wall, WallPostHistory* recent) {
  bool matched = false;
  const int error = ReadWall(wall, keepMeta_, matched);
  if (recent != nullptr) {
    // Nothing is written to an empty history that stays empty: its pages
    // stay untouched where no posts are known.
    const bool posts = error == 0 && keepMeta_ && metaRead.posts.count > 0;
    if (posts) {
      *recent = metaRead.posts;
    } else if (recent->count != 0) {
      recent->count = 0;
    }
  }
  return error;
}

WallUpdateResult DosTextStore::Change(WallChange change, void* context, WallLockPause pause, void* pauseContext,
                                      WallNetState* net) {
  using Outcome = WallUpdateResult::Outcome;
  // Two nodes changing the wall at once must not both rotate the wall they
  // read; the log record goes under the same lock so the log's order is
  // the wall's.
  UpdateLock lock;
  // What a change killed half-way left of every file the lock guards.
  const ShortString companions[] = {ShortString(kMetaFile), ShortString(kNetFile)};
  switch (update_lock_acquire(lock, kWallFile, pause, pauseContext, companions, 2)) {
    case UpdateLockResult::Taken: break;
    case UpdateLockResult::Busy: return {Outcome::Busy, 0};
    case UpdateLockResult::NotAFile: return {Outcome::LockBroken, dos_io_result()};
    case UpdateLockResult::Refused: return {Outcome::FileError, dos_io_result()};
  }

  // The wall as it is now, not as it was shown: another node may have
  // posted since.
  WallUpdate update;
  bool matched = false;
  if (int error = ReadWall(update.wall, keepMeta_, matched)) return {Outcome::FileError, error};
  if (keepMeta_ && !matched) RebuildPosters(update.wall);
  const WallContent before = update.wall;
  update.recent = &metaRead.posts;
  update.serial = metaRead.serial;
  if (net != nullptr) {
    if (int error = ReadWallNet(kNetFile, *net)) return {Outcome::FileError, error};
    update.net = net;
  }
  if (!change(update, context)) return {Outcome::Refused, 0};

  // Everything that can refuse the change is asked before anything is
  // written: a frozen wall.dat or wall.meta, then a user.log that cannot be
  // appended to.
  Replacement wall;
  Replacement meta;
  Replacement netFile;
  dos_text_create_replacement(wall, kWallFile);
  if (keepMeta_) dos_text_create_replacement(meta, kMetaFile, &kWallFileName);
  if (net != nullptr) dos_text_create_replacement(netFile, kNetFile, &kWallFileName);
  DosTextFile log;
  dos_text_append(log, kLogFile);
  if (int error = dos_io_result()) {
    dos_text_discard_replacement(wall);
    dos_text_discard_replacement(meta);
    dos_text_discard_replacement(netFile);
    if (log.mode != DosTextFile::Mode::Closed) dos_text_close(log);
    dos_io_result();
    return {Outcome::FileError, error};
  }

  for (const ShortString& line : update.wall.lines) dos_text_write_line(wall.file, line);
  if (keepMeta_) {
    MetaOfTheChange(before, update, metaWritten);
    WriteWallMeta(meta.file, metaWritten);
    dos_text_start_writeback(meta);
  }
  // The new files go to the disk while the record is made durable.
  dos_text_start_writeback(wall);
  // The record is on the disk before the new wall is renamed into place:
  // a crash in between leaves a record of a comment that did not make it,
  // never a comment nobody can trace. wall.meta goes first, naming the old
  // wall as the one before: a crash before the wall's rename leaves a pair
  // that matches.
  WriteRecord(log, update.record);
  for (int i = 0; i < update.moreCount; ++i) WriteRecord(log, update.more[i]);
  dos_text_sync(log);
  if (keepMeta_) {
    dos_text_commit_replacements(meta, kMetaFile, wall, kWallFile);
  } else {
    dos_text_commit_replacement(wall, kWallFile);
  }
  if (int error = dos_io_result()) {
    dos_text_discard_replacement(meta);
    dos_text_discard_replacement(wall);
    dos_text_discard_replacement(netFile);
    dos_text_cut_back(log);
    return {Outcome::FileError, error};
  }
  if (net != nullptr) {
    // After the wall: lines on the wall that the set does not hold yet are
    // told by their MSGIDs; the other way round they would be lost.
    WriteWallNet(netFile.file, *net);
    dos_text_commit_replacement(netFile, kNetFile);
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
