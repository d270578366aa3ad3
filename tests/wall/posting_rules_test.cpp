// The rules for posting as the settings give them: which one refuses whom,
// in which order, and what the caller is told; and what counts as empty.
#include "wall/posting_rules.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "doorkit/kit_state.h"

namespace {

using Refusal = PostingVerdict::Refusal;
// The moment JudgePoster is given as the present. The history's times are counted back from it, so
// the cases do not read the machine's clock.
constexpr std::int64_t kNow = 1'799'064'000;

TEST(PostingRulesTest, EachRuleRefusesWhomItNames) {
  struct Case {
    const char* name;
    int level;
    const char* alias;
    bool localLogon;
    int minLevel;
    int perDay;
    const char* twit;  // nullptr: none
    int postsToday;
    Refusal refusal;
  };
  // The last row breaks three rules at once: level 1 under 10, a twit by name, and 5 posts where 1
  // is allowed. Level must be the refusal reported.
  const Case cases[] = {
      {"no rules", 0, "", false, 0, 0, nullptr, 9, Refusal::None},
      {"level below", 9, "", false, 10, 0, nullptr, 0, Refusal::Level},
      {"level met", 10, "", false, 10, 0, nullptr, 0, Refusal::None},
      {"the sysop's own logon has no level to meet", 0, "", true, 10, 0, nullptr, 0, Refusal::None},
      {"a twit by name", 99, "", false, 0, 0, "ada lovelace", 0, Refusal::Twit},
      {"a twit by alias", 99, "Countess", false, 0, 0, "COUNTESS", 0, Refusal::Twit},
      {"no alias is no twit", 99, "", false, 0, 0, "", 0, Refusal::None},
      {"the day's posts used up", 99, "", false, 0, 2, nullptr, 2, Refusal::DayLimit},
      {"one post left", 99, "", false, 0, 2, nullptr, 1, Refusal::None},
      {"level first", 1, "", false, 10, 1, "Ada Lovelace", 5, Refusal::Level},
  };
  auto history = std::make_unique<WallPostHistory>();
  for (const Case& c : cases) {
    doorKit = {};
    DoorInfo.userName = "Ada Lovelace";
    DoorInfo.userAlias = c.alias;
    DoorInfo.securityLevel = static_cast<std::int16_t>(c.level);
    startupState.localLogon = c.localLogon;
    // Old entries stay in the array; the loop below writes over them from index 0.
    history->count = 0;
    // One post a minute, newest first: nine of them reach back 540 seconds, so each falls within
    // the last 24 hours.
    for (int i = 0; i < c.postsToday; ++i)
      history->posts[history->count++] = {kNow - 60 * (i + 1), ShortString("Ada Lovelace")};
    WallSettings rules;
    rules.minLevel = c.minLevel;
    rules.postsPerDay = c.perDay;
    // A nullptr leaves the list empty, while "" adds a twit with an empty name, which a caller
    // without an alias must not match.
    if (c.twit != nullptr) rules.twits.push_back(ShortString(c.twit));
    const PostingVerdict v = JudgePoster(rules, *history, ShortString("Ada Lovelace"), kNow);
    EXPECT_EQ(v.refusal, c.refusal) << c.name;
    // The count is wanted whatever the verdict: 5 in the row refused for its level, 9 in the row
    // without rules.
    EXPECT_EQ(v.postsToday, c.postsToday) << c.name;
  }
  doorKit = {};
}

TEST(PostingRulesTest, TheCallerIsToldWhyInOneLine) {
  EXPECT_EQ(RefusalText({Refusal::Level, 5, 10, 0, 0}),
            "Posting on the wall needs a security level of 10; yours is 5.");
  EXPECT_EQ(RefusalText({Refusal::Twit, 0, 0, 0, 0}), "You may read the wall, but not post on it.");
  EXPECT_EQ(RefusalText({Refusal::DayLimit, 0, 0, 1, 1}),
            "You have posted once in the last 24 hours, as often as a day allows.");
  EXPECT_EQ(RefusalText({Refusal::DayLimit, 0, 0, 3, 3}),
            "You have posted 3 times in the last 24 hours, as often as a day allows.");
  EXPECT_EQ(RefusalText({}), "");
}

TEST(PostingRulesTest, EmptyIsNothingButBlanks) {
  // 0xFF is CP437's no-break space, so it counts as a blank.
  for (const char* empty : {"", " ", "    ", "\xFF", " \xFF "}) {
    EXPECT_TRUE(IsEmptyComment(ShortString(empty), PipeCodes::Keep)) << empty;
  }
  // Under Keep a code is plain text, so "|14" alone is three characters to read.
  for (const char* text : {".", "  a", "\xB0", "0", "|14"}) {
    EXPECT_FALSE(IsEmptyComment(ShortString(text), PipeCodes::Keep)) << text;
  }
  // Shown as colours, codes alone leave nothing to read.
  EXPECT_TRUE(IsEmptyComment(ShortString("|14 |02"), PipeCodes::Colour));
  EXPECT_FALSE(IsEmptyComment(ShortString("|14x"), PipeCodes::Colour));
}

}  // namespace
