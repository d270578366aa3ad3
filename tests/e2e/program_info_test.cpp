// --help, --version and the man pages of both programs: what each must name
// for a sysop to set the door up from it alone, the version from its one
// home, and every other first argument still read as the configuration
// file's name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "doorkit/dropfiles/formats.h"
#include "tavrel/version.h"
#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kEnded = 10s;

struct ProgramRun {
  int exit_code;
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir = "") {
  DoorOptions options;
  options.program = program;
  options.args = args;
  options.working_dir = dir;
  options.console = ConsoleMode::kNoTerminal;
  DoorProcess p(options);
  const int code = p.WaitForExit(kEnded);
  return {code, p.output().bytes(), p.errors().bytes()};
}

// The page as a reader sees it, on one long line per paragraph so that no
// word is broken; empty when groff is not there to format it.
std::string RenderedManPage(const std::string& page) {
  const std::string command = "groff -man -Tutf8 -P-cbou -rLL=400n -rHY=0 '" + std::string(TAVREL_SOURCE_DIR) +
                              "/docs/man/" + page + "' 2>/dev/null";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// What a sysop needs from the door's help and its man page alike: the line
// settings, the arguments, every BBS type of the table, the files and keys.
std::vector<std::string> DoorNames() {
  std::vector<std::string> names = {"TAVREL_COM", "fd:",  "stdio",     "tcp:", "unix:",  "irq=",     "telnet",
                                    "raw",        "utf8", "utf8=auto", "/L",   "--help", "--version"};
  for (const DropFileFormat& format : kDropFileFormats) names.push_back(format.keyword);
  names.insert(names.end(), {"wall.dat", "user.log", "F6", "F7", "F9", "F10", "HOME", "Alt-D"});
  return names;
}
const std::vector<std::string> kDoorNames = DoorNames();
const std::vector<std::string> kDoorManOnly = {
    "SYNOPSIS",    "CONFIGURATION FILE", "ENVIRONMENT", "SYSOP KEYS", "FILES",
    "EXIT STATUS", "EXAMPLES",           "COMSPEC",     "/dev/ttyS0", "Runtime error: I/O error"};
const std::vector<std::string> kToolNames = {"tavrel-dropinfo", "--help", "--version", "CONFIG"};
const std::vector<std::string> kToolManOnly = {"SYNOPSIS", "EXIT STATUS", "EXAMPLES",
                                               "GAP",      "DOOR32",      "tavrel-wall(1)"};

void ExpectNames(const std::string& text, const std::vector<std::string>& names, const std::string& where) {
  for (const std::string& name : names) {
    EXPECT_NE(text.find(name), std::string::npos) << where << " does not name " << name << ":\n" << text;
  }
}

TEST(ProgramInfoTest, HelpNamesWhatTheSysopNeeds) {
  const struct {
    std::string program;
    const std::vector<std::string>& names;
  } cases[] = {{TAVREL_WALL_BINARY, kDoorNames}, {TAVREL_DROPINFO_BINARY, kToolNames}};
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(c.program, {"--help"});
    EXPECT_EQ(run.exit_code, 0) << c.program;
    EXPECT_EQ(run.err, "") << c.program;
    ExpectNames(run.out, c.names, c.program + " --help");
  }
}

TEST(ProgramInfoTest, ManPagesNameWhatTheSysopNeeds) {
  const struct {
    std::string page;
    std::vector<std::string> names;
  } cases[] = {{"tavrel-wall.1", kDoorNames}, {"tavrel-dropinfo.1", kToolManOnly}};
  for (const auto& c : cases) {
    const std::string text = RenderedManPage(c.page);
    if (text.empty()) GTEST_SKIP() << "groff is not installed";
    ExpectNames(text, c.names, c.page);
    ExpectNames(text, c.page == "tavrel-wall.1" ? kDoorManOnly : kToolNames, c.page);
    // The page's footer carries the version the programs print.
    EXPECT_NE(text.find("Tavrel Wall " TAVREL_VERSION), std::string::npos) << c.page << " names another version";
  }
}

// The tool's page lists every field the tool prints, so none is added to one
// and forgotten in the other.
TEST(ProgramInfoTest, DropInfoPageNamesEveryFieldPrinted) {
  const std::string text = RenderedManPage("tavrel-dropinfo.1");
  if (text.empty()) GTEST_SKIP() << "groff is not installed";
  ScratchDir dir;
  dir.WriteFile("tavrel.cfg", DoorConfig("GAP", dir.path()));
  dir.WriteFile(
      "DOOR.SYS",
      NumberedLines(20, {{1, "COM1:"}, {2, "19200"}, {4, "1"}, {10, "Jo Caller"}, {15, "5"}, {19, "30"}, {20, "GR"}},
                    "\r\n"));
  const ProgramRun run = RunProgram(TAVREL_DROPINFO_BINARY, {"tavrel.cfg"}, dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::set<std::string> fields;
  size_t at = 0;
  while (at < run.out.size()) {
    const size_t end = run.out.find('\n', at);
    const std::string line = run.out.substr(at, end - at);
    fields.insert(line.substr(0, line.find('=')));
    at = end == std::string::npos ? run.out.size() : end + 1;
  }
  ASSERT_GT(fields.size(), 10u) << run.out;
  for (const std::string& field : fields) {
    EXPECT_NE(text.find(field), std::string::npos) << "tavrel-dropinfo(1) does not name the field " << field;
  }
}

TEST(ProgramInfoTest, VersionIsTheProjectsOnStandardOutput) {
  const struct {
    std::string program;
    std::string expected;
  } cases[] = {{TAVREL_WALL_BINARY, "tavrel-wall " TAVREL_VERSION "\n"},
               {TAVREL_DROPINFO_BINARY, "tavrel-dropinfo " TAVREL_VERSION "\n"}};
  for (const auto& c : cases) {
    const ProgramRun run = RunProgram(c.program, {"--version"});
    EXPECT_EQ(run.exit_code, 0) << c.program;
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.err, "") << c.program;
  }
}

// Only the two exact words are options: anything else, however much it looks
// like one, is the configuration file start-up tries to open.
struct NotAnOption {
  std::string program;
  std::string arg;
};

void PrintTo(const NotAnOption& c, std::ostream* os) {
  *os << c.program.substr(c.program.rfind('/') + 1) << " " << c.arg;
}

class ProgramInfoArgumentTest : public ::testing::TestWithParam<NotAnOption> {};

TEST_P(ProgramInfoArgumentTest, IsTheConfigurationFile) {
  const NotAnOption& c = GetParam();
  ScratchDir dir;
  const ProgramRun run = RunProgram(c.program, {c.arg}, dir.path());
  // The door ends with 0 after a start-up failure; the inspector says it
  // failed.
  EXPECT_EQ(run.exit_code, c.program == TAVREL_DROPINFO_BINARY ? 1 : 0);
  EXPECT_NE(run.err.find("ERROR: Unable to open file '" + c.arg + "'!"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("tavrel-"), std::string::npos) << run.out;
}

std::vector<NotAnOption> NotOptions() {
  std::vector<NotAnOption> cases;
  for (const char* program : {TAVREL_WALL_BINARY, TAVREL_DROPINFO_BINARY}) {
    for (const char* arg : {"-h", "--HELP", "--help=x", "--versions"}) cases.push_back({program, arg});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Both, ProgramInfoArgumentTest, ::testing::ValuesIn(NotOptions()));

}  // namespace
