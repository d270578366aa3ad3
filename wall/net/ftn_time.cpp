/*
 * Converts between civil times and the text forms FTN mail uses. Parsing splits the field at
 * blanks, picks the form by the number of parts and turns each into a number, with -1 or 0 for one
 * that cannot be read; FtnValidDateTime then judges the whole. Formatting runs the same check
 * first, so its table index and two-digit output stay in range.
 */
#include "wall/net/ftn_time.h"

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWeekdays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Exactly n digits as a number, or -1.
int Digits(std::string_view s, std::size_t n) {
  if (s.size() != n) return -1;
  int v = 0;
  for (char c : s) {
    if (!Digit(c)) return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

// 1 or 2 digits (a SEAdog day is blank-padded, a sloppy writer drops the 0).
int ShortNumber(std::string_view s) {
  if (s.size() == 1) return Digits(s, 1);
  return Digits(s, 2);
}

// The match is case-sensitive, and 0 stands for no month.
int MonthOf(std::string_view s) {
  for (int i = 0; i < 12; ++i) {
    if (s == kMonths[i]) return i + 1;
  }
  return 0;
}

bool WeekdayName(std::string_view s) {
  for (const char* w : kWeekdays) {
    if (s == w) return true;
  }
  return false;
}

// Splits the field at runs of blanks; false when it has more than max parts.
std::size_t Split(std::string_view s, std::string_view (&parts)[6]) {
  std::size_t n = 0;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    if (i == s.size()) break;
    std::size_t j = i;
    while (j < s.size() && s[j] != ' ') ++j;
    // A seventh part returns 7, a count that FtnParseDateTime refuses like any other but 4 and 5.
    if (n == 6) return 7;
    parts[n++] = s.substr(i, j - i);
    i = j;
  }
  return n;
}

// "HH:MM:SS" or, with seconds false, "HH:MM".
bool ParseClock(std::string_view s, bool seconds, FtnDateTime& t) {
  // The length is tested first, so the indexing stays inside s. Only the shape is checked here:
  // "25:00:00" passes with hour 25 and is left to FtnValidDateTime.
  if (s.size() != (seconds ? 8u : 5u) || s[2] != ':' || (seconds && s[5] != ':')) return false;
  t.hour = Digits(s.substr(0, 2), 2);
  t.minute = Digits(s.substr(3, 2), 2);
  t.second = seconds ? Digits(s.substr(6, 2), 2) : 0;
  return t.hour >= 0 && t.minute >= 0 && t.second >= 0;
}

int YearOf(std::string_view yy) {
  int v = Digits(yy, 2);
  if (v < 0) return -1;
  // 79 becomes 2079 and 80 becomes 1980, the two ends of the range FtnValidDateTime accepts, so
  // each two-digit year stands for exactly one year.
  return v < 80 ? 2000 + v : 1900 + v;
}

// v must be 0 to 99; 7 gives "07".
void Put2(char* out, int v) {
  out[0] = static_cast<char>('0' + v / 10);
  out[1] = static_cast<char>('0' + v % 10);
}

}  // namespace

bool FtnValidDateTime(const FtnDateTime& t) { return t.year >= 1980 && t.year <= 2079 && ValidCivilTime(t); }

bool FtnFormatDateTime(const FtnDateTime& t, char (&out)[kFtnDateTimeSize]) {
  if (!FtnValidDateTime(t)) return false;
  // "25 Dec 26  13:23:51"
  Put2(out, t.day);
  out[2] = ' ';
  for (int i = 0; i < 3; ++i) out[3 + i] = kMonths[t.month - 1][i];
  out[6] = ' ';
  Put2(out + 7, t.year % 100);
  out[9] = ' ';
  out[10] = ' ';
  Put2(out + 11, t.hour);
  out[13] = ':';
  Put2(out + 14, t.minute);
  out[16] = ':';
  Put2(out + 17, t.second);
  out[19] = '\0';
  return true;
}

bool FtnParseDateTime(std::string_view field, FtnDateTime& out) {
  std::string_view parts[6];
  const std::size_t n = Split(field, parts);
  FtnDateTime t;
  if (n == 4) {
    // DD Mon YY HH:MM:SS
    t.day = ShortNumber(parts[0]);
    t.month = MonthOf(parts[1]);
    t.year = YearOf(parts[2]);
    if (!ParseClock(parts[3], true, t)) return false;
  } else if (n == 5) {
    // Www DD Mon YY HH:MM (SEAdog)
    if (!WeekdayName(parts[0])) return false;
    // The weekday only has to be a known name; it is not compared with the date.
    t.day = ShortNumber(parts[1]);
    t.month = MonthOf(parts[2]);
    t.year = YearOf(parts[3]);
    if (!ParseClock(parts[4], false, t)) return false;
  } else {
    return false;
  }
  // This also catches a year of -1 from YearOf. out is written only after it passes.
  if (!FtnValidDateTime(t)) return false;
  out = t;
  return true;
}

std::size_t FtnFormatTzutc(int minutes, char (&out)[6]) {
  // The limit keeps the hours to two digits: -210 becomes "-0330" and returns 5. No NUL is added,
  // so the caller must use the count.
  if (minutes <= -24 * 60 || minutes >= 24 * 60) return 0;
  std::size_t n = 0;
  if (minutes < 0) {
    out[n++] = '-';
    minutes = -minutes;
  }
  Put2(out + n, minutes / 60);
  Put2(out + n + 2, minutes % 60);
  return n + 4;
}

bool FtnParseTzutc(std::string_view value, int& minutes) {
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  bool negative = false;
  if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
    negative = value[0] == '-';
    value.remove_prefix(1);
  }
  const int hh = Digits(value.substr(0, 2), 2);
  // The size test comes first because substr(2) throws on a value shorter than 2.
  const int mm = value.size() == 4 ? Digits(value.substr(2), 2) : -1;
  if (hh < 0 || hh > 23 || mm < 0 || mm > 59) return false;
  minutes = negative ? -(hh * 60 + mm) : hh * 60 + mm;
  return true;
}

std::int64_t FtnUtcSeconds(const FtnDateTime& local, int tzutcMinutes) {
  // A clock 120 minutes ahead that shows 12:00 means 10:00 UTC, so 7200 seconds come off.
  return EpochSeconds(local) - static_cast<std::int64_t>(tzutcMinutes) * 60;
}
