/*
 * Keeps one controller's state in the caller's Pic: a rising line latches a bit in irr,
 * pic_request picks among the unmasked ones, pic_acknowledge moves the choice into isr, and an end
 * of interrupt clears it there. Nothing here calls a handler, so after a change the caller must
 * ask pic_request again.
 */
#include "platform/pc/pic.h"

void pic_set_line(Pic& pic, int input, bool level) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << input);
  if (level) {
    // A line that stays high after its acknowledge does not request again until it has fallen.
    if ((pic.lines & bit) == 0) pic.irr |= bit;
    pic.lines |= bit;
  } else {
    pic.irr &= static_cast<std::uint8_t>(~bit);
    pic.lines &= static_cast<std::uint8_t>(~bit);
  }
}

std::uint8_t pic_read(const Pic& pic, int offset) {
  if (offset == 1) return pic.imr;
  return pic.read_isr ? pic.isr : pic.irr;
}

void pic_write(Pic& pic, int offset, std::uint8_t value) {
  if (offset == 1) {
    // Awaited initialisation words are used up in this order; only then does a byte set the mask.
    if (pic.expect_icw2) {
      pic.vector_base = static_cast<std::uint8_t>(value & 0xF8);
      pic.expect_icw2 = false;
    } else if (pic.expect_icw3) {
      pic.expect_icw3 = false;
    } else if (pic.expect_icw4) {
      pic.expect_icw4 = false;
    } else {
      pic.imr = value;
    }
    return;
  }
  if (value & kPicIcw1) {
    // Initialisation clears the mask, the in-service bits and the edge latches.
    pic.imr = 0;
    pic.isr = 0;
    // The levels in lines survive, so an input still high must fall and rise to request again.
    pic.irr = 0;
    pic.read_isr = false;
    pic.expect_icw2 = true;
    pic.expect_icw3 = (value & kPicIcw1Single) == 0;
    pic.expect_icw4 = (value & kPicIcw1NeedsIcw4) != 0;
    return;
  }
  if (value & kPicOcw3) {
    if (value & kPicOcw3ReadRegister) pic.read_isr = (value & kPicOcw3ReadIsr) != 0;
    return;
  }
  if ((value & 0xE0) == kPicOcw2SpecificEoi) {
    pic.isr &= static_cast<std::uint8_t>(~(1u << (value & 0x07)));
  } else if ((value & 0xE0) == kPicOcw2Eoi) {
    pic_eoi(pic);
  }
}

int pic_request(const Pic& pic) {
  std::uint8_t wanted = static_cast<std::uint8_t>(pic.irr & ~pic.imr);
  if (wanted == 0) return -1;
  for (int input = 0; input < 8; ++input) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << input);
    // Tested before the request: with isr 0x10, wanted 0x18 gives input 3, but 0x30 gives -1.
    if (pic.isr & bit) return -1;
    if (wanted & bit) return input;
  }
  return -1;
}

void pic_acknowledge(Pic& pic, int input) {
  std::uint8_t bit = static_cast<std::uint8_t>(1u << input);
  pic.irr &= static_cast<std::uint8_t>(~bit);
  pic.isr |= bit;
}

void pic_eoi(Pic& pic) {
  for (int input = 0; input < 8; ++input) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << input);
    if (pic.isr & bit) {
      pic.isr &= static_cast<std::uint8_t>(~bit);
      return;
    }
  }
}
