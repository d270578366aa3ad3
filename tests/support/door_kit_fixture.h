// Running door-kit code on the scripted machine: every module put back to
// its start, keys typed on the scripted keyboard, a line whose carrier goes
// at a set moment, and a body run until the program would end.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos/halt.h"
#include "platform/line/line.h"
#include "platform/line/line_script.h"
#include "tests/support/door_kit_reset.h"

// Keys the sysop types; a function key is its NUL and scan code.
void Keys(std::string_view keys);
// The same keys, arriving once the clock reaches micros.
void KeysAt(std::int64_t micros, std::string_view keys);

// Runs body and returns the end it came to, if it came to one.
template <typename F>
std::optional<HaltException> RunToHalt(F&& body) {
  try {
    body();
  } catch (const HaltException& end) {
    return end;
  }
  return std::nullopt;
}

// The scripted line, with a carrier that can drop at a given moment: the
// door must notice it in the middle of a wait, so the clock is woken there.
class DroppingLine final : public LineBackend {
 public:
  DroppingLine(ScriptedLine& line, ManualClock& clock) : line_(line), clock_(clock) {}
  void DropCarrierAt(std::int64_t at) {
    drop_at_ = at;
    clock_.WakeAt(at);
  }

  std::size_t Receive(std::uint8_t* out, std::size_t max) override { return line_.Receive(out, max); }
  std::size_t Send(const std::uint8_t* bytes, std::size_t n) override { return line_.Send(bytes, n); }
  bool Carrier() override { return line_.Carrier() && (drop_at_ < 0 || clock_.NowMicros() < drop_at_); }
  bool ClearToSend() override { return line_.ClearToSend(); }

 private:
  ScriptedLine& line_;
  ManualClock& clock_;
  std::int64_t drop_at_ = -1;
};

// A call on COM1 over the scripted line, its waits timed on the manual clock
// from the moment the port was opened.
class ScriptedCallTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The caller on COM1 at rate; the waits count from here.
  void Remote(std::int32_t rate);
  std::int64_t At(double seconds) const;
  double SecondsWaited();
  // Bytes from the caller's side, arriving that many seconds into the call.
  void CallerSends(double seconds, std::string_view bytes);
  // Everything the door has sent the caller.
  std::string Sent();

  ManualClock clock_;
  ScriptedLine line_;
  DroppingLine wire_{line_, clock_};
  std::int64_t start_ = 0;
};
