/*
 * Judges whether the caller may post, words that judgement for the caller and for the sysop, and
 * tells a blank comment from a real one. JudgePoster puts its answer into a PostingVerdict
 * together with the numbers it was judged by, so both texts are built from the verdict alone.
 * Level, twits and the day's limit are asked in that order, and the first that refuses is the one
 * named.
 */
#include "wall/posting_rules.h"

#include "doorkit/core/startup.h"
#include "doorkit/kit_state.h"
#include "wall/pipe_codes.h"

namespace {

// CP437's blank and its no-break blank.
constexpr std::uint8_t kBlank = ' ';
constexpr std::uint8_t kNoBreakBlank = 0xFF;

// Both names of the drop file are compared, whichever one the caller posts under, so choosing the
// alias does not get round the list.
bool IsTwit(const WallSettings& rules) {
  for (const ShortString& twit : rules.twits) {
    if (SameName(twit, DoorInfo.userName)) return true;
    if (!DoorInfo.userAlias.empty() && SameName(twit, DoorInfo.userAlias)) return true;
  }
  return false;
}

}  // namespace

PostingVerdict JudgePoster(const WallSettings& rules, const WallPostHistory& recent, const ShortString& name,
                           std::int64_t now) {
  using Refusal = PostingVerdict::Refusal;
  PostingVerdict v;
  v.level = DoorInfo.securityLevel;
  v.minLevel = rules.minLevel;
  v.perDay = rules.postsPerDay;
  v.postsToday = PostsOfTheLastDay(recent, name, now);
  if (!IsLocalLogon() && v.level < v.minLevel) {
    v.refusal = Refusal::Level;
  } else if (IsTwit(rules)) {
    v.refusal = Refusal::Twit;
  } else if (v.perDay > 0 && v.postsToday >= v.perDay) {
    // With posts_per_day 3 a count of 2 still passes and a count of 3 is refused; 0 skips the
    // test.
    v.refusal = Refusal::DayLimit;
  }
  return v;
}

ShortString RefusalText(const PostingVerdict& v) {
  using Refusal = PostingVerdict::Refusal;
  ShortString text;
  switch (v.refusal) {
    case Refusal::None: break;
    case Refusal::Level:
      text = "Posting on the wall needs a security level of ";
      text.AppendDecimal(v.minLevel).Append("; yours is ").AppendDecimal(v.level).Append('.');
      break;
    case Refusal::Twit: text = "You may read the wall, but not post on it."; break;
    case Refusal::DayLimit:
      if (v.postsToday == 1) {
        text = "You have posted once in the last 24 hours, as often as a day allows.";
      } else {
        text = "You have posted ";
        text.AppendDecimal(v.postsToday).Append(" times in the last 24 hours, as often as a day allows.");
      }
      break;
  }
  return text;
}

ShortString VerdictForTheSysop(const PostingVerdict& v) {
  using Refusal = PostingVerdict::Refusal;
  ShortString text;
  switch (v.refusal) {
    case Refusal::None: text = "yes"; break;
    case Refusal::Level:
      text = "no, level ";
      text.AppendDecimal(v.level).Append(" below min_level ").AppendDecimal(v.minLevel);
      break;
    case Refusal::Twit: text = "no, the name or alias is among the twits"; break;
    case Refusal::DayLimit:
      text = "no, ";
      text.AppendDecimal(v.postsToday).Append(" posts in the last 24 hours, posts_per_day ").AppendDecimal(v.perDay);
      break;
  }
  return text;
}

bool IsEmptyComment(const ShortString& stored, PipeCodes pipeCodes) {
  // Under Colour a comment of "|14" shows nothing and is empty; under Keep the same three
  // characters are text.
  const ShortString shown = pipeCodes == PipeCodes::Colour ? WithoutPipeCodes(stored) : stored;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != kBlank && shown[i] != kNoBreakBlank) return false;
  }
  return true;
}
