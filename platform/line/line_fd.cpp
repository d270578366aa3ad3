#include "platform/line/line_fd.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct StandardSpeed {
  std::uint32_t bps;
  speed_t code;
};

constexpr StandardSpeed kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

speed_t nearest_speed(std::uint32_t bps) {
  const StandardSpeed* best = &kSpeeds[0];
  for (const StandardSpeed& s : kSpeeds) {
    std::uint32_t d = s.bps > bps ? s.bps - bps : bps - s.bps;
    std::uint32_t bd = best->bps > bps ? best->bps - bps : bps - best->bps;
    if (d < bd) best = &s;
  }
  return best->code;
}

// Something the peer did shows on the descriptor: it closed or failed. On
// the reading side a socket tells of the end of the stream (POLLRDHUP) and
// a pipe of its writer gone (POLLHUP) while bytes are still unread.
bool peer_gone(int fd, short events) {
  pollfd p{fd, events, 0};
  if (poll(&p, 1, 0) <= 0) return false;
  return (p.revents & (POLLHUP | POLLERR | POLLNVAL | POLLRDHUP)) != 0;
}

// How long a connection to the BBS may take: it listens on this machine or
// next to it, so a wait longer than this is a BBS that is not there.
constexpr int kConnectTimeoutMillis = 10'000;

// Waits for a non-blocking connect to finish; 0 or the error number.
int finish_connect(int fd, int started) {
  if (started == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  pollfd p{fd, POLLOUT, 0};
  int ready;
  do {
    ready = poll(&p, 1, kConnectTimeoutMillis);
  } while (ready < 0 && errno == EINTR);
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) != 0) return errno;
  return error;
}

// The connected descriptor, or -1 with the reason in why.
int connect_tcp(const char* host, const char* service, const char* target, char* why, std::size_t why_size) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int lookup = getaddrinfo(host, service, &hints, &found);
  if (lookup != 0) {
    std::snprintf(why, why_size, "cannot find %s: %s", target, gai_strerror(lookup));
    return -1;
  }
  int fd = -1;
  int error = 0;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) {
      error = errno;
      continue;
    }
    error = finish_connect(fd, connect(fd, a->ai_addr, a->ai_addrlen));
    if (error == 0) break;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(found);
  if (fd < 0) std::snprintf(why, why_size, "cannot connect to %s: %s", target, std::strerror(error));
  return fd;
}

int connect_unix(const char* path, char* why, std::size_t why_size) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (*path == '\0' || std::strlen(path) >= sizeof address.sun_path) {
    std::snprintf(why, why_size, "unix:%s is no socket path", path);
    return -1;
  }
  std::memcpy(address.sun_path, path, std::strlen(path));
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  int error = fd < 0 ? errno : finish_connect(fd, connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
  if (error == 0) return fd;
  if (fd >= 0) close(fd);
  std::snprintf(why, why_size, "cannot connect to unix:%s: %s", path, std::strerror(error));
  return -1;
}

bool is_socket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

bool FdLine::Open(const LineSetting& setting, char* why, std::size_t why_size) {
  *this = FdLine{};
  char target[320];
  line_setting_target(setting, target, sizeof target);
  int fd = -1;
  switch (setting.kind) {
    case LineKind::None: std::snprintf(why, why_size, "no line is named"); return false;
    case LineKind::Stdio:
      if (fcntl(0, F_GETFL) < 0 || fcntl(1, F_GETFL) < 0) {
        std::snprintf(why, why_size, "standard input or output is not open");
        return false;
      }
      in_fd_ = 0;
      out_fd_ = 1;
      break;
    case LineKind::Fd:
      if (fcntl(setting.fd, F_GETFL) < 0) {
        std::snprintf(why, why_size, "%s is not open: %s", target, std::strerror(errno));
        return false;
      }
      in_fd_ = out_fd_ = setting.fd;
      break;
    case LineKind::Tcp:
      fd = connect_tcp(setting.path, setting.service, target, why, why_size);
      if (fd < 0) return false;
      in_fd_ = out_fd_ = fd;
      break;
    case LineKind::Unix:
      fd = connect_unix(setting.path, why, why_size);
      if (fd < 0) return false;
      in_fd_ = out_fd_ = fd;
      break;
    case LineKind::Device:
      fd = open(setting.path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) {
        std::snprintf(why, why_size, "cannot open %s: %s", setting.path, std::strerror(errno));
        return false;
      }
      in_fd_ = out_fd_ = fd;
      break;
  }
  kind_ = setting.kind;
  Prepare();
  return true;
}

void FdLine::Prepare() {
  connected_ = true;
  readable_ = true;
  socket_ = is_socket(in_fd_);
  if (kind_ == LineKind::Fd || kind_ == LineKind::Stdio) {
    // Both flags are read before either changes: 0 and 1 often share one
    // open file, and its flags with it.
    saved_in_flags_ = fcntl(in_fd_, F_GETFL);
    saved_out_flags_ = out_fd_ != in_fd_ ? fcntl(out_fd_, F_GETFL) : -1;
    fcntl(in_fd_, F_SETFL, saved_in_flags_ | O_NONBLOCK);
    if (saved_out_flags_ >= 0) fcntl(out_fd_, F_SETFL, saved_out_flags_ | O_NONBLOCK);
  }
  int tty = isatty(in_fd_) ? in_fd_ : (isatty(out_fd_) ? out_fd_ : -1);
  if (tty >= 0 && tcgetattr(tty, &saved_termios_) == 0) {
    tty_fd_ = tty;
    ApplyTermios();
    // A pty answers no modem-line requests: its carrier is the master side
    // being open and CTS is always on.
    int bits = 0;
    if (ioctl(tty, TIOCMGET, &bits) == 0) {
      modem_lines_ = true;
      modem_bits_ = bits;
    }
  }
  int nodelay = 0;
  socklen_t len = sizeof nodelay;
  if (getsockopt(out_fd_, IPPROTO_TCP, TCP_NODELAY, &nodelay, &len) == 0) {
    // Each block the machine hands over is a screenful the caller waits for.
    saved_nodelay_ = nodelay;
    int on = 1;
    setsockopt(out_fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
}

void FdLine::ApplyTermios() {
  if (tty_fd_ < 0) return;
  termios t = saved_termios_;
  cfmakeraw(&t);
  // CLOCAL: the descriptor works without carrier; HUPCL off: closing it
  // leaves DTR up, so the BBS keeps its caller. The driver does its own
  // CTS test, so the kernel's hardware flow control stays off.
  t.c_cflag |= CLOCAL | CREAD;
  t.c_cflag &= static_cast<tcflag_t>(~(HUPCL | CRTSCTS | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR));
  switch (format_.data_bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  if (format_.stop_bits == 2) t.c_cflag |= CSTOPB;
  switch (format_.parity) {
    case 1: t.c_cflag |= PARENB; break;
    case 2: t.c_cflag |= PARENB | PARODD; break;
    case 3: t.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case 4: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  // A divisor of 0 has no rate: the speed stays as the BBS set it.
  if (format_.bits_per_second != 0) {
    speed_t s = nearest_speed(format_.bits_per_second);
    cfsetispeed(&t, s);
    cfsetospeed(&t, s);
  }
  // VMIN 1 makes a non-blocking read with nothing there answer EAGAIN
  // rather than 0, so that 0 keeps meaning the other side hung up.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  tcsetattr(tty_fd_, TCSANOW, &t);
}

[[gnu::hot]] std::size_t FdLine::Receive(std::uint8_t* out, std::size_t max) {
  // Bytes that came in before a hang-up are still read.
  if (!readable_ || max == 0) return 0;
  ssize_t n = read(in_fd_, out, max);
  // A read that fills what was asked may have left more behind, in front
  // of a hang-up that the poll of a waiting machine never gets to see.
  unread_ = n > 0 && static_cast<std::size_t>(n) == max;
  if (n > 0) return static_cast<std::size_t>(n);
  if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    // 0: end of file; EIO: the pty master closed; ECONNRESET: the peer
    // went away.
    readable_ = false;
    LineDown();
  }
  return 0;
}

[[gnu::hot]] std::size_t FdLine::Send(const std::uint8_t* bytes, std::size_t n) {
  // A line that is down takes everything and delivers nothing.
  if (!connected_) return n;
  ssize_t w = write(out_fd_, bytes, n);
  if (w >= 0) return static_cast<std::size_t>(w);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  LineDown();
  return n;
}

[[gnu::hot]] bool FdLine::Carrier() {
  // What the caller sent before going may still be read; the carrier is
  // gone all the same, so that the machine stops pacing it in.
  if (!connected_) return false;
  if (modem_lines_) {
    if (ioctl(tty_fd_, TIOCMGET, &modem_bits_) != 0) modem_bits_ = 0;
    return (modem_bits_ & TIOCM_CD) != 0;
  }
  // The receiving side learns of a hang-up from its reads (end of file,
  // EIO from a pty whose master closed, ECONNRESET), which the idle poll
  // wakes up for; behind bytes not yet read it shows only when asked.
  // Standard output may be a pipe of its own whose reader went away; that
  // too shows only here.
  if (unread_ && peer_gone(in_fd_, POLLIN | POLLRDHUP)) LineDown();
  if (connected_ && out_fd_ != in_fd_ && peer_gone(out_fd_, POLLOUT)) LineDown();
  return connected_;
}

[[gnu::hot]] bool FdLine::ClearToSend() { return modem_lines_ ? (modem_bits_ & TIOCM_CTS) != 0 : true; }

[[gnu::hot]] bool FdLine::DataSetReady() { return modem_lines_ ? (modem_bits_ & TIOCM_DSR) != 0 : connected_; }

[[gnu::hot]] bool FdLine::RingIndicator() { return modem_lines_ && (modem_bits_ & TIOCM_RI) != 0; }

void FdLine::SetModemControl(bool dtr, bool rts) {
  if (!modem_lines_) return;
  int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
  int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
  if (on) ioctl(tty_fd_, TIOCMBIS, &on);
  if (off) ioctl(tty_fd_, TIOCMBIC, &off);
}

void FdLine::SetFormat(const LineFormat& format) {
  format_ = format;
  ApplyTermios();
}

[[gnu::hot]] int FdLine::ReadFd() const { return readable_ ? in_fd_ : -1; }

[[gnu::hot]] int FdLine::WriteFd() const { return connected_ ? out_fd_ : -1; }

void FdLine::Release() {
  if (kind_ == LineKind::None) return;
  if (tty_fd_ >= 0) {
    // Everything as found, except that closing must still not hang up.
    termios t = saved_termios_;
    t.c_cflag &= static_cast<tcflag_t>(~HUPCL);
    tcsetattr(tty_fd_, TCSANOW, &t);
  }
  if (saved_nodelay_ >= 0) {
    setsockopt(out_fd_, IPPROTO_TCP, TCP_NODELAY, &saved_nodelay_, sizeof saved_nodelay_);
  }
  if (saved_in_flags_ >= 0) fcntl(in_fd_, F_SETFL, saved_in_flags_);
  if (saved_out_flags_ >= 0) fcntl(out_fd_, F_SETFL, saved_out_flags_);
  // What the door opened or connected itself it closes; what it was handed
  // stays open for the BBS.
  if (kind_ == LineKind::Device || kind_ == LineKind::Tcp || kind_ == LineKind::Unix) close(in_fd_);
  *this = FdLine{};
}
