// The wall kept as DOS text files in the current directory: wall.dat, the
// lines oldest first, each ended by CR LF, and user.log, a record of three
// lines for every change (see user_log.h), in the form other BBS tools and
// old walls read; and beside them wall.meta, what is known of each line
// (see wall_meta.h). A change takes an advisory lock beside wall.dat
// (wall.dat.lock), appends its record to user.log and makes it durable,
// then renames a new wall.meta into place and only then a new wall.dat: a
// crash leaves the old wall, or a record of a change that did not make it,
// never a line nobody can trace, and never a wall.meta that does not match
// the wall beside it.
#pragma once

#include "wall/store/wall_store.h"

constexpr const char* kWallFile = "wall.dat";
constexpr const char* kLogFile = "user.log";

class DosTextStore final : public WallStore {
 public:
  // keepMeta false: the store as it was before wall.meta, for measuring
  // what wall.meta costs a post; nothing else uses it.
  explicit DosTextStore(bool keepMeta = true) : keepMeta_(keepMeta) {}
  int Read(WallContent& wall, WallPostHistory* recent = nullptr) override;
  WallUpdateResult Change(WallChange change, void* context, WallLockPause pause, void* pauseContext,
                          WallNetState* net = nullptr) override;
  int VisitRecords(WallRecordVisit visit, void* context) override;
  int VisitLastRecords(std::int64_t count, WallRecordVisit visit, void* context) override;
  int FindPosters(const ShortString (&lines)[kWallLinesKept], WallPosters& posters) override;
  ShortString LockName() const override;

 private:
  bool keepMeta_;
};
