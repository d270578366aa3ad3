/*
 * Keeps one process-wide list of input sources and waits on all of them together. A source joins
 * the list when constructed and leaves it when destroyed; each pump polls their descriptors and
 * then drains every source. The two waiting functions repeat that pump until a condition holds or
 * time runs out. The byte log records when each piece arrived, so a test can ask for the time of a
 * given byte.
 */
#include "tests/support/io_pump.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <iterator>

namespace {

// A function-local static exists before the first source registers, whatever the order of static
// initialisation.
std::vector<PumpSource*>& Sources() {
  static std::vector<PumpSource*> sources;
  return sources;
}

}  // namespace

PumpSource::PumpSource() { Sources().push_back(this); }

PumpSource::~PumpSource() { std::erase(Sources(), this); }

void PumpAll(std::chrono::milliseconds max_wait) {
  std::vector<pollfd> fds;
  for (const PumpSource* source : Sources()) source->AddPollFds(fds);
  const int wait_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, max_wait.count()));
  if (fds.empty()) {
    if (wait_ms > 0) poll(nullptr, 0, wait_ms);
  } else {
    while (poll(fds.data(), fds.size(), wait_ms) < 0 && errno == EINTR) {
    }
  }
  // Drains even when poll timed out, because a drain may also notice things no descriptor reports.
  // Drain must not create or destroy a source, as that would change the list under this loop.
  for (PumpSource* source : Sources()) source->Drain();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  using namespace std::chrono;
  const auto deadline = TestClock::now() + timeout;
  PumpAll(milliseconds(0));
  while (!done()) {
    const auto now = TestClock::now();
    // The cast rounds down: with 0.4 ms left it gives 0, and the added millisecond keeps the loop
    // from spinning.
    if (now >= deadline) return false;
    // Short slices: a child's exit shows up as no input at all.
    const auto left = duration_cast<milliseconds>(deadline - now) + milliseconds(1);
    PumpAll(std::min(left, milliseconds(20)));
  }
  return true;
}

bool PumpUntilSettled(const std::function<bool()>& done,
                      const std::function<std::optional<TestClock::time_point>()>& last_input,
                      std::chrono::milliseconds timeout) {
  using namespace std::chrono;
  constexpr auto kQuiet = milliseconds(20);
  constexpr auto kMostSettling = milliseconds(250);
  const auto deadline = TestClock::now() + timeout;
  for (;;) {
    const auto left = duration_cast<milliseconds>(deadline - TestClock::now());
    if (!PumpUntil(done, std::max(left, milliseconds(0)))) return false;
    const auto settled_by = std::min(TestClock::now() + kMostSettling, deadline);
    auto quiet = [&] {
      const auto last = last_input();
      return !last || TestClock::now() - *last >= kQuiet;
    };
    while (!quiet() && TestClock::now() < settled_by) PumpAll(milliseconds(5));
    // Input read while settling may have undone the condition, so it is tested again; if it fails,
    // the wait starts over under the same deadline.
    if (done()) return true;
    if (TestClock::now() >= deadline) return false;
  }
}

void ByteLog::Append(std::string_view bytes, TestClock::time_point at) {
  if (bytes.empty()) return;
  pieces_.emplace_back(bytes_.size(), at);
  bytes_.append(bytes);
}

std::optional<TestClock::time_point> ByteLog::TimeOf(size_t offset) const {
  if (offset >= bytes_.size()) return std::nullopt;
  // Finds the first piece starting after offset; the one before it holds the byte. With pieces at
  // 0, 10 and 25, offset 12 finds 25 and steps back to 10.
  auto it = std::upper_bound(pieces_.begin(), pieces_.end(), offset,
                             [](size_t value, const auto& piece) { return value < piece.first; });
  return std::prev(it)->second;
}

std::optional<TestClock::time_point> ByteLog::LastTime() const {
  if (pieces_.empty()) return std::nullopt;
  return pieces_.back().second;
}

std::optional<TestClock::time_point> ByteLog::TimeOfSequence(std::string_view seq, size_t from) const {
  if (seq.empty()) return std::nullopt;
  const auto at = bytes_.find(seq, from);
  if (at == std::string::npos) return std::nullopt;
  return TimeOf(at + seq.size() - 1);
}

std::string EscapeBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    // Without the cast, a signed char above 0x7F would be negative and print as more than two hex
    // digits.
    const auto u = static_cast<unsigned char>(c);
    if (u == '\\') {
      out += "\\\\";
    } else if (u >= 0x20 && u < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    }
  }
  return out;
}

std::string EscapedTail(std::string_view bytes, size_t max) {
  // The limit counts raw bytes, so the escaped text can be up to four times as long.
  if (bytes.size() <= max) return EscapeBytes(bytes);
  return "..." + EscapeBytes(bytes.substr(bytes.size() - max));
}
