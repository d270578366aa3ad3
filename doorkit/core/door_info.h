// The door kit's one record of caller, line and door settings. Start-up fills
// the configuration fields, one drop-file reader the caller and line fields;
// after that every part of the kit reads it directly.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

struct DoorInfoRecord {
  ShortString userName;
  ShortString firstName;
  ShortString doorName;
  ShortString userLocation;
  ShortString userPhone;
  bool ansiEnabled = true;
  std::int16_t securityLevel = 0;
  std::int32_t baudRate = 0;  // 0: a local call
  std::int16_t minutesAllowed = 60;
  ShortString configLine3;
  ShortString configLine4;
  std::int32_t lockedBaud = 0;
  ShortString dropFilePath;
  ShortString userAlias;
  bool errorCorrected = false;
  std::int16_t nodeNumber = 1;
  std::int16_t irqNumber = 0;
  bool portOpen = false;
  std::int16_t comPort = 0;
};

// A caller on the line rather than the sysop at the keyboard: a local call
// has no rate.
bool RemoteCall();
