// The real door at a prompt, and its caller hanging up: how long from the
// hang-up to the door's exit, on each hand-off a BBS uses (a socket handed
// over as a descriptor, a pty opened by its path, the standard streams),
// at the plain prompt (the door asleep in its input wait) and at the
// animated one (the door in the spinner's pauses); then with bytes the door
// has not read yet in front of the hang-up (0, 1 KiB, 64 KiB, 10 MB), and
// what a caller who floods an open line costs the machine.
//
//   hangup_bench [trials per case, default 5]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kLimitMs = 10.0;
// Long enough at the prompt for a waiting door to be asleep in its poll.
constexpr double kSettleSeconds = 1.2;

using Clock = std::chrono::steady_clock;

enum class Kind { kSocket, kPty, kStdio };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::kSocket: return "socket";
    case Kind::kPty: return "pty";
    case Kind::kStdio: return "stdio";
  }
  return "";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string DoorSys(bool ansi) {
  std::vector<std::string> lines(38);
  lines[0] = "COM1:";
  lines[1] = "19200";
  lines[3] = "1";
  lines[9] = "Bench Caller";
  lines[10] = "Testville";
  lines[14] = "100";
  lines[18] = "60";
  lines[19] = ansi ? "GR" : "NG";
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// Reads fd until text shows or the time is up; other descriptors are kept
// drained meanwhile so the door never blocks on them.
bool WaitFor(int fd, const std::string& text, double seconds, int drain_fd) {
  std::string got;
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  char buf[4096];
  while (Clock::now() < end) {
    if (!text.empty() && got.find(text) != std::string::npos) return true;
    pollfd p[2] = {{fd, POLLIN, 0}, {drain_fd, POLLIN, 0}};
    if (poll(p, drain_fd >= 0 ? 2 : 1, 20) <= 0) continue;
    if (p[0].revents) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, static_cast<size_t>(n));
    }
    if (drain_fd >= 0 && p[1].revents && read(drain_fd, buf, sizeof buf) <= 0) drain_fd = -1;
  }
  return text.empty();
}

// The door's time on a CPU so far, in microseconds (schedstat counts it to
// the nanosecond; utime and stime count whole ticks).
double CpuMicros(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  in >> ns;
  return ns / 1000.0;
}

// Sends what the socket takes now, up to n bytes of junk that holds no
// answer and no line end; returns how many went.
std::size_t Flood(int fd, std::size_t n) {
  static const std::string junk(65536, 'z');
  std::size_t sent = 0;
  while (sent < n) {
    std::size_t piece = std::min(junk.size(), n - sent);
    ssize_t w = send(fd, junk.data(), piece, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w <= 0) break;
    sent += static_cast<std::size_t>(w);
  }
  return sent;
}

struct RunOptions {
  Kind kind = Kind::kSocket;
  bool ansi = false;
  std::size_t pending = 0;   // bytes sent just before the hang-up
  double flood_seconds = 0;  // a flood kept going on the open line first
};

struct RunResult {
  double ms = -1;           // from the hang-up to the exit
  std::size_t pending = 0;  // what was in front of it
  double flood_cpu = -1;    // the door's CPU in % of one core during the flood
};

// One run: the door started on the line, the prompt awaited, the caller
// hangs up; milliseconds from the hang-up to the door's exit, or -1.
RunResult OneRun(const std::string& dir, const RunOptions& run) {
  const Kind kind = run.kind;
  const bool ansi = run.ansi;
  RunResult result;
  WriteFile(dir + "/DOOR.SYS", DoorSys(ansi));
  int caller = -1, door_end = -1;
  std::string setting;
  if (kind == Kind::kPty) {
    char name[128] = {};
    if (openpty(&caller, &door_end, name, nullptr, nullptr) != 0) return result;
    termios raw{};
    tcgetattr(door_end, &raw);
    cfmakeraw(&raw);
    tcsetattr(door_end, TCSANOW, &raw);
    setting = name;
  } else {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return result;
    caller = sv[0];
    door_end = sv[1];
    if (run.pending > 0 || run.flood_seconds > 0) {
      // Room for the whole burst in the line, as a TCP connection with
      // large windows gives it (root may go past the system's maximum).
      int size = 16 * 1024 * 1024;
      if (setsockopt(caller, SOL_SOCKET, SO_SNDBUFFORCE, &size, sizeof size) != 0) {
        setsockopt(caller, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      }
    }
    setting = kind == Kind::kStdio ? "stdio" : "fd:5";
  }
  int console = -1;
  winsize size{25, 80, 0, 0};
  pid_t pid = kind == Kind::kStdio ? fork() : forkpty(&console, nullptr, nullptr, &size);
  if (pid == 0) {
    if (kind == Kind::kStdio) {
      dup2(door_end, 0);
      dup2(door_end, 1);
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, 2);
    } else if (kind == Kind::kSocket) {
      dup2(door_end, 5);
    }
    if (chdir(dir.c_str()) != 0) _exit(127);
    setenv("TAVREL_COM1", setting.c_str(), 1);
    setenv("TERM", "xterm-256color", 1);
    for (int fd = 6; fd < 1024; ++fd) close(fd);
    if (kind != Kind::kSocket) close(5);
    close(3);
    close(4);
    execl(TAVREL_WALL_BINARY, TAVREL_WALL_BINARY, "door.cfg", static_cast<char*>(nullptr));
    _exit(127);
  }
  // A pty's master reads nothing while no one holds the slave, so the slave
  // is let go only once the door has it open.
  if (kind != Kind::kPty) close(door_end);
  int exited = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  bool prompt = WaitFor(caller, "[Y/N]", 10, console);
  if (kind == Kind::kPty) close(door_end);
  if (prompt && WaitFor(caller, "", kSettleSeconds, console)) {
    if (run.flood_seconds > 0) {
      // The door's output is read all the while, so only the flood holds it.
      const double before = CpuMicros(pid);
      const auto from = Clock::now();
      const auto end =
          from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(run.flood_seconds));
      char sink[4096];
      while (Clock::now() < end) {
        Flood(caller, 1 << 20);
        while (recv(caller, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        pollfd p{caller, POLLOUT, 0};
        poll(&p, 1, 10);
      }
      const double wall = std::chrono::duration<double, std::micro>(Clock::now() - from).count();
      result.flood_cpu = 100.0 * (CpuMicros(pid) - before) / wall;
    }
    if (run.pending > 0) result.pending = Flood(caller, run.pending);
    auto hung_up = Clock::now();
    close(caller);
    caller = -1;
    char buf[4096];
    for (;;) {
      pollfd p[2] = {{exited, POLLIN, 0}, {console, POLLIN, 0}};
      int n = poll(p, console >= 0 ? 2 : 1, 5000);
      if (n <= 0) break;
      if (p[0].revents) {
        result.ms = std::chrono::duration<double, std::milli>(Clock::now() - hung_up).count();
        break;
      }
      if (console >= 0 && p[1].revents && read(console, buf, sizeof buf) <= 0) console = -1;
    }
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  if (caller >= 0) close(caller);
  if (console >= 0) close(console);
  if (exited >= 0) close(exited);
  return result;
}

struct Summary {
  double median = -1;
  double worst = -1;
  int failed = 0;
};

Summary Trials(const std::string& dir, const RunOptions& run, int trials, std::size_t* pending = nullptr) {
  std::vector<double> ms;
  Summary s;
  for (int i = 0; i < trials; ++i) {
    RunResult r = OneRun(dir, run);
    if (pending != nullptr) *pending = std::max(*pending, r.pending);
    if (r.ms < 0) {
      ++s.failed;
    } else {
      ms.push_back(r.ms);
    }
  }
  std::sort(ms.begin(), ms.end());
  if (!ms.empty()) {
    s.median = ms[ms.size() / 2];
    s.worst = ms.back();
  }
  return s;
}

// A flood on an open line costs the door the pacing of its input at the
// line's rate: a small share of a core, whatever the caller sends.
constexpr double kFloodCpuLimitPercent = 10.0;

}  // namespace

int main(int argc, char** argv) {
  int trials = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char tmpl[] = "/tmp/tavrel-hangup-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  WriteFile(dir + "/door.cfg", "GAP\r\n" + dir + "\r\n\r\n\r\n0\r\n");
  std::ifstream wall(std::string(TAVREL_SOURCE_DIR) + "/examples/wall.dat", std::ios::binary);
  std::stringstream ws;
  ws << wall.rdbuf();
  WriteFile(dir + "/wall.dat", ws.str());
  WriteFile(dir + "/user.log", "");

  bool within = true;
  std::printf("caller hangs up -> door exits (%d runs each; limit <= %.0f ms)\n", trials, kLimitMs);
  for (bool ansi : {false, true}) {
    for (Kind kind : {Kind::kSocket, Kind::kPty, Kind::kStdio}) {
      RunOptions run;
      run.kind = kind;
      run.ansi = ansi;
      Summary s = Trials(dir, run, trials);
      bool ok = s.failed == 0 && s.worst <= kLimitMs;
      within = within && ok;
      std::printf("  %-15s %-6s  median %7.2f ms  worst %7.2f ms  limit <= %.0f ms  %s%s\n",
                  ansi ? "animated prompt" : "plain prompt", KindName(kind), s.median, s.worst, kLimitMs,
                  ok ? "ok" : "OVER", s.failed ? " (some runs never ended)" : "");
    }
  }
  std::printf("with bytes not yet read in front of the hang-up (socket; limit <= %.0f ms)\n", kLimitMs);
  for (bool ansi : {false, true}) {
    for (std::size_t pending : {std::size_t{0}, std::size_t{1024}, std::size_t{64 * 1024}, std::size_t{10 << 20}}) {
      RunOptions run;
      run.ansi = ansi;
      run.pending = pending;
      std::size_t sent = 0;
      Summary s = Trials(dir, run, trials, &sent);
      bool ok = s.failed == 0 && s.worst <= kLimitMs;
      within = within && ok;
      std::printf("  %-15s %8zu bytes pending  median %7.2f ms  worst %7.2f ms  limit <= %.0f ms  %s%s\n",
                  ansi ? "animated prompt" : "plain prompt", sent, s.median, s.worst, kLimitMs, ok ? "ok" : "OVER",
                  s.failed ? " (some runs never ended)" : "");
    }
  }
  {
    RunOptions run;
    run.flood_seconds = 5;
    RunResult r = OneRun(dir, run);
    bool ok = r.flood_cpu >= 0 && r.flood_cpu <= kFloodCpuLimitPercent && r.ms >= 0 && r.ms <= kLimitMs;
    within = within && ok;
    std::printf(
        "a flood kept going for 5 s at the plain prompt: door CPU %.2f %% of one core (limit <= %.0f %%), "
        "then hang-up to exit %.2f ms  %s\n",
        r.flood_cpu, kFloodCpuLimitPercent, r.ms, ok ? "ok" : "OVER");
  }
  std::string cleanup = "rm -rf '" + dir + "'";
  if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", dir.c_str());
  return within ? 0 : 1;
}
