/*
 * Converts between UTC seconds and calendar fields in plain integer arithmetic, and builds the
 * fixed-width ISO form on top of that. Formatting goes through CivilTimeOf; parsing checks the
 * fields with ValidCivilTime before EpochSeconds, which checks nothing itself. No state is kept
 * between calls, and divisions are adjusted to round down so that times before 1970 come out
 * right.
 */
#include "platform/civil_time.h"

namespace {

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar
// (H. Hinnant's days_from_civil): eras of 400 years, March-based years so
// that the leap day comes last.
std::int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  // Division truncates toward zero, so a negative year is shifted first: -1 gives era -1 and yoe
  // 399, not era 0.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Exactly n digits as a number, or -1.
int Digits(std::string_view s) {
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return s.empty() ? -1 : v;
}

// Fills from the right with leading zeros, 7 in two places giving 07; writes no NUL and drops
// digits that do not fit.
void PutDigits(char* out, int value, int n) {
  for (int i = n - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

}  // namespace

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && LeapYear(y) ? 29 : kDays[m - 1];
}

bool ValidCivilTime(const CivilTime& t) {
  // The month is checked first because DaysInMonth indexes its table with it.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month)) return false;
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

std::int64_t EpochSeconds(const CivilTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

CivilTime CivilTimeOf(std::int64_t epochSeconds) {
  // H. Hinnant's civil_from_days, the inverse of DaysFromCivil.
  std::int64_t days = epochSeconds / 86400;
  std::int64_t rest = epochSeconds % 86400;
  // One second before the epoch leaves rest -1 and day 0; this makes it second 86399 of day -1,
  // 23:59:59 on 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing; the last term keeps day 146096, the era's final 29
  // February, in year 399 instead of 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = static_cast<int>(yoe + era * 400 + (t.month <= 2 ? 1 : 0));
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest % 3600 / 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

bool FormatIsoUtc(std::int64_t epochSeconds, char (&out)[kIsoUtcSize]) {
  out[0] = '\0';
  const CivilTime t = CivilTimeOf(epochSeconds);
  if (t.year < 0 || t.year > 9999) return false;
  char* p = out;
  PutDigits(p, t.year, 4);
  p[4] = '-';
  PutDigits(p + 5, t.month, 2);
  p[7] = '-';
  PutDigits(p + 8, t.day, 2);
  p[10] = 'T';
  PutDigits(p + 11, t.hour, 2);
  p[13] = ':';
  PutDigits(p + 14, t.minute, 2);
  p[16] = ':';
  PutDigits(p + 17, t.second, 2);
  p[19] = 'Z';
  p[20] = '\0';
  return true;
}

bool ParseIsoUtc(std::string_view s, std::int64_t& epochSeconds) {
  if (s.size() != kIsoUtcSize - 1 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
      s[19] != 'Z') {
    return false;
  }
  CivilTime t;
  t.year = Digits(s.substr(0, 4));
  t.month = Digits(s.substr(5, 2));
  t.day = Digits(s.substr(8, 2));
  t.hour = Digits(s.substr(11, 2));
  t.minute = Digits(s.substr(14, 2));
  t.second = Digits(s.substr(17, 2));
  // ValidCivilTime takes any year, so a year with a non-digit, read as -1, is refused here.
  if (t.year < 0 || !ValidCivilTime(t)) return false;
  epochSeconds = EpochSeconds(t);
  return true;
}
