/*
 * Plays the far end of a line in memory: pushed bytes queue up as timed arrivals, Receive hands
 * over those already due by the installed clock, and Send collects what the accept limit lets
 * through until TakeSent empties it.
 */
#include "platform/line/line_script.h"

#include <cstring>

#include "platform/clock.h"

void ScriptedLine::Push(const char* text) { Push(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)); }

void ScriptedLine::PushAt(std::int64_t micros, const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) incoming_.push_back(Arrival{micros, bytes[i]});
  // Time 0 needs no wake-up; for a later one, only the clock installed at this moment is told.
  if (micros > 0) {
    if (auto* manual = dynamic_cast<ManualClock*>(&clock_get())) manual->WakeAt(micros);
  }
}

void ScriptedLine::PushAt(std::int64_t micros, const char* text) {
  PushAt(micros, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

std::string ScriptedLine::TakeSent() {
  std::string out;
  out.swap(sent_);
  return out;
}

std::size_t ScriptedLine::Receive(std::uint8_t* out, std::size_t max) {
  ++receive_calls_;
  std::int64_t now = clock_get().NowMicros();
  std::size_t n = 0;
  // In order: a byte not yet due holds back the ones pushed after it.
  while (n < max && !incoming_.empty() && incoming_.front().at <= now) {
    out[n++] = incoming_.front().byte;
    incoming_.pop_front();
  }
  return n;
}

std::size_t ScriptedLine::Send(const std::uint8_t* bytes, std::size_t n) {
  std::size_t take = n;
  if (accept_limit_ >= 0 && take > static_cast<std::size_t>(accept_limit_))
    take = static_cast<std::size_t>(accept_limit_);
  sent_.append(reinterpret_cast<const char*>(bytes), take);
  // take never exceeds the limit, so the count stops at 0 and cannot turn into the negative "no
  // limit": from 5, sends of 3 and 4 bytes take 3 and 2, then nothing.
  if (accept_limit_ >= 0) accept_limit_ -= static_cast<long>(take);
  return take;
}
