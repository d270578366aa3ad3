// Shared test helpers; see the files beside this one.
//
// An end-to-end test in outline:
//
//   ScratchDir dir;                          // the door's working directory
//   dir.WriteFile("x.cfg", DoorConfig("GAP", dir.path()));  // door_run.h
//   DoorOptions options;                     // runs WallUnderTest()
//   options.args = {"x.cfg"};
//   options.working_dir = dir.path();
//   CallerLine line;                         // socket pair, TAVREL_COM1=fd:3
//   line.AttachTo(options);
//   DoorProcess door(options);               // the sysop's pty, 80 x 25
//   ASSERT_TRUE(line.WaitForText("[Y/N]", 5s));
//   line.Send("Y");
//   door.SendKeys(keys::kF9);
//   EXPECT_EQ(door.WaitForExit(10s), 0) << door.Dump();
//
// DoorRun (door_run.h) does all of that for the usual door run.
//
// Every wait has a deadline and reports both screens' state on failure; a
// wait on one stream keeps draining the others, so neither side stalls.
#pragma once

#include "tests/support/caller_line.h"
#include "tests/support/door_run.h"
#include "tests/support/io_pump.h"
#include "tests/support/keys.h"
#include "tests/support/pty_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/vterm_screen.h"
