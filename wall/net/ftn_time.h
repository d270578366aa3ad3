// Times as FTN mail carries them: the packed message's 20-byte DateTime
// field, the ^ATZUTC offset, and a civil time as seconds since the Unix
// epoch, worked out without the C library's time functions (the door kit
// has none and the wall's order must not depend on the machine's zone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// A civil time as a writer's clock showed it: month 1-12, full year.
struct FtnDateTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const FtnDateTime&, const FtnDateTime&) = default;
};

// Years 1980-2079 (what a two-digit year stands for), real days of the
// month, 24-hour time with seconds 0-59.
bool FtnValidDateTime(const FtnDateTime& t);

// The DateTime field is 20 bytes: 19 characters and a NUL.
constexpr std::size_t kFtnDateTimeSize = 20;
// "DD Mon YY  HH:MM:SS" (two blanks), the FTS-0001 form every writer uses
// today; false for a time outside FtnValidDateTime. out gets 19 characters
// and a NUL.
bool FtnFormatDateTime(const FtnDateTime& t, char (&out)[kFtnDateTimeSize]);
// The field as read (up to its first NUL): the FTS-0001 form, with any run
// of blanks between the parts, or the SEAdog form "Www DD Mon YY HH:MM"
// (seconds 0). A two-digit year below 80 is 20YY, else 19YY. False for
// anything else, a bad day of the month included.
bool FtnParseDateTime(std::string_view field, FtnDateTime& out);

// Local time minus UTC in minutes; "hhmm" or "-hhmm" (FTS-4008 writes no
// plus sign). out gets at most 5 characters; returns their count, 0 for an
// offset outside -23:59..23:59.
std::size_t FtnFormatTzutc(int minutes, char (&out)[6]);
// "[+-]hhmm" with trailing blanks allowed: a '+' some writers put there is
// taken and ignored; hh 0-23, mm 0-59.
bool FtnParseTzutc(std::string_view value, int& minutes);

// Seconds since 1970-01-01 00:00 UTC of a civil time read as UTC.
std::int64_t FtnEpochSeconds(const FtnDateTime& t);
// The same civil time shown by a clock tzutcMinutes ahead of UTC, as UTC:
// DateTime minus the offset.
std::int64_t FtnUtcSeconds(const FtnDateTime& local, int tzutcMinutes);
// The civil time of a count of seconds since the epoch.
FtnDateTime FtnCivilTime(std::int64_t epochSeconds);
