// An 8259A programmable interrupt controller, as the PC has two of: the
// master at 20h/21h takes IRQ 0-7, the slave at A0h/A1h takes IRQ 8-15 and
// signals the master on its input 2. Inputs are edge-triggered, priorities
// fixed (input 0 highest), nesting full: an input in service holds back
// itself and every input of lower priority until its end of interrupt.
#pragma once

#include <cstdint>

#include "platform/pc/registers.h"

struct Pic {
  std::uint8_t irr = 0;  // requests latched on a rising edge
  std::uint8_t isr = 0;  // in service until the end of interrupt
  std::uint8_t imr = 0xFF;
  std::uint8_t lines = 0;  // the inputs' present levels
  std::uint8_t vector_base = kPicMasterVectorBase;
  bool read_isr = false;  // what a command-port read shows (OCW3)
  // Initialisation words still expected on the data port after ICW1.
  bool expect_icw2 = false;
  bool expect_icw3 = false;
  bool expect_icw4 = false;
};

// An input's level. A rising edge latches the request; a request whose line
// falls before it is acknowledged is withdrawn.
void pic_set_line(Pic& pic, int input, bool level);
// offset 0: the command port (IRR or ISR, as OCW3 chose), 1: the mask.
std::uint8_t pic_read(const Pic& pic, int offset);
void pic_write(Pic& pic, int offset, std::uint8_t value);
// The input whose interrupt the controller would signal now, or -1: the
// highest-priority unmasked request with nothing of equal or higher
// priority in service.
int pic_request(const Pic& pic);
// The processor takes the interrupt: the request moves into service.
void pic_acknowledge(Pic& pic, int input);
// Non-specific end of interrupt: the highest-priority input in service.
void pic_eoi(Pic& pic);
