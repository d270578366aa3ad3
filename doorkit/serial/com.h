// The UART driver: set-up and release, the receive interrupt and its ring,
// polled sending with CTS and XON/XOFF flow control, the carrier test.
#pragma once

#include <cstdint>

#include "platform/short_string.h"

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

constexpr std::uint16_t kRxRingSize = 1024;

// Driver state shared by set-up and traffic; a test resets it with = {}.
struct ComState {
  std::uint16_t uartBase = 0;
  std::uint16_t irqVector = 0;
  std::uint16_t picMask = 0;
  std::uint16_t picBase = 0;
  std::uint16_t slavePic = 0;
  void (*savedVector)() = nullptr;
  std::uint8_t rxBuffer[kRxRingSize] = {};
  volatile std::uint16_t rxRead = 0;
  volatile std::uint16_t rxWrite = 0;
  volatile std::uint8_t xoffPaused = 0;
  // Bytes the transmitter takes for one empty check: a whole FIFO once the
  // UART shows its FIFOs on, else one.
  std::uint8_t sendBlock = 1;
};

// The register map of the 8250/16450/16550 family and of the 8259, as the
// set-up and the traffic halves of the driver both address it.
namespace uart {
// Offsets from the UART's base port.
constexpr std::uint16_t kRbr = 0;  // receive buffer (read), DLAB clear
constexpr std::uint16_t kThr = 0;  // transmit holding (write), DLAB clear
constexpr std::uint16_t kDll = 0;  // divisor latch low byte, DLAB set
constexpr std::uint16_t kIer = 1;  // interrupt enable, DLAB clear
constexpr std::uint16_t kDlm = 1;  // divisor latch high byte, DLAB set
constexpr std::uint16_t kIir = 2;  // interrupt identification (read)
constexpr std::uint16_t kFcr = 2;  // FIFO control (write)
constexpr std::uint16_t kLcr = 3;  // line control
constexpr std::uint16_t kMcr = 4;  // modem control
constexpr std::uint16_t kLsr = 5;  // line status
constexpr std::uint16_t kMsr = 6;  // modem status

constexpr std::uint8_t kIerReceivedData = 0x01;  // interrupt on received data only
constexpr std::uint8_t kIerNone = 0x00;

constexpr std::uint8_t kIirIdMask = 0x07;        // bit 3 (16550 time-out) deliberately left out
constexpr std::uint8_t kIirReceivedData = 0x04;  // received data available
constexpr std::uint8_t kIirFifosOn = 0xC0;       // both bits: a 16550A with its FIFOs working
constexpr std::uint8_t kTransmitFifoSize = 16;

constexpr std::uint8_t kLcrDlab = 0x80;       // divisor latch access
constexpr std::uint8_t kLcrTwoStop = 0x04;    // two stop bits
constexpr std::uint8_t kLcrOddParity = 0x08;  // parity enable, odd
constexpr std::uint8_t kLcrEvenParity = 0x18; // parity enable with even select

constexpr std::uint8_t kMcrDtr = 0x01;
constexpr std::uint8_t kMcrRts = 0x02;
constexpr std::uint8_t kMcrOut2 = 0x08;  // OUT2 gates the IRQ line onto the bus

constexpr std::uint8_t kLsrDataReady = 0x01;
constexpr std::uint8_t kLsrThrEmpty = 0x20;  // transmit holding register empty

constexpr std::uint8_t kMsrCts = 0x10;  // clear to send
constexpr std::uint8_t kMsrDcd = 0x80;  // data carrier detect

// FCR bytes: FIFO enable plus the receive trigger level; the reset bits
// (1 and 2) are never set.
constexpr std::uint8_t kFcrOff = 0x00;
constexpr std::uint8_t kFcrTrigger1 = 0x01;
constexpr std::uint8_t kFcrTrigger4 = 0x41;
constexpr std::uint8_t kFcrTrigger8 = 0x81;
constexpr std::uint8_t kFcrTrigger14 = 0xC1;

// The divisor latch counts from the 1.8432 MHz crystal divided by 16.
constexpr std::int32_t kUartClockRate = 115200;
}  // namespace uart

namespace pic {
constexpr std::uint16_t kMasterBase = 0x20;
constexpr std::uint16_t kSlaveBase = 0xA0;
constexpr std::uint16_t kImr = 1;           // interrupt mask register, offset from the base
constexpr std::uint8_t kNonSpecificEoi = 0x20;
constexpr std::uint8_t kMasterVectorBase = 0x08;  // IRQ 0-7 are vectors 08h-0Fh
constexpr std::uint8_t kSlaveVectorBase = 0x68;   // IRQ 8-15 are vectors 70h-77h
}  // namespace pic
