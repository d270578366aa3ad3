// What the drop-file reader tests share: a scratch directory as dropFilePath,
// fixture files written from lines inside each test, the reader run until it
// returns or ends the program, and the failure report read off the screen.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "tests/support/dropfile_cases.h"
#include "tests/support/scratch_dir.h"

// The lines joined, each followed by the line end.
std::string JoinLines(const std::vector<std::string>& lines, const std::string& end = "\r\n");

// The lines joined with the line ends taken in turn, one a line.
std::string JoinMixed(const std::vector<std::string>& lines, const std::vector<std::string>& ends);

// The lines of a base fixture with some of them replaced (1-based) and the
// file cut after the given line (0: not cut).
struct LineEdit {
  int line;
  std::string text;
};
std::vector<std::string> EditLines(std::vector<std::string> lines, const std::vector<LineEdit>& edits,
                                   int cutAfter = 0);

class DropFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // dropFilePath: the scratch directory (or a directory below it), with the
  // trailing backslash start-up gives it.
  void UseDirectory(const std::string& sub);
  std::string WriteDropFile(const std::string& name, const std::string& bytes) const;

  // Runs the reader and expects it to return.
  void ExpectReads(void (*reader)());
  // Runs the reader and expects it to end the program with exit code 0;
  // returns the text the screen shows from its top left corner on.
  std::string ExpectFails(void (*reader)());
  // The report line as it must read on the screen (the bells do not show).
  std::string Report(const std::string& prefix, const std::string& suffix) const;

  ScratchDir scratch_;
  std::string dir_;  // the directory in use, without its trailing separator
};
