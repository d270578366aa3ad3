// Many idle doors on one host: N doors on one wall, each with a caller on a
// socket at the Y/N prompt, as a large telnet board runs them. Over a window
// after the last of them has prompted: their CPU, their wake-ups, their
// memory (PSS), and how soon all of them stood at the prompt. Two kinds of
// caller: a plain one (the drop file says no ANSI; the door waits for a key)
// and an ANSI one (the animated prompt). Beside the ANSI doors run as many
// copies of spinner_floor, which sends the same frames on the same schedule
// with nothing else, so that the doors' cost is read against that floor; a
// cycle of the door's bytes and pauses is checked against the floor's.
//
//   scale_bench [--doors N] [--window SECONDS] [--door PATH] [--floor PATH]
//               [--callers plain|ansi|both] [--unread] [--memory] [--wall DIR]
//
// The same from the environment: TAVREL_SCALE_DOORS, TAVREL_SCALE_WINDOW,
// TAVREL_SCALE_DOOR, TAVREL_SCALE_FLOOR (a flag wins). --door measures
// another build of the door (the shared-link one, say). --memory adds where
// one idle door's memory goes: its private mappings, and the door's own
// data and bss by symbol. --unread makes every caller one who never reads
// once the prompt is there (a stalled client): the line fills and the
// door's output waits; the floors' writes then block, so no ratio is held
// against its limit. --wall runs the doors on a copy of the wall in DIR
// (its wall.dat, wall.meta and user.log) instead of the sample wall, which
// has never been posted to.
//
// CPU is the scheduler's run time of each process (/proc/PID/schedstat, in
// nanoseconds: what utime+stime add up to before /proc/PID/stat cuts each
// process's total to whole 10 ms ticks). utime+stime is shown beside it; an
// idle door runs well under a tick in the window, so that figure is made of
// the cuts rather than the doors.
//
// Limits are those for 1,000 doors; for another N the CPU and PSS limits are
// scaled by N/1000 (the start limit and the ratio to the floor are not).
// PSS holds each door's share of the pages the doors share, a share that
// shrinks as N grows: below 1,000 the scaled PSS limit is the stricter.
#include <cxxabi.h>
#include <elf.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kDefaultDoors = 1000;
constexpr double kDefaultWindowSeconds = 30.0;
constexpr double kPlainCpuLimitPercent = 1.0;  // for 1,000 doors
constexpr double kFloorRatioLimit = 1.2;
constexpr double kPssLimitMiB = 200.0;  // for 1,000 doors
constexpr double kStartLimitSeconds = 1.0;
// The animated wall waits this long before it draws (wall/wall_flow.cpp).
constexpr double kAnsiPauseSeconds = 0.5;
// After the last prompt, before the window: the last doors' start-up done.
constexpr double kSettleSeconds = 1.0;
constexpr double kReadyTimeoutSeconds = 60.0;
// The line's descriptor in every door (TAVREL_COM1=fd:5).
constexpr int kLineFd = 5;
// Descriptors the bench keeps besides one a process.
constexpr rlim_t kSpareFds = 64;
// Cycles captured from one door and one floor for the byte and pause check.
constexpr int kCapturedCycles = 10;
constexpr double kPauseToleranceMs = 1.0;
// Frames are counted from the bytes the bench read in the window, the write
// calls by the kernel over it: the two edges differ by a frame or so.
constexpr double kWritesTolerance = 0.02;
constexpr const char* kPrompt = "[Y/N]";
// A spinner cycle begins with the colour and the left frame "|".
constexpr const char* kCycleStart = "\x1b[0;1;34;40m\x1b[22;2H|";
constexpr const char* kFrameStart = "\x1b[22;";

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

Clock::time_point After(Clock::time_point t, double seconds) {
  return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// A /proc file whole; empty when the process is gone.
std::string ReadSmall(const std::string& path) {
  std::string s;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return s;
  char buf[8192];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    s.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return s;
}

long long FieldAfter(const std::string& text, const char* name) {
  std::size_t at = text.find(name);
  if (at == std::string::npos) return 0;
  return std::atoll(text.c_str() + at + std::strlen(name));
}

std::string DoorSys(bool ansi) {
  std::vector<std::string> lines(38);
  lines[0] = "COM1:";
  lines[1] = "19200";
  lines[2] = "8";
  lines[3] = "1";
  lines[9] = "Bench Caller";
  lines[10] = "Testville";
  lines[14] = "100";
  lines[17] = "3600";
  lines[18] = "60";
  lines[19] = ansi ? "GR" : "NG";
  std::string s;
  for (const std::string& l : lines) s += l + "\r\n";
  return s;
}

// ---- Options -----------------------------------------------------------------

struct Options {
  int doors = kDefaultDoors;
  double window = kDefaultWindowSeconds;
  std::string door = TAVREL_WALL_BINARY;
  std::string floor = TAVREL_SPINNER_FLOOR;
  bool plain = true;
  bool ansi = true;
  bool memory = false;
  bool unread = false;
  std::string wall;  // a wall's directory to copy instead of the sample wall
};

bool ParseOptions(int argc, char** argv, Options& o) {
  if (const char* v = std::getenv("TAVREL_SCALE_DOORS")) o.doors = std::atoi(v);
  if (const char* v = std::getenv("TAVREL_SCALE_WINDOW")) o.window = std::atof(v);
  if (const char* v = std::getenv("TAVREL_SCALE_DOOR"); v && *v) o.door = v;
  if (const char* v = std::getenv("TAVREL_SCALE_FLOOR"); v && *v) o.floor = v;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    if (std::size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    } else if (arg != "--memory" && arg != "--unread" && arg != "--help" && i + 1 < argc) {
      value = argv[++i];
    }
    if (arg == "--doors") {
      o.doors = std::atoi(value.c_str());
    } else if (arg == "--window") {
      o.window = std::atof(value.c_str());
    } else if (arg == "--door") {
      o.door = value;
    } else if (arg == "--floor") {
      o.floor = value;
    } else if (arg == "--callers" && (value == "plain" || value == "ansi" || value == "both")) {
      o.plain = value != "ansi";
      o.ansi = value != "plain";
    } else if (arg == "--memory") {
      o.memory = true;
    } else if (arg == "--unread") {
      o.unread = true;
    } else if (arg == "--wall") {
      o.wall = value;
    } else {
      std::fprintf(stderr,
                   "usage: scale_bench [--doors N] [--window SECONDS] [--door PATH] [--floor PATH]\n"
                   "                   [--callers plain|ansi|both] [--unread] [--memory] [--wall DIR]\n");
      return false;
    }
  }
  // The processes start in the scratch wall's directory.
  o.door = std::filesystem::absolute(o.door).string();
  o.floor = std::filesystem::absolute(o.floor).string();
  if (o.doors < 1 || o.window <= 0) {
    std::fprintf(stderr, "scale_bench: the doors must be at least 1 and the window more than 0 s\n");
    return false;
  }
  return true;
}

// Raises the descriptor limit to its hard limit and cuts the number of
// doors to what the limits allow (per_door processes stand for each door).
int DoorsTheMachineAllows(int wanted, int per_door) {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  long long allowed = wanted;
  std::string why;
  if (files.rlim_cur != RLIM_INFINITY) {
    long long by_files = (static_cast<long long>(files.rlim_cur) - static_cast<long long>(kSpareFds)) / per_door;
    if (by_files < allowed) {
      allowed = by_files;
      why = "open files limited to " + std::to_string(files.rlim_cur);
    }
  }
  // The process limit holds no one with the administrator's rights.
  rlimit procs{};
  getrlimit(RLIMIT_NPROC, &procs);
  if (geteuid() != 0 && procs.rlim_cur != RLIM_INFINITY) {
    long long mine = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      struct stat st {};
      if (std::isdigit(static_cast<unsigned char>(entry.path().filename().string()[0])) &&
          stat(entry.path().c_str(), &st) == 0 && st.st_uid == getuid()) {
        ++mine;
      }
    }
    long long by_procs = (static_cast<long long>(procs.rlim_cur) - mine - 16) / per_door;
    if (by_procs < allowed) {
      allowed = by_procs;
      why = "processes limited to " + std::to_string(procs.rlim_cur) + ", " + std::to_string(mine) + " running";
    }
  }
  long long pid_max = std::atoll(ReadSmall("/proc/sys/kernel/pid_max").c_str());
  if (pid_max > 0 && (pid_max - 1024) / per_door < allowed) {
    allowed = (pid_max - 1024) / per_door;
    why = "pid_max is " + std::to_string(pid_max);
  }
  if (allowed < 1) allowed = 1;
  if (allowed < wanted) {
    std::printf("note: %d doors cannot be started here (%s): measuring %lld\n", wanted, why.c_str(), allowed);
  }
  return static_cast<int>(allowed);
}

// ---- The processes and their callers -------------------------------------------

enum class Kind { kPlainDoor, kAnsiDoor, kFloor };

struct Proc {
  Kind kind = Kind::kPlainDoor;
  pid_t pid = -1;
  int caller = -1;  // the caller's end of the socket
  Clock::time_point spawned{}, ready_at{};
  bool ready = false;
  bool eof = false;
  std::string tail;  // the last bytes, for a prompt split across reads
  long long bytes = 0;
  long long window_bytes = 0;
  bool capturing = false;
  std::string capture;
  std::vector<std::pair<std::size_t, Clock::time_point>> capture_times;  // offset of each read
};

struct Counters {
  long long ticks = 0;  // utime + stime, clock ticks
  long long ns = 0;     // the scheduler's run time
  long long switches = 0;
  long long write_calls = 0, read_calls = 0;
};

Counters ReadCounters(pid_t pid) {
  Counters c;
  std::string base = "/proc/" + std::to_string(pid);
  std::string stat = ReadSmall(base + "/stat");
  std::size_t after_name = stat.rfind(')');
  if (after_name != std::string::npos) {
    std::istringstream fields(stat.substr(after_name + 2));
    std::string field;
    // Fields 3..13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13; ++i) fields >> field;
    long long utime = 0, stime = 0;
    fields >> utime >> stime;
    c.ticks = utime + stime;
  }
  c.ns = std::atoll(ReadSmall(base + "/schedstat").c_str());
  std::string status = ReadSmall(base + "/status");
  c.switches = FieldAfter(status, "\nvoluntary_ctxt_switches:") + FieldAfter(status, "\nnonvoluntary_ctxt_switches:");
  std::string io = ReadSmall(base + "/io");
  c.write_calls = FieldAfter(io, "\nsyscw:");
  c.read_calls = FieldAfter(io, "\nsyscr:");
  return c;
}

class Callers {
 public:
  Callers() : epoll_(epoll_create1(EPOLL_CLOEXEC)) {}
  ~Callers() { close(epoll_); }

  std::vector<Proc> procs;

  // Starts one process with its line on a socket whose other end the bench
  // reads; false when it could not be started.
  bool Spawn(Kind kind, const std::string& program, const std::string& cfg, const std::string& dir) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sv) != 0) return false;
    // The door's end leaves close-on-exec only as its fd 5; moved above the
    // low numbers first, so the dup is never onto itself.
    int door_end = fcntl(sv[1], F_DUPFD_CLOEXEC, 16);
    close(sv[1]);
    // Handed over blocking, as a BBS's accept() gives it.
    int flags = fcntl(door_end, F_GETFL);
    fcntl(door_end, F_SETFL, flags & ~O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_adddup2(&actions, door_end, kLineFd);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char*> args{const_cast<char*>(program.c_str())};
    if (!cfg.empty()) args.push_back(const_cast<char*>(cfg.c_str()));
    args.push_back(nullptr);
    Proc p;
    p.kind = kind;
    p.spawned = Clock::now();
    int failed = posix_spawn(&p.pid, program.c_str(), &actions, nullptr, args.data(), Environment());
    posix_spawn_file_actions_destroy(&actions);
    close(door_end);
    if (failed != 0) {
      close(sv[0]);
      return false;
    }
    p.caller = sv[0];
    Watch(p.caller, procs.size());
    procs.push_back(std::move(p));
    return true;
  }

  // Reads every caller's end until the time, so no write of a door waits.
  void Pump(Clock::time_point until) {
    do {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
      PumpOnce(static_cast<int>(std::max<long long>(0, left)));
    } while (Clock::now() < until);
  }

  void PumpOnce(int timeout_ms) {
    epoll_event events[256];
    int n = epoll_wait(epoll_, events, 256, timeout_ms);
    auto now = Clock::now();
    for (int i = 0; i < n; ++i) Drain(procs[events[i].data.u64], now);
  }

  // Pumps until every process of the kinds asked has reached its prompt
  // (a floor: its first frame), or the time is up; the number still short.
  int AwaitReady(Kind kind, double seconds) {
    auto end = After(Clock::now(), seconds);
    for (;;) {
      int short_of = 0;
      for (const Proc& p : procs) short_of += p.kind == kind && !p.ready;
      if (short_of == 0 || Clock::now() >= end) return short_of;
      PumpOnce(20);
    }
  }

  void EndAll() {
    // The sign-off is read, so no door waits on a full line to end.
    if (unread) {
      unread = false;
      for (std::size_t i = 0; i < procs.size(); ++i) {
        if (!procs[i].eof) Watch(procs[i].caller, i);
      }
    }
    for (Proc& p : procs) kill(p.pid, SIGTERM);
    auto end = After(Clock::now(), 5.0);
    while (Clock::now() < end && std::any_of(procs.begin(), procs.end(), [](const Proc& p) { return !p.eof; })) {
      PumpOnce(20);
    }
    for (Proc& p : procs) {
      int status = 0;
      if (waitpid(p.pid, &status, WNOHANG) == 0) {
        kill(p.pid, SIGKILL);
        waitpid(p.pid, &status, 0);
      }
      close(p.caller);
    }
    procs.clear();
  }

  bool counting_window = false;
  // Callers stop reading once their prompt is there.
  bool unread = false;

 private:
  void Watch(int fd, std::size_t index) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = index;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev);
  }

  static char** Environment() {
    static std::vector<std::string> kept;
    static std::vector<char*> env;
    if (env.empty()) {
      kept.push_back("TAVREL_COM1=fd:" + std::to_string(kLineFd));
      for (const char* name : {"PATH", "HOME", "LANG"}) {
        if (const char* v = std::getenv(name)) kept.push_back(std::string(name) + "=" + v);
      }
      for (std::string& s : kept) env.push_back(s.data());
      env.push_back(nullptr);
    }
    return env.data();
  }

  void Drain(Proc& p, Clock::time_point now) {
    static char buf[65536];
    for (;;) {
      ssize_t n = read(p.caller, buf, sizeof buf);
      if (n > 0) {
        Take(p, std::string_view(buf, static_cast<size_t>(n)), now);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return;
      p.eof = true;
      epoll_ctl(epoll_, EPOLL_CTL_DEL, p.caller, nullptr);
      return;
    }
  }

  void Take(Proc& p, std::string_view got, Clock::time_point now) {
    p.bytes += static_cast<long long>(got.size());
    if (counting_window) p.window_bytes += static_cast<long long>(got.size());
    if (!p.ready) {
      std::string seen = p.tail + std::string(got);
      if (p.kind == Kind::kFloor || seen.find(kPrompt) != std::string::npos) {
        p.ready = true;
        p.ready_at = now;
        if (unread) epoll_ctl(epoll_, EPOLL_CTL_DEL, p.caller, nullptr);
      }
      p.tail = seen.substr(seen.size() > 8 ? seen.size() - 8 : 0);
    }
    if (p.capturing) {
      p.capture_times.emplace_back(p.capture.size(), now);
      p.capture.append(got);
    }
  }

  int epoll_;
};

// ---- Figures -------------------------------------------------------------------

struct Group {
  double cpu_percent = 0;        // utime + stime
  double cpu_percent_sched = 0;  // schedstat
  double wakes_per_second = 0;
  double pss_mib = 0;
  double private_dirty_kib = 0;  // a process, mean
  double us_per_wake = 0;
  double frames_per_second = 0;                      // a process, mean, from the bytes
  double writes_per_frame = 0, reads_per_frame = 0;  // system calls
  int count = 0;
  int ended = 0;
};

Group Measure(const std::vector<Proc>& procs, Kind kind, const std::vector<Counters>& a, const std::vector<Counters>& b,
              double seconds) {
  Group g;
  long long ticks = 0, ns = 0, switches = 0, pss = 0, dirty = 0, bytes = 0, writes = 0, reads = 0;
  for (std::size_t i = 0; i < procs.size(); ++i) {
    if (procs[i].kind != kind) continue;
    ++g.count;
    siginfo_t info{};
    g.ended +=
        waitid(P_PID, static_cast<id_t>(procs[i].pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
    ticks += b[i].ticks - a[i].ticks;
    ns += b[i].ns - a[i].ns;
    switches += b[i].switches - a[i].switches;
    writes += b[i].write_calls - a[i].write_calls;
    reads += b[i].read_calls - a[i].read_calls;
    bytes += procs[i].window_bytes;
    std::string rollup = ReadSmall("/proc/" + std::to_string(procs[i].pid) + "/smaps_rollup");
    pss += FieldAfter(rollup, "\nPss:");
    dirty += FieldAfter(rollup, "\nPrivate_Dirty:");
  }
  if (g.count == 0) return g;
  g.cpu_percent = static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds * 100.0;
  g.cpu_percent_sched = static_cast<double>(ns) / 1e9 / seconds * 100.0;
  g.wakes_per_second = static_cast<double>(switches) / seconds;
  g.pss_mib = static_cast<double>(pss) / 1024.0;
  g.private_dirty_kib = static_cast<double>(dirty) / g.count;
  g.us_per_wake = switches > 0 ? static_cast<double>(ns) / 1e3 / static_cast<double>(switches) : 0;
  // A cycle is eight frames in 272 bytes.
  double frames = static_cast<double>(bytes) / 272.0 * 8.0;
  g.frames_per_second = frames / seconds / g.count;
  if (frames > 0) {
    g.writes_per_frame = static_cast<double>(writes) / frames;
    g.reads_per_frame = static_cast<double>(reads) / frames;
  }
  return g;
}

bool Row(const char* figure, double value, const char* unit, const std::string& target, bool ok) {
  std::printf("  %-46s %10.4g %-4s  target %-16s %s\n", figure, value, unit, target.c_str(), ok ? "ok" : "OVER");
  return ok;
}

void Info(const char* figure, double value, const char* unit, const char* note = "") {
  std::printf("  %-46s %10.4g %-4s  %s\n", figure, value, unit, note);
}

std::string Limit(const char* form, double value) {
  char s[48];
  std::snprintf(s, sizeof s, form, value);
  return s;
}

// ---- The door's cycle against the floor's ----------------------------------------

struct Cycle {
  std::string bytes;
  std::vector<double> pauses_ms;  // after each frame: median over the cycles captured
  int cycles = 0;
  bool steady = true;  // every captured cycle the same bytes
};

Cycle CycleOf(const Proc& p) {
  Cycle c;
  std::vector<std::size_t> starts;
  for (std::size_t at = p.capture.find(kCycleStart); at != std::string::npos;
       at = p.capture.find(kCycleStart, at + 1)) {
    starts.push_back(at);
  }
  if (starts.size() < 2) return c;
  auto time_of = [&](std::size_t offset) {
    auto it = std::upper_bound(p.capture_times.begin(), p.capture_times.end(), offset,
                               [](std::size_t o, const auto& entry) { return o < entry.first; });
    return std::prev(it)->second;
  };
  std::vector<std::vector<double>> pauses;
  c.bytes = p.capture.substr(starts[0], starts[1] - starts[0]);
  for (std::size_t k = 0; k + 1 < starts.size(); ++k) {
    std::string bytes = p.capture.substr(starts[k], starts[k + 1] - starts[k]);
    if (bytes != c.bytes) c.steady = false;
    // Frame k begins at the cycle start, the others at their cursor moves.
    std::vector<std::size_t> frames{starts[k]};
    for (std::size_t at = p.capture.find(kFrameStart, starts[k] + std::strlen(kCycleStart));
         at != std::string::npos && at < starts[k + 1]; at = p.capture.find(kFrameStart, at + 1)) {
      frames.push_back(at);
    }
    frames.push_back(starts[k + 1]);
    if (pauses.size() < frames.size() - 1) pauses.resize(frames.size() - 1);
    for (std::size_t f = 0; f + 1 < frames.size(); ++f) {
      pauses[f].push_back(
          std::chrono::duration<double, std::milli>(time_of(frames[f + 1]) - time_of(frames[f])).count());
    }
    ++c.cycles;
  }
  for (auto& v : pauses) {
    std::sort(v.begin(), v.end());
    c.pauses_ms.push_back(v[v.size() / 2]);
  }
  return c;
}

std::string Printable(const std::string& bytes) {
  std::string s;
  for (unsigned char ch : bytes) {
    if (ch == 0x1b) {
      s += "\\e";
    } else if (ch == '\r') {
      s += "\\r";
    } else if (ch == '\n') {
      s += "\\n";
    } else if (ch < 0x20 || ch >= 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", ch);
      s += hex;
    } else {
      s += static_cast<char>(ch);
    }
  }
  return s;
}

// One cycle of the door's against one of the floor's: the bytes, the pause
// after each frame, and (from the kernel's count of each group's write
// calls) one write a frame.
bool CheckFloor(const Proc& door, const Proc& floor, double door_writes, double floor_writes) {
  Cycle d = CycleOf(door), f = CycleOf(floor);
  if (d.cycles == 0 || f.cycles == 0) {
    std::printf("  floor check: no whole cycle captured (door %d, floor %d)                  FAILED\n", d.cycles,
                f.cycles);
    return false;
  }
  bool bytes_ok = d.bytes == f.bytes && d.steady && f.steady;
  bool pauses_ok = d.pauses_ms.size() == f.pauses_ms.size();
  for (std::size_t i = 0; pauses_ok && i < d.pauses_ms.size(); ++i) {
    pauses_ok = std::abs(d.pauses_ms[i] - f.pauses_ms[i]) <= kPauseToleranceMs;
  }
  auto list = [](const std::vector<double>& v) {
    std::string s;
    for (double x : v) s += Limit(" %.1f", x);
    return s;
  };
  bool writes_ok = std::abs(door_writes - 1.0) <= kWritesTolerance && std::abs(floor_writes - 1.0) <= kWritesTolerance;
  std::printf("  floor check, one cycle: %zu bytes in %zu frames, the door's and the floor's %s\n", d.bytes.size(),
              d.pauses_ms.size(), bytes_ok ? "byte for byte the same" : "DIFFERENT");
  std::printf("    write calls a frame over the window: door %.3f, floor %.3f  %s\n", door_writes, floor_writes,
              writes_ok ? "one write a frame" : "WRITES DIFFER");
  std::printf("    pauses after each frame, ms (median of %d cycles): door%s, floor%s  %s\n", d.cycles,
              list(d.pauses_ms).c_str(), list(f.pauses_ms).c_str(), pauses_ok ? "same schedule" : "SCHEDULES DIFFER");
  if (!bytes_ok) {
    std::printf("    door:  %s\n    floor: %s\n", Printable(d.bytes).c_str(), Printable(f.bytes).c_str());
  }
  return bytes_ok && pauses_ok && writes_ok;
}

// ---- Where one door's memory goes --------------------------------------------------

struct Mapping {
  std::uint64_t start = 0, end = 0, offset = 0;
  std::string perms, path;
  long long rss = 0, pss = 0, private_dirty = 0, private_clean = 0;
};

std::vector<Mapping> ReadSmaps(pid_t pid) {
  std::vector<Mapping> maps;
  std::istringstream in(ReadSmall("/proc/" + std::to_string(pid) + "/smaps"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      Mapping m;
      std::istringstream head(line);
      std::string range, dev, inode;
      head >> range >> m.perms >> std::hex >> m.offset >> std::dec >> dev >> inode;
      std::getline(head >> std::ws, m.path);
      m.start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
      m.end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
      maps.push_back(m);
    } else if (!maps.empty()) {
      Mapping& m = maps.back();
      if (line.rfind("Rss:", 0) == 0) m.rss = std::atoll(line.c_str() + 4);
      if (line.rfind("Pss:", 0) == 0) m.pss = std::atoll(line.c_str() + 4);
      if (line.rfind("Private_Dirty:", 0) == 0) m.private_dirty = std::atoll(line.c_str() + 14);
      if (line.rfind("Private_Clean:", 0) == 0) m.private_clean = std::atoll(line.c_str() + 14);
    }
  }
  return maps;
}

std::string Demangle(const char* name) {
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string s = status == 0 && plain ? plain : name;
  std::free(plain);
  return s;
}

struct DataSymbol {
  std::uint64_t address = 0, size = 0;
  std::string name, section;
};

// The door's own writable objects from its symbol table (at link
// addresses), and whether it is position-independent.
std::vector<DataSymbol> WritableSymbols(const std::string& path, bool& pie) {
  std::vector<DataSymbol> out;
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.size() < sizeof(Elf64_Ehdr)) return out;
  Elf64_Ehdr eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  pie = eh.e_type == ET_DYN;
  if (eh.e_shoff == 0 || eh.e_shoff + eh.e_shnum * sizeof(Elf64_Shdr) > image.size()) return out;
  std::vector<Elf64_Shdr> sh(eh.e_shnum);
  std::memcpy(sh.data(), image.data() + eh.e_shoff, eh.e_shnum * sizeof(Elf64_Shdr));
  const char* names = image.data() + sh[eh.e_shstrndx].sh_offset;
  for (const Elf64_Shdr& s : sh) {
    if (s.sh_type != SHT_SYMTAB) continue;
    const char* strings = image.data() + sh[s.sh_link].sh_offset;
    std::size_t count = s.sh_size / sizeof(Elf64_Sym);
    for (std::size_t i = 0; i < count; ++i) {
      Elf64_Sym sym;
      std::memcpy(&sym, image.data() + s.sh_offset + i * sizeof sym, sizeof sym);
      if (ELF64_ST_TYPE(sym.st_info) != STT_OBJECT || sym.st_size == 0) continue;
      if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= SHN_LORESERVE) continue;
      const Elf64_Shdr& home = sh[sym.st_shndx];
      if ((home.sh_flags & SHF_WRITE) == 0 || (home.sh_flags & SHF_ALLOC) == 0 || (home.sh_flags & SHF_TLS)) continue;
      out.push_back({sym.st_value, sym.st_size, Demangle(strings + sym.st_name), names + home.sh_name});
    }
  }
  return out;
}

// Whether the page at address is the process's own and written: present,
// anonymous (a private file page once written is a copy), and mapped by
// this process alone (the shared zero page is not).
bool PageWritten(int pagemap, std::uint64_t address) {
  std::uint64_t entry = 0;
  if (pread(pagemap, &entry, sizeof entry, static_cast<off_t>(address / 4096 * 8)) != sizeof entry) return false;
  const std::uint64_t present = 1ULL << 63, file = 1ULL << 61, exclusive = 1ULL << 56;
  return (entry & present) && !(entry & file) && (entry & exclusive);
}

void PrintMemory(pid_t pid, const std::string& door, const char* what) {
  std::vector<Mapping> maps = ReadSmaps(pid);
  std::string self = std::filesystem::weakly_canonical(door).string();
  std::printf("\nwhere one idle door's memory goes (%s, pid %d): mappings with private pages, KiB\n", what, pid);
  std::printf("  %-44s %-5s %8s %7s %7s %8s %8s\n", "mapping", "perms", "size", "rss", "pss", "priv.dirty",
              "priv.clean");
  long long dirty = 0, pss = 0;
  std::map<std::string, long long> by_file;
  for (std::size_t i = 0; i < maps.size(); ++i) {
    const Mapping& m = maps[i];
    std::string name = m.path.empty() ? "[anonymous]" : std::filesystem::path(m.path).filename().string();
    // An unnamed mapping right after a file's is that file's bss.
    if (m.path.empty() && i > 0 && maps[i - 1].end == m.start && !maps[i - 1].path.empty() &&
        maps[i - 1].path[0] == '/') {
      name = "[bss of " + std::filesystem::path(maps[i - 1].path).filename().string() + "]";
    }
    dirty += m.private_dirty;
    pss += m.pss;
    by_file[name] += m.private_dirty;
    if (m.private_dirty == 0 && m.private_clean == 0) continue;
    std::printf("  %-44s %-5s %8llu %7lld %7lld %8lld %8lld\n", name.substr(0, 44).c_str(), m.perms.c_str(),
                static_cast<unsigned long long>((m.end - m.start) / 1024), m.rss, m.pss, m.private_dirty,
                m.private_clean);
  }
  std::printf("  private dirty %lld KiB, PSS %lld KiB in all; private dirty by file:", dirty, pss);
  for (const auto& [file, kib] : by_file) {
    if (kib > 0) std::printf(" %s %lld;", file.c_str(), kib);
  }
  std::printf("\n");

  // The door's own data and bss, page by page, charged to the objects on
  // each written page in proportion to the bytes each holds there.
  bool pie = false;
  std::vector<DataSymbol> symbols = WritableSymbols(door, pie);
  std::uint64_t bias = 0;
  if (pie) {
    for (const Mapping& m : maps) {
      if (m.path == self && m.offset == 0) {
        bias = m.start;
        break;
      }
    }
  }
  int pagemap = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (pagemap < 0 || symbols.empty()) {
    std::printf("  (the door's objects: no symbol table or no page map to read)\n");
    if (pagemap >= 0) close(pagemap);
    return;
  }
  struct Charge {
    std::uint64_t size = 0;
    double written = 0;  // KiB: its share of each written page it is on
    int pages = 0;       // written pages it is on, alone or not
    std::string section;
  };
  std::map<std::string, Charge> charges;
  std::map<std::uint64_t, std::vector<const DataSymbol*>> on_page;
  for (const DataSymbol& s : symbols) {
    Charge& c = charges[s.name];
    c.size += s.size;
    c.section = s.section;
    for (std::uint64_t page = (s.address + bias) / 4096; page <= (s.address + bias + s.size - 1) / 4096; ++page) {
      on_page[page].push_back(&s);
    }
  }
  double written_total = 0;
  for (const auto& [page, list] : on_page) {
    if (!PageWritten(pagemap, page * 4096)) continue;
    written_total += 4;
    std::uint64_t lo = page * 4096, hi = lo + 4096, held = 0;
    for (const DataSymbol* s : list) {
      std::uint64_t a = std::max(lo, s->address + bias), b = std::min(hi, s->address + bias + s->size);
      held += b - a;
    }
    for (const DataSymbol* s : list) {
      std::uint64_t a = std::max(lo, s->address + bias), b = std::min(hi, s->address + bias + s->size);
      charges[s->name].written += 4.0 * static_cast<double>(b - a) / static_cast<double>(held);
      ++charges[s->name].pages;
    }
  }
  close(pagemap);
  std::vector<std::pair<std::string, Charge>> ranked(charges.begin(), charges.end());
  std::sort(ranked.begin(), ranked.end(),
            [](const auto& a, const auto& b) { return a.second.written > b.second.written; });
  std::printf(
      "  the door's own objects on written pages: %.0f KiB; the largest, KiB charged (its share of the written\n"
      "  pages it is on) / KiB of those pages / KiB of the object:\n",
      written_total);
  int shown = 0;
  for (const auto& [name, c] : ranked) {
    if (c.written < 1.0 || ++shown > 30) break;
    std::string n = name.size() > 70 ? name.substr(0, 67) + "..." : name;
    std::printf("    %6.1f / %5d / %7.1f  %-12s %s\n", c.written, c.pages * 4, static_cast<double>(c.size) / 1024.0,
                c.section.c_str(), n.c_str());
  }
}

// ---- The runs -----------------------------------------------------------------------

// A scratch wall: the sample wall, or the wall.dat, wall.meta and user.log
// of another wall's directory (one that has been posted to).
std::string MakeWall(const std::string& from) {
  const char* tmp = std::getenv("TMPDIR");
  std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavrel-scale-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) return "";
  std::string dir = buf.data();
  for (bool ansi : {false, true}) {
    std::string drop = dir + (ansi ? "/ansi" : "/plain");
    mkdir(drop.c_str(), 0755);
    WriteFile(drop + "/DOOR.SYS", DoorSys(ansi));
    WriteFile(dir + (ansi ? "/ansi.cfg" : "/plain.cfg"), "GAP\r\n" + drop + "\r\n\r\n\r\n0\r\n");
  }
  auto copy = [&](const std::string& source, const std::string& name) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return;
    std::stringstream bytes;
    bytes << in.rdbuf();
    WriteFile(dir + "/" + name, bytes.str());
  };
  if (from.empty()) {
    copy(std::string(TAVREL_SOURCE_DIR) + "/examples/wall.dat", "wall.dat");
    WriteFile(dir + "/user.log", "");
  } else {
    for (const char* name : {"wall.dat", "wall.meta", "user.log"}) copy(from + "/" + name, name);
  }
  return dir;
}

const char* LinkKind(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (image.size() < sizeof(Elf64_Ehdr)) return "unknown link";
  Elf64_Ehdr eh;
  std::memcpy(&eh, image.data(), sizeof eh);
  for (int i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    if (eh.e_phoff + (i + 1) * sizeof ph > image.size()) break;
    std::memcpy(&ph, image.data() + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_type == PT_INTERP) return "shared link";
  }
  return "static link";
}

// Starts n doors of a kind; the seconds from the first spawn to the last
// prompt, or -1 when some never prompted.
double StartDoors(Callers& callers, Kind kind, int n, const Options& o, const std::string& dir, int& started) {
  const char* cfg = kind == Kind::kAnsiDoor ? "ansi.cfg" : "plain.cfg";
  auto first = Clock::now();
  started = 0;
  for (int i = 0; i < n; ++i) {
    if (!callers.Spawn(kind, o.door, cfg, dir)) break;
    ++started;
    // Prompts that come in meanwhile are taken at once, so each has its
    // time.
    callers.PumpOnce(0);
  }
  if (started < n) std::printf("note: only %d of %d doors could be started\n", started, n);
  int short_of = callers.AwaitReady(kind, kReadyTimeoutSeconds);
  if (short_of > 0) {
    std::printf("note: %d doors never showed the prompt within %.0f s\n", short_of, kReadyTimeoutSeconds);
    return -1;
  }
  Clock::time_point last = first;
  for (const Proc& p : callers.procs) {
    if (p.kind == kind) last = std::max(last, p.ready_at);
  }
  return Seconds(first, last);
}

void SpawnToPrompt(const Callers& callers, Kind kind, double& median_ms, double& worst_ms) {
  std::vector<double> ms;
  for (const Proc& p : callers.procs) {
    if (p.kind == kind && p.ready)
      ms.push_back(std::chrono::duration<double, std::milli>(p.ready_at - p.spawned).count());
  }
  std::sort(ms.begin(), ms.end());
  median_ms = ms.empty() ? -1 : ms[ms.size() / 2];
  worst_ms = ms.empty() ? -1 : ms.back();
}

// The window: counters at its two ends, every caller read all along; the
// door and floor cycles captured at its start.
double Window(Callers& callers, double seconds, std::vector<Counters>& a, std::vector<Counters>& b) {
  callers.Pump(After(Clock::now(), kSettleSeconds));
  for (Proc& p : callers.procs) p.capturing = false;
  for (Kind kind : {Kind::kAnsiDoor, Kind::kFloor}) {
    auto first =
        std::find_if(callers.procs.begin(), callers.procs.end(), [&](const Proc& p) { return p.kind == kind; });
    if (first != callers.procs.end()) first->capturing = true;
  }
  auto t0 = Clock::now();
  a.clear();
  for (const Proc& p : callers.procs) a.push_back(ReadCounters(p.pid));
  callers.counting_window = true;
  callers.Pump(After(t0, seconds));
  callers.counting_window = false;
  auto t1 = Clock::now();
  b.clear();
  for (const Proc& p : callers.procs) b.push_back(ReadCounters(p.pid));
  // A short window still gets its cycles for the check.
  auto capture_end = After(t0, kCapturedCycles * 0.3);
  if (Clock::now() < capture_end) callers.Pump(capture_end);
  return Seconds(t0, t1);
}

bool RunPlain(const Options& o, const std::string& dir, int n) {
  Callers callers;
  callers.unread = o.unread;
  int started = 0;
  double start = StartDoors(callers, Kind::kPlainDoor, n, o, dir, started);
  double median_ms = 0, worst_ms = 0;
  SpawnToPrompt(callers, Kind::kPlainDoor, median_ms, worst_ms);
  std::vector<Counters> a, b;
  double seconds = Window(callers, o.window, a, b);
  Group g = Measure(callers.procs, Kind::kPlainDoor, a, b, seconds);
  if (o.memory && !callers.procs.empty()) PrintMemory(callers.procs.front().pid, o.door, "plain caller");
  callers.EndAll();

  double scale = started / 1000.0;
  std::printf("\n%d doors, plain callers%s (%s, %s), %.1f s at the prompt:\n", started,
              o.unread ? " who never read" : "", o.door.c_str(), LinkKind(o.door), seconds);
  bool ok = true;
  ok &= Row("CPU of the doors in all (run time)", g.cpu_percent_sched, "%",
            Limit("<= %.3g %% of 1", kPlainCpuLimitPercent * scale),
            g.cpu_percent_sched <= kPlainCpuLimitPercent * scale);
  Info("  utime+stime (in ticks, cut a process)", g.cpu_percent, "%");
  Info("wake-ups in all", g.wakes_per_second, "/s");
  ok &= Row("PSS in all", g.pss_mib, "MiB", Limit("<= %.4g MiB", kPssLimitMiB * scale),
            g.pss_mib <= kPssLimitMiB * scale);
  ok &= Row("start: first spawn to the last prompt", start, "s", Limit("<= %.3g s", kStartLimitSeconds),
            start >= 0 && start <= kStartLimitSeconds);
  std::printf(
      "  per door: PSS %.1f KiB (private dirty %.1f KiB), CPU %.1f us a wake, %.3g wake-ups/s;\n"
      "            spawn to prompt %.2f ms median, %.2f ms worst\n",
      g.pss_mib * 1024 / std::max(1, g.count), g.private_dirty_kib, g.us_per_wake,
      g.wakes_per_second / std::max(1, g.count), median_ms, worst_ms);
  if (g.ended > 0) {
    std::printf("  %d doors ended during the window                                          FAILED\n", g.ended);
    ok = false;
  }
  return ok;
}

bool RunAnsi(const Options& o, const std::string& dir, int n) {
  Callers callers;
  callers.unread = o.unread;
  int started = 0;
  double start = StartDoors(callers, Kind::kAnsiDoor, n, o, dir, started);
  double median_ms = 0, worst_ms = 0;
  SpawnToPrompt(callers, Kind::kAnsiDoor, median_ms, worst_ms);
  int floors = 0;
  for (int i = 0; i < started && callers.Spawn(Kind::kFloor, o.floor, "", dir); ++i) ++floors;
  int floors_short = callers.AwaitReady(Kind::kFloor, kReadyTimeoutSeconds);
  std::vector<Counters> a, b;
  double seconds = Window(callers, o.window, a, b);
  Group d = Measure(callers.procs, Kind::kAnsiDoor, a, b, seconds);
  Group f = Measure(callers.procs, Kind::kFloor, a, b, seconds);
  if (o.memory && !callers.procs.empty()) PrintMemory(callers.procs.front().pid, o.door, "ANSI caller");
  std::printf("\n%d doors, ANSI callers%s (%s, %s), beside %d spinner floors, %.1f s at the prompt:\n", started,
              o.unread ? " who never read" : "", o.door.c_str(), LinkKind(o.door), floors, seconds);
  bool ok = true;
  const Proc* door0 = nullptr;
  const Proc* floor0 = nullptr;
  for (const Proc& p : callers.procs) {
    if (!door0 && p.kind == Kind::kAnsiDoor) door0 = &p;
    if (!floor0 && p.kind == Kind::kFloor) floor0 = &p;
  }
  // A caller who never reads gives no cycle to compare.
  bool same = o.unread || (door0 && floor0 && CheckFloor(*door0, *floor0, d.writes_per_frame, f.writes_per_frame));
  ok &= same;
  callers.EndAll();

  double scale = started / 1000.0;
  double ratio = f.cpu_percent_sched > 0 ? d.cpu_percent_sched / f.cpu_percent_sched : 0;
  double ratio_ticks = f.cpu_percent > 0 ? d.cpu_percent / f.cpu_percent : 0;
  Info("CPU of the doors in all (run time)", d.cpu_percent_sched, "%");
  Info("CPU of the floors in all (run time)", f.cpu_percent_sched, "%");
  if (o.unread) {
    Info("the doors' CPU over the floors' (floors blocked)", ratio, "x");
  } else {
    ok &= Row("the doors' CPU over the floors'", ratio, "x", Limit("<= %.2g x", kFloorRatioLimit),
              same && f.count == d.count && ratio > 0 && ratio <= kFloorRatioLimit);
  }
  Info("  utime+stime (in ticks, cut a process): doors", d.cpu_percent, "%");
  Info("  floors", f.cpu_percent, "%");
  Info("  ratio", ratio_ticks, "x");
  Info("wake-ups in all: doors", d.wakes_per_second, "/s");
  Info("  floors", f.wakes_per_second, "/s");
  ok &= Row("PSS of the doors in all", d.pss_mib, "MiB", Limit("<= %.4g MiB", kPssLimitMiB * scale),
            d.pss_mib <= kPssLimitMiB * scale);
  Info("PSS of the floors in all", f.pss_mib, "MiB");
  double start_net = start >= 0 ? start - kAnsiPauseSeconds : -1;
  ok &= Row("start: first spawn to the last prompt, less 0.5 s", start_net, "s", Limit("<= %.3g s", kStartLimitSeconds),
            start_net >= 0 && start_net <= kStartLimitSeconds);
  std::printf(
      "    (measured %.3f s; every door waits 500 ms before it draws, and the doors wait side by side,\n"
      "     so the one pause is taken off the whole)\n",
      start);
  std::printf(
      "  per door:  PSS %.1f KiB (private dirty %.1f KiB), CPU %.1f us a wake, %.3g wake-ups/s,\n"
      "             %.3g frames/s, %.2f write and %.2f read calls a frame;\n"
      "             spawn to prompt %.1f ms median, %.1f ms worst (with the pause)\n",
      d.pss_mib * 1024 / std::max(1, d.count), d.private_dirty_kib, d.us_per_wake,
      d.wakes_per_second / std::max(1, d.count), d.frames_per_second, d.writes_per_frame, d.reads_per_frame, median_ms,
      worst_ms);
  std::printf(
      "  per floor: PSS %.1f KiB (private dirty %.1f KiB), CPU %.1f us a wake, %.3g wake-ups/s,\n"
      "             %.3g frames/s, %.2f write and %.2f read calls a frame\n",
      f.pss_mib * 1024 / std::max(1, f.count), f.private_dirty_kib, f.us_per_wake,
      f.wakes_per_second / std::max(1, f.count), f.frames_per_second, f.writes_per_frame, f.reads_per_frame);
  if (d.ended > 0 || f.ended > 0 || floors_short > 0 || floors < started) {
    std::printf("  %d doors and %d floors ended during the window, %d floors never sent     FAILED\n", d.ended, f.ended,
                floors_short + (started - floors));
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) return 2;
  signal(SIGPIPE, SIG_IGN);
  if (access(o.door.c_str(), X_OK) != 0 || (o.ansi && access(o.floor.c_str(), X_OK) != 0)) {
    std::fprintf(stderr, "scale_bench: %s or %s cannot be run\n", o.door.c_str(), o.floor.c_str());
    return 2;
  }
  // The ANSI run holds a floor beside every door.
  int n = DoorsTheMachineAllows(o.doors, o.ansi ? 2 : 1);
  std::string dir = MakeWall(o.wall);
  if (dir.empty()) {
    std::fprintf(stderr, "scale_bench: no scratch directory\n");
    return 2;
  }
  std::printf("machine: %ld cores, load %s", sysconf(_SC_NPROCESSORS_ONLN),
              ReadSmall("/proc/loadavg").substr(0, 15).c_str());
  std::printf("; limits are for 1,000 doors, CPU and PSS scaled to %d\n", n);
  bool ok = true;
  if (o.plain) ok &= RunPlain(o, dir, n);
  if (o.ansi) ok &= RunAnsi(o, dir, n);
  std::error_code gone;
  std::filesystem::remove_all(dir, gone);
  std::printf("%s\n", ok ? "within the limits" : "OVER A LIMIT");
  return ok ? 0 : 1;
}
