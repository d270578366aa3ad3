// The command line, the time of day, the environment, drive and directory,
// running a program, and the answers to the multitasker probes.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace {

// The signals the door takes over at start-up: its break and error
// handlers, in DOS terms.
constexpr int kSwappedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE};
constexpr int kSwappedCount = sizeof kSwappedSignals / sizeof kSwappedSignals[0];

// Room for the last release calls; older ones drop out first.
constexpr int kHostLogSize = 64;
constexpr int kHostTextSize = 8;  // "15:101A" and its terminator

struct DosMiscState {
  int argc = 0;
  char** argv = nullptr;
  bool vectors_swapped = false;
  struct sigaction saved[kSwappedCount] = {};
  DosHostScript host{};
  char host_log[kHostLogSize][kHostTextSize] = {};
  int host_calls = 0;  // every call counted; the log keeps the last kHostLogSize
};
DosMiscState g_misc;

void c_string(const ShortString& text, char (&out)[256]) {
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
}

void log_host_call(const char* text) {
  char* slot = g_misc.host_log[g_misc.host_calls % kHostLogSize];
  std::snprintf(slot, kHostTextSize, "%s", text);
  ++g_misc.host_calls;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

// ---- The command line -------------------------------------------------------

void dos_set_command_line(int argc, char** argv) {
  g_misc.argc = argc;
  g_misc.argv = argv;
}

int dos_param_count() { return g_misc.argc > 0 ? g_misc.argc - 1 : 0; }

// Parameter 0 is the program's own name, as DOS gives it.
ShortString dos_param_str(int i) {
  if (i < 0 || i >= g_misc.argc || g_misc.argv == nullptr) return {};
  return ShortString(g_misc.argv[i]);
}

// ---- Time, environment, drive and directory ----------------------------------

TimeOfDay dos_get_time() {
  machine_poll();
  return machine_time_of_day();
}

std::int64_t dos_utc_now() { return clock_get().UtcSeconds(); }

CivilTime dos_local_time(std::int64_t utcSeconds) {
  const std::time_t t = static_cast<std::time_t>(utcSeconds);
  std::tm local{};
  if (::localtime_r(&t, &local) == nullptr) return CivilTimeOf(utcSeconds);
  return CivilTime{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                   local.tm_hour,        local.tm_min,     local.tm_sec < 60 ? local.tm_sec : 59};
}

ShortString dos_get_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? ShortString(value) : ShortString();
}

bool dos_handle_is_socket(std::int32_t handle) {
  struct stat st;
  return handle >= 0 && fstat(handle, &st) == 0 && S_ISSOCK(st.st_mode);
}

ShortString dos_command_interpreter() {
  ShortString shell = dos_get_env("COMSPEC");
  if (shell.empty()) shell = dos_get_env("SHELL");
  // A BBS's service often sets neither; every Linux has this one.
  if (shell.empty()) shell = "/bin/sh";
  return shell;
}

std::uint8_t dos_get_drive() { return 0; }

// There is only drive A (the whole file tree), so selecting it changes
// nothing, and DOS ignores a drive that does not exist.
void dos_set_drive(std::uint8_t) {}

ShortString dos_get_dir() {
  char dir[4096];
  if (getcwd(dir, sizeof dir) == nullptr) return {};
  return ShortString(dir);
}

void dos_change_dir(const ShortString& path) {
  if (dos_error_pending()) return;
  char name[256];
  c_string(dos_map_path(path), name);
  if (chdir(name) == 0) return;
  dos_set_error(errno == EACCES || errno == EPERM ? kDosAccessDenied : kDosPathNotFound);
}

// ---- Running a program ---------------------------------------------------------

void dos_exec(const ShortString& program, const ShortString& command_line) {
  // The door does nothing while the program runs: what it wrote for the
  // caller (the note that the sysop is away) must be on its way first.
  machine_flush();
  char path[256];
  c_string(dos_map_path(program), path);
  // A program that cannot be started costs nothing: the console is not
  // handed over and back for it.
  struct stat st;
  if (path[0] == '\0' || stat(path, &st) != 0 || !S_ISREG(st.st_mode) || access(path, X_OK) != 0) return;

  // The arguments are the command line's words, built before the fork so
  // that the child only has to exec.
  char words[256];
  c_string(command_line, words);
  char* args[130];
  int count = 0;
  args[count++] = path;
  for (char* p = words; *p != '\0';) {
    while (is_blank(*p)) *p++ = '\0';
    if (*p == '\0') break;
    args[count++] = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
  }
  args[count] = nullptr;

  con_suspend();
  // As system() does, the door does not die of a Ctrl-C or Ctrl-Backslash
  // that the sysop meant for the child while it waits.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_int, old_quit;
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);

  pid_t child = fork();
  if (child == 0) {
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &plain, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(path, args);
    _exit(127);
  }
  if (child > 0) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  con_resume();
}

void dos_swap_vectors() {
  if (!g_misc.vectors_swapped) {
    struct sigaction plain = {};
    plain.sa_handler = SIG_DFL;
    for (int i = 0; i < kSwappedCount; ++i) sigaction(kSwappedSignals[i], &plain, &g_misc.saved[i]);
  } else {
    for (int i = 0; i < kSwappedCount; ++i) sigaction(kSwappedSignals[i], &g_misc.saved[i], nullptr);
  }
  g_misc.vectors_swapped = !g_misc.vectors_swapped;
}

// ---- Multitasker probes ---------------------------------------------------------

DosVersion dos_get_version() { return g_misc.host.version; }

// The date registers are DESQview's signature, not a date: DOS refuses them.
std::uint8_t dos_set_date_probe(std::uint16_t, std::uint16_t) { return g_misc.host.set_date_al; }

std::uint8_t int2f_1600() { return g_misc.host.int2f_1600_al; }

void int2f_1680() {
  log_host_call("2F:1680");
  machine_poll();
}

void int15_call(std::uint16_t ax) {
  char text[kHostTextSize];
  std::snprintf(text, sizeof text, "15:%04X", static_cast<unsigned>(ax));
  log_host_call(text);
  machine_poll();
}

void os2_idle_call() {
  log_host_call("OS2");
  machine_poll();
}

void dos_script_host(const DosHostScript& script) {
  g_misc.host = script;
  g_misc.host_calls = 0;
}

int dos_host_calls(const char** out, int max) {
  int kept = g_misc.host_calls < kHostLogSize ? g_misc.host_calls : kHostLogSize;
  int first = g_misc.host_calls - kept;
  int n = 0;
  for (; n < kept && n < max; ++n) out[n] = g_misc.host_log[(first + n) % kHostLogSize];
  return n;
}
