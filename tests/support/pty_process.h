// A program run under a new pseudo-terminal that plays the sysop's console:
// the test types on it and reads what the program paints through libvterm.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/io_pump.h"
#include "tests/support/vterm_screen.h"

// A descriptor of the test handed to the child under a number of its own.
struct PassFd {
  int parent_fd = -1;
  int child_fd = -1;
  // The test's copy is closed once the child has it, so that the child's
  // end is the only one left (a socket's far side then sees the close when
  // the child ends).
  bool close_in_parent_after_start = false;
};

enum class ConsoleMode {
  kPty,            // standard input, output and error on the pseudo-terminal
  kPtyStderrPipe,  // input and output on the pseudo-terminal, errors to a pipe
  kNoTerminal,     // input from /dev/null, output and errors to pipes
};

// The door the tests run: this build's, or the program TAVREL_TEST_WALL names
// (CI runs end-to-end tests that way against the installed package).
std::string WallUnderTest();

struct DoorOptions {
  std::string program = WallUnderTest();
  std::vector<std::string> args;  // after the program name
  std::string working_dir;        // empty: the test's own
  int rows = 25;
  int cols = 80;
  ConsoleMode console = ConsoleMode::kPty;
  // The terminal starts in raw mode, as another program's screen would be.
  bool console_raw = false;
  // See VtermScreen: off keeps the program's last picture after it ends.
  bool alternate_screen = false;
  // Set or replace in the child's environment. It starts as the test's own,
  // without TAVREL_*, LINES, COLUMNS and the locale variables, plus
  // TERM=xterm-256color and a UTF-8 locale.
  std::vector<std::pair<std::string, std::string>> env;
  std::vector<std::string> unset_env;
  // Applied after the console, so a pass onto 0 or 1 replaces it.
  std::vector<PassFd> pass_fds;
};

class DoorProcess : public PumpSource {
 public:
  static constexpr int kTimedOut = -1;

  explicit DoorProcess(DoorOptions options);
  ~DoorProcess() override;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0 && start_error_.empty(); }
  bool exited() const { return exited_; }
  // 128 + signal for a child ended by a signal; valid once exited().
  int exit_code() const { return exit_code_; }
  TestClock::time_point started_at() const { return started_at_; }
  TestClock::time_point exited_at() const { return exited_at_; }

  // Bytes the child has read from all its descriptors so far (rchar of
  // /proc/<pid>/io), or -1 when that cannot be read.
  long long BytesRead() const;

  // Keys are bytes on the terminal: see keys.h for the sequences.
  void SendKeys(std::string_view bytes);
  void SetWindowSize(int rows, int cols);
  // The sysop's terminal goes away, as when an ssh session drops: the
  // test's end of the pty is closed (what came before is read first).
  void CloseTerminal();

  // The sysop's screen and the bytes behind it (the pty's output, or the
  // output pipe without a terminal), and the error pipe's bytes.
  VtermScreen& screen() { return screen_; }
  const VtermScreen& screen() const { return screen_; }
  const ByteLog& output() const { return output_; }
  const ByteLog& errors() const { return errors_; }

  ::testing::AssertionResult WaitFor(const std::function<bool(const VtermScreen&)>& done,
                                     std::chrono::milliseconds timeout, std::string_view what = "the screen condition");
  ::testing::AssertionResult WaitForText(std::string_view text, std::chrono::milliseconds timeout);
  // Raw bytes, searched from offset from of output() on.
  ::testing::AssertionResult WaitForOutput(std::string_view bytes, std::chrono::milliseconds timeout, size_t from = 0);
  // Until no output has come for quiet: a repaint can arrive in pieces.
  ::testing::AssertionResult WaitForQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
  ::testing::AssertionResult WaitForErrors(std::string_view text, std::chrono::milliseconds timeout);

  // The exit code, or kTimedOut after killing a child that outlived the
  // timeout. Output written before the end is read in full.
  int WaitForExit(std::chrono::milliseconds timeout);
  void Kill();

  // Screen, exit state, the tail of the raw output and the errors.
  std::string Dump() const;

  void AddPollFds(std::vector<pollfd>& fds) const override;
  void Drain() override;

 private:
  void Start(DoorOptions& options);
  void ReadFrom(int& fd, ByteLog& log, bool to_screen);
  void Reap(bool block);
  std::string Describe() const;

  VtermScreen screen_;
  ByteLog output_;
  ByteLog errors_;
  pid_t pid_ = -1;
  int master_fd_ = -1;  // the pty, or the output pipe without a terminal
  int errors_fd_ = -1;
  bool has_terminal_ = true;
  bool exited_ = false;
  bool timed_out_ = false;
  int exit_code_ = 0;
  std::string start_error_;
  TestClock::time_point started_at_{};
  TestClock::time_point exited_at_{};
};

// The door's console (the pty slave on its standard input), held open by
// the test: the pair stays alive after the door ends, so the modes the door
// left behind can still be read.
struct ConsoleHold {
  int fd = -1;
  explicit ConsoleHold(pid_t pid);
  ~ConsoleHold();
  ConsoleHold(const ConsoleHold&) = delete;
  ConsoleHold& operator=(const ConsoleHold&) = delete;

  // Line editing with echo: the mode a shell or the BBS expects.
  std::optional<bool> Cooked() const;
};
