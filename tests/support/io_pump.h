// One loop drains every child stream the tests read: a wait on one of them
// keeps reading all the others, so a door that paints its terminal while a
// test waits on the caller's line never blocks on a full pseudo-terminal.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using TestClock = std::chrono::steady_clock;

class PumpSource {
 public:
  PumpSource();
  virtual ~PumpSource();
  PumpSource(const PumpSource&) = delete;
  PumpSource& operator=(const PumpSource&) = delete;

  // The descriptors to wait on, POLLIN.
  virtual void AddPollFds(std::vector<pollfd>& fds) const = 0;
  // Reads whatever is there without blocking.
  virtual void Drain() = 0;
};

// Waits at most max_wait for input on any source, then drains them all.
void PumpAll(std::chrono::milliseconds max_wait);

// Pumps until done() holds or the timeout passes; done() is tested after
// every drain. Returns whether it held.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// As PumpUntil, but done() must hold once the source's input has paused
// (no byte for a few milliseconds, or a quarter second at most): a
// program's repaint arrives in pieces, and a test looks at the whole of it.
bool PumpUntilSettled(const std::function<bool()>& done,
                      const std::function<std::optional<TestClock::time_point>()>& last_input,
                      std::chrono::milliseconds timeout);

// Bytes as they arrived, with the time each piece came in.
class ByteLog {
 public:
  void Append(std::string_view bytes, TestClock::time_point at);

  const std::string& bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  // When the byte at offset arrived; nothing for an offset not yet received.
  std::optional<TestClock::time_point> TimeOf(size_t offset) const;
  std::optional<TestClock::time_point> LastTime() const;
  // When seq, searched from offset from on, was complete: the arrival of
  // its last byte.
  std::optional<TestClock::time_point> TimeOfSequence(std::string_view seq, size_t from = 0) const;

 private:
  std::string bytes_;
  std::vector<std::pair<size_t, TestClock::time_point>> pieces_;  // start offset, time
};

// Control bytes and bytes above 0x7E as \xNN, for failure messages.
std::string EscapeBytes(std::string_view bytes);
// The last max bytes, escaped.
std::string EscapedTail(std::string_view bytes, size_t max = 400);
