// The packed message's DateTime, the TZUTC offset, and civil times as
// seconds since the epoch.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "wall/net/ftn_time.h"

namespace {

// The six numbers go in as they come, year first and second last, with no check here, so the
// refusal tests can build times such as 31 April.
FtnDateTime Time(int y, int mo, int d, int h, int mi, int s) { return {y, mo, d, h, mi, s}; }

// Turns the writer's answer into one string, so a test compares a refusal the same way as a
// written field.
std::string Format(const FtnDateTime& t) {
  char out[kFtnDateTimeSize];
  if (!FtnFormatDateTime(t, out)) return "(refused)";
  // Two digits, blank, month, blank, two digits, two blanks and an eight-character time make 19
  // characters, so the terminator belongs at index 19.
  EXPECT_EQ(out[19], '\0');
  return std::string(out, 19);
}

// Day, hour, minute and second are padded to two digits, and the year keeps its last two: 2000
// becomes 00 and 1999 becomes 99.
TEST(FtnDateTimeTest, WritesTheTwoBlankForm) {
  EXPECT_EQ(Format(Time(2026, 12, 25, 13, 23, 51)), "25 Dec 26  13:23:51");
  EXPECT_EQ(Format(Time(2000, 1, 2, 0, 0, 0)), "02 Jan 00  00:00:00");
  EXPECT_EQ(Format(Time(1999, 2, 28, 23, 59, 59)), "28 Feb 99  23:59:59");
  EXPECT_EQ(Format(Time(2024, 2, 29, 7, 8, 9)), "29 Feb 24  07:08:09");
}

// The years end at 1980 and 2079 because the field has two year digits. 1979 would be written as
// 79, which reads back as 2079.
TEST(FtnDateTimeTest, RefusesToWriteAnImpossibleTime) {
  const struct {
    const char* name;
    FtnDateTime t;
  } cases[] = {
      {"month 0", Time(2026, 0, 1, 0, 0, 0)},
      {"month 13", Time(2026, 13, 1, 0, 0, 0)},
      {"day 0", Time(2026, 1, 0, 0, 0, 0)},
      {"31 April", Time(2026, 4, 31, 0, 0, 0)},
      {"29 February 2025", Time(2025, 2, 29, 0, 0, 0)},
      {"29 February 2100", Time(2100, 2, 29, 0, 0, 0)},
      {"hour 24", Time(2026, 1, 1, 24, 0, 0)},
      {"second 60", Time(2026, 1, 1, 0, 0, 60)},
      {"year 1979", Time(1979, 1, 1, 0, 0, 0)},
      {"year 2080", Time(2080, 1, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.t), "(refused)") << c.name;
}

// The reader takes more than the writer produces: a single blank before the time, a one-digit day,
// and the SEAdog form with a weekday and no seconds, which come back as 0.
TEST(FtnDateTimeTest, ReadsBothForms) {
  const struct {
    const char* name;
    std::string_view field;
    FtnDateTime want;
  } cases[] = {
      {"FTS-0001", "25 Dec 26  13:23:51", Time(2026, 12, 25, 13, 23, 51)},
      {"one blank", "25 Dec 26 13:23:51", Time(2026, 12, 25, 13, 23, 51)},
      {"year 79 is 2079", "01 Jan 79  00:00:00", Time(2079, 1, 1, 0, 0, 0)},
      {"year 80 is 1980", "01 Jan 80  00:00:00", Time(1980, 1, 1, 0, 0, 0)},
      {"leap day", "29 Feb 24  12:00:00", Time(2024, 2, 29, 12, 0, 0)},
      {"one-digit day", "5 Mar 26  01:02:03", Time(2026, 3, 5, 1, 2, 3)},
      {"SEAdog", "Mon  1 Jan 86 02:34", Time(1986, 1, 1, 2, 34, 0)},
      {"SEAdog two-digit day", "Fri 25 Dec 26 13:23", Time(2026, 12, 25, 13, 23, 0)},
  };
  for (const auto& c : cases) {
    FtnDateTime t;
    // A failed parse ends the test here, since comparing t would then say nothing about the field.
    ASSERT_TRUE(FtnParseDateTime(c.field, t)) << c.name;
    EXPECT_EQ(t, c.want) << c.name;
  }
}

// The control byte's literal is split after \x01 because the D of Dec is a hex digit and would
// otherwise be read as part of the escape.
TEST(FtnDateTimeTest, RefusesMalformedFields) {
  const struct {
    const char* name;
    std::string_view field;
  } cases[] = {
      {"empty", ""},
      {"blanks", "                   "},
      {"month in lower case", "25 dec 26  13:23:51"},
      {"month unknown", "25 Dez 26  13:23:51"},
      {"four-digit year", "25 Dec 2026 13:23:51"},
      {"no seconds", "25 Dec 26  13:23"},
      {"31 February", "31 Feb 26  13:23:51"},
      {"29 February of a common year", "29 Feb 25  00:00:00"},
      {"hour 24", "25 Dec 26  24:00:00"},
      {"minute 60", "25 Dec 26  13:60:00"},
      {"three-digit day", "025 Dec 26  13:23:51"},
      {"letters in the time", "25 Dec 26  1a:23:51"},
      {"dashes for colons", "25 Dec 26  13-23-51"},
      {"trailing part", "25 Dec 26  13:23:51 x"},
      {"SEAdog with seconds", "Mon  1 Jan 86 02:34:00"},
      {"SEAdog weekday unknown", "Xyz  1 Jan 86 02:34"},
      {"day 0", "00 Jan 26  00:00:00"},
      {"control byte",
       "25\x01"
       "Dec 26  13:23:51"},
  };
  for (const auto& c : cases) {
    // These values match none of the fields, so the second check shows that a refused parse leaves
    // the caller's time untouched.
    FtnDateTime t = Time(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(FtnParseDateTime(c.field, t)) << c.name;
    EXPECT_EQ(t, Time(1, 2, 3, 4, 5, 6)) << c.name;
  }
}

TEST(FtnDateTimeTest, WrittenFieldsReadBack) {
  // The first two times are the two ends of the year range, where a wrong century would show.
  for (const FtnDateTime& t :
       {Time(1980, 1, 1, 0, 0, 0), Time(2079, 12, 31, 23, 59, 59), Time(2026, 6, 15, 9, 30, 5)}) {
    FtnDateTime back;
    ASSERT_TRUE(FtnParseDateTime(Format(t), back));
    EXPECT_EQ(back, t);
  }
}

// The number is hours and minutes, not a count of minutes: 330 is 5 * 60 + 30 and gives 0530, and
// -570 gives -0930.
TEST(FtnTzutcTest, WritesFourDigitsAndNoPlus) {
  const struct {
    int minutes;
    std::string_view text;
  } cases[] = {{0, "0000"}, {60, "0100"}, {330, "0530"}, {-300, "-0500"}, {-570, "-0930"}, {1439, "2359"}};
  for (const auto& c : cases) {
    char out[6];
    const std::size_t n = FtnFormatTzutc(c.minutes, out);
    // The view is cut to the returned length, so the check does not depend on a terminator.
    EXPECT_EQ(std::string_view(out, n), c.text) << c.minutes;
  }
  char out[6];
  // A full day either way is out of range, 1439 (23:59) being the last that fits. A refusal is a
  // length of 0.
  EXPECT_EQ(FtnFormatTzutc(1440, out), 0u);
  EXPECT_EQ(FtnFormatTzutc(-1440, out), 0u);
}

// A plus sign and a trailing blank are accepted though the writer produces neither. 0160 fails for
// its 60 minutes and 2400 for its 24 hours.
TEST(FtnTzutcTest, ReadsOffsets) {
  const struct {
    std::string_view text;
    bool ok;
    int minutes;
  } cases[] = {
      {"0100", true, 60},   {"+0100", true, 60}, {"-0500", true, -300}, {"0000", true, 0},  {"0530 ", true, 330},
      {"100", false, 0},    {"01:00", false, 0}, {"2400", false, 0},    {"0160", false, 0}, {"", false, 0},
      {"--0100", false, 0}, {"01000", false, 0}, {"ab00", false, 0},    {"+", false, 0},
  };
  for (const auto& c : cases) {
    // 12345 is no row's answer, so a parse that reports success without storing an offset fails
    // the comparison below.
    int minutes = 12345;
    EXPECT_EQ(FtnParseTzutc(c.text, minutes), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(minutes, c.minutes) << c.text;
    }
  }
}

// An offset east of UTC is subtracted: 13:23:51 at +60 minutes is 12:23:51 UTC, and at -300 it is
// 18:23:51.
TEST(FtnEpochTest, UtcIsTheDateTimeMinusTheOffset) {
  const FtnDateTime local = Time(2026, 12, 25, 13, 23, 51);
  EXPECT_EQ(FtnUtcSeconds(local, 60), EpochSeconds(Time(2026, 12, 25, 12, 23, 51)));
  EXPECT_EQ(FtnUtcSeconds(local, -300), EpochSeconds(Time(2026, 12, 25, 18, 23, 51)));
  // Across midnight and a year's end.
  EXPECT_EQ(FtnUtcSeconds(Time(2027, 1, 1, 0, 30, 0), 60), EpochSeconds(Time(2026, 12, 31, 23, 30, 0)));
}

}  // namespace
