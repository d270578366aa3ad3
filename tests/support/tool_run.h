// One of the door's tools run as built, its output caught: what the
// tests of tavrel-wallctl and the end-to-end network tests call it with.
#pragma once

#include <string>
#include <vector>

struct ToolResult {
  int code = -1;  // the exit status; -1 when it did not exit
  std::string out;
  std::string err;
  long peakKiB = 0;  // the process's peak resident set
};

// argv[0] is the program's path; as_nobody runs it as user and group 65534.
ToolResult RunTool(const std::vector<std::string>& argv, bool as_nobody = false);

// tavrel-wallctl -C dir with the arguments.
ToolResult RunWallctl(const std::string& dir, const std::vector<std::string>& args, bool as_nobody = false);
