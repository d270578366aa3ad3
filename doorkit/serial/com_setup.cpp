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
std::uint16_t PicImr() { return static_cast<std::uint16_t>(comState.picBase + pic::kImr); }

}  // namespace

void ComOpen(std::int16_t port) {
  if (DoorInfo.portOpen || port < 1 || port > 4) return;

  std::int16_t irq = DoorInfo.irqNumber;
  if (irq > kHighestMasterIrq) {
    comState.slavePic = 1;
    comState.picBase = pic::kSlaveBase;
  } else {
    comState.slavePic = 0;
    comState.picBase = pic::kMasterBase;
  }

  const StandardPort& standard = kStandardPorts[port - 1];
  comState.uartBase = standard.base;
  if (irq == 0) {
    comState.irqVector = standard.vector;
    comState.picMask = standard.mask;
  } else {
    std::uint8_t vectorBase = comState.slavePic == 1 ? pic::kSlaveVectorBase : pic::kMasterVectorBase;
    comState.irqVector = static_cast<std::uint16_t>(irq + vectorBase);
    comState.picMask = static_cast<std::uint16_t>(1u << (irq % 8));
  }

  // A character and an interrupt left over from before would otherwise
  // arrive the moment the IRQ is unmasked.
  (void)inb(Reg(uart::kRbr));
  (void)inb(Reg(uart::kIir));

  cpu_disable_interrupts();
  auto vector = static_cast<std::uint8_t>(comState.irqVector);
  comState.savedVector = ivt_get(vector);
  ivt_set(vector, ComInterrupt);
  comState.rxRead = 0;
  comState.rxWrite = 0;
  outb(Reg(uart::kMcr), static_cast<std::uint8_t>(inb(Reg(uart::kMcr)) | uart::kMcrDtr | uart::kMcrRts | uart::kMcrOut2));
  outb(Reg(uart::kIer), uart::kIerReceivedData);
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
  outb(Reg(uart::kIer), uart::kIerNone);
  outb(Reg(uart::kMcr), static_cast<std::uint8_t>(inb(Reg(uart::kMcr)) & ~uart::kMcrOut2));
  ivt_set(static_cast<std::uint8_t>(comState.irqVector), comState.savedVector);
  cpu_enable_interrupts();

  // DTR stays up: the modem keeps the caller for the BBS.
  outb(Reg(uart::kMcr), static_cast<std::uint8_t>(inb(Reg(uart::kMcr)) & ~uart::kMcrRts));
}

void ComSetParams(std::int32_t rate, std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits) {
  if (!DoorInfo.portOpen) return;
  ComSetRate(rate);
  ComSetLineFormat(dataBits, parity, stopBits);
}

void ComSetRate(std::int32_t rate) {
  if (rate == 0) return;
  auto divisor = static_cast<std::uint16_t>(uart::kUartClockRate / rate);

  // With DLAB set, offsets 0 and 1 are the divisor latch: the receive
  // handler must not run until the old line control is back.
  cpu_disable_interrupts();
  std::uint8_t lcr = inb(Reg(uart::kLcr));
  outb(Reg(uart::kLcr), static_cast<std::uint8_t>(lcr | uart::kLcrDlab));
  outb(Reg(uart::kDll), static_cast<std::uint8_t>(divisor));
  outb(Reg(uart::kDlm), static_cast<std::uint8_t>(divisor >> 8));
  outb(Reg(uart::kLcr), lcr);
  cpu_enable_interrupts();
}

void ComSetLineFormat(std::int16_t dataBits, std::int16_t parity, std::int16_t stopBits) {
  if (parity < 0 || parity > 2 || dataBits < 5 || dataBits > 8 || stopBits < 1 || stopBits > 2) return;

  // Word length 5-8 is coded 0-3 in the low two bits.
  auto value = static_cast<std::uint8_t>(dataBits - 5);
  if (stopBits == 2) value |= uart::kLcrTwoStop;
  if (parity == 2) value |= uart::kLcrOddParity;
  if (parity == 1) value |= uart::kLcrEvenParity;

  cpu_disable_interrupts();
  outb(Reg(uart::kLcr), value);
  cpu_enable_interrupts();
}

void ComSetFifo(std::int16_t level) {
  std::uint8_t fcr;
  switch (level) {
    case 1: fcr = uart::kFcrTrigger1; break;
    case 4: fcr = uart::kFcrTrigger4; break;
    case 8: fcr = uart::kFcrTrigger8; break;
    case 14: fcr = uart::kFcrTrigger14; break;
    default: fcr = uart::kFcrOff; break;
  }
  // An 8250 or 16450 has no FIFO and ignores this write; an early 16550
  // shows only one of the two bits, its FIFOs being unusable.
  outb(Reg(uart::kFcr), fcr);
  bool fifosOn = (inb(Reg(uart::kIir)) & uart::kIirFifosOn) == uart::kIirFifosOn;
  comState.sendBlock = fifosOn ? uart::kTransmitFifoSize : 1;
}
