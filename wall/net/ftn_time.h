// Times as FTN mail carries them: the packed message's 20-byte DateTime
// field and the ^ATZUTC offset. The calendar's arithmetic is
// platform/civil_time.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/civil_time.h"

// A civil time as a writer's clock showed it.
using FtnDateTime = CivilTime;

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

// The same civil time shown by a clock tzutcMinutes ahead of UTC, as UTC:
// DateTime minus the offset.
std::int64_t FtnUtcSeconds(const FtnDateTime& local, int tzutcMinutes);
