// The local keyboard: how terminal keys become PC key bytes, and the
// scripted queue a headless console delivers.
#define NCURSES_NOMACROS  // the key codes only
#include <curses.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace {

// Checks the path from a key on the local terminal to the bytes a PC program reads. The table
// cases feed curses key codes and characters to the translator, and the Alt cases look up scan
// codes by letter. The queue tests script bytes into a headless console and read them back through
// kbd_key_pressed and kbd_read_key. Timed keys depend on the installed clock, so the queue fixture
// puts a manual clock in place before each test and takes it out afterwards.
struct KeyCase {
  const char* name;
  bool function_key;
  std::uint32_t code;
  std::vector<std::uint8_t> bytes;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class KeyboardTranslateTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyboardTranslateTest, GivesThePcKeyBytes) {
  const KeyCase& c = GetParam();
  // The 0xEE filler is no expected value in the table, so a byte that is counted but not written
  // shows up as a mismatch.
  std::uint8_t out[2] = {0xEE, 0xEE};
  const int n = kbd_translate_key(c.function_key, c.code, out);
  // The count has to be fatal: the next line reads out + n, which is valid only for n from 0 to 2.
  ASSERT_EQ(n, static_cast<int>(c.bytes.size()));
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + n), c.bytes);
}

// Shifted function keys follow in banks of twelve: KEY_F(13) is Shift-F1, KEY_F(34) is Ctrl-F10
// (24 + 10) and KEY_F(60) is Alt-F12 (48 + 12). KEY_F(40) lies in the bank between Ctrl and Alt
// and yields no bytes. An extended key is a zero followed by a scan code, which is why character 0
// cannot go out alone and becomes 00 03.
const KeyCase kKeyCases[] = {
    // The sysop's keys.
    {"F6", true, KEY_F(6), {0x00, 0x40}},
    {"F7", true, KEY_F(7), {0x00, 0x41}},
    {"F9", true, KEY_F(9), {0x00, 0x43}},
    {"F10", true, KEY_F(10), {0x00, 0x44}},
    {"Home", true, KEY_HOME, {0x00, 0x47}},
    // The other extended keys.
    {"F1", true, KEY_F(1), {0x00, 0x3B}},
    {"F11", true, KEY_F(11), {0x00, 0x85}},
    {"F12", true, KEY_F(12), {0x00, 0x86}},
    {"ShiftF1", true, KEY_F(13), {0x00, 0x54}},
    {"CtrlF10", true, KEY_F(34), {0x00, 0x67}},
    {"AltF12", true, KEY_F(60), {0x00, 0x8C}},
    {"Up", true, KEY_UP, {0x00, 0x48}},
    {"PageUp", true, KEY_PPAGE, {0x00, 0x49}},
    {"Left", true, KEY_LEFT, {0x00, 0x4B}},
    {"Right", true, KEY_RIGHT, {0x00, 0x4D}},
    {"End", true, KEY_END, {0x00, 0x4F}},
    {"Down", true, KEY_DOWN, {0x00, 0x50}},
    {"PageDown", true, KEY_NPAGE, {0x00, 0x51}},
    {"Insert", true, KEY_IC, {0x00, 0x52}},
    {"Delete", true, KEY_DC, {0x00, 0x53}},
    {"ShiftTab", true, KEY_BTAB, {0x00, 0x0F}},
    // Enter and Backspace in each form a terminal sends them.
    {"KeypadEnter", true, KEY_ENTER, {0x0D}},
    {"Return", false, '\r', {0x0D}},
    {"LineFeed", false, '\n', {0x0D}},
    {"BackspaceKey", true, KEY_BACKSPACE, {0x08}},
    {"Delete127", false, 127, {0x08}},
    {"CtrlH", false, 8, {0x08}},
    // Ordinary characters.
    {"Letter", false, 'a', {'a'}},
    {"Escape", false, 27, {0x1B}},
    {"CtrlC", false, 3, {0x03}},
    {"EAcute", false, U'\u00E9', {0x82}},
    {"LightShade", false, U'\u2591', {0xB0}},
    {"BoxCorner", false, U'\u2554', {0xC9}},
    {"CtrlAt", false, 0, {0x00, 0x03}},
    // Nothing the PC could show or name.
    {"EuroSignDropped", false, U'\u20AC', {}},
    {"EmojiDropped", false, U'\U0001F600', {}},
    {"ResizeIsNoKey", true, KEY_RESIZE, {}},
    {"UnknownFunctionKey", true, KEY_F(40), {}},
    {"MouseIsNoKey", true, KEY_MOUSE, {}},
};

// The name becomes part of the test name, so each must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardTranslateTest, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A result of 0 means that Alt with this character has no scan code. Letters ignore case, and the
// digit row runs from 0x78 for '1' to 0x80 for '9', with '0' after it at 0x81.
TEST(KeyboardAltTest, LettersByTheirPlaceOnTheKeyboard) {
  const struct {
    std::uint32_t ch;
    std::uint8_t scan;
  } cases[] = {
      {'d', 0x20}, {'D', 0x20}, {'a', 0x1E}, {'q', 0x10}, {'p', 0x19}, {'l', 0x26},
      {'z', 0x2C}, {'x', 0x2D}, {'m', 0x32}, {'1', 0x78}, {'9', 0x80}, {'0', 0x81},
      {'-', 0x82}, {'=', 0x83}, {'[', 0x00}, {27, 0x00},  {' ', 0x00}, {U'\u00E9', 0x00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kbd_alt_scan_code(c.ch), c.scan) << "Alt with " << c.ch;
  }
}

// The bounds are the codes of Q (0x10) and M (0x32), the first and last letter keys in scan code
// order.
TEST(KeyboardAltTest, EveryLetterHasItsOwnScanCode) {
  bool seen[256] = {};
  for (char ch = 'a'; ch <= 'z'; ++ch) {
    const std::uint8_t scan = kbd_alt_scan_code(static_cast<std::uint32_t>(ch));
    EXPECT_GE(scan, 0x10) << ch;
    EXPECT_LE(scan, 0x32) << ch;
    EXPECT_FALSE(seen[scan]) << ch << " shares " << int{scan};
    seen[scan] = true;
  }
}

class KeyboardQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    machine_reset();
    clock_install(&clock_);
    con_reset_headless();
  }
  // The clock is uninstalled here because clock_ is destroyed with the fixture right after, and
  // the global pointer would dangle.
  void TearDown() override {
    con_reset_headless();
    clock_install(nullptr);
    machine_reset();
  }
  ManualClock clock_;
};

TEST_F(KeyboardQueueTest, HeadlessWithoutScriptHasNoKey) {
  EXPECT_FALSE(kbd_key_pressed());
  // With no terminal there is no descriptor to wait on, which -1 stands for.
  EXPECT_EQ(con_key_fd(), -1);
}

TEST_F(KeyboardQueueTest, KeyPressedConsumesNothingAndKeysComeInOrder) {
  kbd_script("ab");
  EXPECT_TRUE(kbd_key_pressed());
  EXPECT_TRUE(kbd_key_pressed());
  EXPECT_EQ(kbd_read_key(), 'a');
  EXPECT_TRUE(kbd_key_pressed());
  EXPECT_EQ(kbd_read_key(), 'b');
  EXPECT_FALSE(kbd_key_pressed());
}

TEST_F(KeyboardQueueTest, ExtendedKeysComeAsZeroThenScanCode) {
  // F6, a plain letter and Alt-D. The length is passed separately because the zero bytes are data
  // and not an end mark.
  const std::uint8_t keys[] = {0x00, 0x40, 'y', 0x00, 0x20};
  kbd_script(keys, 5);
  for (std::uint8_t want : keys) {
    // A key must also be reported between the two halves of an extended key, or a caller would
    // lose the scan code.
    ASSERT_TRUE(kbd_key_pressed());
    EXPECT_EQ(kbd_read_key(), want);
  }
  EXPECT_FALSE(kbd_key_pressed());
}

TEST_F(KeyboardQueueTest, ResetEmptiesTheScript) {
  kbd_script("abc");
  con_reset_headless();
  EXPECT_FALSE(kbd_key_pressed());
}

// The moment itself counts as due: one microsecond before it the key is still hidden, and at
// exactly 2,000,000 it is there.
TEST_F(KeyboardQueueTest, TimedKeysWaitForTheirMoment) {
  const std::int64_t at = clock_.NowMicros() + 2'000'000;
  const std::uint8_t key = 'k';
  kbd_script_at(at, &key, 1);
  EXPECT_FALSE(kbd_key_pressed());
  clock_.Advance(1'999'999);
  EXPECT_FALSE(kbd_key_pressed());
  clock_.Advance(1);
  EXPECT_TRUE(kbd_key_pressed());
  EXPECT_EQ(kbd_read_key(), 'k');
}

TEST_F(KeyboardQueueTest, TimedKeyAsksTheManualClockToWakeThere) {
  const std::int64_t at = clock_.NowMicros() + 3'000'000;
  const std::uint8_t key = 'w';
  kbd_script_at(at, &key, 1);
  // The deadline is a minute past the key and there are no descriptors, so stopping at the key's
  // time proves that the queue registered a wake-up with the clock.
  clock_.Block(at + 60'000'000, nullptr, 0);
  EXPECT_EQ(clock_.NowMicros(), at);
}

TEST_F(KeyboardQueueTest, ReadKeyWaitsForATimedKey) {
  const std::int64_t at = clock_.NowMicros() + 500'000;
  const std::uint8_t keys[] = {0x00, 0x44};
  kbd_script_at(at, keys, 2);
  // Nothing in the test advances the clock, so the read itself has to wait until the key is due.
  EXPECT_EQ(kbd_read_key(), 0x00);
  EXPECT_GE(clock_.NowMicros(), at);
  EXPECT_EQ(kbd_read_key(), 0x44);
}

TEST_F(KeyboardQueueTest, FullQueueDropsWhatDoesNotFit) {
  std::uint8_t many[300];
  for (int i = 0; i < 300; ++i) many[i] = static_cast<std::uint8_t>('a' + i % 26);
  kbd_script(many, 300);
  int taken = 0;
  while (kbd_key_pressed()) {
    // Shows that the newest bytes are the ones dropped. Had the queue discarded the oldest 44
    // instead, the first read would give 's' (44 % 26 = 18) and not 'a'.
    EXPECT_EQ(kbd_read_key(), many[taken]);
    ++taken;
  }
  EXPECT_EQ(taken, 256);
}

}  // namespace
