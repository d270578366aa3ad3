// Tavrel Wall: an onliner wall door for BBS callers.
#include <string>

#include "doorkit/dropfiles/formats.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/program_info.h"
#include "tavrel/version.h"
#include "wall/settings.h"
#include "wall/wall_flow.h"

namespace {

// Kept apart from kArguments so that Help can put the CONFIG paragraph, which is built at run
// time, between the two. The eleven is plain text and follows no constant.
constexpr const char* kUsage =
    "Usage: tavrel-wall CONFIG [/L | IRQ]\n"
    "       tavrel-wall --help | --version\n"
    "\n"
    "An onliner wall door: the caller sees the last eleven comments on the wall\n"
    "and may add one. Your BBS starts it while a caller is on line.\n"
    "\n";

// Fixed text: a change to the options, the sysop keys or the exit status has to be repeated here
// by hand.
constexpr const char* kArguments =
    "  /L      a local logon: the door asks for your name at the keyboard\n"
    "  IRQ     0-15, the serial card's interrupt line when it is not the usual\n"
    "\n"
    "wall.dat and user.log are read and written in the current directory.\n"
    "\n"
    "The caller's line: COM n is what the environment variable TAVREL_COMn\n"
    "names (unset: /dev/ttyS<n-1>):\n"
    "  /dev/ttyS0, /dev/ttyUSB0, a pty   a serial device\n"
    "  fd:N            a descriptor the BBS left open (a socket or a tty)\n"
    "  stdio           the door's standard input and output\n"
    "  tcp:HOST:PORT   a connection the door makes to a BBS that listens\n"
    "  unix:PATH       the same over a Unix socket\n"
    "followed by options after commas:\n"
    "  ,irq=N          the card's interrupt line\n"
    "  ,telnet ,raw    speak telnet on the line or not (sockets: telnet)\n"
    "  ,utf8 ,utf8=auto  the caller's terminal takes UTF-8 (auto: find out)\n"
    "\n"
    "Sysop keys: F6/F7 take/give five minutes, F9 ends the door, F10 chat,\n"
    "HOME key help, Alt-D a shell.\n"
    "\n"
    "Exit status: 0 for every orderly end, start-up errors included; a DOS\n"
    "error number after a failed operation on wall.dat or user.log.\n"
    "See tavrel-wall(1) and /usr/share/doc/tavrel-wall/SYSOP.md.\n";

// The BBS types come from DropFileKeywords, so the help names the same list as the code. The label
// and the blank string are both ten characters wide, the column where kArguments begins its
// descriptions.
std::string Help() {
  const std::string config = "the configuration file, five lines: the BBS type (" +
                             std::string(DropFileKeywords().view()) +
                             "), the directory of the drop file, two lines of notes, a locked port rate (0 for none)";
  return kUsage + help_paragraph(config, "  CONFIG  ", "          ") + kArguments;
}

}  // namespace

// Requests for information are answered first, before any settings are loaded or the console is
// started.
int main(int argc, char** argv) {
  const int info = answer_info_request(argc, argv, Help, "tavrel-wall", TAVREL_VERSION);
  if (info != kNoInfoRequest) return info;
  // WallMain takes no arguments, so the command line is handed over here, ahead of it.
  dos_set_command_line(argc, argv);
  // Before the console: a setting may keep it off the terminal.
  LoadSettings();
  con_set_local_screen(settings.console.local);
  con_startup();
  // Should WallMain return, main ends with status 0 by the language's rule; any other status has
  // to be set from within.
  WallMain();
}
