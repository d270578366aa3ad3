// A 16550-compatible UART: the register file at base+0..7, a 16-byte
// receive FIFO, and the wire behind it (a LineBackend). Received bytes wait
// in a bounded queue and enter the FIFO paced at the programmed bit rate;
// sent bytes collect in a transmit buffer that is handed to the backend in
// blocks. The register accessors here are the hot path of every byte the
// door sends, so the common cases stay inline and small.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line.h"
#include "platform/pc/registers.h"

constexpr std::size_t kUartReceiveQueueSize = 2048;     // never more than this is taken from the wire
constexpr std::size_t kUartTransmitBufferSize = 16384;  // THRE reads 0 from this many bytes held
// With the FIFOs on, THRE promises room for a whole FIFO: the buffer holds
// that much more behind the mark.
constexpr std::size_t kUartTransmitRoom = kUartTransmitBufferSize + kUartFifoSize - 1;
// Once the carrier is gone the wire gives no more than this many bytes
// (those queued included), unpaced: what the caller typed just before
// hanging up still comes in, a flood behind it does not hold the door. They
// arrive faster than a program takes them, so they must fit its receive
// ring (1024 bytes on a PC, one of which stays free) with a FIFO to spare.
constexpr std::size_t kUartHangupIntake = 1024 - 1 - kUartFifoSize;
constexpr int kUartBitsPerCharacter = 10;  // start, 8 data, stop
constexpr int kUartTimeoutCharacters = 4;

constexpr std::int64_t kUartNever = INT64_MIN;

struct Uart {
  // ---- The register file ----
  std::uint8_t fifo[kUartFifoSize] = {};
  std::uint8_t fifo_head = 0;
  std::uint8_t fifo_count = 0;
  std::uint8_t last_rbr = 0;  // what RBR shows once the FIFO is empty
  std::uint8_t dll = 0;
  std::uint8_t dlm = 0;
  std::uint8_t ier = 0;
  std::uint8_t lcr = 0;
  std::uint8_t mcr = 0;
  std::uint8_t msr = 0;
  std::uint8_t scr = 0;
  bool fifo_on = false;
  std::uint8_t trigger = 1;
  bool overrun = false;          // LSR OE until LSR is read
  bool thre_pending = false;     // THRE interrupt until IIR shows it or THR is written
  bool thre_refill = false;      // THR written: THRE comes back at the next service
  bool timeout_pending = false;  // character time-out until RBR is read
  bool line = false;             // the interrupt output, after the OUT2 gate

  // ---- The wire ----
  LineBackend* backend = nullptr;
  bool wired = false;
  bool owned = false;    // the machine opened the backend and releases it
  bool hung_up = false;  // SIGHUP: the carrier is gone for good
  // When a wait's poll last found nothing to read on the line (kNever: not
  // since the last read, or it found something).
  std::int64_t quiet_at = kUartNever;
  int irq = 4;
  std::uint8_t wire_msr = 0;  // CTS/DSR/RI/DCD as the wire shows them
  bool applied_dtr = false;
  bool applied_rts = false;
  LineFormat applied_format{};
  std::int64_t now = 0;  // time of the latest service

  // Received bytes not yet in the FIFO (queue, below), and their pacing:
  // byte k after the anchor is due at anchor + k character times.
  std::size_t queue_head = 0;
  std::size_t queue_count = 0;
  std::int64_t pace_anchor = 0;
  std::int64_t pace_count = 0;
  std::uint16_t pace_divisor = 0;
  std::int64_t last_fifo_change = 0;
  // The wire's carrier went: received bytes come in unpaced, and only this
  // many more are taken from the wire.
  bool draining = false;
  std::size_t drain_left = 0;
  // Sent bytes not yet taken by the backend (tx, below).
  std::size_t tx_head = 0;
  std::size_t tx_len = 0;

  // The buffers, kept apart (UartBuffers) and given when the port is
  // attached: the four ports' states then share a page or two, which every
  // service looks at, and a port that moves few bytes writes the first
  // page of each buffer only.
  std::uint8_t* queue = nullptr;
  std::uint8_t* tx = nullptr;
};

struct UartBuffers {
  std::uint8_t queue[kUartReceiveQueueSize] = {};
  std::uint8_t tx[kUartTransmitRoom] = {};
};

// ---- Cold paths (uart.cpp) ----
std::uint8_t uart_identify(const Uart& u);
// Recomputes the interrupt output from "pending AND enabled", gated by OUT2.
void uart_update_irq(Uart& u);
std::uint8_t uart_read_rbr(Uart& u);
std::uint8_t uart_read_iir(Uart& u);
void uart_write_ier(Uart& u, std::uint8_t value);
void uart_write_fcr(Uart& u, std::uint8_t value);
void uart_write_lcr(Uart& u, std::uint8_t value);
void uart_write_mcr(Uart& u, std::uint8_t value);
void uart_loopback_byte(Uart& u, std::uint8_t value);
void uart_tx_flush(Uart& u);

std::uint16_t uart_divisor(const Uart& u);
LineFormat uart_format(const Uart& u);
// A backend is wired in: the wire's modem lines show in MSR without deltas,
// and the backend learns the present format.
void uart_attach(Uart& u, UartBuffers& buffers, LineBackend* backend, std::int64_t now);
// At a service that talks to the backend: hands over sent bytes, takes what
// the backend received (as far as the queue has room; not when receive is
// false because a poll has just found nothing there) and reads the modem
// lines.
void uart_exchange(Uart& u, std::int64_t now, bool receive = true);
// Moves the next due byte into the FIFO (or loses it as an overrun when the
// FIFO has stayed full since the previous service). False when nothing
// more is due now.
bool uart_receive_step(Uart& u, std::int64_t now, std::int64_t previous_service);
// The end of a service: time-out and THRE indications brought up to date.
void uart_finish_service(Uart& u, std::int64_t now);
// When this UART next has something to do on its own (a paced byte, a
// time-out); INT64_MAX when nothing.
std::int64_t uart_next_event(const Uart& u, std::int64_t now);
// Received bytes still queued (not yet in the FIFO).
inline bool uart_queue_has_room(const Uart& u) { return u.queue_count < kUartReceiveQueueSize; }

// ---- Hot paths ----

inline std::uint8_t uart_lsr(const Uart& u) {
  std::uint8_t v = 0;
  if (u.fifo_count > 0) v |= kLsrDataReady;
  if (u.overrun) v |= kLsrOverrun;
  if (u.tx_len < kUartTransmitBufferSize) v |= kLsrThrEmpty | kLsrTransmitterEmpty;
  return v;
}

inline std::uint8_t uart_read(Uart& u, int offset) {
  switch (offset) {
    case kUartRbr: return (u.lcr & kLcrDlab) ? u.dll : uart_read_rbr(u);
    case kUartIer: return (u.lcr & kLcrDlab) ? u.dlm : u.ier;
    case kUartIir: return uart_read_iir(u);
    case kUartLcr: return u.lcr;
    case kUartMcr: return u.mcr;
    case kUartLsr: {
      std::uint8_t v = uart_lsr(u);
      // Reading LSR clears the error bits.
      if (u.overrun) {
        u.overrun = false;
        uart_update_irq(u);
      }
      return v;
    }
    case kUartMsr: {
      std::uint8_t v = u.msr;
      // Reading MSR clears the delta bits.
      if (v & kMsrDeltas) {
        u.msr = static_cast<std::uint8_t>(v & ~kMsrDeltas);
        uart_update_irq(u);
      }
      return v;
    }
    default: return u.scr;
  }
}

inline void uart_write(Uart& u, int offset, std::uint8_t value) {
  switch (offset) {
    case kUartThr:
      if (u.lcr & kLcrDlab) {
        u.dll = value;
      } else if (u.mcr & kMcrLoop) {
        uart_loopback_byte(u, value);
      } else {
        // A full buffer means THRE read 0; a byte written anyway replaces
        // nothing and is dropped, as a holding register would overwrite.
        std::size_t room = u.fifo_on ? kUartTransmitRoom : kUartTransmitBufferSize;
        if (u.tx_len < room) {
          u.tx[u.tx_len++] = value;
          if (u.tx_len >= kUartTransmitBufferSize) uart_tx_flush(u);
        }
        if (u.ier & kIerThrEmpty) {
          // Writing THR clears the THRE interrupt until the byte moves on.
          u.thre_pending = false;
          u.thre_refill = true;
          uart_update_irq(u);
        }
      }
      return;
    case kUartIer:
      if (u.lcr & kLcrDlab) {
        u.dlm = value;
      } else {
        uart_write_ier(u, value);
      }
      return;
    case kUartFcr: uart_write_fcr(u, value); return;
    case kUartLcr: uart_write_lcr(u, value); return;
    case kUartMcr:
      // The driver sets DTR, RTS and OUT2 again before every byte it sends.
      if ((value & kMcrMask) != u.mcr) uart_write_mcr(u, value);
      return;
    case kUartLsr:
    case kUartMsr: return;  // factory test registers: writes change nothing here
    default: u.scr = value; return;
  }
}
