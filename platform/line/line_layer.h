// A layer over a line: a LineBackend that wraps another and recodes the
// bytes in each direction (telnet, UTF-8). Modem lines, descriptors and the
// format pass straight through. What a layer encodes for sending waits in a
// queue of its own until the line below takes it, so a layer never takes
// from the UART more than it can hold.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line.h"

// Bytes waiting for the line below, sent in order. Room for the UART's whole
// transmit buffer recoded, so that a block the door sends is one write below.
struct LineOutQueue {
  static constexpr std::size_t kSize = 65536;
  // Left without an initialiser: the layers live in static storage, which
  // starts zeroed, and a constructor that cleared 64 KiB would make every
  // page of it resident at start.
  std::uint8_t bytes[kSize];
  std::size_t head = 0;
  std::size_t len = 0;

  std::size_t Room() const { return kSize - len; }
  bool Empty() const { return head == len; }
  void Put(const std::uint8_t* data, std::size_t n);
  void Put(std::uint8_t byte) {
    if (len < kSize) bytes[len++] = byte;
  }
  // Hands the line below what it takes; true when nothing is left.
  bool Flush(LineBackend& below);
};

class LineLayer : public LineBackend {
 public:
  std::size_t Receive(std::uint8_t* out, std::size_t max) final;
  std::size_t Send(const std::uint8_t* bytes, std::size_t n) final;

  bool Carrier() override { return below_->Carrier(); }
  bool ClearToSend() override { return below_->ClearToSend(); }
  bool DataSetReady() override { return below_->DataSetReady(); }
  bool RingIndicator() override { return below_->RingIndicator(); }
  void SetModemControl(bool dtr, bool rts) override { below_->SetModemControl(dtr, rts); }
  void SetFormat(const LineFormat& format) override { below_->SetFormat(format); }
  int ReadFd() const override { return below_->ReadFd(); }
  int WriteFd() const override { return below_->WriteFd(); }
  bool HasLineRate() const override { return below_->HasLineRate(); }
  bool TelnetByDefault() const override { return below_->TelnetByDefault(); }
  // What is still queued goes out first.
  void Release() override;

 protected:
  // The most bytes Encode writes for one byte taken.
  explicit LineLayer(std::size_t max_expansion) : max_expansion_(max_expansion) {}
  void SetBelow(LineBackend* below) { below_ = below; }
  LineBackend* Below() const { return below_; }
  LineOutQueue& Out() { return out_; }
  // Forgets what is queued; the bytes themselves need no clearing.
  void ClearOut() { out_.head = out_.len = 0; }

  // Recodes n bytes the door sends into Out(); the queue has room for
  // n * max_expansion bytes.
  virtual void Encode(const std::uint8_t* bytes, std::size_t n) = 0;
  // Recodes n bytes that came from the line below into out, which has room
  // for n bytes (a layer never makes more of what arrives); returns how
  // many it wrote. Replies to the other side go into Out().
  virtual std::size_t Decode(const std::uint8_t* bytes, std::size_t n, std::uint8_t* out) = 0;
  // Bytes the layer holds for the door before anything new is read.
  virtual std::size_t TakeHeld(std::uint8_t* out, std::size_t max) {
    (void)out, (void)max;
    return 0;
  }

 private:
  LineBackend* below_ = nullptr;
  std::size_t max_expansion_;
  LineOutQueue out_;
};
