// Who may post, through the real door: a level below min_level, a twit by
// name or alias, a caller who used up posts_per_day; each sees the wall and
// one line why, never the prompt, and the wall stays as it was. And the
// empty comment, which posts nothing unless post_empty keeps the old way.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "platform/civil_time.h"
#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;
constexpr auto kEnded = 10s;

struct Caller {
  std::string name = "Ada Lovelace";
  std::string alias = "Countess";
  std::string security = "30";
  bool ansi = true;
};

DoorFiles Files(const Caller& c, const std::string& toml) {
  DoorSysCall call;
  call.name = c.name;
  call.alias = c.alias;
  call.security = c.security;
  call.graphics = c.ansi ? "GR" : "NG";
  DoorFiles files{.drop = {{"door.sys", DoorSysFile(call)}}};
  if (!toml.empty()) files.settings = toml;
  return files;
}

std::string Iso(std::time_t t) {
  char iso[kIsoUtcSize];
  FormatIsoUtc(t, iso);
  return iso;
}

// wall.meta for the wall of comments A to K, nothing known of them, with
// posts of the last day by the names given, each that many seconds ago.
std::string MetaWithPosts(const std::vector<std::pair<std::string, int>>& posts) {
  std::string meta = "TAVREL-WALL-META 1\r\n[wall]\r\n";
  for (const std::string& line : WallCommentsAToK()) meta += "- -\r\n-\r\n\r\n\r\n\r\n" + line + "\r\n";
  meta += "[posts]\r\n";
  for (const auto& [name, ago] : posts) meta += Iso(std::time(nullptr) - ago) + "\r\n" + name + "\r\n";
  return meta;
}

struct RefusalCase {
  const char* name;
  Caller caller;
  std::string toml;
  std::string meta;  // wall.meta, when there is one
  const char* told;  // the line the caller gets instead of the prompt
};

class PostingRefused : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PostingRefused, TheCallerSeesTheWallAndWhyAndNoPrompt) {
  const RefusalCase& c = GetParam();
  DoorRun run(Files(c.caller, c.toml));
  if (!c.meta.empty()) run.dir.WriteFile("wall.meta", c.meta);
  run.StartWithCaller();
  ASSERT_TRUE(run.caller.WaitForText(c.told, kShown)) << run.Dumps();
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
  EXPECT_TRUE(run.caller.screen().Contains("Wall comment K")) << run.caller.Dump();
  EXPECT_FALSE(run.caller.screen().Contains("[Y/N]")) << run.caller.Dump();
  EXPECT_EQ(run.caller.received().bytes().find("[Y/N]"), std::string::npos);
  EXPECT_TRUE(run.door->screen().Contains(c.told)) << "the sysop sees it too\n" << run.door->Dump();
  if (c.caller.ansi) {
    EXPECT_EQ(run.caller.screen().Find(c.told)->row, 22) << "where the prompt stands\n" << run.caller.Dump();
  }
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
  EXPECT_EQ(run.dir.ReadFile("user.log"), "");
}

const Caller kAda;
const Caller kAdaPlain{.ansi = false};
const Caller kLowAda{.security = "5"};

INSTANTIATE_TEST_SUITE_P(
    Rules, PostingRefused,
    ::testing::Values(RefusalCase{"LevelBelowTheLeast", kLowAda, "[wall]\nmin_level = 10\n", "",
                                  "Posting on the wall needs a security level of 10; yours is 5."},
                      RefusalCase{"LevelBelowTheLeastPlain", Caller{.security = "5", .ansi = false},
                                  "[wall]\nmin_level = 10\n", "",
                                  "Posting on the wall needs a security level of 10; yours is 5."},
                      RefusalCase{"TwitByName", kAda, "[wall]\ntwits = [\"Bad Bob\", \"ADA LOVELACE\"]\n", "",
                                  "You may read the wall, but not post on it."},
                      RefusalCase{"TwitByAlias", kAdaPlain, "[wall]\ntwits = [\"countess\"]\n", "",
                                  "You may read the wall, but not post on it."},
                      RefusalCase{"TwoPostsOfTheLastDay", kAda, "[wall]\nposts_per_day = 2\n",
                                  MetaWithPosts({{"Ada Lovelace", 7200}, {"Bob", 600}, {"ada lovelace", 60}}),
                                  "You have posted 2 times in the last 24 hours, as often as a day allows."},
                      RefusalCase{"OnePostOfTheLastDay", kAda, "[wall]\nposts_per_day = 1\n",
                                  MetaWithPosts({{"Ada Lovelace", 60}}),
                                  "You have posted once in the last 24 hours, as often as a day allows."}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// Where the rules let the caller post, the prompt comes as always: a level
// that is high enough, a post older than a day, a name that is no twit.
TEST(PostingAllowed, CallersTheRulesLetThroughPost) {
  const std::string toml = "[wall]\nmin_level = 30\nposts_per_day = 1\ntwits = [\"Ada\"]\n";
  DoorRun run(Files(kAda, toml));
  run.dir.WriteFile("wall.meta", MetaWithPosts({{"Ada Lovelace", 24 * 3600 + 5}, {"Bob", 60}}));
  run.StartWithCaller();
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.Dumps();
  run.caller.Send("Y");
  ASSERT_TRUE(run.caller.WaitForText("Enter:", kShown)) << run.caller.Dump();
  run.caller.Send("let through\r");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(WallCommentsAToK(), "let through"));
  // The post is counted: the next visit is refused.
  const std::string meta = run.dir.ReadFile("wall.meta").value_or("");
  EXPECT_NE(meta.find("\r\n[posts]\r\n"), std::string::npos) << meta;
  EXPECT_NE(meta.find("Z\r\nBob\r\n"), std::string::npos) << "the day's other posts stay\n" << meta;
  EXPECT_NE(meta.find("Z\r\nAda Lovelace\r\n"), std::string::npos) << meta;
  EXPECT_EQ(meta.find(Iso(std::time(nullptr) - 24 * 3600 - 5)), std::string::npos) << "older than a day\n" << meta;
}

struct EmptyCase {
  const char* name;
  std::string toml;
  std::string typed;
  ScreenEncoding encoding;
  bool posted;
};

class EmptyComment : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(EmptyComment, PostsNothingUnlessTheSysopKeepsTheOldWay) {
  const EmptyCase& c = GetParam();
  DoorRun run(Files(kAda, c.toml), CallerLine::Kind::kSocket, c.encoding);
  run.StartWithCaller(5, c.encoding == ScreenEncoding::kUtf8 ? ",utf8" : "");
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.Dumps();
  run.caller.Send("Y");
  ASSERT_TRUE(run.caller.WaitForText("Enter:", kShown)) << run.caller.Dump();
  run.caller.Send(c.typed + "\r");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.Dumps();
  if (c.posted) {
    EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(WallCommentsAToK(), ""));
    EXPECT_EQ(run.dir.ReadFile("user.log"), LogRecord("Ada Lovelace", ""));
  } else {
    EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
    EXPECT_EQ(run.dir.ReadFile("user.log"), "");
  }
  // The goodbye is the one after N.
  EXPECT_TRUE(run.caller.screen().Contains("=Tavrel=")) << run.caller.Dump();
}

INSTANTIATE_TEST_SUITE_P(
    Comments, EmptyComment,
    ::testing::Values(EmptyCase{"Nothing", "", "", ScreenEncoding::kCp437, false},
                      EmptyCase{"Blanks", "", "    ", ScreenEncoding::kCp437, false},
                      EmptyCase{"OnlyEmoji", "", "\xF0\x9F\x98\x80\xF0\x9F\x8E\x89", ScreenEncoding::kUtf8, false},
                      EmptyCase{"ControlBytesOnly", "", "\x01\x02", ScreenEncoding::kCp437, false},
                      EmptyCase{"TheOldWay", "[wall]\npost_empty = true\n", "", ScreenEncoding::kCp437, true}),
    [](const ::testing::TestParamInfo<EmptyCase>& info) { return std::string(info.param.name); });

}  // namespace
