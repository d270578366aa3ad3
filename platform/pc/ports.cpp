// Port decoding and interrupt delivery: the driver's IN and OUT reach the
// four UARTs and the two 8259s here, and a raised interrupt line that the
// 8259s and the interrupt flag let through calls its vector at once. The
// UART's straight paths are inlined into inb and outb, so they stay in this
// file with them.
#include <cstring>

#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/pic.h"
#include "platform/pc/uart.h"

using namespace machine_internal;

namespace {

// ---- Interrupts ------------------------------------------------------------

bool uart_level(int irq) {
  for (const Uart& u : g.uart) {
    if (u.wired && u.irq == irq && u.line) return true;
  }
  return false;
}

void sync_cascade() {
  pic_set_line(g.master, kPicCascadeInput, pic_request(g.slave) >= 0 || uart_level(kPicCascadeInput));
}

void call_vector(std::uint8_t vector, bool from_slave) {
  g.activity = true;
  ++g.interrupts_taken;
  g.interrupts_on = false;
  if (InterruptHandler handler = g.ivt[vector]) {
    handler();
  } else {
    // Nobody hooked it: end the interrupt as the BIOS's default does.
    if (from_slave) {
      pic_eoi(g.slave);
      sync_cascade();
    }
    pic_eoi(g.master);
  }
  // IRET restores the flag as it was on entry.
  g.interrupts_on = true;
}

}  // namespace

[[gnu::noinline, gnu::hot]] void machine_internal::deliver() {
  if (!g.interrupts_on || g.delivering) return;
  if ((g.master.irr & ~g.master.imr) == 0) return;
  FlagGuard guard(g.delivering);
  while (g.interrupts_on) {
    int input = pic_request(g.master);
    if (input < 0) break;
    pic_acknowledge(g.master, input);
    int slave_input = input == kPicCascadeInput ? pic_request(g.slave) : -1;
    if (slave_input >= 0) {
      pic_acknowledge(g.slave, slave_input);
      sync_cascade();
      call_vector(static_cast<std::uint8_t>(g.slave.vector_base + slave_input), true);
    } else {
      call_vector(static_cast<std::uint8_t>(g.master.vector_base + input), false);
    }
  }
}

[[gnu::cold, gnu::noinline]] void machine_internal::sync_irq(int irq) {
  if (irq >= 8) {
    pic_set_line(g.slave, irq - 8, uart_level(irq));
    sync_cascade();
  } else if (irq == kPicCascadeInput) {
    sync_cascade();
  } else {
    pic_set_line(g.master, irq, uart_level(irq));
  }
  deliver();
}

namespace {

// The general register access, with the interrupt line followed up.
[[gnu::noinline, gnu::hot]] std::uint8_t uart_in_general(Uart& u, int offset) {
  bool before = u.line;
  std::uint8_t value = uart_read(u, offset);
  if (u.line != before) sync_irq(u.irq);
  return value;
}

[[gnu::noinline]] void uart_out_general(Uart& u, int offset, std::uint8_t value) {
  bool before = u.line;
  uart_write(u, offset, value);
  if (u.line != before) sync_irq(u.irq);
}

[[gnu::noinline, gnu::hot]] std::uint8_t uart_in_slow(Uart& u, int offset) {
  if (!u.wired) wire(static_cast<int>(&u - g.uart));
  if (--g.polls_left <= 0) slow_poll();
  return uart_in_general(u, offset);
}

[[gnu::noinline]] void uart_out_slow(Uart& u, int offset, std::uint8_t value) {
  wire(static_cast<int>(&u - g.uart));
  if (offset == kUartThr) g.activity = true;
  uart_out_general(u, offset, value);
}

// The driver sends every byte by reading MSR and LSR and writing MCR and
// THR; those take straight paths when they change nothing else. Every
// call out of them is a tail call, so the straight paths stay leaves.
[[gnu::always_inline]] inline std::uint8_t uart_in(Uart& u, int offset) {
  if (__builtin_expect(!u.wired || g.polls_left <= 1, 0)) return uart_in_slow(u, offset);
  --g.polls_left;
  if (offset == kUartMsr) {
    if ((u.msr & kMsrDeltas) == 0) return u.msr;
  } else if (offset == kUartLsr) {
    if (!u.overrun) return uart_lsr(u);
  } else if (offset == kUartMcr) {
    return u.mcr;
  }
  return uart_in_general(u, offset);
}

// Bytes written to THR that only join the transmit buffer: no divisor
// latch, no loopback, no THRE interrupt to follow up, and the mark not
// reached.
[[gnu::always_inline]] inline bool thr_takes_straight(const Uart& u, std::size_t n) {
  return (u.lcr & kLcrDlab) == 0 && (u.mcr & kMcrLoop) == 0 && (u.ier & kIerThrEmpty) == 0 &&
         u.tx_len + n < kUartTransmitBufferSize;
}

[[gnu::always_inline]] inline void uart_out(Uart& u, int offset, std::uint8_t value) {
  if (__builtin_expect(!u.wired, 0)) return uart_out_slow(u, offset, value);
  if (offset == kUartThr) {
    g.activity = true;
    if (thr_takes_straight(u, 1)) {
      u.tx[u.tx_len++] = value;
      return;
    }
  } else if (offset == kUartMcr && (value & kMcrMask) == u.mcr) {
    return;
  }
  uart_out_general(u, offset, value);
}

// COM1-4 at 3F8h, 2F8h, 3E8h, 2E8h differ only in bits 8 and 4.
constexpr std::uint16_t kComPortMask = 0xFEE8;
constexpr std::uint16_t kComPortMatch = 0x2E8;

// Bits 8 and 4 of the port pick the card: 2E8h, 2F8h, 3E8h, 3F8h.
Uart* const g_uart_by_port_bits[4] = {&g.uart[3], &g.uart[1], &g.uart[2], &g.uart[0]};

inline Uart& uart_at(std::uint16_t port) { return *g_uart_by_port_bits[((port >> 4) & 1) | ((port >> 7) & 2)]; }

}  // namespace

// ---- I/O ports ---------------------------------------------------------------

[[gnu::hot]] std::uint8_t inb(std::uint16_t port) {
  if ((port & kComPortMask) == kComPortMatch) return uart_in(uart_at(port), port & 7);
  if ((port | 1) == kPicMasterData) return pic_read(g.master, port & 1);
  if ((port | 1) == kPicSlaveData) return pic_read(g.slave, port & 1);
  // Nothing answers: the data bus floats high.
  return 0xFF;
}

[[gnu::hot]] void outb(std::uint16_t port, std::uint8_t value) {
  if ((port & kComPortMask) == kComPortMatch) {
    uart_out(uart_at(port), port & 7, value);
  } else if ((port | 1) == kPicMasterData) {
    pic_write(g.master, port & 1, value);
    deliver();
  } else if ((port | 1) == kPicSlaveData) {
    pic_write(g.slave, port & 1, value);
    sync_cascade();
    deliver();
  }
}

[[gnu::hot]] void outsb(std::uint16_t port, const std::uint8_t* bytes, std::size_t n) {
  if ((port & kComPortMask) == kComPortMatch && (port & 7) == kUartThr) {
    Uart& u = uart_at(port);
    if (u.wired && thr_takes_straight(u, n)) {
      g.activity = true;
      std::memcpy(u.tx + u.tx_len, bytes, n);
      u.tx_len += n;
      return;
    }
  }
  for (std::size_t i = 0; i < n; ++i) outb(port, bytes[i]);
}

[[gnu::hot]] void cpu_disable_interrupts() { g.interrupts_on = false; }

[[gnu::hot]] void cpu_enable_interrupts() {
  g.interrupts_on = true;
  if (g.master.irr & ~g.master.imr) deliver();
}

bool cpu_interrupts_enabled() { return g.interrupts_on; }

InterruptHandler ivt_get(std::uint8_t vector) { return g.ivt[vector]; }

void ivt_set(std::uint8_t vector, InterruptHandler handler) { g.ivt[vector] = handler; }
