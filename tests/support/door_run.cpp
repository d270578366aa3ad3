/*
 * Writes a door's configuration, drop files and logs into a scratch directory, then starts the
 * door process there with a caller attached. DoorDir prepares the files and the options; the
 * StartWith methods attach the caller to those options before Start builds the process from them.
 * The prompt check and the dumps go through that process, so they need a start first.
 */
#include "tests/support/door_run.h"

std::string DoorConfig(std::string_view keyword, std::string_view drop_dir, std::string_view locked_rate,
                       std::string_view line3, std::string_view line4) {
  // The locked rate is the third parameter but the fifth line of the file, so the arguments do not
  // follow the file's order.
  return CrLfLines(
      {std::string(keyword), std::string(drop_dir), std::string(line3), std::string(line4), std::string(locked_rate)});
}

DoorDir::DoorDir(const DoorFiles& files) {
  drop_dir = files.drop_in_subdir ? dir.MakeDir("drop") : dir.path();
  const std::string prefix = files.drop_in_subdir ? "drop/" : "";
  const std::string& line2 = files.drop_line.empty() ? drop_dir : files.drop_line;
  dir.WriteFile(files.config_name, DoorConfig(files.keyword, line2, files.locked_rate, files.line3, files.line4));
  for (const DropFile& file : files.drop) dir.WriteFile(prefix + file.name, file.bytes);
  if (files.wall) dir.WriteFile("wall.dat", *files.wall);
  if (files.log) dir.WriteFile("user.log", *files.log);
  if (files.settings) dir.WriteFile("tavrel-wall.toml", *files.settings);
  options.args = {files.config_name};
  options.working_dir = dir.path();
}

DoorRun::DoorRun(const DoorFiles& files, CallerLine::Kind kind, ScreenEncoding encoding)
    : DoorDir(files), caller(kind, 25, 80, encoding) {}

void DoorRun::Start() { door = std::make_unique<DoorProcess>(options); }

void DoorRun::StartWithCaller(int child_fd, std::string_view line_options) {
  caller.AttachTo(options, 1, child_fd);
  // AttachTo has to come first: line_options is appended to an entry already in the environment,
  // and without a TAVREL_COM1 entry it would be dropped silently.
  for (auto& [name, value] : options.env) {
    if (name == "TAVREL_COM1") value += line_options;
  }
  Start();
}

void DoorRun::StartWithCallerOnStdio(int com) {
  caller.AttachAsStdio(options, com);
  Start();
}

::testing::AssertionResult DoorRun::AtThePrompt(std::string_view caller_name, std::chrono::milliseconds timeout) {
  constexpr std::string_view kPrompt = "[Y/N]";
  auto shown = caller.WaitForText(kPrompt, timeout);
  if (!shown) return shown << door->Dump();
  return door->WaitFor(
      [&](const VtermScreen& s) {
        return s.Contains(kPrompt) && s.TextAt(24, 2, static_cast<int>(caller_name.size())) == caller_name;
      },
      timeout, "the prompt and the status line on the sysop's screen");
}

std::string DoorRun::Dumps() const { return door->Dump() + caller.Dump(); }
