// tavrel-dropinfo: shows a sysop what the door reads from its configuration
// file and the drop file, without touching a serial port or the screen.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "doorkit/core/door_info.h"
#include "doorkit/core/startup.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"
#include "platform/dos/halt.h"
#include "platform/program_info.h"
#include "tavrel/version.h"
#include "wall/posting_rules.h"
#include "wall/settings.h"
#include "wall/store/wall_store.h"

namespace {

// The help is in two constants because Help() puts a paragraph between them that is built at run
// time. This part ends with an empty line and kTail begins with a line end, which set that
// paragraph off.
constexpr const char* kHead =
    "NAME\n"
    "    tavrel-dropinfo - show what Tavrel Wall reads from its drop file\n"
    "\n"
    "SYNOPSIS\n"
    "    tavrel-dropinfo CONFIG\n"
    "    tavrel-dropinfo --help | --version\n"
    "\n"
    "DESCRIPTION\n"
    "    Reads the configuration file CONFIG and then the drop file it names,\n"
    "    exactly as the door does when a caller comes in, and prints every\n"
    "    field of the caller record, one per line as name=value: texts as\n"
    "    their bytes, yes/no fields as true or false. It opens no serial port\n"
    "    and draws no screen, so it is safe to run while callers are on line.\n"
    "\n";

constexpr const char* kTail =
    "\n"
    "    For DOOR32.SYS it prints what that file says of the line as well\n"
    "    (door32CommType, door32Handle, door32Software) and, for a remote\n"
    "    call, the line the door would use: line=fd:N for the handle, stdio,\n"
    "    or whatever TAVREL_COM1 names, which wins.\n"
    "\n"
    "    Then it prints the settings in force from tavrel-wall.toml in the\n"
    "    current directory (or the file TAVREL_SETTINGS names), one per line as\n"
    "    setting.SECTION.KEY=VALUE, after settingsFile=PATH (present or absent);\n"
    "    what is wrong in the file goes to standard error, as the door reports\n"
    "    it, and the door then keeps that setting's default.\n"
    "\n"
    "EXIT STATUS\n"
    "    0 after the fields were printed; 1 after a failure report, which is\n"
    "    the report the door itself would give (on standard error; the door\n"
    "    then ends with 0, as after every start-up failure).\n";

// The BBS types come from DropFileKeywords(), so the help follows the list the program itself uses
// instead of a second copy.
std::string Help() {
  const std::string config = "The configuration file has five lines: the BBS type (" +
                             std::string(DropFileKeywords().view()) +
                             "), the directory of the drop file, two free lines, and a locked port rate (0 for "
                             "none). In the directory, ${NAME} stands for the environment variable NAME; "
                             "dropFilePath shows the directory as the Linux path it came to.";
  return kHead + help_paragraph(config, "    ", "    ") + kTail;
}

// fwrite with the length puts out each byte as it is, even a zero byte, where %s would stop.
// Nothing is converted to another character set.
void Text(const char* name, const ShortString& value) {
  std::printf("%s=", name);
  std::fwrite(value.data(), 1, value.size(), stdout);
  std::printf("\n");
}
void Number(const char* name, long value) { std::printf("%s=%ld\n", name, value); }
// The directory as the Linux path it stands for, without the backslash the
// door puts behind it.
ShortString LinuxDirectory(const ShortString& dropFilePath) {
  // Works on a copy, so the caller's record keeps its backslash.
  ShortString dir = dropFilePath;
  // Only one backslash is taken off. A path of just "\" becomes empty and is shown as "/", and so
  // is a path that was empty from the start.
  if (!dir.empty() && dir.back() == '\\') dir.PopBack();
  if (dir.empty()) return ShortString("/");
  return dos_map_path(dir);
}

void Flag(const char* name, bool value) { std::printf("%s=%s\n", name, value ? "true" : "false"); }

constexpr int kExitFailed = 1;

// A failure report of start-up ends the program through the end handler:
// the report is the tool's answer, and its exit status says it failed.
void FailedEnd() {
  // _Exit neither flushes stdio nor runs exit handlers, so the console is shut down and stdout
  // flushed by hand first. It also sets the status to 1, where the door itself would end with 0.
  con_shutdown();
  std::fflush(stdout);
  std::_Exit(kExitFailed);
}

}  // namespace

int main(int argc, char** argv) {
  // A request for help or version is answered inside this call, and its result is then the exit
  // status. Only kNoInfoRequest lets the program go on.
  const int info = answer_info_request(argc, argv, Help, "tavrel-dropinfo", TAVREL_VERSION);
  if (info != kNoInfoRequest) return info;
  if (argc != 2) {
    // Goes to standard error, so a script reading the fields from standard output gets none of it.
    std::fputs(Help().c_str(), stderr);
    return 1;
  }
  // ReadConfig takes no arguments, so CONFIG has to reach it through the stored command line. This
  // call must therefore come first.
  dos_set_command_line(argc, argv);
  con_reset_headless();
  LoadSettings();
  // A failure report goes out through the console, as the door's does.
  con_copy_messages(true);
  // The handler is registered only around ReadConfig. There a failure report must end with 1, and
  // once it is cleared the normal end of main keeps its own status.
  exit_register(FailedEnd);
  ReadConfig();
  exit_register(nullptr);
  // Must run before the fields are printed, because firstName is among them.
  SetFirstName();

  const DoorInfoRecord& d = DoorInfo;
  Text("userName", d.userName);
  Text("firstName", d.firstName);
  Text("doorName", d.doorName);
  Text("userLocation", d.userLocation);
  Text("userPhone", d.userPhone);
  Flag("ansiEnabled", d.ansiEnabled);
  Number("securityLevel", d.securityLevel);
  Number("baudRate", d.baudRate);
  Number("minutesAllowed", d.minutesAllowed);
  Text("configLine3", d.configLine3);
  Text("configLine4", d.configLine4);
  Number("lockedBaud", d.lockedBaud);
  Text("dropFilePath", LinuxDirectory(d.dropFilePath));
  Text("userAlias", d.userAlias);
  Flag("errorCorrected", d.errorCorrected);
  Number("nodeNumber", d.nodeNumber);
  Number("irqNumber", d.irqNumber);
  Flag("portOpen", d.portOpen);
  Number("comPort", d.comPort);
  // The BBS type is put in upper case for the lookup, which gives null for a type it doesn't know.
  // Comparing the reader function picks out DOOR32.SYS without relying on the spelling of its
  // keyword.
  const DropFileFormat* format = FindDropFileFormat(UpperCase(startupState.bbsType));
  if (format != nullptr && format->read == ReadDoor32Sys) {
    Number("door32CommType", door32Info.commType);
    Number("door32Handle", door32Info.handle);
    Text("door32Software", door32Info.software);
    // Port 0 is a local call, which has no line to name.
    if (d.comPort != 0) {
      char line[256];
      machine_line_name(d.comPort, line, sizeof line);
      std::printf("line=%s\n", line);
    }
  }
  std::printf("settingsFile=%s (%s)\n", settings.path.c_str(), settings.present ? "present" : "absent");
  for (const std::string& line : SettingsInForce(settings)) std::printf("setting.%s\n", line.c_str());
  // What the settings mean for this caller, on the wall of this directory.
  Text("postingName", PostingName());
  // Static storage keeps both records off the stack.
  static WallContent wall;
  static WallPostHistory recent;
  // The history is filled by the same read as the wall, and JudgePoster needs it, so this comes
  // before the verdict.
  const int error = TheWallStore().Read(wall, &recent);
  // Judged even when the read failed, so mayPost is always printed. The message below then tells
  // the sysop that the posts of the last day were not known.
  const PostingVerdict verdict = JudgePoster(settings.wall, recent, PostingName(), dos_utc_now());
  Text("mayPost", VerdictForTheSysop(verdict));
  // No wall in this directory is no post of the last day.
  if (error != 0 && error != kDosFileNotFound) {
    // dos_error_meaning can give null, which must not be passed to %s, so the word "error" stands
    // in and the number still tells the cause. The exit status stays 0, because the fields were
    // printed.
    std::fprintf(stderr, "tavrel-dropinfo: wall.dat: %s (DOS error %d); the posts of the last day are not known\n",
                 dos_error_meaning(error) != nullptr ? dos_error_meaning(error) : "error", error);
  }
  // Problems in the settings go to standard error, which keeps standard output to name=value
  // lines. They don't change the exit status either.
  for (const std::string& problem : settings.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  return 0;
}
