/*
 * Starts a program on a pseudo-terminal, or on pipes when it is to have no terminal, and lets a
 * test type to it, wait for its output and collect its exit. Start forks, arranges the child's
 * descriptors and learns over a report pipe whether the exec worked. After that Drain does the
 * work whenever it is called: it feeds output to the byte logs and the virtual screen, answers
 * terminal queries and reaps the child. The waiting methods pump until a condition on that state
 * holds. ConsoleHold stands apart: it opens another process's terminal to read its modes.
 */
#include "tests/support/pty_process.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <climits>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

extern char** environ;

namespace {

// Pass-through descriptors are parked at and above this number in the child
// while the console descriptors are put in place, so that no source is
// overwritten before it is moved; targets must stay below it.
constexpr int kParkBase = 600;
// Just below the parked descriptors: pass-through targets must be lower still, and CloseAllBut
// spares this one so that a failed exec can be reported.
constexpr int kReportFd = 599;

// Drops the settings of whoever runs the tests that would change what the program shows: its own
// variables, terminal type and size, and locale.
bool DropFromEnvironment(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  return name.starts_with("TAVREL_") || name == "LINES" || name == "COLUMNS" || name == "TERM" || name == "LANG" ||
         name == "LANGUAGE" || name.starts_with("LC_");
}

// Later steps win: inherited variables, then the fixed terminal and locale, then the test's own
// values, then removals. A test can therefore replace TERM or take it away altogether.
std::vector<std::string> BuildEnvironment(const DoorOptions& options) {
  std::vector<std::pair<std::string, std::string>> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (DropFromEnvironment(entry) || entry.find('=') == std::string_view::npos) continue;
    const auto eq = entry.find('=');
    vars.emplace_back(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  // Replaces in place, so no name appears twice; with duplicates, which one the program sees would
  // depend on its lookup.
  auto set = [&vars](const std::string& name, const std::string& value) {
    auto it = std::find_if(vars.begin(), vars.end(), [&](const auto& v) { return v.first == name; });
    if (it != vars.end()) {
      it->second = value;
    } else {
      vars.emplace_back(name, value);
    }
  };
  set("TERM", "xterm-256color");
  set("LANG", "C.UTF-8");
  set("LC_ALL", "C.UTF-8");
  for (const auto& [name, value] : options.env) set(name, value);
  for (const auto& name : options.unset_env) {
    std::erase_if(vars, [&](const auto& v) { return v.first == name; });
  }
  std::vector<std::string> out;
  out.reserve(vars.size());
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The test's ends: never blocking, never inherited.
void PrepareTestEnd(int fd) {
  // ReadFrom loops until a read would block, so a blocking descriptor would hang it. Close-on-exec
  // keeps a child started later from holding this end open.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  // The -1 makes a second call harmless and tells the other methods that the stream is gone.
  fd = -1;
}

// In the child, between fork and exec: async-signal-safe calls only.
[[noreturn]] void ChildFail(int report_fd, int err) {
  // The raw int is far below PIPE_BUF, so it arrives whole or not at all, which Start relies on.
  ssize_t ignored = write(report_fd, &err, sizeof err);
  (void)ignored;
  _exit(127);
}

// Both ends are inclusive. The fallback loop stops at 4095, since `to` may be INT_MAX and closing
// so many numbers one by one would take far too long.
void CloseRange(int from, int to) {
  if (close_range(static_cast<unsigned>(from), static_cast<unsigned>(to), 0) == 0) return;
  // Kernels before 5.9 lack close_range.
  for (int fd = from; fd <= std::min(to, 4095); ++fd) close(fd);
}

// Closes the gaps between the kept numbers, which must be ascending: {0, 1, 2, 5, 599} closes 3 to
// 4, 6 to 598, and 600 upwards, the parked copies among them.
void CloseAllBut(const std::vector<int>& keep_sorted) {
  int from = 0;
  for (const int fd : keep_sorted) {
    if (fd > from) CloseRange(from, fd - 1);
    from = fd + 1;
  }
  CloseRange(from, std::numeric_limits<int>::max());
}

}  // namespace

std::string WallUnderTest() {
  const char* installed = std::getenv("TAVREL_TEST_WALL");
  // The variable wins only when it is set and not empty; otherwise the path compiled into the
  // tests is used.
  return installed != nullptr && *installed != '\0' ? installed : TAVREL_WALL_BINARY;
}

DoorProcess::DoorProcess(DoorOptions options)
    : screen_(options.rows, options.cols, ScreenEncoding::kUtf8, options.alternate_screen) {
  Start(options);
  for (const PassFd& pass : options.pass_fds) {
    // Done even when Start failed, so the caller's descriptor is given up in either case.
    if (pass.close_in_parent_after_start && pass.parent_fd >= 0) close(pass.parent_fd);
  }
}

DoorProcess::~DoorProcess() {
  // Before the descriptors are closed, because Kill still drains the last output through them.
  Kill();
  CloseFd(master_fd_);
  CloseFd(errors_fd_);
}

void DoorProcess::Start(DoorOptions& options) {
  has_terminal_ = options.console != ConsoleMode::kNoTerminal;
  for (const PassFd& pass : options.pass_fds) {
    if (pass.child_fd < 0 || pass.child_fd >= kReportFd || pass.parent_fd < 0) {
      start_error_ = "a pass-through descriptor is out of range";
      ADD_FAILURE() << start_error_;
      return;
    }
  }

  // argv_store owns the strings and is complete before pointers into it are taken, since growth
  // would move them. All of this, like the environment, is built before the fork because the child
  // must not allocate.
  std::vector<std::string> argv_store;
  argv_store.push_back(options.program);
  for (const auto& a : options.args) argv_store.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argv_store) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_store = BuildEnvironment(options);
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);

  int term_fd = -1;  // the child's side of the console
  int out_w = -1;
  int err_w = -1;
  int null_fd = -1;
  if (has_terminal_) {
    // The size is set as the terminal is created, so the program finds it right on its first
    // query.
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(options.rows);
    ws.ws_col = static_cast<unsigned short>(options.cols);
    if (openpty(&master_fd_, &term_fd, nullptr, nullptr, &ws) != 0) {
      start_error_ = std::string("openpty: ") + std::strerror(errno);
      ADD_FAILURE() << start_error_;
      return;
    }
    PrepareTestEnd(master_fd_);
    // Set before the fork, so the program starts on a terminal that neither echoes nor gathers
    // lines.
    if (options.console_raw) {
      termios t{};
      tcgetattr(term_fd, &t);
      cfmakeraw(&t);
      tcsetattr(term_fd, TCSANOW, &t);
    }
  } else {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
      start_error_ = "pipe failed";
      ADD_FAILURE() << start_error_;
      return;
    }
    // Without a terminal the output pipe takes the master's place, so polling and reading work the
    // same in both cases.
    master_fd_ = p[0];
    out_w = p[1];
    PrepareTestEnd(master_fd_);
    null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  // In plain kPty mode standard error shares the terminal with standard output; in the other modes
  // it gets a pipe and a log of its own.
  if (options.console != ConsoleMode::kPty) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) {
      start_error_ = "pipe failed";
      ADD_FAILURE() << start_error_;
      return;
    }
    errors_fd_ = p[0];
    err_w = p[1];
    PrepareTestEnd(errors_fd_);
  }
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    start_error_ = "pipe failed";
    ADD_FAILURE() << start_error_;
    return;
  }

  // What the child keeps open across the exec. CloseAllBut needs the list in order, hence the
  // sort.
  std::vector<int> keep = {0, 1, 2, kReportFd};
  for (const PassFd& pass : options.pass_fds) keep.push_back(pass.child_fd);
  std::sort(keep.begin(), keep.end());
  keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
  const char* workdir = options.working_dir.empty() ? nullptr : options.working_dir.c_str();

  // Taken before the fork, so no output can be older; WaitForQuiet counts from here while nothing
  // has been written.
  started_at_ = TestClock::now();
  pid_ = fork();
  if (pid_ == 0) {
    // F_DUPFD takes the lowest free number from 599 up. If 599 is in use the copy lands higher and
    // is moved down; dup2 clears close-on-exec, so the flag is set again. Without it the parent's
    // read would wait for as long as the program runs.
    int report_fd = fcntl(report[1], F_DUPFD_CLOEXEC, kReportFd);
    if (report_fd != kReportFd) {
      dup2(report_fd, kReportFd);
      fcntl(kReportFd, F_SETFD, FD_CLOEXEC);
    }
    report_fd = kReportFd;
    std::vector<int>::size_type i = 0;
    int parked[64];
    for (; i < options.pass_fds.size() && i < 64; ++i) {
      // All sources move up before any target is written, so passing 3 as 4 and 4 as 3 works.
      parked[i] = fcntl(options.pass_fds[i].parent_fd, F_DUPFD, kParkBase);
      if (parked[i] < 0) ChildFail(report_fd, errno);
    }
    // Ignored signals and the signal mask survive an exec, so a setting of the test runner would
    // otherwise reach the program.
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A new session has no controlling terminal, which TIOCSCTTY below requires. It also makes the
    // child the leader of a process group with its own pid, which Kill signals.
    if (setsid() < 0) ChildFail(report_fd, errno);
    if (term_fd >= 0) {
      // Makes the pty the controlling terminal, so that interrupt keys and window size changes
      // reach the program as signals.
      if (ioctl(term_fd, TIOCSCTTY, 0) != 0) ChildFail(report_fd, errno);
      dup2(term_fd, 0);
      dup2(term_fd, 1);
      dup2(term_fd, 2);
    } else {
      dup2(null_fd, 0);
      dup2(out_w, 1);
    }
    // After the terminal, so that the pipe replaces it as standard error.
    if (err_w >= 0) dup2(err_w, 2);
    for (i = 0; i < options.pass_fds.size() && i < 64; ++i) {
      // Comes after the console descriptors, so a target of 0, 1 or 2 takes the console's place.
      // The copy has no close-on-exec and stays open in the program.
      if (dup2(parked[i], options.pass_fds[i].child_fd) < 0) ChildFail(report_fd, errno);
    }
    // Only now, with every copy in its place, may the sources and whatever else was inherited be
    // closed.
    CloseAllBut(keep);
    if (workdir != nullptr && chdir(workdir) != 0) ChildFail(report_fd, errno);
    execve(argv[0], argv.data(), envp.data());
    ChildFail(report_fd, errno);
  }

  // The parent's own write end must go, or the read below would never see the end of the pipe. The
  // terminal's slave side goes too, so that the master reports when the child has let go of it.
  close(report[1]);
  if (term_fd >= 0) close(term_fd);
  if (out_w >= 0) close(out_w);
  if (err_w >= 0) close(err_w);
  if (null_fd >= 0) close(null_fd);
  if (pid_ < 0) {
    start_error_ = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    ADD_FAILURE() << start_error_;
    return;
  }
  // The report pipe closes on exec; an errno arrives only when the child
  // could not get that far.
  int child_errno = 0;
  ssize_t got;
  // Blocks until the child has either reached its exec, which reads as 0 bytes, or sent an errno.
  while ((got = read(report[0], &child_errno, sizeof child_errno)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    start_error_ = "could not start " + options.program + ": " + std::strerror(child_errno);
    // The child is already on its way out with 127, so the blocking wait is short.
    Reap(true);
    ADD_FAILURE() << start_error_;
  }
}

void DoorProcess::AddPollFds(std::vector<pollfd>& fds) const {
  // A closed stream is left out, so a hung-up descriptor does not wake every poll.
  if (master_fd_ >= 0) fds.push_back(pollfd{master_fd_, POLLIN, 0});
  if (errors_fd_ >= 0) fds.push_back(pollfd{errors_fd_, POLLIN, 0});
}

void DoorProcess::ReadFrom(int& fd, ByteLog& log, bool to_screen) {
  char buf[8192];
  while (fd >= 0) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      const std::string_view piece(buf, static_cast<size_t>(n));
      // Stamped piece by piece, so a test can ask when a certain byte arrived.
      log.Append(piece, TestClock::now());
      if (to_screen) screen_.Feed(piece);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    // End of file, or EIO from a pty whose last slave descriptor closed.
    CloseFd(fd);
  }
}

void DoorProcess::CloseTerminal() {
  if (!has_terminal_) return;
  // What has already been written is kept first. Closing the master then hangs up the line, which
  // sends the program SIGHUP.
  ReadFrom(master_fd_, output_, true);
  CloseFd(master_fd_);
}

void DoorProcess::Drain() {
  ReadFrom(master_fd_, output_, true);
  ReadFrom(errors_fd_, errors_, false);
  // A real terminal answers the program's queries.
  const std::string replies = screen_.TakeReplies();
  if (has_terminal_ && master_fd_ >= 0 && !replies.empty()) {
    ssize_t ignored = write(master_fd_, replies.data(), replies.size());
    (void)ignored;
  }
  Reap(false);
  if (exited_) {
    // What the child wrote before it ended is already in the buffers.
    ReadFrom(master_fd_, output_, true);
    ReadFrom(errors_fd_, errors_, false);
  }
}

void DoorProcess::Reap(bool block) {
  // Once collected, the child is not waited for again; pid_ keeps its value, so exited_ is what
  // guards against a reused pid.
  if (pid_ <= 0 || exited_) return;
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid_, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r != pid_) return;
  exited_ = true;
  exited_at_ = TestClock::now();
  if (WIFEXITED(status)) {
    exit_code_ = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // As a shell tells it: SIGKILL (9) gives 137.
    exit_code_ = 128 + WTERMSIG(status);
  }
}

// rchar counts the bytes of all read calls, from files as well as the terminal, so a test can see
// whether the program has taken input. -1 means it is not running or the count cannot be read.
long long DoorProcess::BytesRead() const {
  if (pid_ <= 0 || exited_) return -1;
  std::ifstream io("/proc/" + std::to_string(pid_) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

void DoorProcess::SendKeys(std::string_view bytes) {
  if (!has_terminal_) {
    ADD_FAILURE() << "keys sent to a program that has no terminal";
    return;
  }
  // One limit for the whole call; partial progress does not extend it.
  const auto deadline = TestClock::now() + std::chrono::seconds(5);
  while (!bytes.empty()) {
    // Tested on every round, because the pumping below may find the terminal closed.
    if (master_fd_ < 0) {
      ADD_FAILURE() << "keys sent after the terminal closed: " << EscapeBytes(bytes);
      return;
    }
    // The descriptor does not block, so a write may take only part of the bytes, and EAGAIN means
    // the terminal's input queue is full for now.
    const ssize_t n = write(master_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "writing keys: " << std::strerror(errno);
      return;
    }
    if (TestClock::now() >= deadline) {
      ADD_FAILURE() << "the program took no keys for 5 s\n" << Dump();
      return;
    }
    // The program reads nothing while its output is not read.
    PumpAll(std::chrono::milliseconds(5));
  }
}

void DoorProcess::SetWindowSize(int rows, int cols) {
  if (!has_terminal_ || master_fd_ < 0) return;
  winsize ws{};
  ws.ws_row = static_cast<unsigned short>(rows);
  ws.ws_col = static_cast<unsigned short>(cols);
  // The kernel signals SIGWINCH to the terminal's foreground process group when the size changes.
  ioctl(master_fd_, TIOCSWINSZ, &ws);
}

::testing::AssertionResult DoorProcess::WaitFor(const std::function<bool(const VtermScreen&)>& done,
                                                std::chrono::milliseconds timeout, std::string_view what) {
  if (!started()) return ::testing::AssertionFailure() << "not started: " << start_error_;
  bool gone = false;
  // The later of the two streams, so a pause counts as settled only when both are still.
  auto last_input = [this]() -> std::optional<TestClock::time_point> {
    const auto out = output_.LastTime();
    const auto err = errors_.LastTime();
    if (out && err) return std::max(*out, *err);
    return out ? out : err;
  };
  const bool held = PumpUntilSettled(
      [&] {
        // Tested before the exit, so a condition met by the program's last output is a success
        // even though it has ended.
        if (done(screen_)) return true;
        // Once the child has ended and its output is read, nothing changes.
        gone = exited_;
        return gone;
      },
      last_input, timeout);
  if (held && !gone) return ::testing::AssertionSuccess();
  // A last look after a timeout or an exit: the final drain may have brought what was waited for.
  if (done(screen_)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited up to " << timeout.count() << " ms for " << what
                                       << (gone ? " but the program ended first" : "") << "\n"
                                       << Dump();
}

::testing::AssertionResult DoorProcess::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  const std::string what = "\"" + std::string(text) + "\" on the screen";
  return WaitFor([text](const VtermScreen& s) { return s.Contains(text); }, timeout, what);
}

::testing::AssertionResult DoorProcess::WaitForOutput(std::string_view bytes, std::chrono::milliseconds timeout,
                                                      size_t from) {
  // Searches the raw bytes, escape sequences included, where WaitForText looks at the painted
  // screen. Passing the current output size as `from` leaves out earlier occurrences.
  const std::string what = "the bytes \"" + EscapeBytes(bytes) + "\" in the output";
  return WaitFor([&](const VtermScreen&) { return output_.bytes().find(bytes, from) != std::string::npos; }, timeout,
                 what);
}

::testing::AssertionResult DoorProcess::WaitForErrors(std::string_view text, std::chrono::milliseconds timeout) {
  const std::string what = "\"" + EscapeBytes(text) + "\" on standard error";
  return WaitFor([&](const VtermScreen&) { return errors_.bytes().find(text) != std::string::npos; }, timeout, what);
}

::testing::AssertionResult DoorProcess::WaitForQuiet(std::chrono::milliseconds quiet,
                                                     std::chrono::milliseconds timeout) {
  // Counts from the start while the program has written nothing. Only standard output matters
  // here, not standard error.
  auto last_output = [this] { return output_.LastTime().value_or(started_at_); };
  const std::string what = "a quiet spell of " + std::to_string(quiet.count()) + " ms";
  const auto result =
      WaitFor([&](const VtermScreen&) { return TestClock::now() - last_output() >= quiet; }, timeout, what);
  // A program that has ended is as quiet as it gets.
  if (!result && exited_) return ::testing::AssertionSuccess();
  return result;
}

int DoorProcess::WaitForExit(std::chrono::milliseconds timeout) {
  if (!started()) return kTimedOut;
  // Pumped rather than simply waited for: a program stuck on a full terminal would never get to
  // its exit.
  PumpUntil([this] { return exited_; }, timeout);
  if (!exited_) {
    // Set before the kill, which marks the child as exited; Describe tests this flag first and so
    // reports the timeout and not a plain exit code.
    timed_out_ = true;
    Kill();
    return kTimedOut;
  }
  return exit_code_;
}

void DoorProcess::Kill() {
  // An unreaped child's pid cannot be reused, so the signals below reach this child and no other
  // process.
  if (pid_ <= 0 || exited_) return;
  // The whole session: a shell the program started goes too.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  // Reaped before the drain, so that Drain finds the child ended and reads its streams to the last
  // byte for Dump.
  Reap(true);
  Drain();
}

std::string DoorProcess::Describe() const {
  if (!started()) return "not started: " + start_error_;
  if (timed_out_) return "killed after its time ran out (exit " + std::to_string(exit_code_) + ")";
  if (exited_) return "exited with code " + std::to_string(exit_code_);
  return "still running";
}

std::string DoorProcess::Dump() const {
  std::string out = "program " + Describe() + "\n";
  out += screen_.Dump();
  // Only the tail of the raw output, escaped, so that a failure message stays readable.
  out += "raw output (" + std::to_string(output_.size()) + " bytes): " + EscapedTail(output_.bytes()) + "\n";
  if (errors_.size() > 0) out += "standard error: " + EscapedTail(errors_.bytes()) + "\n";
  return out;
}

ConsoleHold::ConsoleHold(pid_t pid) {
  // readlink adds no closing NUL; the zeroed buffer and the byte held back supply it.
  char target[PATH_MAX] = {};
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/0";
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  // The link names the terminal device, such as /dev/pts/5. O_NOCTTY keeps it from becoming the
  // test's own controlling terminal. While this descriptor is open the master sees no hang-up,
  // even after the program has ended.
  if (n > 0) fd = open(target, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

ConsoleHold::~ConsoleHold() {
  if (fd >= 0) close(fd);
}

// Nothing when the terminal could not be opened or asked. True needs both line mode and echo: a
// password prompt, with lines but no echo, gives false.
std::optional<bool> ConsoleHold::Cooked() const {
  termios t{};
  if (fd < 0 || tcgetattr(fd, &t) != 0) return std::nullopt;
  return (t.c_lflag & ICANON) != 0 && (t.c_lflag & ECHO) != 0;
}
