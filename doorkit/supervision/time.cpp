#include "doorkit/supervision/time.h"

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::int32_t kSecondsPerDay = 86400;
constexpr std::int32_t kSecondsPerMinute = 60;

}  // namespace

std::int32_t SecondsOfDay(const TimeOfDay& t) {
  // Hundredths play no part: a minute is counted from whole seconds.
  return static_cast<std::int32_t>(t.hour) * 3600 + static_cast<std::int32_t>(t.minute) * 60 + t.second;
}

std::int32_t ElapsedSeconds(std::int32_t reference, std::int32_t now) {
  // Only one passage of midnight is allowed for; a second day starts the
  // count again.
  return now >= reference ? now - reference : now + kSecondsPerDay - reference;
}

void TimeStartNow() { timeState.doorStartTime = dos_get_time(); }

std::int16_t MinutesUsed() {
  std::int32_t elapsed = ElapsedSeconds(SecondsOfDay(timeState.doorStartTime), SecondsOfDay(dos_get_time()));
  return static_cast<std::int16_t>(elapsed / kSecondsPerMinute);
}

[[gnu::hot]] std::int16_t MinutesLeft() { return static_cast<std::int16_t>(DoorInfo.minutesAllowed - MinutesUsed()); }
