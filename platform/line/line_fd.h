// The Linux ends of a caller's line: a device path (a serial port or a pty
// slave), a descriptor the BBS left open ("fd:N": a socket or a tty), the
// standard streams ("stdio"), or a socket the door connects to itself
// ("tcp:HOST:PORT", "unix:PATH") for a BBS that waits there for its door. All of them run non-blocking; whatever
// they change (termios, descriptor flags, TCP_NODELAY) goes back as found
// at Release.
#pragma once

#include <termios.h>

#include <cstddef>

#include "platform/line/line.h"
#include "platform/line/line_setting.h"

class FdLine final : public LineBackend {
 public:
  // Opens the line a setting names. On failure why holds the reason, such
  // as "cannot open /dev/ttyS0: No such file or directory", and the line
  // stays closed.
  bool Open(const LineSetting& setting, char* why, std::size_t why_size);
  bool IsOpen() const { return kind_ != LineKind::None; }
  // What the line is, so that the layers above it can tell a telnet
  // caller's socket from a serial port: an inherited descriptor or the
  // standard streams may be either, which Socket() tells.
  LineKind kind() const { return kind_; }
  // The reading end is a socket (TCP or Unix, inherited or connected).
  bool Socket() const { return socket_; }

  std::size_t Receive(std::uint8_t* out, std::size_t max) override;
  std::size_t Send(const std::uint8_t* bytes, std::size_t n) override;
  // Carrier() also refreshes the modem lines that the other three report.
  bool Carrier() override;
  bool ClearToSend() override;
  bool DataSetReady() override;
  bool RingIndicator() override;
  void SetModemControl(bool dtr, bool rts) override;
  void SetFormat(const LineFormat& format) override;
  int ReadFd() const override;
  int WriteFd() const override;
  bool HasLineRate() const override { return modem_lines_; }
  [[gnu::hot]] bool CarrierMustBeAsked() const override { return modem_lines_ && connected_; }
  void Release() override;

 private:
  void Prepare();
  void ApplyTermios();
  void LineDown() { connected_ = false; }

  LineKind kind_ = LineKind::None;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool connected_ = false;  // the other side is there: the carrier of a socket or pty
  bool readable_ = false;   // reads may still give bytes (no end of file yet)
  bool unread_ = false;     // the last read filled its buffer: more may wait
  bool socket_ = false;
  bool modem_lines_ = false;  // TIOCMGET answers: a real serial port
  int modem_bits_ = 0;
  int tty_fd_ = -1;  // the descriptor given raw mode, -1 for none
  termios saved_termios_{};
  int saved_in_flags_ = -1;
  int saved_out_flags_ = -1;
  int saved_nodelay_ = -1;  // -1: not a TCP socket
  LineFormat format_{};
};

// A line that could not be opened: no carrier, CTS on, nothing arrives,
// and what is sent goes nowhere.
class DeadLine final : public LineBackend {
 public:
  std::size_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t Send(const std::uint8_t*, std::size_t n) override { return n; }
  bool Carrier() override { return false; }
  bool ClearToSend() override { return true; }
};
