// The local keyboard: one queue of PC key bytes, fed by the terminal (keys
// as ncurses reports them, turned into the PC's codes) or by a test's
// script, each byte with the moment it becomes available.
#define NCURSES_NOMACROS  // only the key codes are wanted here
#include <curses.h>

#include <cstdint>

#include "platform/ascii.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/cp437.h"
#include "platform/console/console_backend.h"

namespace {

constexpr std::uint8_t kCtrlAtScan = 0x03;  // Ctrl-@ (NUL) comes as an extended key

// PC scan codes of the extended keys.
constexpr std::uint8_t kScanF1 = 0x3B;        // F1-F10: 3Bh-44h
constexpr std::uint8_t kScanF11 = 0x85;       // F11/F12: 85h/86h, one apart like every pair below
constexpr std::uint8_t kScanShiftF1 = 0x54;   // Shift-F1-F10: 54h-5Dh
constexpr std::uint8_t kScanCtrlF1 = 0x5E;    // Ctrl-F1-F10: 5Eh-67h
constexpr std::uint8_t kScanAltF1 = 0x68;     // Alt-F1-F10: 68h-71h
constexpr std::uint8_t kScanShiftF11 = 0x87;  // F11/F12 pairs: Shift 87h/88h,
constexpr std::uint8_t kScanCtrlF11 = 0x89;   // Ctrl 89h/8Ah,
constexpr std::uint8_t kScanAltF11 = 0x8B;    // Alt 8Bh/8Ch
constexpr std::uint8_t kScanShiftTab = 0x0F;
constexpr std::uint8_t kScanHome = 0x47;
constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPageUp = 0x49;
constexpr std::uint8_t kScanLeft = 0x4B;
constexpr std::uint8_t kScanCentre = 0x4C;  // keypad 5
constexpr std::uint8_t kScanRight = 0x4D;
constexpr std::uint8_t kScanEnd = 0x4F;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPageDown = 0x51;
constexpr std::uint8_t kScanInsert = 0x52;
constexpr std::uint8_t kScanDelete = 0x53;

// Function keys as terminfo numbers them on xterm and its kin: 1-12 plain,
// 13-24 with Shift, 25-36 with Ctrl, 49-60 with Alt.
std::uint8_t function_key_scan(int n) {
  const int group = (n - 1) / 12;
  const int key = (n - 1) % 12;  // 0-11
  static constexpr std::uint8_t kTenBase[] = {kScanF1, kScanShiftF1, kScanCtrlF1, 0, kScanAltF1};
  static constexpr std::uint8_t kElevenBase[] = {kScanF11, kScanShiftF11, kScanCtrlF11, 0, kScanAltF11};
  if (group < 0 || group > 4 || kTenBase[group] == 0) return 0;
  if (key < 10) return static_cast<std::uint8_t>(kTenBase[group] + key);
  return static_cast<std::uint8_t>(kElevenBase[group] + key - 10);
}

std::uint8_t editing_key_scan(std::uint32_t code) {
  switch (code) {
    case KEY_HOME:
    case KEY_A1: return kScanHome;
    case KEY_UP: return kScanUp;
    case KEY_PPAGE:
    case KEY_A3: return kScanPageUp;
    case KEY_LEFT: return kScanLeft;
    case KEY_B2: return kScanCentre;
    case KEY_RIGHT: return kScanRight;
    case KEY_END:
    case KEY_C1: return kScanEnd;
    case KEY_DOWN: return kScanDown;
    case KEY_NPAGE:
    case KEY_C3: return kScanPageDown;
    case KEY_IC: return kScanInsert;
    case KEY_DC: return kScanDelete;
    case KEY_BTAB: return kScanShiftTab;
    default: return 0;
  }
}

// The key bytes, with the moment each becomes available (0: at once).
struct KeyQueue {
  static constexpr int kCapacity = 256;
  std::uint8_t bytes[kCapacity] = {};
  std::int64_t at[kCapacity] = {};
  int head = 0;
  int count = 0;
  bool scripted = false;  // a test gave the headless console its keys
};
KeyQueue g_keys;

bool front_available() {
  if (g_keys.count == 0) return false;
  const std::int64_t at = g_keys.at[g_keys.head];
  return at == 0 || clock_get().NowMicros() >= at;
}

}  // namespace

// ---- Translation ----------------------------------------------------------------

std::uint8_t kbd_alt_scan_code(std::uint32_t ch) {
  // The letters by their place on the keyboard: the Q, A and Z rows.
  static constexpr std::uint8_t kLetters[26] = {
      0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
  };
  if (ch >= 'a' && ch <= 'z') return kLetters[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetters[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(0x78 + (ch - '1'));
  if (ch == '0') return 0x81;
  if (ch == '-') return 0x82;
  if (ch == '=') return 0x83;
  return 0;
}

int kbd_translate_key(bool function_key, std::uint32_t code, std::uint8_t out[2]) {
  std::uint8_t scan = 0;
  if (function_key) {
    if (code == KEY_ENTER) {
      out[0] = ascii::kCr;
      return 1;
    }
    if (code == KEY_BACKSPACE) {
      out[0] = ascii::kBs;
      return 1;
    }
    if (code > KEY_F0 && code <= static_cast<std::uint32_t>(KEY_F(60))) {
      scan = function_key_scan(static_cast<int>(code - KEY_F0));
    } else {
      scan = editing_key_scan(code);
    }
  } else {
    if (code == '\r' || code == '\n') {
      out[0] = ascii::kCr;
      return 1;
    }
    if (code == ascii::kDel || code == ascii::kBs) {
      out[0] = ascii::kBs;
      return 1;
    }
    if (code == 0) {
      scan = kCtrlAtScan;
    } else {
      const int byte = unicode_to_cp437(static_cast<char32_t>(code));
      if (byte < 0) return 0;
      out[0] = static_cast<std::uint8_t>(byte);
      return 1;
    }
  }
  if (scan == 0) return 0;
  out[0] = kKeyExtended;
  out[1] = scan;
  return 2;
}

// ---- The queue ---------------------------------------------------------------------

void kbd_queue_push(const std::uint8_t* bytes, int n, std::int64_t at_micros) {
  if (n <= 0 || g_keys.count + n > KeyQueue::kCapacity) return;
  for (int i = 0; i < n; ++i) {
    const int slot = (g_keys.head + g_keys.count) % KeyQueue::kCapacity;
    g_keys.bytes[slot] = bytes[i];
    g_keys.at[slot] = at_micros;
    ++g_keys.count;
  }
}

void kbd_queue_clear() { g_keys = KeyQueue{}; }
bool kbd_queue_empty() { return g_keys.count == 0; }

bool kbd_queue_scripted() { return g_keys.scripted; }

// ---- The keyboard --------------------------------------------------------------------

[[gnu::hot]] bool kbd_key_pressed() {
  // The machine may paint the screen from here; painting never asks for keys,
  // so nothing comes back in.
  con_hook_poll();
  con_clear_activity_note();
  if (con_terminal_active()) term_pump_keys();
  return front_available();
}

std::uint8_t kbd_read_key() {
  if (!front_available()) {
    // The sysop is about to wait for the screen; show it first.
    con_render();
    while (!kbd_key_pressed()) {
      // The one wait of the keyboard's own (a local logon's name).
      con_hook_waiting();
    }
  }
  const std::uint8_t key = g_keys.bytes[g_keys.head];
  g_keys.head = (g_keys.head + 1) % KeyQueue::kCapacity;
  --g_keys.count;
  con_hook_activity();
  return key;
}

void kbd_script(const std::uint8_t* bytes, int n) {
  g_keys.scripted = true;
  for (int i = 0; i < n; ++i) kbd_queue_push(bytes + i, 1, 0);
}

void kbd_script(const char* bytes) {
  g_keys.scripted = true;
  for (const char* p = bytes; *p != '\0'; ++p) {
    const auto b = static_cast<std::uint8_t>(*p);
    kbd_queue_push(&b, 1, 0);
  }
}

void kbd_script_at(std::int64_t micros, const std::uint8_t* bytes, int n) {
  // 0 means "at once" in the queue; a time that early is at once anyway.
  const std::int64_t at = micros > 0 ? micros : 1;
  g_keys.scripted = true;
  for (int i = 0; i < n; ++i) kbd_queue_push(bytes + i, 1, at);
  if (auto* manual = dynamic_cast<ManualClock*>(&clock_get())) manual->WakeAt(micros);
}

int con_key_fd() { return term_key_fd(); }
