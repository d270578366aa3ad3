// tavrel-wallctl on the log of a board that has run for years: a user.log
// of a million records (and the wall of its last posts) in a scratch
// directory, and the built tool run on it as a process, as a sysop or a
// cron job runs it: show, export --format json and log -n 10, each timed
// from the start of the process to its end (the median of several runs),
// with its peak resident memory (wait4's ru_maxrss, the largest run). A
// wall with a line that no record holds is measured too: the poster search
// then reads back as far as it may.
//
//   wallctl_bench [runs per command, default 11] [records, default 1000000]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wall/store/user_log.h"
#include "wall/store/log_from_end.h"

namespace {

constexpr double kTimeLimitMs = 50.0;
constexpr double kMemoryLimitMiB = 8.0;

using Clock = std::chrono::steady_clock;

std::string Comment(long i) {
  // Between 12 and 74 characters, as callers write them.
  std::string text = "post " + std::to_string(i) + ": ";
  const std::size_t length = 12 + static_cast<std::size_t>((i * 37) % 63);
  static const char kWords[] = "greetings from the far end of the line, the modems are singing tonight ";
  for (std::size_t k = 0; text.size() < length; ++k) text += kWords[k % (sizeof kWords - 1)];
  return text.substr(0, length);
}

std::string Name(long i) {
  static const char* const kNames[] = {"Ann Example", "Bob", "The Cyber Knight", "Di", "Erik the Red", "Fatima Zahra"};
  return std::string(kNames[i % 6]) + " " + std::to_string(i % 1000);
}

// The log, written as it goes (the bench holds none of it: a child's peak
// memory counts what it was forked with), with what a real one holds
// besides posts: removals now and then, and the sysop's notes.
std::uintmax_t WriteLog(const std::string& path, long records, std::vector<std::string>& last_posts) {
  std::ofstream out(path, std::ios::binary);
  std::string piece;
  for (long i = 0; i < records; ++i) {
    if (i % 5000 == 4999) piece += "-- the sysop's note: log checked " + std::to_string(i) + " --\r\n";
    if (i % 1000 == 999 && i + kWallLinesKept < records) {
      piece += kLogSeparator;
      piece += "\r\n<SYSOP> Removed The Following Quote: [spam]\r\n" + Comment(i - 1) + "\r\n";
      continue;
    }
    piece += kLogSeparator;
    piece += "\r\n" + Name(i) + kLogEntered + "\r\n" + Comment(i) + "\r\n";
    if (i >= records - kWallLinesKept) last_posts.push_back(Comment(i));
    if (piece.size() > (1 << 20)) {
      out << piece;
      piece.clear();
    }
  }
  out << piece;
  out.close();
  return std::filesystem::file_size(path);
}

void WriteWall(const std::string& path, const std::vector<std::string>& lines) {
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\r\n";
}

struct Run {
  double ms = 0;
  long peakKiB = 0;
  int code = -1;
};

// The tool in dir with the arguments, its standard output to out.
Run Spawn(const std::string& dir, const std::vector<std::string>& args, const std::string& out) {
  std::vector<std::string> words = {TAVREL_WALLCTL_BINARY, "-C", dir};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Run run;
  int status = 0;
  struct rusage usage = {};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// This process's own memory now (resident, less what maps files): a child
// forked from it counts as much toward its peak until it runs the tool, so
// the figures below cannot be smaller.
double AnonymousMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0, file_backed = 0;
  statm >> pages >> resident >> file_backed;
  return static_cast<double>(resident - file_backed) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool Row(const std::string& figure, double value, const char* unit, const char* target, bool ok) {
  std::printf("  %-52s %8.2f %-3s  target %-9s %s\n", figure.c_str(), value, unit, target, ok ? "ok" : "OVER");
  return ok;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  const char* wall;    // "last" (the last posts) or "unknown" (line 1 in no record)
  std::string expect;  // a piece its output must hold
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
  const long records = argc > 2 ? std::max(20L, std::atol(argv[2])) : 1000000L;
  char tmpl[] = "/tmp/tavrel-wallctl-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  std::vector<std::string> last_posts;
  const std::uintmax_t log_bytes = WriteLog(dir + "/user.log", records, last_posts);
  std::vector<std::string> unknown = last_posts;
  unknown[0] = "a line that no record of the log holds";

  const std::string newest = last_posts.back();
  const std::string newest_poster = Name(records - 1);
  const Case cases[] = {
      {"show", {"show"}, "last", newest_poster + "\n"},
      {"export --format json",
       {"export", "--format", "json"},
       "last",
       "\"poster\": \"" + newest_poster + "\", \"time\": null"},
      {"log -n 10", {"log", "-n", "10"}, "last", newest_poster + ": " + newest + "\n"},
      {"show (line 1 in no record)", {"show"}, "unknown", newest_poster + "\n"},
  };

  std::printf("tavrel-wallctl on a user.log of %ld records (%.1f MB), %d runs each, the log in the page cache\n",
              records, static_cast<double>(log_bytes) / 1e6, runs);
  std::printf(
      "(posters are looked for in the last %.0f MiB of the log, all of which a line in no record costs;\n"
      " the bench's own memory, a floor for the figures: %.2f MiB)\n",
      static_cast<double>(kPosterSearchBytes) / (1024.0 * 1024.0), AnonymousMiB());
  bool ok = true;
  const std::string out = dir + "/out";
  for (const Case& c : cases) {
    WriteWall(dir + "/wall.dat", std::string(c.wall) == "last" ? last_posts : unknown);
    // A first run, not counted, whose output is checked.
    Run first = Spawn(dir, c.args, out);
    const std::string got = Slurp(out);
    if (first.code != 0 || got.find(c.expect) == std::string::npos) {
      std::fprintf(stderr, "%s: exit %d, and its output lacks \"%s\":\n%s\n", c.name, first.code, c.expect.c_str(),
                   got.c_str());
      ok = false;
      continue;
    }
    std::vector<double> ms;
    long peak = first.peakKiB;
    for (int i = 0; i < runs; ++i) {
      const Run r = Spawn(dir, c.args, out);
      ms.push_back(r.ms);
      peak = std::max(peak, r.peakKiB);
      ok &= r.code == 0;
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    char time_target[16], memory_target[16];
    std::snprintf(time_target, sizeof time_target, "<= %.0f ms", kTimeLimitMs);
    std::snprintf(memory_target, sizeof memory_target, "<= %.0f MiB", kMemoryLimitMiB);
    ok &= Row(std::string(c.name) + ": time (median)", median, "ms", time_target, median <= kTimeLimitMs);
    const double mib = static_cast<double>(peak) / 1024.0;
    ok &= Row(std::string(c.name) + ": peak resident memory", mib, "MiB", memory_target, mib <= kMemoryLimitMiB);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  std::printf("%s\n", ok ? "within the limits" : "OVER A LIMIT");
  return ok ? 0 : 1;
}
