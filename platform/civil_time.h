// Civil time, the proleptic Gregorian calendar, in UTC: a count of seconds
// since 1970-01-01 00:00 and the date and time it stands for, and the ISO
// 8601 form the wall's files and exports carry. Worked out here rather
// than with the C library's time functions: the door kit has none, and
// what is stored must not depend on the machine's zone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Month 1-12, full year.
struct CivilTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

bool LeapYear(int year);
int DaysInMonth(int year, int month);
// A real day of its month, 24-hour time with seconds 0-59 (any year).
bool ValidCivilTime(const CivilTime& t);

// Seconds since 1970-01-01 00:00 UTC of a civil time read as UTC.
std::int64_t EpochSeconds(const CivilTime& t);
// The civil time of a count of seconds since the epoch.
CivilTime CivilTimeOf(std::int64_t epochSeconds);

// "YYYY-MM-DDTHH:MM:SSZ" and its NUL.
constexpr std::size_t kIsoUtcSize = 21;
// False (out empty) for a time outside the years 0000-9999.
bool FormatIsoUtc(std::int64_t epochSeconds, char (&out)[kIsoUtcSize]);
// Exactly the form FormatIsoUtc writes, a real date and time.
bool ParseIsoUtc(std::string_view text, std::int64_t& epochSeconds);
