// The door in a scratch directory, for the end-to-end tests: the
// configuration file, the drop files, wall.dat and user.log written there,
// the caller's line, and the door process started on them.
//
//   DoorRun run(DoorFiles{.drop = {{"DOOR.SYS", DoorSysFile(call)}}});
//   run.StartWithCaller();                  // a socket on COM1
//   ASSERT_TRUE(run.caller.WaitForText("[Y/N]", 10s)) << run.Dumps();
//
// Objects stay where they are made, since the pump holds their addresses.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/caller_line.h"
#include "tests/support/door_files.h"
#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"

// The five lines of the configuration file, each ended with CR LF: the BBS
// type, the drop directory, two free lines and the locked rate. The one
// place the tests write it.
std::string DoorConfig(std::string_view keyword, std::string_view drop_dir, std::string_view locked_rate = "0",
                       std::string_view line3 = "", std::string_view line4 = "");

// What the scratch directory holds when the door starts.
struct DoorFiles {
  std::string config_name = "door.cfg";
  std::string keyword = "GAP";
  std::vector<DropFile> drop = {};
  bool drop_in_subdir = false;  // in drop/, else beside the configuration
  // Line 2 as written, when it is not the drop directory itself ("${NAME}").
  std::string drop_line = "";
  std::string locked_rate = "0";
  std::string line3 = "";
  std::string line4 = "";
  std::optional<std::string> wall = ElevenWallLines();  // nothing: no wall.dat
  std::optional<std::string> log = "";                  // nothing: no user.log
  std::optional<std::string> settings = std::nullopt;   // tavrel-wall.toml
};

// The files written into a scratch directory, and the options of a door
// (or tavrel-dropinfo) to start there on them.
class DoorDir {
 public:
  explicit DoorDir(const DoorFiles& files);

  ScratchDir dir;
  std::string drop_dir;  // the directory line 2 names, without a slash
  // The configuration as the argument, the scratch directory as the
  // working directory; a test changes them before the start.
  DoorOptions options;
};

class DoorRun : public DoorDir {
 public:
  explicit DoorRun(const DoorFiles& files, CallerLine::Kind kind = CallerLine::Kind::kSocket,
                   ScreenEncoding encoding = ScreenEncoding::kCp437);

  // The door on the options as they are.
  void Start();
  // The caller on COM1: a socket's end handed over as descriptor child_fd,
  // a pty by its path; line_options go after the target (",utf8").
  void StartWithCaller(int child_fd = 5, std::string_view line_options = "");
  // The caller on the door's standard streams, COM com saying so (0: the
  // drop file is to say it).
  void StartWithCallerOnStdio(int com = 1);

  // Both sides show the wall's prompt, and the sysop's status line starts
  // with the caller's name.
  ::testing::AssertionResult AtThePrompt(std::string_view caller_name, std::chrono::milliseconds timeout);
  std::string Dumps() const;

  CallerLine caller;
  std::unique_ptr<DoorProcess> door;
};
