// What a UART's wire is attached to. The emulated UART asks its backend for
// received bytes and modem lines and hands it sent bytes in blocks; the
// backend speaks to the real world (a serial device, a socket, a pty, the
// standard streams) or, in tests, to a script.
#pragma once

#include <cstddef>
#include <cstdint>

struct LineFormat {
  std::uint32_t bits_per_second = 0;  // 115200 / divisor; 0 when the divisor is 0
  int data_bits = 8;                  // 5-8
  int parity = 0;                     // 0 none, 1 even, 2 odd, 3 mark, 4 space
  int stop_bits = 1;                  // 1 or 2
};

class LineBackend {
 public:
  virtual ~LineBackend() = default;

  // Up to max received bytes that the backend holds now; 0 when none.
  virtual std::size_t Receive(std::uint8_t* out, std::size_t max) = 0;
  // Takes up to n bytes for sending; returns how many it took (fewer when
  // the other side is not taking them, 0 when it takes nothing now).
  virtual std::size_t Send(const std::uint8_t* bytes, std::size_t n) = 0;

  // Modem lines as the UART's MSR shows them.
  virtual bool Carrier() = 0;      // DCD
  virtual bool ClearToSend() = 0;  // CTS
  virtual bool DataSetReady() { return Carrier(); }
  virtual bool RingIndicator() { return false; }

  // MCR changes and the line control / divisor.
  virtual void SetModemControl(bool dtr, bool rts) { (void)dtr, (void)rts; }
  virtual void SetFormat(const LineFormat& format) { (void)format; }

  // A descriptor that becomes readable when bytes or a hang-up arrive, for
  // the machine's idle poll; -1 when there is none. Likewise for writable.
  virtual int ReadFd() const { return -1; }
  virtual int WriteFd() const { return -1; }
  // When the backend wants to be asked for received bytes again although
  // nothing new arrives (it holds back a piece that may still be finished);
  // INT64_MAX for never.
  [[gnu::hot]] virtual std::int64_t HeldUntil() const { return INT64_MAX; }
  // Whether the wire really runs at the programmed rate (a serial port) or
  // has none of its own (a socket, a pty, the standard streams).
  virtual bool HasLineRate() const { return false; }
  // Whether a dropped carrier shows only when the modem lines are asked (a
  // real serial port: DCD wakes no poll), so that a waiting machine must ask.
  virtual bool CarrierMustBeAsked() const { return false; }
  // Settings back as found, descriptors the backend opened closed.
  virtual void Release() {}
};
