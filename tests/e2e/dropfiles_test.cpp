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
#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

// The limit for each wait at the wall, so it bounds how long a failing run takes.
constexpr auto kShown = 10s;
// The sign-off alone pauses two seconds.
constexpr auto kEnded = 10s;

// The line end is an argument of each text drop file, so the cases between them cover both CR LF
// and bare LF.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

// One drop file format together with what the door must show for it. The remote flag has to agree
// with the port and rate written into the files, because it picks the expected speed text and
// decides who answers the prompt.
struct FormatCase {
  std::string label;
  std::string keyword;  // line 1 of the configuration file
  std::vector<DropFile> files;
  std::string caller_name;
  bool remote;  // COM1 at 19200, else a local call
};

FormatCase DoorSysCase() {
  return {"GAP DOOR.SYS, CR LF",
          "GAP",
          {{"DOOR.SYS", NumberedLines(38,
                                      {{1, "COM1:"},
                                       {2, "19200"},
                                       {3, "N"},
                                       {4, "1"},
                                       {10, "Ada Lovelace"},
                                       {11, "London"},
                                       {12, "555-0101"},
                                       {15, "110"},
                                       {19, "45"},
                                       {20, "GR"},
                                       {36, "Countess"},
                                       {38, "Y"}},
                                      kCrLf)}},
          "Ada Lovelace",
          true};
}

FormatCase DorinfoCase() {
  return {"RBBS dorinfo1.def, LF only",
          "RBBS",
          {{"dorinfo1.def", NumberedLines(12,
                                          {{1, "TAVREL BBS"},
                                           {2, "JO"},
                                           {3, "SYSOP"},
                                           {4, "COM0"},
                                           {5, "0 BAUD,N,8,1"},
                                           {6, "0"},
                                           {7, "GRACE"},
                                           {8, "HOPPER"},
                                           {9, "Arlington"},
                                           {10, "1"},
                                           {11, "30"},
                                           {12, "25"}},
                                          kLf)}},
          "GRACE HOPPER",
          false};
}

FormatCase CallinfoCase() {
  return {"WC CALLINFO.BBS, CR LF",
          "WC",
          {{"CALLINFO.BBS", NumberedLines(35,
                                          {{1, "Alan Turing"},
                                           {2, "4"},
                                           {3, "Wilmslow"},
                                           {4, "70"},
                                           {5, "50"},
                                           {6, "COLOR"},
                                           {17, "555-0303"},
                                           {29, "COM1"},
                                           {33, "Normal Connection"},
                                           {35, "1"}},
                                          kCrLf)}},
          "Alan Turing",
          true};
}

FormatCase SfdoorsCase() {
  return {"SF sfdoors.dat, LF only",
          "SF",
          {{"sfdoors.dat", NumberedLines(24,
                                         {{1, "17"},
                                          {2, "Hedy Lamarr"},
                                          {3, "HEDY"},
                                          {5, "0"},
                                          {6, "0"},
                                          {7, "33"},
                                          {10, "TRUE"},
                                          {11, "20"},
                                          {21, "FALSE"},
                                          {24, "1"}},
                                         kLf)}},
          "Hedy Lamarr",
          false};
}

// These two files are fixed-size binary records, so fields are placed by zero-based offset instead
// of by line. The strings start as spaces, which leaves unused fields blank.
FormatCase PcboardCase() {
  std::string pcboard(128, ' ');
  pcboard[10] = '1';
  pcboard[11] = 'Y';
  PutText(pcboard, 18, "19200", 5);
  // The caller's record number in USERS, counted from 1. Records are 400 bytes, so record 2 starts
  // at (2 - 1) * 400 = 400, and the London location goes to 400 + 25 = 425.
  PutInt16(pcboard, 23, 2);
  PutText(pcboard, 84, "Charles Babbage", 25);
  PutInt16(pcboard, 109, 40);
  pcboard[111] = 1;
  pcboard[125] = '1';
  // Room for two records of 400 bytes. The first belongs to another user.
  std::string users(800, ' ');
  PutText(users, 25, "Somewhere Else", 24);
  PutText(users, 400 + 25, "London", 24);
  PutText(users, 400 + 61, "555-0404", 13);
  users[400 + 107] = static_cast<char>(90);
  return {"PCB PCBOARD.SYS and USERS", "PCB", {{"PCBOARD.SYS", pcboard}, {"USERS", users}}, "Charles Babbage", true};
}

FormatCase ChainCase() {
  return {
      "WWIV chain.txt, CR LF",
      "WWIV",
      {{"chain.txt",
        NumberedLines(
            21,
            {{1, "5"}, {2, "Zuse"}, {3, "Konrad Zuse"}, {11, "80"}, {14, "1"}, {16, "1800"}, {20, "19200"}, {21, "1"}},
            kCrLf)}},
      "Konrad Zuse",
      true};
}

FormatCase TribbsCase() {
  return {"TRIBBS TRIBBS.SYS, LF only",
          "TRIBBS",
          {{"TRIBBS.SYS", NumberedLines(19,
                                        {{1, "12"},
                                         {2, "Ida Rhodes"},
                                         {3, "secret"},
                                         {4, "55"},
                                         {5, "N"},
                                         {6, "Y"},
                                         {7, "20"},
                                         {11, "1"},
                                         {12, "0"},
                                         {13, "0"},
                                         {16, "N"},
                                         {19, "IdaR"}},
                                        kLf)}},
          "Ida Rhodes",
          false};
}

// Four of these are remote and three local, so a run over the list exercises both the socket and
// the sysop's keyboard.
std::vector<FormatCase> AllFormats() {
  return {DoorSysCase(), DorinfoCase(), CallinfoCase(), SfdoorsCase(), PcboardCase(), ChainCase(), TribbsCase()};
}

// One door run: its own directory, and the caller's line for a remote call.
// Objects stay where they are made, since the pump holds their addresses.
struct DoorRun {
  // The directory has to be complete before the door is made in the last step, because the process
  // starts reading from it at once.
  explicit DoorRun(const FormatCase& format) : format(format) {
    dir.MakeDir("drop");
    // Five configuration lines: the keyword, the drop file directory, two left blank, and a locked
    // rate of 0, meaning none.
    dir.WriteFile("door.cfg", format.keyword + "\r\n" + dir.PathOf("drop") + "\r\n\r\n\r\n0\r\n");
    // File names go to disk exactly as the case spells them, which the test of upper and lower
    // case depends on.
    for (const DropFile& file : format.files) dir.WriteFile("drop/" + file.name, file.bytes);
    dir.WriteFile("wall.dat", ElevenWallLines());
    dir.WriteFile("user.log", "");
    DoorOptions options;
    options.args = {"door.cfg"};
    options.working_dir = dir.path();
    // A local call gets a line too: nothing may arrive on it.
    caller.AttachTo(options);
    door = std::make_unique<DoorProcess>(options);
  }

  // A copy, not a reference: the tests build runs from lists and loop variables that are gone
  // before the run is finished with.
  FormatCase format;
  ScratchDir dir;
  CallerLine caller;
  // Declared last and so destroyed first, while the directory and the caller's line still exist.
  std::unique_ptr<DoorProcess> door;
};

// The wall is up, its prompt included, and the status line shows the
// caller: name at the start of row 24, speed in the middle of row 25.
void ExpectAtTheWall(DoorRun& run) {
  DoorProcess& door = *run.door;
  const FormatCase& f = run.format;
  // Both texts are seven characters long, matching the seven columns read from row 25 below.
  const std::string speed = f.remote ? "(19200)" : "(LOCAL)";
  // All four conditions are tested on the same screen, so a wall that is only partly drawn keeps
  // the wait going.
  auto at_wall = [&](const VtermScreen& s) {
    return s.Contains("[Y/N]") && s.Contains("Wall comment K") &&
           s.TextAt(24, 2, static_cast<int>(f.caller_name.size())) == f.caller_name && s.TextAt(25, 52, 7) == speed;
  };
  EXPECT_TRUE(door.WaitFor(at_wall, kShown, "the wall with " + f.caller_name + " " + speed + " on the status line"));
  // Only a remote caller has anything to look at; for a local call the line must stay silent.
  if (f.remote) {
    EXPECT_TRUE(run.caller.WaitForText("[Y/N]", kShown));
    EXPECT_TRUE(run.caller.screen().Contains("Wall comment K")) << run.caller.Dump();
  }
}

// Works in two passes. The first waits for each wall and answers it, the second collects the
// exits, so the sign-off pauses overlap instead of adding up.
TEST(DropFilesDoorTest, EachBbsTypeReachesTheWallWithTheCallerShown) {
  // The seven doors run side by side: each spends most of its time in the
  // wall's pauses and the sign-off.
  std::vector<std::unique_ptr<DoorRun>> runs;
  // The vector holds pointers, so its growth moves those and leaves the runs at their addresses.
  for (const FormatCase& format : AllFormats()) runs.push_back(std::make_unique<DoorRun>(format));

  for (auto& run : runs) {
    SCOPED_TRACE(run->format.label);
    ExpectAtTheWall(*run);
    // The answer has to come from the side the call is on: the socket for a remote caller, the
    // sysop's keyboard for a local one.
    if (run->format.remote) {
      run->caller.Send("N");
    } else {
      run->door->SendKeys("N");
    }
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->format.label);
    EXPECT_EQ(run->door->WaitForExit(kEnded), 0) << run->door->Dump();
    EXPECT_TRUE(run->door->screen().Contains(" =Tavrel=  ")) << run->door->Dump();
    // Answering N posts nothing, so the wall file must be unchanged to the byte.
    EXPECT_EQ(run->dir.ReadFile("wall.dat"), ElevenWallLines());
    if (run->format.remote) {
      EXPECT_NE(run->caller.received().bytes().find(" =Tavrel=  "), std::string::npos) << run->caller.Dump();
    } else {
      // Checked after the exit, so it covers the whole session, sign-off included.
      EXPECT_EQ(run->caller.received().size(), 0u) << "a local call sends the caller nothing\n" << run->caller.Dump();
    }
  }
}

// Keywords match after the change to capitals, and the drop file is found
// whatever the case of its name on disk.
TEST(DropFilesDoorTest, KeywordAndFileNameCaseDoNotMatter) {
  // A format from above plus the spellings that replace its label, keyword and file name.
  struct Variant {
    std::string label;
    FormatCase format;
    std::string keyword;
    std::string file_name;
  };
  std::vector<Variant> variants = {
      {"gap, door.sys", DoorSysCase(), "gap", "door.sys"},
      {"Wc, Callinfo.Bbs", CallinfoCase(), "Wc", "Callinfo.Bbs"},
      {"tribbs, tribbs.sys", TribbsCase(), "tribbs", "tribbs.sys"},
      {"wwiv, CHAIN.TXT", ChainCase(), "wwiv", "CHAIN.TXT"},
  };
  std::vector<std::unique_ptr<DoorRun>> runs;
  for (Variant& v : variants) {
    v.format.label = v.label;
    v.format.keyword = v.keyword;
    // Renaming the first file is enough because each format chosen here has just one. PCBoard,
    // with two files, would need more than this.
    v.format.files[0].name = v.file_name;
    runs.push_back(std::make_unique<DoorRun>(v.format));
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->format.label);
    ExpectAtTheWall(*run);
    // F9 is pressed on the sysop's side, so the same key ends remote and local runs alike, and the
    // exit code must still be 0.
    run->door->SendKeys(keys::kF9);
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->format.label);
    EXPECT_EQ(run->door->WaitForExit(kEnded), 0) << run->door->Dump();
  }
}

}  // namespace
