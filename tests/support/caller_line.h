// The caller's end of the door's serial line: a socket pair, the door's end
// handed over as a descriptor (TAVREL_COMn=fd:N), or a pseudo-terminal whose
// slave the door opens by path (TAVREL_COMn=/dev/pts/N). What the door sends
// is kept as bytes and rendered on the caller's own screen.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "tests/support/io_pump.h"
#include "tests/support/pty_process.h"
#include "tests/support/vterm_screen.h"

class CallerLine : public PumpSource {
 public:
  enum class Kind { kSocket, kPty };

  // The caller's terminal reads code page 437, as a DOS ANSI terminal does.
  explicit CallerLine(Kind kind = Kind::kSocket, int rows = 25, int cols = 80,
                      ScreenEncoding encoding = ScreenEncoding::kCp437);
  ~CallerLine() override;

  Kind kind() const { return kind_; }

  // Wires the door's end into the options as COM com: for a socket, the
  // door's end becomes descriptor child_fd of the child (and the test's copy
  // is closed once the child has it); for a pty, the slave's path.
  void AttachTo(DoorOptions& options, int com = 1, int child_fd = 3);
  // The line on the door's standard input and output (TAVREL_COMn=stdio),
  // the way some BBSes run a door on a socket or a pty of their own;
  // standard error stays on the console. com 0 sets no variable: the drop
  // file is to say where the caller is.
  void AttachAsStdio(DoorOptions& options, int com = 1);
  // The door's end handed over as descriptor child_fd with no variable set,
  // as a BBS does that names the descriptor in its drop file. Sockets only.
  void PassWithoutSetting(DoorOptions& options, int child_fd);
  // The test's end becomes a socket the door connected to itself (the BBS
  // listens for its door); the pair made for the line goes unused.
  void UseConnected(int fd);
  // A pty's line rate, set before the door has it.
  void SetPtyRate(unsigned bits_per_second);
  // For a pty: the test stops holding the slave open, so the master sees
  // the door close it. Before the door has opened it, bytes sent are lost.
  void ReleaseSlave();
  const std::string& slave_path() const { return slave_path_; }
  // For a pty whose slave the test still holds: bytes that have reached the
  // slave and that no one has read yet (0 for a socket). A pty's hang-up
  // throws these away, so a test of the last bytes before a hang-up waits
  // for the door to read them rather than race its scheduling.
  size_t UnreadOnSlave() const;

  void Send(std::string_view bytes);
  // Sends what the line takes now without waiting for the door (a socket's
  // buffers full, or all of it); returns how many bytes went.
  std::size_t SendWhatFits(std::string_view bytes);
  // Drops the carrier: the test's end is closed.
  void Hangup();
  // The caller's side sends no more (the door reads end of file) but still
  // reads what the door sends. Sockets only.
  void EndOfFile();
  // The door's end is closed (end of file seen).
  bool door_closed() const { return door_closed_; }

  // The caller's terminal answers queries (cursor position, device
  // attributes) as it renders them, like a real ANSI terminal; a test of a
  // caller without ANSI turns that off.
  void set_answer_queries(bool on) { answer_queries_ = on; }

  VtermScreen& screen() { return screen_; }
  const VtermScreen& screen() const { return screen_; }
  const ByteLog& received() const { return received_; }
  // Offset into received() for a later search from here on.
  size_t mark() const { return received_.size(); }

  ::testing::AssertionResult WaitForBytes(std::string_view bytes, std::chrono::milliseconds timeout, size_t from = 0);
  ::testing::AssertionResult WaitForText(std::string_view text, std::chrono::milliseconds timeout);
  ::testing::AssertionResult WaitFor(const std::function<bool(const CallerLine&)>& done,
                                     std::chrono::milliseconds timeout, std::string_view what = "the condition");
  // Pumps for the whole duration: what arrives meanwhile is kept.
  void Idle(std::chrono::milliseconds duration);

  std::string Dump() const;

  void AddPollFds(std::vector<pollfd>& fds) const override;
  void Drain() override;

 private:
  Kind kind_;
  VtermScreen screen_;
  ByteLog received_;
  int test_fd_ = -1;
  int door_fd_ = -1;  // until handed to the door
  std::string slave_path_;
  bool door_closed_ = false;
  bool answer_queries_ = true;
};
