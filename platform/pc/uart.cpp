#include "platform/pc/uart.h"

#include <cstring>
#include <limits>

namespace {

constexpr std::uint8_t kTriggerLevels[4] = {1, 4, 8, 14};

int fifo_capacity(const Uart& u) { return u.fifo_on ? kUartFifoSize : 1; }

bool received_data_available(const Uart& u) { return u.fifo_on ? u.fifo_count >= u.trigger : u.fifo_count > 0; }

// One character time at the present divisor, rounded up, in microseconds.
std::int64_t character_micros(std::uint16_t divisor) {
  return (static_cast<std::int64_t>(divisor) * kUartBitsPerCharacter * 1'000'000 + kUartClock - 1) / kUartClock;
}

std::int64_t next_due(const Uart& u) {
  std::int64_t units = u.pace_count * u.pace_divisor * kUartBitsPerCharacter * 1'000'000LL;
  return u.pace_anchor + (units + kUartClock - 1) / kUartClock;
}

void fifo_clear(Uart& u) {
  u.fifo_head = 0;
  u.fifo_count = 0;
  u.timeout_pending = false;
}

// A byte arrives from the wire (or the loopback). A full FIFO loses it.
void fifo_push(Uart& u, std::uint8_t value, std::int64_t when) {
  if (u.fifo_count >= fifo_capacity(u)) {
    u.overrun = true;
    return;
  }
  u.fifo[(u.fifo_head + u.fifo_count) % kUartFifoSize] = value;
  ++u.fifo_count;
  u.last_fifo_change = when;
  // A byte entering restarts the time-out count.
  u.timeout_pending = false;
}

std::uint8_t queue_pop(Uart& u) {
  std::uint8_t value = u.queue[u.queue_head];
  u.queue_head = (u.queue_head + 1) % kUartReceiveQueueSize;
  --u.queue_count;
  return value;
}

// The MSR status bits for given wire lines; deltas for those that changed.
[[gnu::hot]] void set_modem_status(Uart& u, std::uint8_t status) {
  std::uint8_t old = u.msr;
  std::uint8_t changed = static_cast<std::uint8_t>((old ^ status) & 0xF0);
  if (changed == 0) return;
  std::uint8_t deltas = static_cast<std::uint8_t>(old & kMsrDeltas);
  if (changed & kMsrCts) deltas |= kMsrDeltaCts;
  if (changed & kMsrDsr) deltas |= kMsrDeltaDsr;
  if ((changed & kMsrRi) && (old & kMsrRi)) deltas |= kMsrTrailingRi;
  if (changed & kMsrDcd) deltas |= kMsrDeltaDcd;
  u.msr = static_cast<std::uint8_t>(status | deltas);
  uart_update_irq(u);
}

// In loopback the modem outputs feed the modem inputs inside the chip.
std::uint8_t loopback_status(std::uint8_t mcr) {
  std::uint8_t v = 0;
  if (mcr & kMcrRts) v |= kMsrCts;
  if (mcr & kMcrDtr) v |= kMsrDsr;
  if (mcr & kMcrOut1) v |= kMsrRi;
  if (mcr & kMcrOut2) v |= kMsrDcd;
  return v;
}

[[gnu::hot]] std::uint8_t read_wire_status(Uart& u) {
  LineBackend& b = *u.backend;
  std::uint8_t v = 0;
  // Carrier first: a backend may refresh all its modem lines there.
  if (b.Carrier() && !u.hung_up) v |= kMsrDcd;
  if (b.ClearToSend()) v |= kMsrCts;
  if (b.DataSetReady() && !u.hung_up) v |= kMsrDsr;
  if (b.RingIndicator()) v |= kMsrRi;
  return v;
}

// MSR follows the wire, except that a carrier that drops while received
// bytes are still on their way (queued or in the FIFO) shows only once they
// are all in: the caller's last keys came before the hang-up on the wire,
// and they come before it here.
void show_wire_status(Uart& u) {
  if (u.mcr & kMcrLoop) return;
  std::uint8_t status = u.wire_msr;
  if ((u.queue_count > 0 || u.fifo_count > 0) && (u.msr & kMsrDcd)) status |= kMsrDcd;
  set_modem_status(u, status);
}

// The carrier is gone on the wire: what is queued is cut to the intake's
// bound, the oldest bytes kept, and what may still come is counted.
void start_draining(Uart& u) {
  u.draining = true;
  if (u.queue_count > kUartHangupIntake) u.queue_count = kUartHangupIntake;
  u.drain_left = kUartHangupIntake - u.queue_count;
}

// Bytes move from the queue into the FIFO as fast as it takes them: a
// wire without a rate of its own, or a carrier that is gone.
bool unpaced(const Uart& u) { return u.pace_divisor == 0 || u.draining; }

void apply_format(Uart& u) {
  if (u.backend == nullptr) return;
  LineFormat f = uart_format(u);
  if (f.bits_per_second == u.applied_format.bits_per_second && f.data_bits == u.applied_format.data_bits &&
      f.parity == u.applied_format.parity && f.stop_bits == u.applied_format.stop_bits) {
    return;
  }
  u.applied_format = f;
  u.backend->SetFormat(f);
}

void apply_modem_control(Uart& u) {
  if (u.backend == nullptr) return;
  // In loopback the chip holds its modem outputs inactive toward the wire;
  // the wire keeps what it had.
  if (u.mcr & kMcrLoop) return;
  bool dtr = (u.mcr & kMcrDtr) != 0;
  bool rts = (u.mcr & kMcrRts) != 0;
  if (dtr == u.applied_dtr && rts == u.applied_rts) return;
  u.applied_dtr = dtr;
  u.applied_rts = rts;
  u.backend->SetModemControl(dtr, rts);
}

}  // namespace

std::uint16_t uart_divisor(const Uart& u) { return static_cast<std::uint16_t>(u.dll | (u.dlm << 8)); }

LineFormat uart_format(const Uart& u) {
  LineFormat f;
  std::uint16_t divisor = uart_divisor(u);
  f.bits_per_second = divisor == 0 ? 0 : kUartClock / divisor;
  f.data_bits = 5 + (u.lcr & kLcrWordLength);
  f.stop_bits = (u.lcr & kLcrTwoStops) ? 2 : 1;
  if ((u.lcr & kLcrParity) == 0) {
    f.parity = 0;
  } else if (u.lcr & kLcrStickParity) {
    // Stick parity: odd selects a parity bit always 1 (mark), even always 0.
    f.parity = (u.lcr & kLcrEvenParity) ? 4 : 3;
  } else {
    f.parity = (u.lcr & kLcrEvenParity) ? 1 : 2;
  }
  return f;
}

std::uint8_t uart_identify(const Uart& u) {
  if ((u.ier & kIerLineStatus) && u.overrun) return kIirLineStatus;
  if (u.ier & kIerReceivedData) {
    if (received_data_available(u)) return kIirReceivedData;
    if (u.timeout_pending) return kIirCharTimeout;
  }
  if ((u.ier & kIerThrEmpty) && u.thre_pending) return kIirThrEmpty;
  if ((u.ier & kIerModemStatus) && (u.msr & kMsrDeltas)) return kIirModemStatus;
  return kIirNone;
}

void uart_update_irq(Uart& u) {
  // In loopback OUT2 is held inactive at the pin, which closes the card's
  // IRQ gate.
  u.line = uart_identify(u) != kIirNone && (u.mcr & (kMcrOut2 | kMcrLoop)) == kMcrOut2;
}

std::uint8_t uart_read_rbr(Uart& u) {
  if (u.fifo_count > 0) {
    u.last_rbr = u.fifo[u.fifo_head];
    u.fifo_head = static_cast<std::uint8_t>((u.fifo_head + 1) % kUartFifoSize);
    --u.fifo_count;
    u.last_fifo_change = u.now;
  }
  // Reading RBR clears the character time-out indication.
  u.timeout_pending = false;
  // The last byte before a hang-up taken: the carrier may go now.
  if (u.fifo_count == 0 && u.queue_count == 0 && (u.msr & kMsrDcd) && !(u.wire_msr & kMsrDcd)) show_wire_status(u);
  uart_update_irq(u);
  return u.last_rbr;
}

std::uint8_t uart_read_iir(Uart& u) {
  std::uint8_t id = uart_identify(u);
  // Reading IIR clears a pending THRE interrupt when that is what it shows.
  if (id == kIirThrEmpty) {
    u.thre_pending = false;
    uart_update_irq(u);
  }
  return u.fifo_on ? static_cast<std::uint8_t>(id | kIirFifosOn) : id;
}

void uart_write_ier(Uart& u, std::uint8_t value) {
  bool thre_enabled_now = !(u.ier & kIerThrEmpty) && (value & kIerThrEmpty);
  u.ier = static_cast<std::uint8_t>(value & 0x0F);
  // Enabling the THRE interrupt with the holding register empty raises it.
  if (thre_enabled_now && u.tx_len < kUartTransmitBufferSize) u.thre_pending = true;
  uart_update_irq(u);
}

void uart_write_fcr(Uart& u, std::uint8_t value) {
  bool enable = (value & kFcrEnable) != 0;
  // Switching the FIFOs on or off empties them; without bit 0 the other
  // bits are not programmed.
  if (enable != u.fifo_on) fifo_clear(u);
  u.fifo_on = enable;
  if (enable) {
    if (value & kFcrClearReceive) fifo_clear(u);
    // The transmit side is the machine's buffer toward the backend: what
    // the program has written is on its way and is never thrown away.
    u.trigger = kTriggerLevels[value >> kFcrTriggerShift];
  }
  uart_update_irq(u);
}

void uart_write_lcr(Uart& u, std::uint8_t value) {
  u.lcr = value;
  // The divisor counts from the next byte on; bytes already due keep theirs.
  std::uint16_t divisor = uart_divisor(u);
  if (!(value & kLcrDlab) && divisor != u.pace_divisor) {
    std::int64_t due = next_due(u);
    u.pace_anchor = due > u.now ? due : u.now;
    u.pace_count = 0;
    u.pace_divisor = divisor;
  }
  if (!(value & kLcrDlab)) apply_format(u);
}

void uart_write_mcr(Uart& u, std::uint8_t value) {
  std::uint8_t old = u.mcr;
  u.mcr = static_cast<std::uint8_t>(value & kMcrMask);
  if (u.mcr & kMcrLoop) {
    set_modem_status(u, loopback_status(u.mcr));
  } else if (old & kMcrLoop) {
    set_modem_status(u, u.wire_msr);
  }
  apply_modem_control(u);
  uart_update_irq(u);
}

void uart_loopback_byte(Uart& u, std::uint8_t value) {
  fifo_push(u, value, u.now);
  uart_update_irq(u);
}

[[gnu::hot]] void uart_tx_flush(Uart& u) {
  if (u.backend == nullptr || u.tx_len == 0) return;
  bool was_full = u.tx_len >= kUartTransmitBufferSize;
  while (u.tx_head < u.tx_len) {
    std::size_t taken = u.backend->Send(u.tx + u.tx_head, u.tx_len - u.tx_head);
    if (taken == 0) break;
    u.tx_head += taken;
  }
  if (u.tx_head == u.tx_len) {
    u.tx_head = 0;
    u.tx_len = 0;
  } else if (u.tx_head > 0) {
    std::memmove(u.tx, u.tx + u.tx_head, u.tx_len - u.tx_head);
    u.tx_len -= u.tx_head;
    u.tx_head = 0;
  }
  if (was_full && u.tx_len < kUartTransmitBufferSize && (u.ier & kIerThrEmpty)) {
    u.thre_pending = true;
    uart_update_irq(u);
  }
}

void uart_attach(Uart& u, UartBuffers& buffers, LineBackend* backend, std::int64_t now) {
  u.queue = buffers.queue;
  u.tx = buffers.tx;
  u.backend = backend;
  u.wired = true;
  u.now = now;
  // The BBS hands the line over with DTR and RTS up; the emulated card
  // starts the same, so wiring it in never drops the caller.
  u.mcr = static_cast<std::uint8_t>(u.mcr | kMcrDtr | kMcrRts);
  u.applied_dtr = true;
  u.applied_rts = true;
  u.applied_format = uart_format(u);
  backend->SetFormat(u.applied_format);
  u.wire_msr = read_wire_status(u);
  if (!(u.mcr & kMcrLoop)) u.msr = u.wire_msr;
  u.pace_divisor = uart_divisor(u);
  u.pace_anchor = now;
  u.pace_count = 0;
  u.draining = false;
  u.drain_left = 0;
  if (!(u.wire_msr & kMsrDcd)) start_draining(u);
  uart_update_irq(u);
}

[[gnu::hot]] void uart_exchange(Uart& u, std::int64_t now, bool receive) {
  u.now = now;
  if (u.backend == nullptr) return;
  uart_tx_flush(u);
  bool was_empty = u.queue_count == 0;
  std::size_t got = 0;
  while (receive && u.queue_count < kUartReceiveQueueSize && (!u.draining || u.drain_left > 0)) {
    std::size_t tail = (u.queue_head + u.queue_count) % kUartReceiveQueueSize;
    std::size_t room = kUartReceiveQueueSize - u.queue_count;
    std::size_t chunk = room < kUartReceiveQueueSize - tail ? room : kUartReceiveQueueSize - tail;
    if (u.draining && chunk > u.drain_left) chunk = u.drain_left;
    std::size_t n = u.backend->Receive(u.queue + tail, chunk);
    u.queue_count += n;
    got += n;
    if (u.draining) u.drain_left -= n;
    if (n < chunk) break;
  }
  // After a quiet line the first byte comes in at once.
  if (was_empty && got > 0 && next_due(u) < now) {
    u.pace_anchor = now;
    u.pace_count = 0;
  }
  u.wire_msr = read_wire_status(u);
  if (!(u.wire_msr & kMsrDcd)) {
    if (!u.draining) start_draining(u);
  } else if (u.draining) {
    // A carrier that comes back (a dip on a serial line) is a line again.
    u.draining = false;
  }
  show_wire_status(u);
}

[[gnu::hot]] bool uart_receive_step(Uart& u, std::int64_t now, std::int64_t previous_service) {
  u.now = now;
  // In loopback the receiver listens to the transmitter, not the wire.
  if (u.queue_count == 0 || (u.mcr & kMcrLoop)) return false;
  if (unpaced(u)) {
    if (u.fifo_count >= fifo_capacity(u)) return false;
    fifo_push(u, queue_pop(u), now);
    uart_update_irq(u);
    return true;
  }
  std::int64_t due = next_due(u);
  if (due > now) return false;
  if (u.fifo_count >= fifo_capacity(u) && due > previous_service) {
    // Not lost yet: the program may still empty the FIFO before the next
    // service. A byte that was due at the previous service already met a
    // full FIFO there, and meeting it again is an overrun.
    return false;
  }
  fifo_push(u, queue_pop(u), due);
  ++u.pace_count;
  uart_update_irq(u);
  return true;
}

[[gnu::hot]] void uart_finish_service(Uart& u, std::int64_t now) {
  u.now = now;
  if (u.thre_refill) {
    u.thre_refill = false;
    if (u.tx_len < kUartTransmitBufferSize) u.thre_pending = true;
  }
  if (u.fifo_on && u.fifo_count > 0 && !u.timeout_pending) {
    // A real 16550 waits four character times of a quiet line. The wire
    // here tells when nothing more is queued, so the time-out fires as
    // soon as the queue is empty: a lone key is not held back four
    // character times.
    bool quiet = now - u.last_fifo_change >= kUartTimeoutCharacters * character_micros(u.pace_divisor);
    if (u.queue_count == 0 || quiet) u.timeout_pending = true;
  }
  uart_update_irq(u);
}

[[gnu::hot]] std::int64_t uart_next_event(const Uart& u, std::int64_t now) {
  if (u.thre_refill) return now;
  if (u.queue_count > 0 && !(u.mcr & kMcrLoop)) {
    if (unpaced(u)) {
      return u.fifo_count < fifo_capacity(u) ? now : std::numeric_limits<std::int64_t>::max();
    }
    std::int64_t due = next_due(u);
    // A byte held at a full FIFO turns into an overrun at the next service.
    return due > now ? due : now + 1;
  }
  if (u.fifo_on && u.fifo_count > 0 && !u.timeout_pending) {
    return u.last_fifo_change + kUartTimeoutCharacters * character_micros(u.pace_divisor);
  }
  return std::numeric_limits<std::int64_t>::max();
}
