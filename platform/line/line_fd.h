// The Linux ends of a caller's line: a device path (a serial port or a pty
// slave), a descriptor the BBS left open ("fd:N": a socket or a tty), or
// the standard streams ("stdio"). All of them run non-blocking; whatever
// they change (termios, descriptor flags, TCP_NODELAY) goes back as found
// at Release.
#pragma once

#include <termios.h>

#include <cstddef>

#include "platform/line/line.h"

class FdLine final : public LineBackend {
 public:
  // Opens what a TAVREL_COMn setting names (without its ",irq=N"). On
  // failure why holds the reason, such as "cannot open /dev/ttyS0: No such
  // file or directory", and the line stays closed.
  bool Open(const char* setting, char* why, std::size_t why_size);
  bool IsOpen() const { return kind_ != Kind::Closed; }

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
  bool CarrierMustBeAsked() const override { return modem_lines_ && connected_; }
  void Release() override;

 private:
  enum class Kind { Closed, Device, Inherited, Stdio };

  void Prepare();
  void ApplyTermios();
  void LineDown() { connected_ = false; }
  bool InputLeft() const;

  Kind kind_ = Kind::Closed;
  int in_fd_ = -1;
  int out_fd_ = -1;
  bool connected_ = false;   // the other side is there: the carrier of a socket or pty
  bool readable_ = false;    // reads may still give bytes (no end of file yet)
  bool modem_lines_ = false; // TIOCMGET answers: a real serial port
  int modem_bits_ = 0;
  int tty_fd_ = -1;          // the descriptor given raw mode, -1 for none
  termios saved_termios_{};
  int saved_in_flags_ = -1;
  int saved_out_flags_ = -1;
  int saved_nodelay_ = -1;   // -1: not a TCP socket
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
