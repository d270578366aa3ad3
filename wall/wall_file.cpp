#include "wall/wall_file.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/time.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "wall/settings.h"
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
  update.heading = WithoutControls(PostingName());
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

WallUpdateResult UpdateWall(WallChange change, void* context, UpdateLockPause pause, void* pauseContext) {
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
  if (int error = ReadWall(update.lines, &update.lineCount)) return {Outcome::FileError, error};
  if (!change(update, context)) return {Outcome::Refused, 0};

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
  dos_text_write_line(log, update.heading);
  dos_text_write_line(log, update.quote);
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

namespace {

// The caller waits for another node's post a moment, and is told after a
// second; ten seconds is no other node's post but something holding the
// lock, and the caller is let go.
constexpr int kBusyNoticeMs = 1000;
constexpr int kLockPatienceMs = 10'000;
constexpr const char* kWallBusy = "The wall is busy; one moment please...";
constexpr const char* kWallTooBusy = "The wall is too busy right now; your comment was not posted.";
constexpr const char* kWallBroken = "The wall cannot take your line now; your sysop has been told.";

struct LockWait {
  int waitedMs = 0;
  bool told = false;
};

// While the lock is held elsewhere the call is watched as in every wait:
// a hang-up, an end from outside and the time limit end it.
bool PauseForTheLock(void* context) {
  LockWait& w = *static_cast<LockWait*>(context);
  if (w.waitedMs >= kLockPatienceMs) return false;
  if (!w.told && w.waitedMs >= kBusyNoticeMs) {
    DoorNotice(kWallBusy);
    w.told = true;
  }
  machine_delay_ms(kUpdateLockPauseMs);
  w.waitedMs += kUpdateLockPauseMs;
  WatchLine();
  if (MinutesLeft() < 1) EndTimeUp();
  return true;
}

// A line for the sysop's log: on standard error, and on the screen.
void SysopNote(const ShortString& text) {
  con_copy_messages(true);
  con_write(text);
  con_write("\r\n");
  con_copy_messages(false);
}

}  // namespace

void PostComment(const ShortString& comment) {
  using Outcome = WallUpdateResult::Outcome;
  Post post{StoredComment(comment)};
  LockWait wait;
  const WallUpdateResult result = UpdateWall(RotateIn, &post, PauseForTheLock, &wait);
  switch (result.outcome) {
    case Outcome::Done:
    case Outcome::Refused: return;
    case Outcome::Busy:
      SysopNote(ShortString("tavrel: the wall's lock stayed held for 10 s: the caller's comment was not posted"));
      DoorNotice(kWallTooBusy);
      Halt(0);
    case Outcome::LockBroken: {
      ShortString note("tavrel: ");
      note.Append(update_lock_name(kWallFile));
      note.Append(
          " is not a plain file and cannot serve as the wall's lock: remove it, and the next post makes "
          "it anew");
      SysopNote(note);
      DoorNotice(kWallBroken);
      fatal_io_end(result.error);
    }
    case Outcome::FileError: fatal_io_end(result.error);
  }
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
