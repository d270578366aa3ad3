// wall.meta: what is known of each line of wall.dat (who posted it, when,
// from which node and board) and the posts of the last day, kept beside
// wall.dat so that wall.dat and user.log stay exactly as other tools and
// old walls read them. A DOS text file like the other two:
//
//   TAVREL-WALL-META 1
//   [wall]          the lines of wall.dat, each as six lines:
//   2027-01-02T03:04:05Z 3     the time (UTC) and the node, "-" when not known
//   local                      the board it came from ("local", or an FTN
//                              address), "-" when not known
//                              another board's name, for a line it sent
//   2:250/1.5 2e6e6700         the line's MSGID on the network, if it has one
//   Ann Example                the poster, empty when not known
//   Hello from node three!     the line's text, as wall.dat holds it
//   [before]        the wall this one replaced, in the same form
//   [net]           with networking, the last MSGID serial this point made:
//   serial 2e6e6700
//   [posts]         the posts of the last day, oldest first, two lines each:
//   2027-01-02T03:04:05Z       the time
//   Ann Example                the poster
//
// A change writes the new file before it renames the new wall.dat into
// place, and the file names the wall it belongs to by its lines' texts: a
// crash between the two renames leaves the old wall.dat beside a file whose
// [before] is that wall, so the pair still matches. A wall.dat the file
// does not match (an old wall, or one the sysop edited) keeps what the file
// knows of each line that is still there.
#pragma once

#include "platform/dos/dos.h"
#include "platform/short_string.h"
#include "wall/store/wall_store.h"

constexpr const char* kMetaFile = "wall.meta";

struct WallMetaSection {
  bool present = false;
  ShortString lines[kWallLinesKept];
  WallLineInfo info[kWallLinesKept];
};

struct WallMeta {
  bool present = false;      // read whole and in its form
  std::uint32_t serial = 0;  // the last MSGID serial made; 0: none yet
  WallMetaSection wall;
  WallMetaSection before;
  WallPostHistory posts;
};

// Reads the file at path into meta. A missing file, or one not in the form
// (cut short, edited), leaves meta empty (not present) and is no error: the
// next change writes it anew. Returns 0 or the DOS error number of a read
// that failed. Given the lines of wall.dat, the before section is checked
// but left out (not present) when the wall section holds those lines:
// ResolveLineInfo then never looks at it, and its 14 KiB stay untouched.
int ReadWallMeta(const ShortString& path, WallMeta& meta, const ShortString (*lines)[kWallLinesKept] = nullptr);
// Writes meta in the form ReadWallMeta reads; the error is pending.
void WriteWallMeta(DosTextFile& file, const WallMeta& meta);

// What is known of each of the wall's lines: the section the lines are
// (wall, else before), line by line; else, for each line, the first entry
// of the wall section with its text that no other line took. Returns
// whether a section matched the lines whole.
bool ResolveLineInfo(const WallMeta& meta, const ShortString (&lines)[kWallLinesKept],
                     WallLineInfo (&info)[kWallLinesKept]);

// The history with the posts older than a day before now left out (now 0:
// all kept), and post added as the newest (the oldest giving way when the
// history is full).
void KeepRecentPosts(WallPostHistory& history, std::int64_t now);
void AddPost(WallPostHistory& history, std::int64_t time, const ShortString& poster);
