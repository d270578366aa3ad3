// The UART driver: set-up and release, the receive interrupt and its ring,
// polled sending with CTS and XON/XOFF flow control, the carrier test.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"
#include "platform/short_string.h"
#include "doorkit/serial/com_state.h"

void ComOpen(std::int16_t port);
void ComClose();
void ComSetParams(std::int32_t rate, std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits);
void ComSetRate(std::int32_t rate);
void ComSetLineFormat(std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits);
void ComSetFifo(std::int16_t level);

void ComInterrupt();
bool ComCharReady();
std::uint8_t ComReadChar();
bool ComCarrier();
void ComSendChar(std::uint8_t b);
void ComSendString(const ShortString& text);
// Called at each tick while a send waits for CTS, the caller's XON or the
// transmitter: the watchdogs of the wait under way look from there.
void ComSetSendWatch(void (*watch)());
// The door gave up on a held line (it ends from inside a held send): sends
// then do not wait for a line that is not ready, and a line that is ready
// again clears it.
void ComGiveUpHeldSends();
bool ComSendStalled();
// Whether the caller's XOFF holds sending now.
bool ComHeldByXoff();
