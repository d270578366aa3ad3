/*
 * Runs a program to its end in a forked child whose standard output and error go to files in a
 * scratch directory, then reads them back beside the exit status and peak memory.
 */
#include "tests/support/tool_run.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ToolResult RunTool(const std::vector<std::string>& argv_words, bool as_nobody) {
  ScratchDir io;
  const std::string out = io.PathOf("out"), err = io.PathOf("err");
  std::vector<std::string> words = argv_words;
  std::vector<char*> argv;
  // These pointers reach into words, which must stay unchanged until execv.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    FILE* o = std::freopen(out.c_str(), "w", stdout);
    FILE* e = std::freopen(err.c_str(), "w", stderr);
    if (o == nullptr || e == nullptr) _exit(126);
    // The group goes first, since setgid would fail once setuid has given up root; the output
    // files are already open by then.
    if (as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    execv(argv[0], argv.data());
    _exit(127);
  }
  ToolResult r;
  int status = 0;
  struct rusage usage = {};
  // A failed fork or a child ended by a signal leaves r.code at -1.
  if (child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) r.code = WEXITSTATUS(status);
  r.peakKiB = usage.ru_maxrss;
  r.out = Slurp(out);
  r.err = Slurp(err);
  return r;
}

ToolResult RunWallctl(const std::string& dir, const std::vector<std::string>& args, bool as_nobody) {
  std::vector<std::string> words = {TAVREL_WALLCTL_BINARY, "-C", dir};
  words.insert(words.end(), args.begin(), args.end());
  return RunTool(words, as_nobody);
}
