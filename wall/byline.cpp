/*
 * Builds the text beside a wall line from its poster and day, as far as the settings ask for them,
 * trying the longer form before the shorter.
 */
#include "wall/byline.h"

#include "platform/dos/dos.h"

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Keeps the last two digits, zero-filled: 7 gives "07" and 127 gives "27".
void AppendTwoDigits(ShortString& out, int v) {
  out.Append(static_cast<std::uint8_t>('0' + v / 10 % 10)).Append(static_cast<std::uint8_t>('0' + v % 10));
}

// "02 Jan 27", the day as this board's clock saw it: the form FTN mail
// and many BBS packages date messages in, short and read the same way
// everywhere.
ShortString Day(std::int64_t utc) {
  const CivilTime t = dos_local_time(utc);
  ShortString day;
  AppendTwoDigits(day, t.day);
  day.Append(' ').Append(kMonths[(t.month - 1) % 12]).Append(' ');
  AppendTwoDigits(day, t.year % 100);
  return day;
}

ShortString Poster(const WallLineInfo& info) {
  ShortString who = WithoutControls(info.poster);
  if (!who.empty() && !info.board.empty()) who.Append(" (").Append(WithoutControls(info.board)).Append(')');
  return who;
}

// A 60-column line and a 17-byte byline need 60 + 2 + 17 = 79 columns.
bool Fits(const ShortString& byline, std::size_t lineColumns, std::size_t room) {
  return !byline.empty() && lineColumns + kBylineGap + byline.size() <= room;
}

}  // namespace

ShortString Byline(const WallLineInfo& info, const WallSettings& wall, std::size_t lineColumns, std::size_t room) {
  const ShortString poster = wall.showPoster ? Poster(info) : ShortString();
  // A time of 0 counts as not known and gives no day.
  const ShortString day = wall.showDate && info.time != 0 ? Day(info.time) : ShortString();
  ShortString both = poster;
  if (!both.empty() && !day.empty()) both.Append(", ");
  both.Append(day);
  if (Fits(both, lineColumns, room)) return both;
  // Without a poster this fails as well, so a day that did not fit ends in an empty byline.
  if (Fits(poster, lineColumns, room)) return poster;
  return {};
}
