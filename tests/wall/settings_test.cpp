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
