// user.log's records as the DOS text store writes and reads them: three
// lines each, the separator, a heading that says who did what, and the
// comment. Other tools and old walls read this format: it stays as it is.
#pragma once

#include <string_view>

#include "platform/dos/dos.h"
#include "platform/short_string.h"
#include "wall/store/wall_store.h"

constexpr const char* kLogSeparator = "     -=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
// A post's heading is the poster's name and this.
constexpr const char* kLogEntered = " Entered The Following Quote:";
// A removal's heading: this, alone or with " [reason]".
constexpr std::string_view kLogRemoved = "<SYSOP> Removed The Following Quote:";

// A record's lines as they stand in the log.
struct UserLogRecord {
  ShortString heading;
  ShortString quote;
};

// The next record of an open user.log; false at its end. Lines that stand
// outside a record (text the sysop put there) are passed over.
bool ReadLogRecord(DosTextFile& log, UserLogRecord& record);
// The poster of the record's comment; false for a record that is no post.
bool PosterOf(const UserLogRecord& record, ShortString& name);
// What the record's lines say.
WallRecord RecordOf(const UserLogRecord& lines);
// The lines that say what the record says (a heading longer than a line
// is cut at its end).
void LinesOf(const WallRecord& record, UserLogRecord& lines);
