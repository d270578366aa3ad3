// The settings file through the real door: which name goes on the wall, a
// door that leaves the terminal it inherited alone, and what a wrong key
// tells the sysop.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;
constexpr auto kEnded = 10s;
// xterm's switch to the alternate screen: the first thing a door that takes
// its terminal over writes there.
constexpr std::string_view kTakesTheScreen = "\x1B[?1049h";

// Ada Lovelace, alias Countess, on a socket; the settings file when given.
DoorFiles SettingsFiles(const std::string& toml) {
  DoorSysCall call;
  call.name = "Ada Lovelace";
  call.alias = "Countess";
  DoorFiles files{.drop = {{"door.sys", DoorSysFile(call)}}};
  if (!toml.empty()) files.settings = toml;
  return files;
}

struct SettingsRun : DoorRun {
  explicit SettingsRun(const std::string& toml, bool console_raw = false) : DoorRun(SettingsFiles(toml)) {
    options.console = ConsoleMode::kPtyStderrPipe;
    options.console_raw = console_raw;
    StartWithCaller();
  }

  void Post(const std::string& comment) {
    ASSERT_TRUE(caller.WaitForText("[Y/N]", kShown)) << caller.Dump() << door->Dump();
    caller.Send("Y");
    ASSERT_TRUE(caller.WaitForText("Enter:", kShown)) << caller.Dump();
    caller.Send(comment + "\r");
    EXPECT_EQ(door->WaitForExit(kEnded), 0) << door->Dump();
  }
};

TEST(SettingsFile, TheAliasGoesOnTheWallWhenAskedFor) {
  for (const bool alias : {false, true}) {
    SCOPED_TRACE(alias ? "alias" : "real");
    SettingsRun run(alias ? "[caller]\nname = \"alias\"\n" : "");
    run.Post("hello");
    EXPECT_EQ(run.dir.ReadFile("user.log"), LogRecord(alias ? "Countess" : "Ada Lovelace", "hello"));
    EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(WallCommentsAToK(), "hello"));
  }
}

// A wrong key and a wrong value: one line each on standard error, naming
// file, line and key; the door serves the wall all the same.
TEST(SettingsFile, WhatIsWrongIsNamedAndTheDoorGoesOn) {
  SettingsRun run("[caller]\nnmae = \"alias\"\n[console]\nlocal = \"no\"\n");
  run.Post("still here");
  const std::string& errors = run.door->errors().bytes();
  EXPECT_NE(errors.find("tavrel-wall.toml:2: [caller] nmae: no such setting"), std::string::npos) << errors;
  EXPECT_NE(errors.find("tavrel-wall.toml:4: [console] local: must be true or false; the default holds"),
            std::string::npos)
      << errors;
  EXPECT_EQ(run.dir.ReadFile("user.log"), LogRecord("Ada Lovelace", "still here"));
}

// [console] local = false: the terminal the door inherited stays as it was
// (a BBS that runs its doors on its own screen), and the caller is served.
TEST(SettingsFile, NoLocalScreenLeavesTheTerminalAlone) {
  SettingsRun run("[console]\nlocal = false\n");
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.caller.Dump();
  ConsoleHold console(run.door->pid());
  EXPECT_EQ(console.Cooked(), true) << "the door took the terminal";
  run.caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.door->Dump();
  EXPECT_EQ(run.door->output().bytes().find(kTakesTheScreen), std::string::npos) << run.door->Dump();
  EXPECT_EQ(console.Cooked(), true);
}

// A terminal another program has raw already (a second door the BBS
// started on the same screen): the door leaves it to that program, so the
// two never save and restore each other's modes.
TEST(SettingsFile, ATerminalInUseByAnotherProgramIsLeftAlone) {
  SettingsRun run("", true);
  ASSERT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.caller.Dump();
  ConsoleHold console(run.door->pid());
  run.caller.Send("N");
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.door->Dump();
  EXPECT_EQ(run.door->output().bytes().find(kTakesTheScreen), std::string::npos) << run.door->Dump();
  EXPECT_EQ(console.Cooked(), false) << "the mode it was found in";
}

}  // namespace
