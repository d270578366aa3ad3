// The real door, waiting at a prompt: how much CPU it takes, how often it
// wakes, and how fast a caller's key comes back as its echo. The door runs
// under a pseudo-terminal (the sysop's console) with COM1 on a socketpair
// (the caller), exactly as a BBS would start it.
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

constexpr double kCpuLimitPercent = 0.05;
constexpr double kWakeLimitPerSecond = 20.0;
constexpr double kEchoLimitMs = 1.0;
constexpr double kFirstByteLimitMs = 2.0;
constexpr double kResidentLimitMiB = 3.0;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string DoorSys() {
  const char* lines[38] = {"COM1:", "19200", "8", "1", "Y", "Y", "Y", "Y", "0", "Bench Caller", "Testville",
                           "555-0100", "555-0101", "secret", "100", "1", "01/01/26", "3600", "60", "NG"};
  std::string s;
  for (const char* l : lines) s += std::string(l ? l : "") + "\r\n";
  return s;
}

long long CpuNanos(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  long long ns = 0;
  in >> ns;
  return ns;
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

// Starts the door in dir with COM1 set to setting (the caller's socket is
// descriptor 5), under a pty for the sysop's console.
pid_t SpawnDoor(const std::string& dir, const char* setting, int& caller, int& master) {
  int sv[2];
  socketpair(AF_UNIX, SOCK_STREAM, 0, sv);
  winsize size{25, 80, 0, 0};
  pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    dup2(sv[0], 5);
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TAVREL_COM1", setting, 1);
    setenv("TERM", "xterm-256color", 1);
    for (int fd = 6; fd < 1024; ++fd) close(fd);
    close(3);
    close(4);
    execl(TAVREL_WALL_BINARY, TAVREL_WALL_BINARY, "door.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(sv[0]);
  caller = sv[1];
  // Keep the sysop's terminal drained so the door never blocks on it.
  fcntl(master, F_SETFL, O_NONBLOCK);
  return pid;
}

// Key-to-echo times at the comment entry, in ms, sorted.
std::vector<double> EchoTimes(int caller, int master) {
  char drain[4096];
  write(caller, "Y", 1);
  WaitFor(caller, "Enter:", 5);
  Collect(caller, 0.3);
  std::vector<double> ms;
  for (int i = 0; i < 500; ++i) {
    char c = static_cast<char>('a' + i % 26);
    auto s = Clock::now();
    write(caller, &c, 1);
    char got = 0;
    for (;;) {
      pollfd p{caller, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) break;
      if (read(caller, &got, 1) == 1 && got == c) break;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - s).count());
    // The comment entry keeps 74 characters: each key is rubbed out again.
    write(caller, "\b", 1);
    WaitFor(caller, "\b", 2);
    while (read(master, drain, sizeof drain) > 0) {
    }
    usleep(2000);
  }
  std::sort(ms.begin(), ms.end());
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  double idle_seconds = argc > 1 ? std::atof(argv[1]) : 30.0;
  char tmpl[] = "/tmp/tavrel-idle-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  WriteFile(dir + "/door.cfg", "GAP\r\n" + dir + "\r\n\r\n\r\n0\r\n");
  WriteFile(dir + "/DOOR.SYS", DoorSys());
  std::ifstream wall(std::string(TAVREL_SOURCE_DIR) + "/examples/wall.dat", std::ios::binary);
  std::stringstream ws;
  ws << wall.rdbuf();
  WriteFile(dir + "/wall.dat", ws.str());
  WriteFile(dir + "/user.log", "");

  int caller = -1, master = -1;
  auto spawned = Clock::now();
  pid_t pid = SpawnDoor(dir, "fd:5", caller, master);
  // The plain presentation sends its first byte (the clear) without the
  // ANSI screen's half-second pause, so this is start-up itself.
  double first_byte_ms = -1;
  {
    pollfd p{caller, POLLIN, 0};
    if (poll(&p, 1, 10000) == 1) first_byte_ms = std::chrono::duration<double, std::milli>(Clock::now() - spawned).count();
  }
  std::string seen;
  if (!WaitFor(caller, "[Y/N]", 10, &seen)) {
    std::fprintf(stderr, "the door never showed its prompt; it sent:\n%s\n", seen.c_str());
    kill(pid, SIGKILL);
    return 1;
  }
  Collect(caller, 0.5);

  // Idle at the Y/N prompt.
  long long cpu0 = CpuNanos(pid), cs0 = ContextSwitches(pid);
  auto t0 = Clock::now();
  char drain[4096];
  while (Seconds(t0, Clock::now()) < idle_seconds) {
    usleep(100000);
    while (read(master, drain, sizeof drain) > 0) {
    }
  }
  double elapsed = Seconds(t0, Clock::now());
  double cpu_percent = (CpuNanos(pid) - cpu0) / 1e9 / elapsed * 100.0;
  double wakes = (ContextSwitches(pid) - cs0) / elapsed;

  // Echo latency at the comment entry: the socket speaks telnet by
  // default; the same over a raw line for comparison.
  std::vector<double> ms = EchoTimes(caller, master);
  double p50 = ms[ms.size() / 2], p99 = ms[ms.size() * 99 / 100];
  long long peak_kib = PeakResidentKiB(pid);
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(caller);
  close(master);
  double raw_p50 = -1, raw_p99 = -1;
  {
    int raw_caller = -1, raw_master = -1;
    pid_t raw_pid = SpawnDoor(dir, "fd:5,raw", raw_caller, raw_master);
    if (WaitFor(raw_caller, "[Y/N]", 10)) {
      Collect(raw_caller, 0.5);
      std::vector<double> raw = EchoTimes(raw_caller, raw_master);
      raw_p50 = raw[raw.size() / 2];
      raw_p99 = raw[raw.size() * 99 / 100];
    }
    kill(raw_pid, SIGTERM);
    waitpid(raw_pid, &status, 0);
    close(raw_caller);
    close(raw_master);
  }
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());

  std::printf("idle at the prompt for %.1f s:\n", elapsed);
  std::printf("  CPU          %.4f%% of one core   (limit <= %.2f%%)\n", cpu_percent, kCpuLimitPercent);
  std::printf("  wake-ups     %.1f a second        (limit <= %.0f)\n", wakes, kWakeLimitPerSecond);
  std::printf("caller's key to its echo over a socket, %zu keys:\n", ms.size());
  std::printf("  telnet line: p50 %.3f ms, p99 %.3f ms   (limit p99 <= %.1f ms)\n", p50, p99, kEchoLimitMs);
  std::printf("  raw line:    p50 %.3f ms, p99 %.3f ms   (limit p99 <= %.1f ms)\n", raw_p50, raw_p99,
              kEchoLimitMs);
  std::printf("start to the caller's first byte: %.2f ms        (limit <= %.0f ms)\n", first_byte_ms,
              kFirstByteLimitMs);
  std::printf("peak resident memory: %.2f MiB              (limit <= %.0f MiB)\n", peak_kib / 1024.0,
              kResidentLimitMiB);
  bool ok = cpu_percent <= kCpuLimitPercent && wakes <= kWakeLimitPerSecond && p99 <= kEchoLimitMs &&
            raw_p99 >= 0 && raw_p99 <= kEchoLimitMs;
  std::printf("%s\n", ok ? "within the limits" : "OVER A LIMIT");
  return ok ? 0 : 2;
}
