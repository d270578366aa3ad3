/*
 * Plays the caller on one end of a serial line whose other end goes to a door process. The
 * constructor opens both ends, an attach call puts the door's end into the launch options, and
 * after that the pump polls and drains the test's end. Drain feeds the same bytes to a log and a
 * rendered screen, and the wait calls look at those. A descriptor of -1 means that end is closed
 * or handed over, and door_closed_ stays set once Drain has set it.
 */
#include "tests/support/caller_line.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

CallerLine::CallerLine(Kind kind, int rows, int cols, ScreenEncoding encoding)
    : kind_(kind), screen_(rows, cols, encoding) {
  if (kind_ == Kind::kSocket) {
    int sv[2];
    // Close-on-exec keeps stray copies out of child processes; a leftover copy of the door's end
    // would hold back the end of file that Drain looks for.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      ADD_FAILURE() << "socketpair: " << std::strerror(errno);
      return;
    }
    test_fd_ = sv[0];
    door_fd_ = sv[1];
  } else {
    char name[128] = {};
    if (openpty(&test_fd_, &door_fd_, name, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return;
    }
    slave_path_ = name;
    // A serial line passes bytes unchanged until the door sets it up.
    termios raw{};
    // These settings belong to the terminal, not to this descriptor, so the door finds them when
    // it opens the slave by path. Without raw mode the terminal would echo input and translate
    // line ends.
    tcgetattr(door_fd_, &raw);
    cfmakeraw(&raw);
    tcsetattr(door_fd_, TCSANOW, &raw);
    fcntl(test_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(door_fd_, F_SETFD, FD_CLOEXEC);
  }
  // Drain reads until EAGAIN and Send goes back to pumping when the line is full; both would hang
  // on a blocking descriptor. Only the test's end is changed.
  fcntl(test_fd_, F_SETFL, fcntl(test_fd_, F_GETFL) | O_NONBLOCK);
}

CallerLine::~CallerLine() {
  if (test_fd_ >= 0) close(test_fd_);
  if (door_fd_ >= 0) close(door_fd_);
}

void CallerLine::AttachTo(DoorOptions& options, int com, int child_fd) {
  const std::string var = "TAVREL_COM" + std::to_string(com);
  if (kind_ == Kind::kSocket) {
    if (door_fd_ < 0) {
      ADD_FAILURE() << "the door's end of the line is already handed over";
      return;
    }
    options.pass_fds.push_back(PassFd{door_fd_, child_fd, true});
    options.env.emplace_back(var, "fd:" + std::to_string(child_fd));
    // The descriptor now belongs to the launch options, so the destructor must not close it too.
    door_fd_ = -1;
  } else {
    // The test keeps its own slave descriptor, so the master sees no close from the door until
    // ReleaseSlave is called.
    options.env.emplace_back(var, slave_path_);
  }
}

void CallerLine::AttachAsStdio(DoorOptions& options, int com) {
  if (door_fd_ < 0) {
    ADD_FAILURE() << "only the line's unused end can become standard input and output";
    return;
  }
  // One descriptor serves as both input and output, and only the second entry carries the flag
  // that lets the test's copy be closed.
  options.pass_fds.push_back(PassFd{door_fd_, 0, false});
  options.pass_fds.push_back(PassFd{door_fd_, 1, true});
  if (com != 0) options.env.emplace_back("TAVREL_COM" + std::to_string(com), "stdio");
  door_fd_ = -1;
}

void CallerLine::PassWithoutSetting(DoorOptions& options, int child_fd) {
  if (kind_ != Kind::kSocket || door_fd_ < 0) {
    ADD_FAILURE() << "only a socket's unused end can be handed over";
    return;
  }
  options.pass_fds.push_back(PassFd{door_fd_, child_fd, true});
  door_fd_ = -1;
}

// Takes ownership of fd and closes both ends made by the constructor. kind_ stays as it was, and
// Send still picks its system call by it.
void CallerLine::UseConnected(int fd) {
  if (test_fd_ >= 0) close(test_fd_);
  if (door_fd_ >= 0) close(door_fd_);
  door_fd_ = -1;
  test_fd_ = fd;
  fcntl(test_fd_, F_SETFD, FD_CLOEXEC);
  fcntl(test_fd_, F_SETFL, fcntl(test_fd_, F_GETFL) | O_NONBLOCK);
}

void CallerLine::SetPtyRate(unsigned bits_per_second) {
  if (kind_ != Kind::kPty || door_fd_ < 0) {
    ADD_FAILURE() << "only a pty's unused slave has a rate to set";
    return;
  }
  termios t{};
  tcgetattr(door_fd_, &t);
  // Any rate other than 19200 or 38400 becomes 9600, so 2400 gives B9600.
  const speed_t speed = bits_per_second == 19200 ? B19200 : bits_per_second == 38400 ? B38400 : B9600;
  cfsetispeed(&t, speed);
  cfsetospeed(&t, speed);
  tcsetattr(door_fd_, TCSANOW, &t);
}

size_t CallerLine::UnreadOnSlave() const {
  int pending = 0;
  // Zero also covers a socket, a released slave and a failed query, so it proves the bytes were
  // read only while the test holds the slave.
  if (kind_ != Kind::kPty || door_fd_ < 0 || ioctl(door_fd_, FIONREAD, &pending) != 0) return 0;
  return static_cast<size_t>(pending);
}

void CallerLine::ReleaseSlave() {
  if (kind_ == Kind::kPty && door_fd_ >= 0) {
    close(door_fd_);
    door_fd_ = -1;
  }
}

void CallerLine::Send(std::string_view bytes) {
  // The limit is set once for the whole text and is not renewed by partial progress.
  const auto deadline = TestClock::now() + std::chrono::seconds(5);
  while (!bytes.empty()) {
    if (test_fd_ < 0) {
      ADD_FAILURE() << "sent on a line that is hung up: " << EscapeBytes(bytes);
      return;
    }
    // MSG_NOSIGNAL turns a write to a closed socket into an EPIPE error instead of a SIGPIPE that
    // would end the test process.
    const ssize_t n = kind_ == Kind::kSocket ? send(test_fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                             : write(test_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
      ADD_FAILURE() << "sending to the door: " << std::strerror(errno);
      return;
    }
    if (TestClock::now() >= deadline) {
      ADD_FAILURE() << "the door took nothing from the line for 5 s\n" << Dump();
      return;
    }
    // Pumping takes in the door's output meanwhile; a door blocked on writing would otherwise
    // never get round to reading.
    PumpAll(std::chrono::milliseconds(5));
  }
}

std::size_t CallerLine::SendWhatFits(std::string_view bytes) {
  std::size_t sent = 0;
  while (test_fd_ >= 0 && sent < bytes.size()) {
    const ssize_t n = kind_ == Kind::kSocket
                          ? send(test_fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT)
                          : write(test_fd_, bytes.data() + sent, bytes.size() - sent);
    // A full line and an error both end the loop, so if 60 of 100 bytes went before either, the
    // result is 60.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  return sent;
}

void CallerLine::Hangup() {
  if (test_fd_ >= 0) {
    // Output already waiting is read first, since closing the descriptor would lose it.
    Drain();
    close(test_fd_);
    test_fd_ = -1;
  }
}

void CallerLine::EndOfFile() {
  if (kind_ != Kind::kSocket) {
    ADD_FAILURE() << "only a socket can end its sending half";
    return;
  }
  if (test_fd_ >= 0) shutdown(test_fd_, SHUT_WR);
}

void CallerLine::AddPollFds(std::vector<pollfd>& fds) const {
  // A closed line is left out because poll would report it ready every time and the pump would
  // spin.
  if (test_fd_ >= 0 && !door_closed_) fds.push_back(pollfd{test_fd_, POLLIN, 0});
}

void CallerLine::Drain() {
  char buf[8192];
  while (test_fd_ >= 0 && !door_closed_) {
    const ssize_t n = read(test_fd_, buf, sizeof buf);
    if (n > 0) {
      const std::string_view piece(buf, static_cast<size_t>(n));
      received_.Append(piece, TestClock::now());
      screen_.Feed(piece);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // Nothing more to read for now, and the line is still open; other errors fall through and
    // count as closed.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of file, or EIO from a pty master whose slave is closed.
    door_closed_ = true;
  }
  // Replies are taken even when they will not be sent, so old ones do not pile up for a later
  // Drain.
  std::string replies = screen_.TakeReplies();
  if (answer_queries_ && !replies.empty() && test_fd_ >= 0 && !door_closed_) Send(replies);
}

::testing::AssertionResult CallerLine::WaitFor(const std::function<bool(const CallerLine&)>& done,
                                               std::chrono::milliseconds timeout, std::string_view what) {
  bool closed = false;
  const bool held = PumpUntilSettled(
      [&] {
        // The condition is tried before the closed flag, so a door that sends the awaited bytes
        // and then closes still passes.
        if (done(*this)) return true;
        closed = door_closed_;
        return closed;
      },
      [this] { return received_.LastTime(); }, timeout);
  // A wait ended by closing or by the timeout gets one last check of the condition.
  if ((held && !closed) || done(*this)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "waited up to " << timeout.count() << " ms on the caller's line for " << what
                                       << (closed ? " but the door closed the line first" : "") << "\n"
                                       << Dump();
}

::testing::AssertionResult CallerLine::WaitForBytes(std::string_view bytes, std::chrono::milliseconds timeout,
                                                    size_t from) {
  const std::string what = "the bytes \"" + EscapeBytes(bytes) + "\"";
  // A match must begin at or after from: with from at 120, one starting at 118 does not count.
  return WaitFor([&](const CallerLine& l) { return l.received_.bytes().find(bytes, from) != std::string::npos; },
                 timeout, what);
}

::testing::AssertionResult CallerLine::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  const std::string what = "\"" + std::string(text) + "\" on the caller's screen";
  return WaitFor([&](const CallerLine& l) { return l.screen_.Contains(text); }, timeout, what);
}

void CallerLine::Idle(std::chrono::milliseconds duration) {
  // The condition is never true, so only the duration ends the pumping.
  PumpUntil([] { return false; }, duration);
}

std::string CallerLine::Dump() const {
  std::string out = "caller's line (";
  out += kind_ == Kind::kSocket ? "socket" : "pty " + slave_path_;
  out += door_closed_ ? ", closed by the door" : (test_fd_ < 0 ? ", hung up" : "");
  out += ")\n" + screen_.Dump();
  out += "received (" + std::to_string(received_.size()) + " bytes): " + EscapedTail(received_.bytes()) + "\n";
  return out;
}
