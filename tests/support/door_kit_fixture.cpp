/*
 * Runs the door kit against a scripted caller on the emulated PC, with time taken from a test
 * clock. SetUp resets the kit for each test, and Remote connects the caller on COM1 and marks the
 * start of the call. At, CallerSends and SecondsWaited count from that mark, so a test with a
 * caller runs Remote first.
 */
#include "tests/support/door_kit_fixture.h"

#include "doorkit/core/door_info.h"
#include "doorkit/core/startup.h"
#include "doorkit/kit_state.h"
#include "doorkit/multitask/multitask.h"
#include "doorkit/output/local_ansi.h"
#include "doorkit/output/video.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/chat.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/sysop_keys.h"
#include "doorkit/supervision/time.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

namespace {

constexpr std::int64_t kSecond = 1'000'000;

}  // namespace

void Keys(std::string_view keys) {
  kbd_script(reinterpret_cast<const std::uint8_t*>(keys.data()), static_cast<int>(keys.size()));
}

void KeysAt(std::int64_t micros, std::string_view keys) {
  kbd_script_at(micros, reinterpret_cast<const std::uint8_t*>(keys.data()), static_cast<int>(keys.size()));
}

void ScriptedCallTest::SetUp() {
  ResetDoorKit(clock_);
  OpenDoorWindow();
}

void ScriptedCallTest::TearDown() {
  ComClose();
  machine_reset();
  ReleaseDoorKit();
}

void ScriptedCallTest::Remote(std::int32_t rate) {
  DoorInfo.baudRate = rate;
  // The line is attached before the port is opened on it.
  machine_attach_line(1, &wire_);
  ComOpen(1);
  ComSetParams(rate, 8, 0, 1);
  machine_flush();
  // The mark is taken last, so time spent on opening is not counted.
  start_ = clock_.NowMicros();
}

std::int64_t ScriptedCallTest::At(double seconds) const {
  // 1.5 seconds becomes 1,500,000 microseconds after the start; fractions of a microsecond are cut
  // off.
  return start_ + static_cast<std::int64_t>(seconds * kSecond);
}

double ScriptedCallTest::SecondsWaited() { return static_cast<double>(clock_.NowMicros() - start_) / kSecond; }

void ScriptedCallTest::CallerSends(double seconds, std::string_view bytes) {
  line_.PushAt(At(seconds), reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::string ScriptedCallTest::Sent() {
  // Bytes still inside the machine are pushed onto the line first, or the result could lack the
  // latest output.
  machine_flush();
  return line_.Sent();
}
