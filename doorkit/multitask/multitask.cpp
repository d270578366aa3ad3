#include "doorkit/multitask/multitask.h"

#include "doorkit/kit_state.h"
#include "platform/dos/dos.h"

namespace {

// The set-date registers spell "DESQ"; plain DOS refuses that date with FFh.
constexpr std::uint16_t kDesqviewCx = 0x4445;
constexpr std::uint16_t kDesqviewDx = 0x5351;
constexpr std::uint8_t kDateRefused = 0xFF;

// AL after int 2Fh AX=1600h: below 3 no enhanced-mode Windows; 80h and FFh
// are the answers of Windows/386 2.x and of no Windows at all.
constexpr std::uint8_t kWindowsEnhancedMin = 0x03;
constexpr std::uint8_t kWindowsNotEnhanced = 0x80;
constexpr std::uint8_t kWindowsOld = 0xFF;

// OS/2 2.x reports its DOS box as version 20.xx; 2.1 and later as 20.10 up.
constexpr std::uint8_t kOs2Major = 20;
constexpr std::uint8_t kOs21Minor = 10;

// DESQview API: switch to its stack, give up the slice, switch back.
constexpr std::uint16_t kDvBeginCritical = 0x101A;
constexpr std::uint16_t kDvPause = 0x1000;
constexpr std::uint16_t kDvEndCritical = 0x1025;

constexpr std::int16_t kKindCount = 5;

bool TestNone() { return false; }
bool TestDesqview() { return dos_set_date_probe(kDesqviewCx, kDesqviewDx) != kDateRefused; }
bool TestWindows() {
  std::uint8_t al = int2f_1600();
  return al >= kWindowsEnhancedMin && al != kWindowsNotEnhanced && al != kWindowsOld;
}
bool TestOs20() {
  DosVersion v = dos_get_version();
  return v.major >= kOs2Major && v.minor < kOs21Minor;
}
bool TestOs21() {
  DosVersion v = dos_get_version();
  return v.major >= kOs2Major && v.minor >= kOs21Minor;
}

void ReleaseNone() {}
void ReleaseDesqview() {
  int15_call(kDvBeginCritical);
  int15_call(kDvPause);
  int15_call(kDvEndCritical);
}
// Windows and OS/2 2.0 both take the virtual machine's idle call.
void ReleaseVirtualMachine() { int2f_1680(); }
void ReleaseOs21() { os2_idle_call(); }

using HostTest = bool (*)();
using HostRelease = void (*)();

// Indexed by the kind; entry 0 stands for no host.
constexpr HostTest kHostTests[kKindCount] = {TestNone, TestDesqview, TestWindows, TestOs20, TestOs21};
constexpr HostRelease kHostReleases[kKindCount] = {ReleaseNone, ReleaseDesqview, ReleaseVirtualMachine,
                                                   ReleaseVirtualMachine, ReleaseOs21};

}  // namespace

std::int16_t DetectMultitasker() {
  // The earliest test a host passes names it: DESQview can also look like
  // Windows to the later tests.
  for (std::int16_t kind = 1; kind < kKindCount; ++kind) {
    if (kHostTests[kind]()) {
      multitask.multitaskerKind = kind;
      return kind;
    }
  }
  return 0;
}

void ReleaseTimeSlice() {
  std::int16_t kind = multitask.multitaskerKind;
  if (kind < 0 || kind >= kKindCount) return;
  kHostReleases[kind]();
}

bool MultitaskerPresent() { return multitask.multitaskerKind != 0; }
