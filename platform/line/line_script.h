// A scripted wire for tests: the test pushes bytes that the caller "types"
// (at once, or once the monotonic clock reaches a given time), sets the
// modem lines, limits how much the other side takes, and reads what the
// UART sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/line/line.h"

class ScriptedLine final : public LineBackend {
 public:
  void Push(const std::uint8_t* bytes, std::size_t n) { PushAt(0, bytes, n); }
  void Push(const char* text);
  // The bytes arrive once the installed clock reaches micros; a manual
  // clock is asked to wake there.
  void PushAt(std::int64_t micros, const std::uint8_t* bytes, std::size_t n);
  void PushAt(std::int64_t micros, const char* text);
  // Bytes pushed that the UART has not taken yet.
  std::size_t Pending() const { return incoming_.size(); }

  // Everything the UART has handed over, in order; TakeSent empties it.
  const std::string& Sent() const { return sent_; }
  std::string TakeSent();
  // The other side takes at most n more bytes (then nothing, as a stalled
  // peer); a negative n takes everything.
  void SetAcceptLimit(long n) { accept_limit_ = n; }

  void SetCarrier(bool on) { carrier_ = on; }
  void SetClearToSend(bool on) { cts_ = on; }
  void SetDataSetReady(bool on) { dsr_ = on; }
  void SetRing(bool on) { ring_ = on; }

  bool Dtr() const { return dtr_; }
  bool Rts() const { return rts_; }
  const LineFormat& Format() const { return format_; }
  int FormatChanges() const { return format_changes_; }
  int ReceiveCalls() const { return receive_calls_; }
  bool Released() const { return released_; }

  std::size_t Receive(std::uint8_t* out, std::size_t max) override;
  std::size_t Send(const std::uint8_t* bytes, std::size_t n) override;
  bool Carrier() override { return carrier_; }
  bool ClearToSend() override { return cts_; }
  bool DataSetReady() override { return dsr_; }
  bool RingIndicator() override { return ring_; }
  void SetModemControl(bool dtr, bool rts) override {
    dtr_ = dtr;
    rts_ = rts;
  }
  void SetFormat(const LineFormat& format) override {
    format_ = format;
    ++format_changes_;
  }
  void Release() override { released_ = true; }

 private:
  struct Arrival {
    std::int64_t at;
    std::uint8_t byte;
  };
  std::deque<Arrival> incoming_;
  std::string sent_;
  long accept_limit_ = -1;
  bool carrier_ = true;
  bool cts_ = true;
  bool dsr_ = true;
  bool ring_ = false;
  bool dtr_ = false;
  bool rts_ = false;
  LineFormat format_{};
  int format_changes_ = 0;
  int receive_calls_ = 0;
  bool released_ = false;
};
