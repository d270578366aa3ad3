// wall.net: the wall's network state (what WallNetState holds) as a DOS text
// file beside wall.dat, written only by changes that import from the
// network:
//
//   TAVREL-WALL-NET 2
//   [forgotten]     the newest post time among keys let go ("-": none yet)
//   2027-01-01T22:10:00Z
//   [seen]          a key a line, 16 hex digits and its post's time
//   8c2f0e3a51b6d7e4 2027-01-02T03:00:00Z
//   [arrivals]      the lines of the last hour, oldest first: time, board's key
//   2027-01-02T03:04:05Z 1f00aa0b3c9e2d71
//
// It is renamed into place after wall.dat: a crash in between leaves lines
// on the wall that the set does not hold yet, which an import tells by
// their MSGIDs on the wall; at worst a line imported again goes to user.log
// twice, never to the wall twice.
#pragma once

#include "platform/dos/dos.h"
#include "wall/store/wall_store.h"

constexpr const char* kNetFile = "wall.net";

// A missing file, or one not in the form, is an empty state; returns 0 or
// the DOS error number of a read that failed.
int ReadWallNet(const ShortString& path, WallNetState& state);
void WriteWallNet(DosTextFile& file, const WallNetState& state);
