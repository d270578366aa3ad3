// A layer over a line: a LineBackend that wraps another and recodes the
// bytes in each direction (telnet, UTF-8). Modem lines, descriptors and the
// format pass straight through. What a layer encodes for sending waits in a
// queue of its own until the line below takes it, so a layer never takes
// from the UART more than it can hold.
//
// Every recoding is bounded where it writes: a layer says how much it can
// make of one byte each way, the base hands it no more than the room for
// that, and a layer that would make more keeps the rest for the next call.
// A byte that still finds no room is counted in Lost(), never written past
// an end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line.h"

// Bytes waiting for the line below, sent in order. Room for the UART's whole
// transmit buffer recoded, so that a block the door sends is one write below.
struct LineOutQueue {
  static constexpr std::size_t kSize = 65536;
  // The counts stand in front of the bytes, on the page the layer's own
  // state is on, so that a layer that sends little writes one page.
  std::size_t head = 0;
  std::size_t len = 0;
  std::size_t lost = 0;  // bytes that found the queue full
  // Left without an initialiser: the layers live in static storage, which
  // starts zeroed, and a constructor that cleared 64 KiB would make every
  // page of it resident at start.
  std::uint8_t bytes[kSize];

  std::size_t Room() const { return kSize - len; }
  bool Empty() const { return head == len; }
  void Put(const std::uint8_t* data, std::size_t n);
  void Put(std::uint8_t byte) {
    if (len < kSize) {
      bytes[len++] = byte;
    } else {
      ++lost;
    }
  }
  // Hands the line below what it takes; true when nothing is left.
  bool Flush(LineBackend& below);
};

class LineLayer : public LineBackend {
 public:
  std::size_t Receive(std::uint8_t* out, std::size_t max) final;
  std::size_t Send(const std::uint8_t* bytes, std::size_t n) final;

  [[gnu::hot]] bool Carrier() override { return below_->Carrier(); }
  [[gnu::hot]] bool ClearToSend() override { return below_->ClearToSend(); }
  [[gnu::hot]] bool DataSetReady() override { return below_->DataSetReady(); }
  [[gnu::hot]] bool RingIndicator() override { return below_->RingIndicator(); }
  void SetModemControl(bool dtr, bool rts) override { below_->SetModemControl(dtr, rts); }
  void SetFormat(const LineFormat& format) override { below_->SetFormat(format); }
  [[gnu::hot]] int ReadFd() const override { return below_->ReadFd(); }
  [[gnu::hot]] std::int64_t HeldUntil() const override { return below_->HeldUntil(); }
  [[gnu::hot]] int WriteFd() const override { return below_->WriteFd(); }
  bool HasLineRate() const override { return below_->HasLineRate(); }
  [[gnu::hot]] bool CarrierMustBeAsked() const override { return below_->CarrierMustBeAsked(); }
  // What is still queued goes out first.
  void Release() override;

  // Bytes the layer had no room for, in either direction: 0 unless a
  // bound above was wrong.
  std::size_t Lost() const { return out_.lost + lost_; }

 protected:
  // The most bytes Encode writes for one byte taken, and the most bytes of
  // replies Decode queues for one byte read; the queue is the layer's last
  // member (see out_).
  LineLayer(std::size_t max_expansion, std::size_t reply_expansion, LineOutQueue& out)
      : max_expansion_(max_expansion), reply_expansion_(reply_expansion), out_(out) {}
  void SetBelow(LineBackend* below) { below_ = below; }
  LineBackend* Below() const { return below_; }
  LineOutQueue& Out() { return out_; }
  // Forgets what is queued and spilt; the bytes themselves need no
  // clearing.
  void ClearOut() {
    out_.head = out_.len = out_.lost = 0;
    spill_len_ = 0;
  }
  void CountLost(std::size_t n) { lost_ += n; }

  // Recodes n bytes the door sends into Out(); the queue has room for
  // n * max_expansion bytes.
  virtual void Encode(const std::uint8_t* bytes, std::size_t n) = 0;
  // Recodes n bytes that came from the line below into out, which has room
  // for room bytes: n plus HeldInput() at least; returns how many it wrote.
  // Replies to the other side go into Out(). The bytes are the layer's to
  // change in place.
  virtual std::size_t Decode(std::uint8_t* bytes, std::size_t n, std::uint8_t* out, std::size_t room) = 0;
  // Bytes the layer holds for the door before anything new is read.
  virtual std::size_t TakeHeld(std::uint8_t* out, std::size_t max) {
    (void)out, (void)max;
    return 0;
  }
  // The most bytes a read of the line below takes, and the most read
  // before that Decode may still hold back (an unfinished piece) and give
  // out with the next ones.
  static constexpr std::size_t kReadSize = 512;
  static constexpr std::size_t kMaxHeldInput = 4;
  virtual std::size_t HeldInput() const { return 0; }
  // Whether what the door sends goes below as it is, past the queue.
  virtual bool PassesOutput() const { return false; }

 private:
  std::size_t TakeSpill(std::uint8_t* out, std::size_t max);

  LineBackend* below_ = nullptr;
  std::size_t max_expansion_;
  std::size_t reply_expansion_;
  std::size_t lost_ = 0;
  // Decoded bytes that the last read had no room for, first out next time.
  std::uint8_t spill_[kReadSize + kMaxHeldInput] = {};
  std::size_t spill_len_ = 0;
  // Each layer keeps its queue as its own last member, behind everything
  // else it writes, so the 64 KiB of bytes are the only pages it may leave
  // untouched.
  LineOutQueue& out_;
};
