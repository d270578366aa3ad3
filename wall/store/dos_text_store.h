// The wall kept as two DOS text files in the current directory, the form
// other BBS tools and old walls read: wall.dat, the lines oldest first,
// each ended by CR LF, and user.log, a record of three lines for every
// change (see user_log.h). A change takes an advisory lock beside wall.dat
// (wall.dat.lock), appends its record to user.log and makes it durable, and
// only then renames a new wall.dat into place: a crash leaves the old wall,
// or a record of a change that did not make it, never a line nobody can
// trace.
#pragma once

#include "wall/store/wall_store.h"

constexpr const char* kWallFile = "wall.dat";
constexpr const char* kLogFile = "user.log";

class DosTextStore final : public WallStore {
 public:
  int Read(ShortString (&lines)[kWallLinesKept], int* lineCount) override;
  WallUpdateResult Change(WallChange change, void* context, WallLockPause pause, void* pauseContext) override;
  int VisitRecords(WallRecordVisit visit, void* context) override;
  int VisitLastRecords(std::int64_t count, WallRecordVisit visit, void* context) override;
  int FindPosters(const ShortString (&lines)[kWallLinesKept], WallPosters& posters) override;
  ShortString LockName() const override;
};
