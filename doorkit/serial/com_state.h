// The serial driver's state: the UART it drives, the receive ring, the
// flow-control pause and the send's watch.
#pragma once

#include <cstdint>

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
  void (*sendWatch)() = nullptr;
  bool sendStalled = false;
};
