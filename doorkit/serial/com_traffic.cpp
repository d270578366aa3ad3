// The receive interrupt and its ring, polled sending with flow control and a
// time limit, and the carrier test.
#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/serial/com.h"
#include "platform/ascii.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace {

constexpr std::uint8_t kEmptyRing = 0xFF;

// Tick changes allowed for one byte across the CTS and transmitter waits,
// and on their own for a caller's XOFF pause: 2160 ticks at 18.2 a second
// is about two minutes.
constexpr int kSendTickBudget = 2160;

std::uint16_t Reg(std::uint16_t offset) { return static_cast<std::uint16_t>(comState.uartBase + offset); }

std::uint16_t NextIndex(std::uint16_t i) { return static_cast<std::uint16_t>(i + 1 == kRxRingSize ? 0 : i + 1); }

// Counts BIOS tick changes seen while waiting for one byte. The count
// starts at the first look: a byte the line takes at once, which is nearly
// every byte, costs no read of the clock.
struct TickBudget {
  std::int32_t lastTick = -1;  // -1: no look yet
  int left = kSendTickBudget;

  // False once the budget is spent. Each look is also where an end asked
  // for from outside is carried out, and each tick where the watchdogs
  // look: a line that takes nothing must hold up neither.
  bool Tick() {
    end_if_requested();
    std::uint16_t now = bios_tick_word();
    if (lastTick < 0) lastTick = now;
    if (now != lastTick) {
      lastTick = now;
      --left;
      if (comState.sendWatch != nullptr) comState.sendWatch();
    }
    return left > 0;
  }
};

}  // namespace

void ComInterrupt() {
  std::uint8_t iir = inb(Reg(kUartIir));
  // Only bits 0-2 are tested: a 16550's time-out (bit 3) is not taken here.
  if ((iir & kIirId) == kIirReceivedData) {
    for (;;) {
      std::uint8_t c = inb(Reg(kUartRbr));
      // Flow control bytes end this interrupt's loop even with more waiting
      // behind them; the UART raises its line again for the rest.
      if (c == ascii::kXoff) {
        comState.xoffPaused = 1;
        break;
      }
      if (c == ascii::kXon) {
        comState.xoffPaused = 0;
        break;
      }
      // A caller's XOFF holds sending only until any other byte.
      comState.xoffPaused = 0;
      std::uint16_t at = comState.rxWrite;
      comState.rxBuffer[at] = c;
      comState.rxWrite = NextIndex(at);
      if ((inb(Reg(kUartLsr)) & kLsrDataReady) == 0) break;
    }
  }
  // An IRQ on the second 8259 is cascaded through the first: both need
  // their end of interrupt, the second one first.
  if (comState.slavePic == 1) outb(kPicSlaveCommand, kPicOcw2Eoi);
  outb(kPicMasterCommand, kPicOcw2Eoi);
}

bool ComCharReady() { return comState.rxRead != comState.rxWrite; }

std::uint8_t ComReadChar() {
  std::uint16_t at = comState.rxRead;
  if (at == comState.rxWrite) return kEmptyRing;
  std::uint8_t c = comState.rxBuffer[at];
  comState.rxRead = NextIndex(at);
  return c;
}

// With no driver installed there is no UART to ask; the call then runs as
// a local one would, so the carrier counts as present.
bool ComCarrier() {
  if (!DoorInfo.portOpen) return true;
  return (inb(Reg(kUartMsr)) & kMsrDcd) != 0;
}

namespace {

// Raises DTR, RTS and OUT2, then waits for CTS, for the caller's XOFF to
// end and for an empty transmitter. False when CTS or the transmitter did
// not come within the budget: what was to be sent is given up.
[[gnu::hot]] bool WaitToSend() {
  TickBudget budget;

  // Switched on again before every byte, in case something else dropped them.
  outb(Reg(kUartMcr), static_cast<std::uint8_t>(inb(Reg(kUartMcr)) | kMcrDtr | kMcrRts | kMcrOut2));

  // A held line the door gave up on is not waited for again: the next
  // byte goes if the line is ready, or is dropped at once.
  if (comState.sendStalled) {
    const bool ready =
        (inb(Reg(kUartMsr)) & kMsrCts) != 0 && comState.xoffPaused == 0 && (inb(Reg(kUartLsr)) & kLsrThrEmpty) != 0;
    if (!ready) return false;
    comState.sendStalled = false;
  }

  while ((inb(Reg(kUartMsr)) & kMsrCts) == 0) {
    if (!budget.Tick() || comState.sendStalled) return false;
  }
  // The pause ends with the caller's next byte or with the carrier, and at
  // the latest after the same two minutes as the waits around it: then it
  // is forgotten and the byte goes. A caller whose XOFF never ends must not
  // hold the node, and the watchdogs run only between bytes.
  TickBudget pause;
  while (comState.xoffPaused == 1 && (inb(Reg(kUartMsr)) & kMsrDcd) != 0) {
    if (!pause.Tick()) {
      comState.xoffPaused = 0;
      break;
    }
    if (comState.sendStalled) return false;
  }
  while ((inb(Reg(kUartLsr)) & kLsrThrEmpty) == 0) {
    if (!budget.Tick() || comState.sendStalled) return false;
  }
  return true;
}

}  // namespace

void ComSetSendWatch(void (*watch)()) { comState.sendWatch = watch; }

bool ComSendStalled() { return comState.sendStalled; }

bool ComHeldByXoff() { return comState.xoffPaused == 1; }

void ComGiveUpHeldSends() { comState.sendStalled = true; }

void ComSendChar(std::uint8_t b) {
  if (!DoorInfo.portOpen) return;
  if (!WaitToSend()) return;

  cpu_disable_interrupts();
  outb(Reg(kUartThr), b);
  cpu_enable_interrupts();
}

// An empty transmitter with its FIFO on takes a whole block at once, so
// the waits are gone through once a block; a caller's XOFF then holds
// sending within a FIFO's worth, as on the real chip.
[[gnu::hot]] void ComSendString(const ShortString& text) {
  if (!DoorInfo.portOpen) return;
  std::size_t block = comState.sendBlock;
  if (block <= 1) {
    for (std::size_t i = 0; i < text.size(); ++i) ComSendChar(text[i]);
    return;
  }
  for (std::size_t at = 0; at < text.size(); at += block) {
    if (!WaitToSend()) continue;
    std::size_t end = at + block < text.size() ? at + block : text.size();
    cpu_disable_interrupts();
    outsb(Reg(kUartThr), text.data() + at, end - at);
    cpu_enable_interrupts();
  }
}
