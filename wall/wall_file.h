// The two wall files in the current directory: wall.dat, the last eleven
// comments oldest first, and user.log, the record of every comment and who
// wrote it.
#pragma once

#include "platform/dos/dos.h"
#include "platform/dos/file_update.h"
#include "platform/short_string.h"

constexpr int kWallLines = 11;
constexpr std::size_t kWallLineLength = 74;

constexpr const char* kWallFile = "wall.dat";
constexpr const char* kLogFile = "user.log";
// A log record is three lines: the separator, a heading that says who did
// what, and the comment.
constexpr const char* kLogSeparator = "     -=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
constexpr const char* kLogEntered = " Entered The Following Quote:";

struct WallState {
  ShortString wallLines[kWallLines];
};
extern WallState wallState;

// Reads the eleven lines for display; any file error is the fatal I/O end.
void LoadWall();
// Puts the comment on the wall in place of the oldest line and logs it.
void PostComment(const ShortString& comment);
// The comment as it is stored: cut to 74 characters, cut before a Ctrl-Z,
// and without the bytes a terminal acts on.
ShortString StoredComment(const ShortString& comment);
// The text without the bytes a terminal acts on (the control range and
// DEL); the glyphs from 80h up stay. Whatever outside text reaches the wall
// files, or a screen made from them, goes through this.
ShortString WithoutControls(const ShortString& text);

// ---- The one way the wall changes ------------------------------------------

// wall.dat by the reading rules, oldest line first. Returns 0 or the DOS
// error number. lineCount (when asked for) is the number of lines the file
// holds, 12 standing for any number above eleven.
int ReadWall(ShortString (&lines)[kWallLines], int* lineCount = nullptr);

struct WallUpdate {
  // In: the wall as it is now (read under the lock). Out: the new wall.
  ShortString lines[kWallLines];
  int lineCount = 0;
  // Out: lines 2 and 3 of the log record that goes with the change.
  ShortString heading;
  ShortString quote;
};
// Makes the change in place; returns false to leave both files alone.
using WallChange = bool (*)(WallUpdate& update, void* context);

// How an update ended.
struct WallUpdateResult {
  enum class Outcome {
    Done,
    Refused,     // the change said no
    Busy,        // another process held the lock, and the wait gave up
    LockBroken,  // something that is no plain file stands under the lock's name
    FileError,   // wall.dat or user.log failed
  };
  Outcome outcome = Outcome::Done;
  int error = 0;  // the DOS error number of LockBroken and FileError
};

// Changes the wall under the lock every node takes for it: reads wall.dat as
// it is now, lets change decide the new wall and the record, appends the
// record to user.log and makes it durable, and only then renames the new
// wall.dat into place, so a comment is never on the wall without its
// record. While another process holds the lock, pause is asked between
// tries (see update_lock_acquire). Unless both files changed, wall.dat is
// as it was and user.log is cut back to where it ended.
WallUpdateResult UpdateWall(WallChange change, void* context, UpdateLockPause pause, void* pauseContext);

// ---- Reading the log back ----------------------------------------------------

struct UserLogRecord {
  ShortString heading;
  ShortString quote;
};
// The next record of an open user.log; false at its end. Lines that stand
// outside a record (text the sysop put there) are passed over.
bool ReadLogRecord(DosTextFile& log, UserLogRecord& record);
// The caller who posted the record's comment; false for a record that is
// no caller's post.
bool PosterOf(const UserLogRecord& record, ShortString& name);
