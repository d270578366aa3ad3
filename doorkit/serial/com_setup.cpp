// Installing and removing the UART driver, and the line's rate and format.
#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/serial/com.h"
#include "platform/pc/machine.h"

namespace {

struct StandardPort {
  std::uint16_t base;
  std::uint8_t vector;
  std::uint8_t mask;
};

// COM1/COM3 share IRQ 4 and COM2/COM4 share IRQ 3 on a stock PC.
constexpr StandardPort kStandardPorts[4] = {
    {0x3F8, 0x0C, 0x10},
    {0x2F8, 0x0B, 0x08},
    {0x3E8, 0x0C, 0x10},
    {0x2E8, 0x0B, 0x08},
};

constexpr std::int16_t kHighestMasterIrq = 7;
constexpr std::int16_t kFifoTriggerOnOpen = 14;
constexpr std::int16_t kFifoOff = 0;

std::uint16_t Reg(std::uint16_t offset) { return static_cast<std::uint16_t>(comState.uartBase + offset); }
std::uint16_t PicImr() { return static_cast<std::uint16_t>(comState.picBase + kPicImr); }

}  // namespace

void ComOpen(std::int16_t port) {
  if (DoorInfo.portOpen || port < 1 || port > 4) return;

  std::int16_t irq = DoorInfo.irqNumber;
  if (irq > kHighestMasterIrq) {
    comState.slavePic = 1;
    comState.picBase = kPicSlaveCommand;
  } else {
    comState.slavePic = 0;
    comState.picBase = kPicMasterCommand;
  }

  const StandardPort& standard = kStandardPorts[port - 1];
  comState.uartBase = standard.base;
  if (irq == 0) {
    comState.irqVector = standard.vector;
    comState.picMask = standard.mask;
  } else {
    // The slave's inputs 0-7 carry IRQ 8-15.
    int vectorNumber = comState.slavePic == 1 ? kPicSlaveVectorBase + (irq - kPicInputs) : kPicMasterVectorBase + irq;
    comState.irqVector = static_cast<std::uint16_t>(vectorNumber);
    comState.picMask = static_cast<std::uint16_t>(1u << (irq % kPicInputs));
  }

  // A character and an interrupt left over from before would otherwise
  // arrive the moment the IRQ is unmasked.
  (void)inb(Reg(kUartRbr));
  (void)inb(Reg(kUartIir));

  cpu_disable_interrupts();
  auto vector = static_cast<std::uint8_t>(comState.irqVector);
  comState.savedVector = ivt_get(vector);
  ivt_set(vector, ComInterrupt);
  comState.rxRead = 0;
  comState.rxWrite = 0;
  outb(Reg(kUartMcr), static_cast<std::uint8_t>(inb(Reg(kUartMcr)) | kMcrDtr | kMcrRts | kMcrOut2));
  outb(Reg(kUartIer), kIerReceivedData);
  outb(PicImr(), static_cast<std::uint8_t>(inb(PicImr()) & ~comState.picMask));
  cpu_enable_interrupts();

  ComSetFifo(kFifoTriggerOnOpen);
  DoorInfo.portOpen = true;
}

void ComClose() {
  if (!DoorInfo.portOpen) return;
  DoorInfo.portOpen = false;
  ComSetFifo(kFifoOff);

  cpu_disable_interrupts();
  outb(PicImr(), static_cast<std::uint8_t>(inb(PicImr()) | comState.picMask));
  outb(Reg(kUartIer), kIerNone);
  outb(Reg(kUartMcr), static_cast<std::uint8_t>(inb(Reg(kUartMcr)) & ~kMcrOut2));
  ivt_set(static_cast<std::uint8_t>(comState.irqVector), comState.savedVector);
  cpu_enable_interrupts();

  // DTR stays up: the modem keeps the caller for the BBS.
  outb(Reg(kUartMcr), static_cast<std::uint8_t>(inb(Reg(kUartMcr)) & ~kMcrRts));
}

void ComSetParams(std::int32_t rate, std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits) {
  if (!DoorInfo.portOpen) return;
  ComSetRate(rate);
  ComSetLineFormat(dataBits, parity, stopBits);
}

void ComSetRate(std::int32_t rate) {
  if (rate == 0) return;
  auto divisor = static_cast<std::uint16_t>(kUartClock / rate);

  // With DLAB set, offsets 0 and 1 are the divisor latch: the receive
  // handler must not run until the old line control is back.
  cpu_disable_interrupts();
  std::uint8_t lcr = inb(Reg(kUartLcr));
  outb(Reg(kUartLcr), static_cast<std::uint8_t>(lcr | kLcrDlab));
  outb(Reg(kUartDll), static_cast<std::uint8_t>(divisor));
  outb(Reg(kUartDlm), static_cast<std::uint8_t>(divisor >> 8));
  outb(Reg(kUartLcr), lcr);
  cpu_enable_interrupts();
}

void ComSetLineFormat(std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits) {
  if (parity < 0 || parity > 2 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2) return;

  // Word length 5-8 is coded 0-3 in the low two bits.
  auto value = static_cast<std::uint8_t>(dataBits - 5);
  if (stopBits == 2) value |= kLcrTwoStops;
  if (parity == 2) value |= kLcrParity;
  if (parity == 1) value |= (kLcrParity | kLcrEvenParity);

  cpu_disable_interrupts();
  outb(Reg(kUartLcr), value);
  cpu_enable_interrupts();
}

void ComSetFifo(std::int16_t level) {
  std::uint8_t fcr;
  switch (level) {
    case 1: fcr = kFcrTrigger1; break;
    case 4: fcr = kFcrTrigger4; break;
    case 8: fcr = kFcrTrigger8; break;
    case 14: fcr = kFcrTrigger14; break;
    default: fcr = kFcrOff; break;
  }
  // An 8250 or 16450 has no FIFO and ignores this write; an early 16550
  // shows only one of the two bits, its FIFOs being unusable.
  outb(Reg(kUartFcr), fcr);
  bool fifosOn = (inb(Reg(kUartIir)) & kIirFifosOn) == kIirFifosOn;
  comState.sendBlock = fifosOn ? kUartFifoSize : 1;
}
