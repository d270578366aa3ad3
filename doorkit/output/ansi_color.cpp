#include "doorkit/output/ansi_color.h"

#include "platform/ascii.h"

namespace {

constexpr std::uint16_t kBlink = 0x80;
constexpr std::uint16_t kBright = 0x08;
constexpr std::uint16_t kColourBits = 0x07;
constexpr int kBackgroundShift = 4;

// Indexed by the PC colour number. The PC counts blue-green-red from the
// lowest bit up and ANSI counts red-green-blue, so blue and red trade places.
constexpr const char* kForeground[8] = {";30", ";34", ";32", ";36", ";31", ";35", ";33", ";37"};
constexpr const char* kBackground[8] = {";40", ";44", ";42", ";46", ";41", ";45", ";43", ";47"};

}  // namespace

[[gnu::hot]] ShortString AnsiColorCode(std::uint16_t attribute) {
  // The reset comes first so that bright and blink left on by an earlier
  // sequence go off; both colours always follow, so the sequence alone fixes
  // the whole attribute.
  ShortString code;
  code.Append(ascii::kEsc);
  code.Append("[0");
  if ((attribute & kBlink) != 0) code.Append(";5");
  if ((attribute & kBright) != 0) code.Append(";1");
  code.Append(kForeground[attribute & kColourBits]);
  code.Append(kBackground[(attribute >> kBackgroundShift) & kColourBits]);
  code.Append(static_cast<std::uint8_t>('m'));
  return code;
}
