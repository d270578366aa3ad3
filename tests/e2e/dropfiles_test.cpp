// Each BBS type end to end: the built binary started from the drop file that
// BBS leaves, written the way that BBS writes it, reaches the wall with the
// caller's name and speed on the sysop's status line. A remote call is
// played on a socket on COM1 at 19200; a local one sends the caller nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/dropfile_cases.h"
#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

// The limit for each wait at the wall, so it bounds how long a failing run takes.
constexpr auto kShown = 10s;
// The sign-off alone pauses two seconds.
constexpr auto kEnded = 10s;

// One door run on a case of the drop-file table: its own directory, and
// the caller's line for a remote call. A local call gets a line too:
// nothing may arrive on it.
struct FormatRun : DoorRun {
  explicit FormatRun(const DropFileCase& format)
      : DoorRun(DoorFiles{.keyword = format.keyword, .drop = format.files, .drop_in_subdir = true}), format(format) {
    StartWithCaller(3);
  }

  bool remote() const { return format.expected.comPort != 0; }

  DropFileCase format;
};

std::vector<DropFileCase> DoorRunCases() {
  std::vector<DropFileCase> cases;
  for (const DropFileCase& c : DropFileCases()) {
    if (c.door_run) cases.push_back(c);
  }
  return cases;
}

// The wall is up, its prompt included, and the status line shows the
// caller: name at the start of row 24, speed in the middle of row 25.
void ExpectAtTheWall(FormatRun& run) {
  DoorProcess& door = *run.door;
  const std::string& name = run.format.expected.userName;
  const std::string speed = run.remote() ? "(19200)" : "(LOCAL)";
  auto at_wall = [&](const VtermScreen& s) {
    return s.Contains("[Y/N]") && s.Contains("Wall comment K") &&
           s.TextAt(24, 2, static_cast<int>(name.size())) == name && s.TextAt(25, 52, 7) == speed;
  };
  EXPECT_TRUE(door.WaitFor(at_wall, kShown, "the wall with " + name + " " + speed + " on the status line"));
  if (run.remote()) {
    EXPECT_TRUE(run.caller.WaitForText("[Y/N]", kShown));
    EXPECT_TRUE(run.caller.screen().Contains("Wall comment K")) << run.caller.Dump();
  }
}

TEST(DropFilesDoorTest, EachBbsTypeReachesTheWallWithTheCallerShown) {
  // The doors run side by side: each spends most of its time in the wall's
  // pauses and the sign-off.
  std::vector<std::unique_ptr<FormatRun>> runs;
  for (const DropFileCase& format : DoorRunCases()) runs.push_back(std::make_unique<FormatRun>(format));

  for (auto& run : runs) {
    SCOPED_TRACE(run->format.label);
    ExpectAtTheWall(*run);
    if (run->remote()) {
      run->caller.Send("N");
    } else {
      run->door->SendKeys("N");
    }
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->format.label);
    EXPECT_EQ(run->door->WaitForExit(kEnded), 0) << run->door->Dump();
    EXPECT_TRUE(run->door->screen().Contains(" =Tavrel=  ")) << run->door->Dump();
    EXPECT_EQ(run->dir.ReadFile("wall.dat"), ElevenWallLines());
    if (run->remote()) {
      EXPECT_NE(run->caller.received().bytes().find(" =Tavrel=  "), std::string::npos) << run->caller.Dump();
    } else {
      EXPECT_EQ(run->caller.received().size(), 0u) << "a local call sends the caller nothing\n" << run->caller.Dump();
    }
  }
}

// Keywords match after the change to capitals, and the drop file is found
// whatever the case of its name on disk.
TEST(DropFilesDoorTest, KeywordAndFileNameCaseDoNotMatter) {
  struct Variant {
    std::string label;
    DropFileCase format;
    std::string keyword;
    std::string file_name;
  };
  std::vector<Variant> variants = {
      {"gap, door.sys", DoorRunCase("GAP"), "gap", "door.sys"},
      {"Wc, Callinfo.Bbs", DoorRunCase("WC"), "Wc", "Callinfo.Bbs"},
      {"tribbs, tribbs.sys", DoorRunCase("TRIBBS"), "tribbs", "tribbs.sys"},
      {"wwiv, CHAIN.TXT", DoorRunCase("WWIV"), "wwiv", "CHAIN.TXT"},
      {"Door32, Door32.Sys", DoorRunCase("DOOR32"), "Door32", "Door32.Sys"},
  };
  std::vector<std::unique_ptr<FormatRun>> runs;
  for (Variant& v : variants) {
    v.format.label = v.label;
    v.format.keyword = v.keyword;
    v.format.files[0].name = v.file_name;
    runs.push_back(std::make_unique<FormatRun>(v.format));
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->format.label);
    ExpectAtTheWall(*run);
    run->door->SendKeys(keys::kF9);
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->format.label);
    EXPECT_EQ(run->door->WaitForExit(kEnded), 0) << run->door->Dump();
  }
}

}  // namespace
