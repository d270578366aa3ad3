// The calendar's arithmetic: seconds since the epoch and back, on known
// instants and every day of two centuries, and the ISO 8601 form.
#include "platform/civil_time.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the calendar conversion in both directions against fixed pairs, then day by day, and last
// through its text form. EpochSeconds and CivilTimeOf are compared as inverses, so an error in one
// can't hide behind the other. The text tests do the same with FormatIsoUtc and ParseIsoUtc, and
// also pin what each leaves in its output when it refuses.
CivilTime Time(int y, int mo, int d, int h, int mi, int s) { return CivilTime{y, mo, d, h, mi, s}; }

TEST(CivilTimeTest, KnownInstants) {
  const struct {
    CivilTime t;
    std::int64_t seconds;
  } cases[] = {
      {Time(1970, 1, 1, 0, 0, 0), 0},
      {Time(2000, 3, 1, 0, 0, 0), 951868800},
      {Time(2026, 12, 25, 13, 23, 51), 1798205031},
      {Time(1980, 1, 1, 0, 0, 0), 315532800},
      {Time(2079, 12, 31, 23, 59, 59), 3471292799},
      {Time(2038, 1, 19, 3, 14, 8), 2147483648},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EpochSeconds(c.t), c.seconds) << c.seconds;
    EXPECT_EQ(CivilTimeOf(c.seconds), c.t) << c.seconds;
  }
}

TEST(CivilTimeTest, EveryDayOfTwoCenturiesRoundTrips) {
  // Starts at midnight while the loop uses noon, so the first step is 36 hours, 86400 + 43200 =
  // 129600 seconds; later steps are exactly one day.
  std::int64_t previous = EpochSeconds(Time(1979, 12, 31, 0, 0, 0));
  for (int y = 1980; y <= 2179; ++y) {
    for (int m = 1; m <= 12; ++m) {
      for (int d = 1; d <= 31; ++d) {
        const CivilTime t = Time(y, m, d, 12, 0, 0);
        // The loop offers 31 days for each month and lets the validity check drop dates such as 30
        // February, so a wrong leap year shows up as a wrong step.
        if (!ValidCivilTime(t)) continue;
        const std::int64_t s = EpochSeconds(t);
        ASSERT_EQ(s - previous, d == 1 && m == 1 && y == 1980 ? 86400 + 43200 : 86400) << y << "-" << m << "-" << d;
        ASSERT_EQ(CivilTimeOf(s), t);
        previous = s;
      }
    }
  }
}

TEST(CivilTimeTest, TheIsoFormRoundTrips) {
  const struct {
    std::int64_t seconds;
    const char* iso;
  } cases[] = {
      {0, "1970-01-01T00:00:00Z"},  {1798205031, "2026-12-25T13:23:51Z"},   {951868800 - 1, "2000-02-29T23:59:59Z"},
      {-1, "1969-12-31T23:59:59Z"}, {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& c : cases) {
    char iso[kIsoUtcSize];
    ASSERT_TRUE(FormatIsoUtc(c.seconds, iso)) << c.iso;
    EXPECT_STREQ(iso, c.iso);
    std::int64_t back = 0;
    ASSERT_TRUE(ParseIsoUtc(c.iso, back)) << c.iso;
    EXPECT_EQ(back, c.seconds) << c.iso;
  }
  char iso[kIsoUtcSize];
  EXPECT_FALSE(FormatIsoUtc(253402300800, iso)) << "the year 10000 has no four-digit form";
  EXPECT_STREQ(iso, "");
}

TEST(CivilTimeTest, AnythingButTheExactIsoFormIsRefused) {
  for (const char* text :
       {"", "2026-12-25T13:23:51", "2026-12-25 13:23:51Z", "2026-12-25T13:23:51+00:00", "2026-02-29T00:00:00Z",
        "2026-13-01T00:00:00Z", "2026-12-25T24:00:00Z", "2026-12-25T13:60:00Z", "2026-12-25T13:23:5xZ",
        "+026-12-25T13:23:51Z", "2026-12-25T13:23:51Zx"}) {
    // A value no refused text should produce: finding 7 afterwards proves a failed parse leaves
    // the output alone.
    std::int64_t seconds = 7;
    EXPECT_FALSE(ParseIsoUtc(text, seconds)) << text;
    EXPECT_EQ(seconds, 7) << text;
  }
}

}  // namespace
