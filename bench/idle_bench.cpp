// The real door, waiting at a prompt: how much CPU it takes, how often it
// wakes, how fast and how cheaply a caller's key comes back as its echo,
// how much memory it holds and how soon it speaks. The door runs as a BBS
// starts it, with COM1 on a socketpair (the caller): under a
// pseudo-terminal (the sysop's console), or with no terminal at all
// (headless, "headless" after the seconds). "header" there as well gives
// the board a header of its own for each presentation, which start-up
// reads before the caller's first byte; "byline" puts who posted each line
// and when beside it (wall.meta knowing every line).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kCpuLimitPercent = 0.01;
constexpr double kWakeLimitPerSecond = 2.0;
constexpr double kEchoP50LimitMs = 0.10;
constexpr double kEchoP99LimitMs = 0.40;
constexpr double kCpuPerKeyLimitMicros = 50.0;
constexpr double kFirstByteLimitMsConsole = 2.5;
constexpr double kFirstByteLimitMsHeadless = 2.0;  // under it
constexpr double kResidentLimitMiBConsole = 2.0;
constexpr double kResidentLimitMiBHeadless = 1.5;
constexpr int kEchoKeys = 1000;
constexpr int kSpawns = 31;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string DoorSys() {
  const char* lines[38] = {"COM1:",    "19200",        "8",         "1",        "Y",        "Y",      "Y",   "Y",
                           "0",        "Bench Caller", "Testville", "555-0100", "555-0101", "secret", "100", "1",
                           "01/01/26", "3600",         "60",        "NG"};
  std::string s;
  for (const char* l : lines) s += std::string(l ? l : "") + "\r\n";
  return s;
}

// wall.meta knowing every line of the wall: a poster and a day each.
std::string MetaFor(const std::string& wall) {
  std::string meta = "TAVREL-WALL-META 1\r\n[wall]\r\n";
  std::istringstream lines(wall);
  std::string line;
  for (int i = 0; i < 11; ++i) {
    if (!std::getline(lines, line)) line.clear();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    meta += "2026-12-" + std::to_string(10 + i) + "T12:00:00Z " + std::to_string(i % 4 + 1) +
            "\r\nlocal\r\n\r\n\r\nBench Poster " + std::to_string(i) + "\r\n" + line + "\r\n";
  }
  return meta + "[posts]\r\n";
}

// A header as a sysop draws one, for each presentation, each ended by a
// SAUCE record with a comment behind its Ctrl-Z, as an art editor saves it.
std::string Sauce() {
  std::string comment = "COMNT" + std::string("drawn for the bench") + std::string(64 - 19, ' ');
  std::string record = "SAUCE00" + std::string(35 + 20 + 20, ' ') + "20260101";
  record += std::string("\0\0\0\0\x01\x01\x50\0\x15\0\0\0\0\0\x01\0", 16);
  record += std::string(22, '\0');
  return "\x1A" + comment + record;
}

std::string PlainHeader() {
  std::string s = "+" + std::string(77, '-') + "+\r\n";
  for (int row = 0; row < 4; ++row)
    s += "|" + std::string(30, ' ') + "TAVREL BBS WALL" + std::string(32, ' ') + "|\r\n";
  return s + "+" + std::string(77, '-') + "+\r\n" + Sauce();
}

// 21 rows, a colour change at every cell of the first eight.
std::string AnsiHeader() {
  std::string s = "\x1B[0m\x1B[2J";
  for (int row = 1; row <= 21; ++row) {
    for (int col = 1; col <= 79; ++col) {
      if (row <= 8) s += "\x1B[0;1;3" + std::to_string(col % 8) + ";4" + std::to_string(row % 8) + "m";
      s += row <= 8 ? '\xDB' : ' ';
    }
    s += "\r\n";
  }
  return s + Sauce();
}

// The time the kernel has charged the door with running, in nanoseconds
// (its own scheduler accounting; the door has one thread).
long long CpuNanos(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
}

// User plus system time from /proc/PID/stat, in clock ticks, as a check on
// the figure above at the coarser grain of the process accounting.
long long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t after_name = all.rfind(')');
  if (after_name == std::string::npos) return -1;
  std::istringstream fields(all.substr(after_name + 2));
  std::string field;
  long long utime = 0, stime = 0;
  // Fields 3..13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) fields >> field;
  fields >> utime >> stime;
  return utime + stime;
}

// Peak resident set size in KiB.
long long PeakResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.substr(6).c_str());
  }
  return -1;
}

long long ContextSwitches(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  long long total = 0;
  while (std::getline(in, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
      total += std::atoll(line.substr(line.find(':') + 1).c_str());
    }
  }
  return total;
}

// Reads what arrives on fd for up to the given time; returns it.
std::string Collect(int fd, double seconds) {
  std::string got;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buf[4096];
  while (Clock::now() < end) {
    pollfd p{fd, POLLIN, 0};
    int ms = static_cast<int>(std::max(1.0, Seconds(Clock::now(), end) * 1000));
    if (poll(&p, 1, ms) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

bool WaitFor(int fd, const std::string& text, double seconds, std::string* seen = nullptr) {
  std::string got;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buf[4096];
  while (Clock::now() < end && got.find(text) == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  if (seen) *seen = got;
  return got.find(text) != std::string::npos;
}

struct Door {
  pid_t pid = -1;
  int caller = -1;
  int master = -1;  // the sysop's terminal; -1 headless
  double first_byte_ms = -1;
};

// Starts the door in dir as a BBS would and waits for its first byte to the
// caller.
Door Spawn(const std::string& dir, bool headless) {
  Door d;
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  winsize size{25, 80, 0, 0};
  auto spawned = Clock::now();
  pid_t pid = headless ? fork() : forkpty(&d.master, nullptr, nullptr, &size);
  if (pid == 0) {
    dup2(sv[0], 5);
    if (headless) {
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TAVREL_COM1", "fd:5", 1);
    setenv("TERM", "xterm-256color", 1);
    close_range(6, ~0U, 0);
    close(3);
    close(4);
    execl(TAVREL_WALL_BINARY, TAVREL_WALL_BINARY, "door.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[0]);
  d.pid = pid;
  d.caller = sv[1];
  // Keep the sysop's terminal drained so the door never blocks on it.
  if (d.master >= 0) fcntl(d.master, F_SETFL, O_NONBLOCK);
  // The plain presentation sends its first byte (the clear) without the
  // ANSI screen's half-second pause, so this is start-up itself.
  pollfd p{d.caller, POLLIN, 0};
  if (poll(&p, 1, 10000) == 1)
    d.first_byte_ms = std::chrono::duration<double, std::milli>(Clock::now() - spawned).count();
  return d;
}

void DrainTerminal(const Door& d) {
  char drain[4096];
  if (d.master < 0) return;
  while (read(d.master, drain, sizeof drain) > 0) {
  }
}

void End(Door& d, int sig) {
  kill(d.pid, sig);
  int status = 0;
  waitpid(d.pid, &status, 0);
  close(d.caller);
  if (d.master >= 0) close(d.master);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

bool Row(const char* figure, double value, const char* unit, const char* target, bool ok) {
  std::printf("  %-44s %10.4g %-4s  target %-14s %s\n", figure, value, unit, target, ok ? "ok" : "OVER");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  double idle_seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  bool headless = false, header = false, byline = false;
  for (int i = 2; i < argc; ++i) {
    headless |= std::strcmp(argv[i], "headless") == 0;
    header |= std::strcmp(argv[i], "header") == 0;
    byline |= std::strcmp(argv[i], "byline") == 0;
  }
  char tmpl[] = "/tmp/tavrel-idle-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  WriteFile(dir + "/door.cfg", "GAP\r\n" + dir + "\r\n\r\n\r\n0\r\n");
  WriteFile(dir + "/DOOR.SYS", DoorSys());
  std::ifstream wall(std::string(TAVREL_SOURCE_DIR) + "/examples/wall.dat", std::ios::binary);
  std::stringstream ws;
  ws << wall.rdbuf();
  WriteFile(dir + "/wall.dat", ws.str());
  WriteFile(dir + "/user.log", "");
  if (header) {
    WriteFile(dir + "/tavrel-wall.toml", "[wall]\nheader = \"wall.ans\"\nheader_plain = \"wall.asc\"\n");
    WriteFile(dir + "/wall.ans", AnsiHeader());
    WriteFile(dir + "/wall.asc", PlainHeader());
  }
  if (byline) {
    WriteFile(dir + "/tavrel-wall.toml", "[wall]\nshow_poster = true\nshow_date = true\n");
    WriteFile(dir + "/wall.meta", MetaFor(ws.str()));
  }

  // Start-up alone, several times: the median of the spawns.
  std::vector<double> first_bytes, prompts;
  for (int i = 0; i < kSpawns; ++i) {
    const auto spawned = Clock::now();
    Door d = Spawn(dir, headless);
    first_bytes.push_back(d.first_byte_ms);
    if (WaitFor(d.caller, "[Y/N]", 10, nullptr)) {
      prompts.push_back(std::chrono::duration<double, std::milli>(Clock::now() - spawned).count());
    }
    End(d, SIGKILL);
    WriteFile(dir + "/user.log", "");
  }

  Door d = Spawn(dir, headless);
  std::string seen;
  if (!WaitFor(d.caller, "[Y/N]", 10, &seen)) {
    std::fprintf(stderr, "the door never showed its prompt; it sent:\n%s\n", seen.c_str());
    End(d, SIGKILL);
    return 1;
  }
  if (byline && seen.find("Bench Poster 10") == std::string::npos) {
    std::fprintf(stderr, "the door showed the wall without its bylines\n");
    End(d, SIGKILL);
    return 1;
  }
  if (header && seen.find("TAVREL BBS WALL") == std::string::npos) {
    std::fprintf(stderr, "the door showed the wall without its header\n");
    End(d, SIGKILL);
    return 1;
  }
  Collect(d.caller, 0.5);
  DrainTerminal(d);
  long long prompt_peak_kib = PeakResidentKiB(d.pid);

  // Idle at the Y/N prompt.
  long long cpu0 = CpuNanos(d.pid), cs0 = ContextSwitches(d.pid);
  auto t0 = Clock::now();
  while (Seconds(t0, Clock::now()) < idle_seconds) {
    usleep(100000);
    DrainTerminal(d);
  }
  double elapsed = Seconds(t0, Clock::now());
  double cpu_percent = (CpuNanos(d.pid) - cpu0) / 1e9 / elapsed * 100.0;
  double wakes = (ContextSwitches(d.pid) - cs0) / elapsed;

  // Echo latency at the comment entry, and what each echoed key costs the
  // door in CPU time. The caller's socket speaks telnet, as a socket does
  // by default.
  write(d.caller, "Y", 1);
  WaitFor(d.caller, "Enter:", 5);
  Collect(d.caller, 0.3);
  DrainTerminal(d);
  std::vector<double> ms;
  long long key_cpu0 = CpuNanos(d.pid), key_ticks0 = CpuTicks(d.pid);
  auto keys_start = Clock::now();
  for (int i = 0; i < kEchoKeys; ++i) {
    char c = static_cast<char>('a' + i % 26);
    auto s = Clock::now();
    write(d.caller, &c, 1);
    char got = 0;
    for (;;) {
      pollfd p{d.caller, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      if (read(d.caller, &got, 1) == 1 && got == c) break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
    // The comment entry keeps 74 characters: each key is rubbed out again.
    write(d.caller, "\b", 1);
    WaitFor(d.caller, "\b", 2);
    DrainTerminal(d);
    usleep(2000);
  }
  double keys_seconds = Seconds(keys_start, Clock::now());
  // The door's wake-ups while the keys came in (about one a second) are
  // charged to the keys too.
  // Each round echoes two keys: the letter and the Backspace that rubs it out.
  constexpr double kKeysEchoed = 2.0 * kEchoKeys;
  double cpu_per_key_us = (CpuNanos(d.pid) - key_cpu0) / 1e3 / kKeysEchoed;
  double ticks_per_key_us = (CpuTicks(d.pid) - key_ticks0) * 1e6 / sysconf(_SC_CLK_TCK) / kKeysEchoed;
  std::sort(ms.begin(), ms.end());
  double p50 = ms[ms.size() / 2], p99 = ms[ms.size() * 99 / 100];

  long long peak_kib = PeakResidentKiB(d.pid);
  End(d, SIGTERM);
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());

  const char* extra = header ? ", a header of its own" : byline ? ", who and when beside each line" : "";
  const std::string mode = std::string(headless ? "headless" : "with the sysop's console") + extra;
  double first_byte_ms = Median(first_bytes);
  double first_limit = headless ? kFirstByteLimitMsHeadless : kFirstByteLimitMsConsole;
  double resident_limit = headless ? kResidentLimitMiBHeadless : kResidentLimitMiBConsole;
  char target[32];
  std::printf("the door %s (idle %.1f s at the prompt, %d keys echoed in %.1f s, %d starts):\n", mode.c_str(), elapsed,
              kEchoKeys, keys_seconds, kSpawns);
  bool ok = true;
  std::snprintf(target, sizeof target, "<= %.2f%%", kCpuLimitPercent);
  ok &= Row("CPU waiting at the prompt", cpu_percent, "%", target, cpu_percent <= kCpuLimitPercent);
  std::snprintf(target, sizeof target, "<= %.0f /s", kWakeLimitPerSecond);
  ok &= Row("wake-ups waiting at the prompt", wakes, "/s", target, wakes <= kWakeLimitPerSecond);
  std::snprintf(target, sizeof target, "<= %.2f ms", kEchoP50LimitMs);
  ok &= Row("caller's key to its echo, p50", p50, "ms", target, p50 <= kEchoP50LimitMs);
  std::snprintf(target, sizeof target, "<= %.2f ms", kEchoP99LimitMs);
  ok &= Row("caller's key to its echo, p99", p99, "ms", target, p99 <= kEchoP99LimitMs);
  std::snprintf(target, sizeof target, "<= %.0f us", kCpuPerKeyLimitMicros);
  ok &= Row("CPU per echoed key (schedstat)", cpu_per_key_us, "us", target, cpu_per_key_us <= kCpuPerKeyLimitMicros);
  std::printf("  %-44s %10.4g %-4s  (the same from /proc/PID/stat, %ld ticks a second)\n",
              "CPU per echoed key (utime+stime)", ticks_per_key_us, "us", sysconf(_SC_CLK_TCK));
  std::snprintf(target, sizeof target, "<= %.1f MiB", resident_limit);
  ok &= Row("peak resident memory at the prompt", prompt_peak_kib / 1024.0, "MiB", target,
            prompt_peak_kib / 1024.0 <= resident_limit);
  std::printf("  %-44s %10.4g %-4s\n", "peak resident memory after the keys", peak_kib / 1024.0, "MiB");
  std::snprintf(target, sizeof target, "%s %.1f ms", headless ? "<" : "<=", first_limit);
  ok &= Row("spawn to the caller's first byte (median)", first_byte_ms, "ms", target,
            headless ? first_byte_ms < first_limit : first_byte_ms <= first_limit);
  if (!prompts.empty()) {
    std::printf("  %-44s %10.4g %-4s  (the wall and its prompt all sent)\n", "spawn to the caller's prompt (median)",
                Median(prompts), "ms");
  }
  std::printf("%s\n", ok ? "within the limits" : "OVER A LIMIT");
  return ok ? 0 : 2;
}
