// user.log read from its end. A board's log grows for years, and what the
// sysop's tool wants of it lies at its end: the last records, and the
// poster of each line on the wall. The log is read back in a window of
// fixed size, only as far as those records go, and the records come out
// exactly as ReadLogRecord reading the log from its start gives them.
//
// Read backwards, a separator line does not tell by itself whether it
// starts a record: a caller may post the separator as his comment, so which
// separators start records depends on the lines in front of them. Two
// lines in a row that are no separator settle it: neither starts a record,
// so the line behind them starts outside any record, as the start of the
// file does. The reader steps back from one such place to the one in front
// of it and hands the stretch between them over, to be read forwards by
// ReadLogRecord's rules.
//
// A Ctrl-Z ends the text (the reading rules of every text file). The reader
// looks for one in every byte it reads: one met in front of the stretches
// handed over so far moves the text's end there, and the reader starts
// again from that end (a Restart). A Ctrl-Z in front of everything the
// reader had to read is not looked for, since finding it would mean
// reading the whole log; the door's appends leave none behind them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/short_string.h"
#include "wall/store/user_log.h"
#include "wall/store/wall_store.h"

constexpr std::size_t kLogWindowBytes = 64 * 1024;
// The smallest window the reader takes (tests use small ones to put the
// window's edges everywhere).
constexpr std::size_t kLogWindowLeast = 128;
constexpr std::int64_t kWholeLog = -1;
// How far back from the log's end the posters of the wall's lines are
// looked for: a line that no record names (one typed into wall.dat by hand)
// would otherwise send the reader through the whole log, however long. The
// door's records are about 160 bytes, so this is the last 25,000 or so of
// them, while the lines on a wall are the last eleven posts, or comments
// that a removal brought back from shortly before them.
constexpr std::int64_t kPosterSearchBytes = 4 * 1024 * 1024;

// A line as the reader steps back over it.
struct LogLine {
  std::int64_t start = 0;
  std::int64_t end = 0;  // where its text ends, in front of its line end
  bool separator = false;
};

struct LogFromEnd {
  DosBlockFile file;
  std::int64_t end = 0;    // where the text ends: the file's size, or the first Ctrl-Z met
  std::int64_t floor = 0;  // the reader reads nothing in front of this
  std::size_t windowBytes = kLogWindowBytes;
  std::int64_t windowStart = 0;  // the window holds the bytes [windowStart, windowEnd)
  std::int64_t windowEnd = 0;
  std::uint8_t window[kLogWindowBytes] = {};
  // The step back.
  std::int64_t next = 0;  // where the next stretch ends
  LogLine ahead[2];       // the lines in front of next, nearest first, when read already
  int aheadCount = 0;
  bool given = false;  // a stretch was handed over since the text's end last moved
};

// Opens the log at path to be read back from its end, no further than limit
// bytes from the end of the file (kWholeLog: to its start), in a window of
// windowBytes (from kLogWindowLeast to kLogWindowBytes). Returns 0 or the
// DOS error number.
int OpenLogFromEnd(LogFromEnd& log, const ShortString& path, std::int64_t limit = kWholeLog,
                   std::size_t windowBytes = kLogWindowBytes);
void CloseLogFromEnd(LogFromEnd& log);
// Back to the text's end: the next step gives the last stretch again.
void RewindLogFromEnd(LogFromEnd& log);

// The bytes [from, to) of the text: from and to start outside any record.
struct LogStretch {
  std::int64_t from = 0;
  std::int64_t to = 0;
};

enum class LogStep {
  Stretch,  // the stretch in front of the last one given (first: the text's last)
  Restart,  // the text ends in front of every stretch given: forget them; the next step gives the new last one
  Start,    // nothing is left in front
  Limit,    // what is left lies further back than the reader may read
  Error,    // a read failed; its DOS error number is pending
};
LogStep StepBack(LogFromEnd& log, LogStretch& stretch);

// Reading records forwards through a stretch, or several in a row.
constexpr std::size_t kLogCursorBytes = 16 * 1024;
struct LogCursor {
  std::int64_t at = 0;
  std::int64_t to = 0;
  std::int64_t bufferStart = 0;  // the buffer holds [bufferStart, bufferStart + bufferLength)
  std::size_t bufferLength = 0;
  std::uint8_t buffer[kLogCursorBytes];
};
void StartLogCursor(LogCursor& cursor, std::int64_t from, std::int64_t to);
// The next record by ReadLogRecord's rules, the text ending at the cursor's
// end; false there, and after a failed read (its error number pending).
bool NextLogRecord(LogFromEnd& log, LogCursor& cursor, UserLogRecord& record);

// ---- What the sysop's tool asks --------------------------------------------------

// The poster of each line: the newest caller's post (PosterOf) whose comment
// is the line, read back only until every line has one, or as far as the
// log was opened for. Returns 0 or the DOS error number (every poster then
// unknown).
int FindLinePosters(LogFromEnd& log, const ShortString (&lines)[kWallLinesKept], WallPosters& posters);

using LogRecordVisit = void (*)(const UserLogRecord& record, void* context);
// The last count records (fewer when the log holds fewer), oldest first,
// each handed to visit as it is read, so that no more than the window and a
// cursor is ever held. Returns 0 or the DOS error number, which may come
// after some records were handed over.
int VisitLastRecords(LogFromEnd& log, std::int64_t count, LogRecordVisit visit, void* context);
