// tavrel-wall.toml: what each file gives, and the one message a wrong key,
// type or value gets (file, line and key), with the default kept.
#include "wall/settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    // A variable inherited from the shell that runs the tests would send LoadSettings to another
    // file.
    unsetenv(kSettingsVariable);
  }
  void TearDown() override {
    unsetenv(kSettingsVariable);
    wallProgram = {};
    // The members, dir_ among them, are destroyed after TearDown, so by then the process has left
    // the scratch directory.
    ASSERT_EQ(chdir(home_), 0);
  }

  ScratchDir dir_;
  char home_[4096] = {};
};

// A missing file is no problem as long as it is the default one; a missing file named by the
// variable is reported, as a later test shows.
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
  // GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
  // failure would show the struct as raw bytes.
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
  // The colon is added here and the line number comes from the case: "2: [caller] nmae: no such
  // setting" becomes "tavrel-wall.toml:2: [caller] nmae: no such setting".
  for (const std::string& p : c.problems) want.push_back("tavrel-wall.toml:" + p);
  // The whole lists are compared, so a surplus message or another order fails as well as a missing
  // one.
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
  // GoogleTest evaluates the streamed part just when the check fails, so problems[0] is not
  // touched while the list is empty.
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
  // The fixed index ties this check to the order in which SettingsInForce lists its lines; a
  // setting added before the twits moves it.
  EXPECT_EQ(SettingsInForce(settings)[8], "wall.twits=[\"Bad Bob\", \"M\u00fcller\"]");
}

// Each wrong value is named and keeps its default; the others still count.
TEST_F(SettingsTest, WrongWallValuesKeepTheirDefaults) {
  struct Case {
    const char* line;
    const char* problem;
  };
  // The two min_level rows lie on either side of the range. Its top, 32767, is the largest value a
  // 16-bit signed integer holds.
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
    // Exactly one problem also means that LoadSettings starts a fresh list: nothing here clears it
    // between rounds.
    ASSERT_EQ(settings.problems.size(), 1u) << c.line;
    EXPECT_EQ(settings.problems[0], std::string("tavrel-wall.toml:3: ") + c.problem + "; the default holds");
    EXPECT_TRUE(settings.wall.postEmpty) << "the good line still counts: " << c.line;
    EXPECT_EQ(settings.wall.minLevel, 0) << c.line;
    // One bad name drops the whole list: in the row with "Bob" and the emoji, Bob is not kept
    // either.
    EXPECT_TRUE(settings.wall.twits.empty()) << c.line;
    EXPECT_EQ(settings.wall.pipeCodes, PipeCodes::Keep) << c.line;
  }
}

const char* const kNet =
    "[net]\npoint = \"2:250/1.5\"\nboss = \"2:250/1\"\narea = \"tavrel_1liner\"\n"
    "inbound = \"/var/spool/ftn/in\"\noutbound = \"/var/spool/ftn/out\"\nboard = \"Caf\u00e9 BBS\"\n";

// The [net] section above with one key's line put in its place.
std::string NetWith(const std::string& key, const std::string& line) {
  std::string toml = kNet;
  // The newline in front ties the match to the start of a line, so a key's name inside a value or
  // a longer key is not taken for it. The section header comes first, so every key has a newline
  // before it.
  const std::size_t at = toml.find("\n" + key + " = ");
  if (at == std::string::npos) return toml + line + "\n";
  // The search starts past the newline just matched and finds the one ending the old line. Text up
  // to the first newline and from the second on is kept, so a one-line replacement leaves the
  // later line numbers as they were. Each line of kNet must end in a newline, or substr would
  // throw.
  const std::size_t end = toml.find('\n', at + 1);
  return toml.substr(0, at + 1) + line + toml.substr(end);
}

TEST_F(SettingsTest, TheNetSectionGivesEverySetting) {
  dir_.WriteFile("secret", "s3cret\n");
  // Without this the file might be readable by others, which is a problem of its own, and this
  // test wants none.
  ASSERT_EQ(chmod(dir_.PathOf("secret").c_str(), 0600), 0);
  dir_.WriteFile("tavrel-wall.toml", std::string(kNet) +
                                         "password_file = \"secret\"\norigin = \"The Caf\u00e9\"\n"
                                         "twit_authors = [\"Spammer\"]\ntwit_boards = [\"Bad BBS\", \"1:2/3\"]\n"
                                         "lines_per_hour = 4\nmax_skew_minutes = 5\nmax_age_days = 3\n"
                                         "import_at_start = true\npoint_form = \"fsc0048\"\noutbound_zone = 1\n");
  ASSERT_EQ(chmod(dir_.PathOf("tavrel-wall.toml").c_str(), 0600), 0);
  LoadSettings();
  EXPECT_TRUE(settings.problems.empty()) << settings.problems[0];
  const NetSettings& n = settings.net;
  ASSERT_TRUE(n.enabled);
  EXPECT_EQ(n.point.point, 5);
  EXPECT_EQ(n.boss.node, 1);
  EXPECT_EQ(n.area, "TAVREL_1LINER") << "tags are written in capitals";
  // The newline that ends the password file is not part of the password.
  EXPECT_EQ(n.password, "s3cret");
  EXPECT_EQ(n.board, "Caf\x82 BBS");
  EXPECT_EQ(n.origin, "The Caf\x82");
  // One key fills two lists: "Bad BBS" is kept as a board's name, while "1:2/3" reads as an
  // address and goes to twitAddresses, with net 2.
  ASSERT_EQ(n.twitBoards.size(), 1u);
  ASSERT_EQ(n.twitAddresses.size(), 1u);
  EXPECT_EQ(n.twitAddresses[0].net, 2);
  EXPECT_EQ(n.linesPerHour, 4);
  EXPECT_EQ(n.maxSkewMinutes, 5);
  EXPECT_EQ(n.maxAgeDays, 3);
  EXPECT_TRUE(n.importAtStart);
  EXPECT_EQ(n.pointForm, FtnPointForm::kAuxNet);
  EXPECT_EQ(n.outboundZone, 1);
  // The password is never printed, only where it is kept.
  std::string all;
  for (const std::string& line : SettingsInForce(settings)) all += line + "\n";
  EXPECT_EQ(all.find("s3cret"), std::string::npos) << all;
  EXPECT_NE(all.find("net.password=(set, in secret)\n"), std::string::npos) << all;
}

TEST_F(SettingsTest, NetworkingNeedsItsKeysAndSaysWhich) {
  struct Case {
    const char* name;
    std::string toml;
    std::string problem;
  };
  const Case cases[] = {
      {"only a board", "[net]\nboard = \"X\"\n",
       "tavrel-wall.toml: [net] needs point, boss, area, inbound, outbound; networking stays off"},
      {"a point of another node", NetWith("boss", "boss = \"2:250/9\""),
       "tavrel-wall.toml: [net] needs a point of boss; networking stays off"},
      {"a node as the point", NetWith("point", "point = \"2:250/7\""),
       "tavrel-wall.toml: [net] needs point; networking stays off"},
      {"the wrong point named", NetWith("point", "point = \"2:250/7\""),
       "tavrel-wall.toml:2: [net] point: must be the door's point address, \"zone:net/node.point\", in quotes; the "
       "default holds"},
      {"a long password (and no board)", NetWith("board", "password = \"123456789\""),
       "tavrel-wall.toml:7: [net] password: must be the packet password, at most 8 characters, in quotes; the default "
       "holds"},
      {"no password file (and no board)", NetWith("board", "password_file = \"nowhere\""),
       "tavrel-wall.toml:7: [net] password_file: nowhere: No such file or directory; the default holds"},
      {"a tag of two words", NetWith("area", "area = \"two words\""),
       "tavrel-wall.toml:4: [net] area: must be the echo's tag, one word, in quotes; the default holds"},
  };
  for (const Case& c : cases) {
    dir_.WriteFile("tavrel-wall.toml", c.toml);
    ASSERT_EQ(chmod(dir_.PathOf("tavrel-wall.toml").c_str(), 0600), 0);
    LoadSettings();
    ASSERT_FALSE(settings.problems.empty()) << c.name;
    // A case may give several problems, so the message is looked for anywhere in the list, but it
    // must match in full.
    EXPECT_NE(std::find(settings.problems.begin(), settings.problems.end(), c.problem), settings.problems.end())
        << c.name << ": " << settings.problems.back();
    EXPECT_FALSE(settings.net.enabled) << c.name;
  }
}

// The packet password readable by every user of the machine: said at
// start, and the door goes on.
TEST_F(SettingsTest, APasswordOthersMayReadIsNamed) {
  dir_.WriteFile("tavrel-wall.toml", std::string(kNet) + "password = \"pw\"\n");
  // 0644 gives other users the right to read, which the message's o-r takes away; 0600 does not
  // give it.
  ASSERT_EQ(chmod(dir_.PathOf("tavrel-wall.toml").c_str(), 0644), 0);
  LoadSettings();
  ASSERT_EQ(settings.problems.size(), 1u);
  EXPECT_EQ(settings.problems[0],
            "tavrel-wall.toml: holds the packet password, and other users may read it: chmod o-r tavrel-wall.toml");
  // A warning does not switch networking off, unlike a lacking key.
  EXPECT_TRUE(settings.net.enabled);
  dir_.WriteFile("pw", "pw\n");
  ASSERT_EQ(chmod(dir_.PathOf("pw").c_str(), 0644), 0);
  dir_.WriteFile("tavrel-wall.toml", std::string(kNet) + "password_file = \"pw\"\n");
  LoadSettings();
  // The settings file now holds a path and no password, so the one message names pw.
  ASSERT_EQ(settings.problems.size(), 1u);
  EXPECT_EQ(settings.problems[0], "pw: holds the packet password, and other users may read it: chmod o-r pw");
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
    // Searching backwards from position 0 can match just at the start, so this asks whether the
    // message begins with the file and line. The parser's own wording in between is left open.
    EXPECT_EQ(p.rfind(c.at, 0), 0u) << p;
    EXPECT_NE(p.find("; no setting was read from the file"), std::string::npos) << p;
    EXPECT_EQ(settings.caller.name, CallerName::Real);
  }
}

// TAVREL_SETTINGS names another file, which must then be there.
TEST_F(SettingsTest, TheVariableNamesAnotherFile) {
  dir_.WriteFile("node.toml", "[caller]\nname = \"alias\"\n");
  // The default file is there too and says otherwise, so the alias below proves that node.toml was
  // read in its place.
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
  // The fixture does not reset DoorInfo, so this test clears it before use and again at its end.
  DoorInfo = {};
  DoorInfo.userName = "Ada Lovelace";
  DoorInfo.userAlias = "Countess";
  // No file has been loaded, so the caller's setting is still its default, the real name, although
  // an alias is given.
  EXPECT_EQ(PostingName(), "Ada Lovelace");
  settings.caller.name = CallerName::Alias;
  EXPECT_EQ(PostingName(), "Countess");
  // A drop file without its alias line: the name is all there is.
  DoorInfo.userAlias = "";
  EXPECT_EQ(PostingName(), "Ada Lovelace");
  DoorInfo = {};
}

}  // namespace
