// tavrel-wall.toml: what each file gives, and the one message a wrong key,
// type or value gets (file, line and key), with the default kept.
#include "wall/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "doorkit/kit_state.h"
#include "tests/support/scratch_dir.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(getcwd(home_, sizeof home_), home_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    unsetenv(kSettingsVariable);
  }
  void TearDown() override {
    unsetenv(kSettingsVariable);
    wallProgram = {};
    ASSERT_EQ(chdir(home_), 0);
  }

  ScratchDir dir_;
  char home_[4096] = {};
};

TEST_F(SettingsTest, NoFileIsEveryDefault) {
  LoadSettings();
  EXPECT_FALSE(settings.present);
  EXPECT_EQ(settings.path, "tavrel-wall.toml");
  EXPECT_EQ(settings.caller.name, CallerName::Real);
  EXPECT_TRUE(settings.console.local);
  EXPECT_TRUE(settings.problems.empty());
}

struct FileCase {
  const char* name;
  std::string toml;
  CallerName caller;
  bool local;
  std::vector<std::string> problems;  // without the file's name in front
  friend void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }
};

class SettingsFileTest : public SettingsTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFileTest, GivesItsSettingsAndNamesWhatIsWrong) {
  const FileCase& c = GetParam();
  dir_.WriteFile("tavrel-wall.toml", c.toml);
  LoadSettings();
  EXPECT_TRUE(settings.present);
  EXPECT_EQ(settings.caller.name, c.caller);
  EXPECT_EQ(settings.console.local, c.local);
  std::vector<std::string> want;
  for (const std::string& p : c.problems) want.push_back("tavrel-wall.toml:" + p);
  EXPECT_EQ(settings.problems, want);
}

const FileCase kFiles[] = {
    {"Empty", "", CallerName::Real, true, {}},
    {"Both", "[caller]\nname = \"alias\"\n\n[console]\nlocal = false\n", CallerName::Alias, false, {}},
    {"RealSpelledOut", "[caller]\nname = \"real\"\n", CallerName::Real, true, {}},
    {"CommentsAndBlanks",
     "# the board's settings\n\n[caller] # who posts\nname = \"alias\" # handles\n",
     CallerName::Alias,
     true,
     {}},
    {"WrongValue",
     "[caller]\nname = \"handle\"\n",
     CallerName::Real,
     true,
     {"2: [caller] name: must be \"real\" or \"alias\"; the default holds"}},
    {"WrongType",
     "[console]\nlocal = \"no\"\n",
     CallerName::Real,
     true,
     {"2: [console] local: must be true or false; the default holds"}},
    {"UnknownKeyTheRestStillCounts",
     "[caller]\nnmae = \"alias\"\n[console]\nlocal = false\n",
     CallerName::Real,
     false,
     {"2: [caller] nmae: no such setting"}},
    {"UnknownSection", "[callers]\nname = \"alias\"\n", CallerName::Real, true, {"2: [callers] name: no such setting"}},
    {"KeyOutsideASection", "name = \"alias\"\n", CallerName::Real, true, {"1: name: no such setting"}},
};

INSTANTIATE_TEST_SUITE_P(Files, SettingsFileTest, ::testing::ValuesIn(kFiles),
                         [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, TheWallSectionGivesEverySetting) {
  dir_.WriteFile("tavrel-wall.toml",
                 "[wall]\nshow_poster = true\nshow_date = true\nheader = \"art/wall.ans\"\n"
                 "header_plain = \"art/wall.asc\"\nmin_level = 10\nposts_per_day = 3\n"
                 "twits = [\"Bad Bob\", \"M\u00fcller\"]\npost_empty = true\npipe_codes = \"colour\"\n");
  LoadSettings();
  EXPECT_TRUE(settings.problems.empty()) << settings.problems[0];
  const WallSettings& w = settings.wall;
  EXPECT_TRUE(w.showPoster);
  EXPECT_TRUE(w.showDate);
  EXPECT_EQ(w.header, "art/wall.ans");
  EXPECT_EQ(w.headerPlain, "art/wall.asc");
  EXPECT_EQ(w.minLevel, 10);
  EXPECT_EQ(w.postsPerDay, 3);
  ASSERT_EQ(w.twits.size(), 2u);
  EXPECT_EQ(w.twits[0], "Bad Bob");
  EXPECT_EQ(w.twits[1], "M\x81ller") << "the name in CP437, as the drop file gives it";
  EXPECT_TRUE(w.postEmpty);
  EXPECT_EQ(w.pipeCodes, PipeCodes::Colour);
  EXPECT_EQ(SettingsInForce(settings)[8], "wall.twits=[\"Bad Bob\", \"M\u00fcller\"]");
}

// Each wrong value is named and keeps its default; the others still count.
TEST_F(SettingsTest, WrongWallValuesKeepTheirDefaults) {
  struct Case {
    const char* line;
    const char* problem;
  };
  const Case cases[] = {
      {"show_poster = 1", "[wall] show_poster: must be true or false"},
      {"min_level = -1", "[wall] min_level: must be a whole number from 0 to 32767"},
      {"min_level = 40000", "[wall] min_level: must be a whole number from 0 to 32767"},
      {"posts_per_day = \"3\"", "[wall] posts_per_day: must be a whole number from 0 to 10000"},
      {"header = 7", "[wall] header: must be the path of a file, in quotes"},
      {"twits = \"Bob\"", "[wall] twits: must be a list of names, [\"name\", ...]"},
      {"twits = [\"Bob\", \"\U0001F600\"]",
       "[wall] twits: \"\xF0\x9F\x98\x80\" is no name a caller can have (empty, or a character CP437 has no glyph "
       "for)"},
      {"twits = [\"\"]",
       "[wall] twits: \"\" is no name a caller can have (empty, or a character CP437 has no glyph for)"},
      {"pipe_codes = \"remove\"", "[wall] pipe_codes: must be \"keep\", \"strip\" or \"colour\""},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("tavrel-wall.toml", std::string("[wall]\npost_empty = true\n") + c.line + "\n");
    LoadSettings();
    ASSERT_EQ(settings.problems.size(), 1u) << c.line;
    EXPECT_EQ(settings.problems[0], std::string("tavrel-wall.toml:3: ") + c.problem + "; the default holds");
    EXPECT_TRUE(settings.wall.postEmpty) << "the good line still counts: " << c.line;
    EXPECT_EQ(settings.wall.minLevel, 0) << c.line;
    EXPECT_TRUE(settings.wall.twits.empty()) << c.line;
    EXPECT_EQ(settings.wall.pipeCodes, PipeCodes::Keep) << c.line;
  }
}

// A file that is no TOML at all: one message with its line, every default.
TEST_F(SettingsTest, AFileThatIsNoTomlIsOneMessageWithItsLine) {
  struct Case {
    const char* toml;
    const char* at;
  };
  for (const Case& c : {Case{"[caller]\nname = \"alias\"\nlocal = = true\n", "tavrel-wall.toml:3: "},
                        Case{"[caller\nname = \"alias\"\n", "tavrel-wall.toml:1: "}}) {
    dir_.WriteFile("tavrel-wall.toml", c.toml);
    LoadSettings();
    ASSERT_EQ(settings.problems.size(), 1u);
    const std::string& p = settings.problems[0];
    EXPECT_EQ(p.rfind(c.at, 0), 0u) << p;
    EXPECT_NE(p.find("; no setting was read from the file"), std::string::npos) << p;
    EXPECT_EQ(settings.caller.name, CallerName::Real);
  }
}

// TAVREL_SETTINGS names another file, which must then be there.
TEST_F(SettingsTest, TheVariableNamesAnotherFile) {
  dir_.WriteFile("node.toml", "[caller]\nname = \"alias\"\n");
  dir_.WriteFile("tavrel-wall.toml", "[caller]\nname = \"real\"\n");
  setenv(kSettingsVariable, "node.toml", 1);
  LoadSettings();
  EXPECT_EQ(settings.path, "node.toml");
  EXPECT_EQ(settings.caller.name, CallerName::Alias);
  setenv(kSettingsVariable, "missing.toml", 1);
  LoadSettings();
  ASSERT_EQ(settings.problems.size(), 1u);
  EXPECT_EQ(settings.problems[0], "missing.toml: No such file or directory");
}

TEST_F(SettingsTest, ThePostingNameIsTheAliasWhereAskedForAndGiven) {
  DoorInfo = {};
  DoorInfo.userName = "Ada Lovelace";
  DoorInfo.userAlias = "Countess";
  EXPECT_EQ(PostingName(), "Ada Lovelace");
  settings.caller.name = CallerName::Alias;
  EXPECT_EQ(PostingName(), "Countess");
  // A drop file without its alias line: the name is all there is.
  DoorInfo.userAlias = "";
  EXPECT_EQ(PostingName(), "Ada Lovelace");
  DoorInfo = {};
}

}  // namespace
