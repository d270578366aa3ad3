#include "doorkit/output/ansi_color.h"

#include <cstddef>
#include <string_view>

namespace {

constexpr std::uint16_t kBlink = 0x80;
constexpr std::uint16_t kBright = 0x08;
constexpr std::uint16_t kColourBits = 0x07;
constexpr int kBackgroundShift = 4;

// Indexed by the PC colour number. The PC counts blue-green-red from the
// lowest bit up and ANSI counts red-green-blue, so blue and red trade places.
// Three bytes each, their length known: a prompt's spinner builds a code at
// every frame.
constexpr std::size_t kColourCodeLength = 3;
constexpr char kForeground[8][kColourCodeLength + 1] = {";30", ";34", ";32", ";36", ";31", ";35", ";33", ";37"};
constexpr char kBackground[8][kColourCodeLength + 1] = {";40", ";44", ";42", ";46", ";41", ";45", ";43", ";47"};
constexpr std::string_view kReset = "\x1B[0";
constexpr std::string_view kBlinkOn = ";5";
constexpr std::string_view kBrightOn = ";1";

}  // namespace

[[gnu::hot]] ShortString AnsiColorCode(std::uint16_t attribute) {
  // The reset comes first so that bright and blink left on by an earlier
  // sequence go off; both colours always follow, so the sequence alone fixes
  // the whole attribute.
  ShortString code;
  code.Append(kReset);
  if ((attribute & kBlink) != 0) code.Append(kBlinkOn);
  if ((attribute & kBright) != 0) code.Append(kBrightOn);
  code.Append(std::string_view(kForeground[attribute & kColourBits], kColourCodeLength));
  code.Append(std::string_view(kBackground[(attribute >> kBackgroundShift) & kColourBits], kColourCodeLength));
  code.Append(static_cast<std::uint8_t>('m'));
  return code;
}
