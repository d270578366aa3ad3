// Placeholder definitions until the serial unit lands; delete this file then.
#include "doorkit/serial/com.h"

ComState comState;
void ComOpen(std::int16_t) {}
void ComClose() {}
void ComSetParams(std::int32_t, std::int16_t, std::int16_t, std::int16_t) {}
void ComSetRate(std::int32_t) {}
void ComSetLineFormat(std::int16_t, std::int16_t, std::int16_t) {}
void ComSetFifo(std::int16_t) {}
void ComInterrupt() {}
bool ComCharReady() { return false; }
std::uint8_t ComReadChar() { return 0xFF; }
bool ComCarrier() { return true; }
void ComSendChar(std::uint8_t) {}
void ComSendString(const ShortString&) {}
