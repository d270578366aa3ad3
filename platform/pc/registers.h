// The register facts of the PC's serial port and interrupt controllers, as
// the datasheets give them: the 8250/16450/16550A UART and the 8259A PIC.
// The UART driver programs them and the emulated machine answers them, so
// both read them from here. Pure constants: no system header.
#pragma once

#include <cstdint>

// ---- 16550A UART: register offsets from the base port ----
constexpr int kUartRbr = 0;  // receive buffer (read), DLAB clear
constexpr int kUartThr = 0;  // transmit holding (write), DLAB clear
constexpr int kUartDll = 0;  // divisor latch low byte, DLAB set
constexpr int kUartIer = 1;  // interrupt enable, DLAB clear
constexpr int kUartDlm = 1;  // divisor latch high byte, DLAB set
constexpr int kUartIir = 2;  // interrupt identification (read)
constexpr int kUartFcr = 2;  // FIFO control (write)
constexpr int kUartLcr = 3;  // line control
constexpr int kUartMcr = 4;  // modem control
constexpr int kUartLsr = 5;  // line status
constexpr int kUartMsr = 6;  // modem status
constexpr int kUartScr = 7;  // scratch: holds whatever was written

// The divisor latch counts from the 1.8432 MHz crystal divided by 16: the
// rate at divisor 1.
constexpr std::int32_t kUartClock = 115200;
// Bytes in each of the 16550A's receive and transmit FIFOs.
constexpr int kUartFifoSize = 16;

// ---- IER: interrupt enable ----
constexpr std::uint8_t kIerNone = 0x00;
constexpr std::uint8_t kIerReceivedData = 0x01;  // bit 0: received data available (and time-out)
constexpr std::uint8_t kIerThrEmpty = 0x02;      // bit 1: transmit holding register empty
constexpr std::uint8_t kIerLineStatus = 0x04;    // bit 2: receiver line status
constexpr std::uint8_t kIerModemStatus = 0x08;   // bit 3: modem status

// ---- IIR: interrupt identification ----
// Bits 0-2 name the pending interrupt of highest priority (bit 0 set:
// nothing pending); bit 3 is the 16550's character time-out, set together
// with the received-data identity; bits 6-7 show the FIFOs.
constexpr std::uint8_t kIirId = 0x07;       // bits 0-2
constexpr std::uint8_t kIirTimeout = 0x08;  // bit 3 (16550 only)
constexpr std::uint8_t kIirModemStatus = 0x00;
constexpr std::uint8_t kIirNone = 0x01;
constexpr std::uint8_t kIirThrEmpty = 0x02;
constexpr std::uint8_t kIirReceivedData = 0x04;
constexpr std::uint8_t kIirLineStatus = 0x06;
constexpr std::uint8_t kIirCharTimeout = kIirTimeout | kIirReceivedData;  // FIFO below its trigger, line quiet
constexpr std::uint8_t kIirFifosOn = 0xC0;  // both bits set on a 16550A with its FIFOs working

// ---- FCR: FIFO control ----
constexpr std::uint8_t kFcrEnable = 0x01;         // bit 0
constexpr std::uint8_t kFcrClearReceive = 0x02;   // bit 1: resets the receive FIFO
constexpr std::uint8_t kFcrClearTransmit = 0x04;  // bit 2: resets the transmit FIFO
constexpr int kFcrTriggerShift = 6;               // bits 6-7: receive trigger 1, 4, 8 or 14 bytes
// Whole FCR bytes: the FIFOs enabled at a receive trigger level, the reset
// bits left clear; or the FIFOs off.
constexpr std::uint8_t kFcrOff = 0x00;
constexpr std::uint8_t kFcrTrigger1 = 0x01;
constexpr std::uint8_t kFcrTrigger4 = 0x41;
constexpr std::uint8_t kFcrTrigger8 = 0x81;
constexpr std::uint8_t kFcrTrigger14 = 0xC1;

// ---- LCR: line control ----
constexpr std::uint8_t kLcrWordLength = 0x03;   // bits 0-1: 5 + value data bits
constexpr std::uint8_t kLcrTwoStops = 0x04;     // bit 2: two stop bits
constexpr std::uint8_t kLcrParity = 0x08;       // bit 3: parity enable (odd unless bit 4)
constexpr std::uint8_t kLcrEvenParity = 0x10;   // bit 4: even parity select
constexpr std::uint8_t kLcrStickParity = 0x20;  // bit 5
constexpr std::uint8_t kLcrBreak = 0x40;        // bit 6
constexpr std::uint8_t kLcrDlab = 0x80;         // bit 7: divisor latch in place of RBR/THR and IER

// ---- MCR: modem control ----
constexpr std::uint8_t kMcrDtr = 0x01;
constexpr std::uint8_t kMcrRts = 0x02;
constexpr std::uint8_t kMcrOut1 = 0x04;
constexpr std::uint8_t kMcrOut2 = 0x08;  // OUT2 gates the IRQ line onto the bus on a PC card
constexpr std::uint8_t kMcrLoop = 0x10;
constexpr std::uint8_t kMcrMask = 0x1F;  // bits 5-7 read 0

// ---- LSR: line status ----
constexpr std::uint8_t kLsrDataReady = 0x01;
constexpr std::uint8_t kLsrOverrun = 0x02;
constexpr std::uint8_t kLsrThrEmpty = 0x20;          // transmit holding register empty
constexpr std::uint8_t kLsrTransmitterEmpty = 0x40;  // holding and shift registers both empty

// ---- MSR: modem status ----
constexpr std::uint8_t kMsrDeltaCts = 0x01;
constexpr std::uint8_t kMsrDeltaDsr = 0x02;
constexpr std::uint8_t kMsrTrailingRi = 0x04;  // RI went from on to off
constexpr std::uint8_t kMsrDeltaDcd = 0x08;
constexpr std::uint8_t kMsrDeltas = 0x0F;
constexpr std::uint8_t kMsrCts = 0x10;  // clear to send
constexpr std::uint8_t kMsrDsr = 0x20;
constexpr std::uint8_t kMsrRi = 0x40;
constexpr std::uint8_t kMsrDcd = 0x80;  // data carrier detect

// ---- 8259A PIC: the master at 20h/21h, the slave at A0h/A1h ----
constexpr int kPicInputs = 8;         // inputs on each controller
constexpr std::uint16_t kPicImr = 1;  // the data port (mask, OCW1) from the command port
constexpr std::uint16_t kPicMasterCommand = 0x20;
constexpr std::uint16_t kPicMasterData = kPicMasterCommand + kPicImr;
constexpr std::uint16_t kPicSlaveCommand = 0xA0;
constexpr std::uint16_t kPicSlaveData = kPicSlaveCommand + kPicImr;
constexpr int kPicCascadeInput = 2;  // the slave's output on the master
// The vectors of input 0 as the BIOS programs them: IRQ 0-7 are vectors
// 08h-0Fh, IRQ 8-15 (the slave's inputs 0-7) are vectors 70h-77h.
constexpr std::uint8_t kPicMasterVectorBase = 0x08;
constexpr std::uint8_t kPicSlaveVectorBase = 0x70;

// Command-port bytes.
constexpr std::uint8_t kPicIcw1 = 0x10;  // bit 4: start of initialisation
constexpr std::uint8_t kPicIcw1NeedsIcw4 = 0x01;
constexpr std::uint8_t kPicIcw1Single = 0x02;        // no ICW3: no cascade
constexpr std::uint8_t kPicOcw3 = 0x08;              // bit 3 with bit 4 clear: OCW3
constexpr std::uint8_t kPicOcw3ReadRegister = 0x02;  // RR: bit 0 picks IRR (0) or ISR (1)
constexpr std::uint8_t kPicOcw3ReadIsr = 0x01;
constexpr std::uint8_t kPicOcw2Eoi = 0x20;          // non-specific end of interrupt
constexpr std::uint8_t kPicOcw2SpecificEoi = 0x60;  // with the input in bits 0-2
