// The input wait and its watchdogs on the manual clock, with scripted keys
// on a headless console; line input with its echo rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/multitask/multitask.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/time.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/line/line.h"
#include "platform/line/line_script.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/screen_memory.h"

namespace {

// The manual clock counts microseconds, so every moment passed to KeysAt or PushAt is a multiple
// of this.
constexpr std::int64_t kSecond = 1'000'000;

const char* const kIdleText = "Keyboard input time has expired!";
const char* const kTimeUpText = "Sorry, your time has expired!";

// Owns the clock that the kit runs on. SetUp hands it to the kit, opens the door window and only
// then notes the start, so set-up time never counts as waiting. The waits pass in manual time,
// which lets a test cover minutes of idling.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDoorKit(clock_);
    OpenDoorWindow();
    start_ = clock_.NowMicros();
  }
  void TearDown() override { ReleaseDoorKit(); }

  // The difference is cast to double before the division, so fractions of a second survive for the
  // bounds below.
  double SecondsWaited() { return static_cast<double>(clock_.NowMicros() - start_) / kSecond; }

  // The watchdog message as the local screen keeps it: written on row 23,
  // then moved up one row by its own line end.
  void ExpectWatchdogMessage(const char* text) {
    std::string expected(text);
    EXPECT_EQ(TextAt(1, 22, expected.size()), expected);
    // The low four bits are the foreground, 14 for yellow, and the high bits the background, 0 for
    // black. Only the first cell is sampled.
    EXPECT_EQ(AttrAt(1, 22), 0x0E) << "yellow on black";
  }

  ManualClock clock_;
  // Base for SecondsWaited and for the absolute moments given to KeysAt. A test that spends time
  // on preparation takes it again before the wait it measures.
  std::int64_t start_ = 0;
};

// ---- The watchdogs ----------------------------------------------------------

TEST_F(InputTest, IdleEndsAfterThreePeriodsAndASecond) {
  // RunToHalt gives back the halt as a value, or an empty optional when the function returned
  // normally. The has_value check has to come first, since the fields of the halt are read through
  // the optional.
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_FALSE(end->fatal_io);
  // 3 x 61 s of whole-second time of day, then the 1000 ms pause.
  EXPECT_GE(SecondsWaited(), 184.0);
  EXPECT_LT(SecondsWaited(), 184.5);
  ExpectWatchdogMessage(kIdleText);
}

TEST_F(InputTest, IdleNotYetAt182Seconds) {
  // The third period ends at 3 x 61 = 183 s, so a key at 182.9 s comes just in time and the read
  // returns it instead of halting.
  KeysAt(start_ + 182 * kSecond + 900'000, "x");
  std::optional<HaltException> end;
  std::uint8_t key = 0;
  end = RunToHalt([&] { key = DoorReadKey(); });
  EXPECT_FALSE(end.has_value());
  EXPECT_EQ(key, 'x');
  EXPECT_NE(TextAt(1, 22, 8), "Keyboard");
}

TEST_F(InputTest, FunctionKeyStartsTheIdleCountAgain) {
  // The view needs its length because the first byte is NUL, which would end a C string at once.
  // The key comes at 150 s, inside the third period, and the full 184 s are then counted from
  // there, so the halt is due at 334 s. A count that ran on would halt at 184 s.
  KeysAt(start_ + 150 * kSecond, std::string_view("\0\x42", 2));  // F8: no action
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_GE(SecondsWaited(), 150.0 + 184.0);
  EXPECT_LT(SecondsWaited(), 150.0 + 184.5);
  ExpectWatchdogMessage(kIdleText);
}

TEST_F(InputTest, IdlePeriodsCountAcrossMidnight) {
  // Midnight comes 60 s into the first 61 s period, so the time of day falls back to zero while
  // that period is being measured. The door's start time is set again to match the new time of
  // day. SecondsWaited is unaffected because it reads the running microseconds.
  clock_.SetTimeOfDay(23, 59, 0);
  timeState.doorStartTime = clock_.TimeOfDayNow();
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_GE(SecondsWaited(), 184.0);
  EXPECT_LT(SecondsWaited(), 184.5);
  ExpectWatchdogMessage(kIdleText);
}

TEST_F(InputTest, TimeTakenWithF6EndsTheWait) {
  std::string keys;
  // Each append gives its length, as the leading NUL would otherwise add nothing. The fixture's
  // call starts with 60 minutes, so the twelfth key leaves exactly zero.
  for (int i = 0; i < 12; ++i) keys.append("\0\x40", 2);  // 60 minutes in steps of 5
  Keys(keys);
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 0);
  // Only the pause of one second before the halt passes. No idle period has to run out first.
  EXPECT_GE(SecondsWaited(), 1.0);
  EXPECT_LT(SecondsWaited(), 1.5);
  ExpectWatchdogMessage(kTimeUpText);
  // The status line shows the zero as well, so it was drawn again after the keys took the time
  // away.
  EXPECT_EQ(TextAt(66, 25, 14), "Time Left :  0");
}

TEST_F(InputTest, TimeUsedUpWhileWaiting) {
  // 120 s of allowed time plus the one second pause gives 121 s, well before the 184 s at which
  // the idle watchdog would halt. The text checked below tells which of the two ended the wait.
  DoorInfo.minutesAllowed = 2;
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  // Two minutes left run out before the third idle period.
  EXPECT_GE(SecondsWaited(), 121.0);
  EXPECT_LT(SecondsWaited(), 121.5);
  ExpectWatchdogMessage(kTimeUpText);
}

TEST_F(InputTest, TimeUpWritesAtRow23InYellowToo) {
  DoorInfo.minutesAllowed = 0;
  // The cursor is put away from row 23, so a message written at the cursor instead of at its fixed
  // row would show up in these cells.
  con_goto_xy(10, 3);
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  ExpectWatchdogMessage(kTimeUpText);
  EXPECT_EQ(TextAt(10, 3, 5), "     ") << "nothing is written where the cursor was";
}

// With no host to give the time to, the wait sleeps from one thing due to
// the next (an idle period over, a minute used), not second by second.
TEST_F(InputTest, WaitWakesOnlyWhenAWatchdogHasSomethingDue) {
  struct Case {
    const char* name;
    std::int16_t kind;
    int most_wakes;  // over three idle periods and the end's pause
  };
  const Case cases[] = {{"no host: halts until due", 0, 12}, {"a host: every pass released", 2, 100000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDoorKit(clock_);
    OpenDoorWindow();
    multitask.multitaskerKind = c.kind;
    start_ = clock_.NowMicros();
    const int blocks = clock_.blocks();
    auto end = RunToHalt([] { DoorReadKey(); });
    ASSERT_TRUE(end.has_value());
    EXPECT_GE(SecondsWaited(), 184.0);
    EXPECT_LT(SecondsWaited(), 184.5);
    ExpectWatchdogMessage(kIdleText);
    if (c.kind == 0) {
      EXPECT_LE(clock_.blocks() - blocks, c.most_wakes);
    } else {
      EXPECT_GT(clock_.blocks() - blocks, 150) << "a host's wait is the polling one, a wake a second";
    }
  }
}

// ---- The wait ---------------------------------------------------------------

TEST_F(InputTest, LocalKeyReturned) {
  Keys("k");
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_LT(SecondsWaited(), 1.0);
}

TEST_F(InputTest, FunctionKeysAreConsumedNotReturned) {
  // Two function keys of two bytes each and then q, five bytes in all. Each 0x41 key adds five
  // minutes, so 60 becomes 70, and the read goes on until it has a key to return.
  Keys(std::string_view("\0\x41\0\x41q", 5));
  EXPECT_EQ(DoorReadKey(), 'q');
  EXPECT_EQ(DoorInfo.minutesAllowed, 70);
}

TEST_F(InputTest, StatusLineDrawnAtEveryCall) {
  Keys("k");
  DoorReadKey();
  EXPECT_EQ(TextAt(66, 24, 14), "Time On  :   0");
  EXPECT_EQ(TextAt(66, 25, 14), "Time Left : 60");
}

TEST_F(InputTest, StatusLineRefreshedEachIdlePeriod) {
  // The first idle period ends at 61 s and redraws the status line, the key comes one second
  // later. Without that redraw the line would still show the 0 and 60 drawn when the call began.
  KeysAt(start_ + 62 * kSecond, "k");
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_EQ(TextAt(66, 24, 14), "Time On  :   1");
  EXPECT_EQ(TextAt(66, 25, 14), "Time Left : 59");
}

TEST_F(InputTest, NoHostNoRelease) {
  // The key is held back for two seconds so that the wait really idles. With no multitasker set,
  // those passes must leave no host call on record.
  KeysAt(start_ + 2 * kSecond, "k");
  DoorReadKey();
  const char* calls[4];
  EXPECT_EQ(dos_host_calls(calls, 4), 0);
}

TEST_F(InputTest, HostGetsEveryIdlePass) {
  // With this kind set, the idle passes call the host. INT 2Fh with AX=1680h is the usual way for
  // a DOS program to give up the rest of its time slice.
  multitask.multitaskerKind = 2;
  KeysAt(start_ + 2 * kSecond, "k");
  DoorReadKey();
  const char* calls[64];
  int n = dos_host_calls(calls, 64);
  // More than one call shows that the release is repeated during the two seconds and not made once
  // per read.
  EXPECT_GT(n, 1);
  for (int i = 0; i < n; ++i) EXPECT_STREQ(calls[i], "2F:1680");
}

TEST_F(InputTest, KeyPressedConsumesNothing) {
  // Asked before any key, twice with one waiting, and again after the read. The second true answer
  // shows that the first did not take the key.
  EXPECT_FALSE(DoorKeyPressed());
  Keys("a");
  EXPECT_TRUE(DoorKeyPressed());
  EXPECT_TRUE(DoorKeyPressed());
  EXPECT_EQ(DoorReadKey(), 'a');
  EXPECT_FALSE(DoorKeyPressed());
}

TEST_F(InputTest, KeyPressedDrawsNothing) {
  Keys("a");
  EXPECT_TRUE(DoorKeyPressed());
  // The cells where DoorReadKey draws the time left stay blank, so polling for a key has no effect
  // on the screen.
  EXPECT_EQ(TextAt(66, 25, 11), std::string(11, ' '));
}

// ---- Line input -------------------------------------------------------------

TEST_F(InputTest, BackspaceOnEmptyLineEchoesNothing) {
  // The line starts in column 5 so that a wrongly echoed backspace has room to move left. The a
  // must land in column 5 with column 4 untouched, and the CR then takes the cursor to column 1 of
  // row 2.
  con_goto_xy(5, 1);
  Keys("\b\ba\r");
  EXPECT_EQ(DoorReadLine(), "a");
  EXPECT_EQ(TextAt(4, 1, 2), " a");
  EXPECT_EQ(con_where_x(), 1);
  EXPECT_EQ(con_where_y(), 2);
}

TEST_F(InputTest, BackspaceRemovesTheLastCharacter) {
  Keys("ab\b\r");
  EXPECT_EQ(DoorReadLine(), "a");
  // The local interpreter rubs the character out; the caller gets BS alone.
  EXPECT_EQ(TextAt(1, 1, 2), "a ");
}

TEST_F(InputTest, LineSurvivesAFunctionKey) {
  // The literal is split because c is a hex digit and would be taken into the \x41 escape. The
  // length of 6 carries the view past the NUL. The function key acts in the middle of the line,
  // adding five minutes, and leaves no byte in it.
  Keys(
      std::string_view("ab\0\x41"
                       "c\r",
                       6));
  EXPECT_EQ(DoorReadLine(), "abc");
  EXPECT_EQ(DoorInfo.minutesAllowed, 65);
}

// One row of the line input table. The expected screen text usually ends in a blank, which proves
// that nothing was echoed after the last kept character.
struct LineCase {
  const char* name;
  std::string keys;
  std::string line;
  std::string screen;  // row 1 from column 1
};

class InputLineTable : public InputTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(InputLineTable, LineAndEcho) {
  const LineCase& c = GetParam();
  Keys(c.keys);
  // The cursor is still at the top left of the fresh window, so the echo starts in column 1 of row
  // 1.
  ShortString line = DoorReadLine();
  EXPECT_EQ(std::string(line.view()), c.line);
  EXPECT_EQ(TextAt(1, 1, static_cast<int>(c.screen.size())), c.screen);
  EXPECT_EQ(con_where_y(), 2) << "the CR ends the line on both sides";
}

// In DeleteErasesLikeBackspace the line goes ab, a, ac, a, empty, and the third DEL in a row finds
// nothing to erase before z is typed. CrNotStored stops at the first CR and leaves y unread.
// Cursor and function key sequences vanish whole, a lone ESC is dropped while the byte after it is
// kept, and a control byte inside a sequence ends it and still counts itself. Literals are split
// wherever a hex digit follows a \x escape.
INSTANTIATE_TEST_SUITE_P(InputLines, InputLineTable,
                         ::testing::Values(LineCase{"Plain", "abc\r", "abc", "abc "}, LineCase{"Empty", "\r", "", " "},
                                           LineCase{"BackspaceThenType", "ab\bc\r", "ac", "ac "},
                                           LineCase{"BackspacePastStart", "a\b\b\bz\r", "z", "z "},
                                           LineCase{"ControlBytesKept",
                                                    std::string("a\x01\x02"
                                                                "b\r"),
                                                    "a\x01\x02"
                                                    "b",
                                                    "a\x01\x02"
                                                    "b"},
                                           LineCase{"CrNotStored", "x\ry\r", "x", "x "},
                                           LineCase{"DeleteErasesLikeBackspace",
                                                    "ab\x7F"
                                                    "c\x7F\x7F\x7Fz\r",
                                                    "z", "z  "},
                                           LineCase{"CursorKeysUnseen", "a\x1B[Db\x1B[1;5C\r", "ab", "ab "},
                                           LineCase{"EndAndDeleteKeys", "x\x1B[4~y\x1B[3~\r", "xy", "xy "},
                                           LineCase{"ApplicationModeKeys", "\x1BOFz\x1BOP\r", "z", "z "},
                                           LineCase{"LoneEscapeDropped",
                                                    "a\x1B"
                                                    "b\x1B\x1B[Ac\r",
                                                    "abc", "abc "},
                                           LineCase{"CrEndsABrokenSequence", "q\x1B[12\r", "q", "q "},
                                           LineCase{"ControlEndsABrokenSequence", "q\x1B[1\x01r\r", "q\x01r",
                                                    "q\x01r"}),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// ---- Remote calls -----------------------------------------------------------

const char* const kCarrierText = "Loss of Carrier Detected!  Returning to BBS!";

// A wire whose carrier goes away at a set moment of the monotonic clock,
// for a drop that happens while the door is already waiting. Unlike the
// shared DroppingLine it wakes no one: the door finds the drop on its own
// next look.
class QuietDroppingLine final : public LineBackend {
 public:
  // Negative means that the carrier never goes. Otherwise it is the clock value in microseconds
  // from which Carrier answers false, that moment included.
  std::int64_t dropAt = -1;
  std::size_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  std::size_t Send(const std::uint8_t*, std::size_t n) override { return n; }
  bool Carrier() override { return dropAt < 0 || clock_get().NowMicros() < dropAt; }
  bool ClearToSend() override { return true; }
  // As a real serial port: its DCD must be asked for.
  bool asked = false;
  // Off by default, so that tests can compare a line that need not be polled with one that must
  // be.
  bool CarrierMustBeAsked() const override { return asked; }
};

// Adds a caller to the fixture. Port 1 is a scripted line that can deliver bytes and records what
// is sent, port 2 a line that delivers nothing and only loses its carrier. Each test picks one
// through Open.
class InputRemoteTest : public InputTest {
 protected:
  void SetUp() override {
    InputTest::SetUp();
    machine_attach_line(1, &line_);
    machine_attach_line(2, &dropping_);
  }
  // The port is closed while the lines attached to it still exist, and the base tear-down comes
  // last, mirroring SetUp.
  void TearDown() override {
    ComClose();
    machine_reset();
    comState = {};
    InputTest::TearDown();
  }
  void Open(int com) {
    // A baud rate other than zero makes this a remote call. With zero the door would ignore the
    // carrier and the port.
    DoorInfo.baudRate = 19200;
    DoorInfo.comPort = static_cast<std::int16_t>(com);
    ComOpen(static_cast<std::int16_t>(com));
    ComSetParams(19200, 8, 0, 1);
    start_ = clock_.NowMicros();
  }
  // Lets pushed bytes cross the wire into the receive ring.
  void Settle() { machine_delay_ms(20); }
  // The flush comes first so that bytes still on their way out are recorded before the script is
  // read.
  std::string Sent() {
    machine_flush();
    return line_.Sent();
  }

  ScriptedLine line_;
  QuietDroppingLine dropping_;
};

TEST_F(InputRemoteTest, CarrierGoneBeforeTheWaitEndsAtOnce) {
  Open(1);
  line_.SetCarrier(false);
  Settle();
  // Settling took 20 ms of manual time, which must not count towards the 0.1 s limit below.
  start_ = clock_.NowMicros();
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_FALSE(end->fatal_io);
  EXPECT_LT(SecondsWaited(), 0.1) << "no pause before this end";
  ExpectWatchdogMessage(kCarrierText);
  // The caller's side gets it too, whether or not anyone is left to read it.
  std::string sent = Sent();
  // This is the ANSI sequence for row 23, column 1. Searching for the text from that point on
  // proves the order, cursor first and message after it.
  std::size_t at = sent.find("\x1b[23;1H");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(sent.find(kCarrierText, at), std::string::npos);
}

// A caller who hangs up while the door already waits is noticed at the next
// pass of the wait, long before the idle limit; the line that wakes no one
// is found within the second the idle wait sleeps.
TEST_F(InputRemoteTest, CarrierDropDuringTheWaitEndsItAtOnce) {
  Open(2);
  dropping_.dropAt = start_ + 10 * kSecond;
  // A tripwire: had the wait gone on past the drop, this key would have raised the minutes from 60
  // to 65.
  KeysAt(start_ + 100 * kSecond, std::string_view("\0\x41", 2));
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_EQ(end->code, 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 60) << "ended before the F7";
  EXPECT_GE(SecondsWaited(), 10.0);
  EXPECT_LT(SecondsWaited(), 11.01);
  ExpectWatchdogMessage(kCarrierText);
}

// On a real serial port nothing wakes the door when DCD drops: the waiting
// machine asks for it often enough that the drop is still found at once.
TEST_F(InputRemoteTest, ADroppedDcdOnASerialPortIsFoundWithinMilliseconds) {
  Open(2);
  dropping_.asked = true;
  // Between two seconds of the time of day, which a waiting door would
  // otherwise sleep to.
  dropping_.dropAt = start_ + 10 * kSecond + 300'000;
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_GE(SecondsWaited(), 10.3);
  EXPECT_LT(SecondsWaited(), 10.306);
  ExpectWatchdogMessage(kCarrierText);
}

// Bytes the caller sent before the carrier went are read first: a comment
// typed just before the hang-up is whole.
TEST_F(InputRemoteTest, BytesSentBeforeTheHangUpAreReadFirst) {
  DoorInfo.baudRate = 19200;
  // The wrapper takes its bytes from line_ and adds a carrier that can drop at a set time. It
  // replaces line_ on port 1 before the port is opened.
  DroppingLine wire(line_, clock_);
  machine_attach_line(1, &wire);
  Open(1);
  line_.PushAt(start_ + 2 * kSecond, "the last words said, more than a FIFO holds\r");
  // One millisecond at 19200 baud and ten bits per byte is time for about two of the 44 bytes, so
  // the carrier goes while the line is still arriving.
  wire.DropCarrierAt(start_ + 2 * kSecond + 1000);
  EXPECT_EQ(DoorReadLine(), "the last words said, more than a FIFO holds");
  // With the bytes used up, the next read has only the missing carrier to act on and halts.
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  EXPECT_LT(SecondsWaited(), 2.1);
  ExpectWatchdogMessage(kCarrierText);
  // The wrapper is a local object, so port 1 is given back to line_ before the wrapper goes out of
  // scope and before TearDown closes the port.
  machine_attach_line(1, &line_);
}

TEST_F(InputRemoteTest, IdleMessageGoesToTheCaller) {
  Open(1);
  auto end = RunToHalt([] { DoorReadKey(); });
  ASSERT_TRUE(end.has_value());
  std::string sent = Sent();
  std::size_t at = sent.find("\x1b[23;1H");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(sent.find(kIdleText, at), std::string::npos);
}

TEST_F(InputRemoteTest, CallerByteReturned) {
  Open(1);
  line_.PushAt(start_ + 5 * kSecond, "c");
  EXPECT_EQ(DoorReadKey(), 'c');
  EXPECT_GE(SecondsWaited(), 5.0);
  EXPECT_LT(SecondsWaited(), 5.5);
}

TEST_F(InputRemoteTest, NulFromTheCallerIsAKeyLikeAnyOther) {
  Open(1);
  // The length is passed because a C string could not carry a NUL. From the local keyboard a NUL
  // opens a two-byte function key, but from the caller it is returned as it is and the minutes
  // stay at 60.
  line_.Push(reinterpret_cast<const std::uint8_t*>("\0"), 1);
  EXPECT_EQ(DoorReadKey(), 0);
  EXPECT_EQ(DoorInfo.minutesAllowed, 60);
}

TEST_F(InputRemoteTest, NulStoredInTheLine) {
  Open(1);
  line_.Push(reinterpret_cast<const std::uint8_t*>("a\0b\r"), 4);
  ShortString line = DoorReadLine();
  // The size is asserted before the indexing, so a line cut short at the NUL fails here and is not
  // read past its end.
  ASSERT_EQ(line.size(), 3u);
  EXPECT_EQ(line[0], 'a');
  EXPECT_EQ(line[1], 0);
  EXPECT_EQ(line[2], 'b');
}

TEST_F(InputRemoteTest, LocalKeyWinsOverAWaitingCallerByte) {
  Open(1);
  line_.Push("c");
  Settle();
  // Makes sure that the caller's byte is already in the ring before the local key is queued.
  // Otherwise the local key would win merely by being first.
  ASSERT_TRUE(ComCharReady());
  Keys("k");
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_EQ(DoorReadKey(), 'c');
}

TEST_F(InputRemoteTest, BackspaceOnEmptyLineSendsNothing) {
  Open(1);
  line_.Push("\b\bhi\b!\r");
  EXPECT_EQ(DoorReadLine(), "h!");
  std::string sent = Sent();
  ASSERT_GE(sent.size(), 4u);
  // Had the two leading backspaces been echoed, the output would begin with them. The third one
  // has h and i before it and is sent on.
  EXPECT_EQ(sent.substr(0, 4), "hi\b!") << "echo: the first two BS were on an empty line";
  EXPECT_NE(sent.find("\r\n", 4), std::string::npos);
}

TEST_F(InputRemoteTest, AKeySequenceSplitOverReadsIsStillOneUnit) {
  Open(1);
  std::int64_t t = clock_.NowMicros();
  // The five pieces come 200 ms apart and cut two End keys, ESC [ 4 ~ and ESC O F, at different
  // places. The reader has to remember how far it got in a sequence while it waits for more.
  line_.PushAt(t + 100'000, "a\x1B");
  line_.PushAt(t + 300'000, "[");
  line_.PushAt(t + 500'000, "4");
  line_.PushAt(t + 700'000, "~b\x1B");
  line_.PushAt(t + 900'000, "OFc\r");
  EXPECT_EQ(DoorReadLine(), "abc");
  EXPECT_EQ(Sent().substr(0, 3), "abc") << "nothing of the keys is echoed";
}

TEST_F(InputRemoteTest, ALimitedLineRingsTheBellInsteadOfEchoingPastIt) {
  Open(1);
  std::string typed(6, 'x');
  // Six x fill the line, Y and Z are refused with a bell each, DEL removes the last x and goes out
  // as BS, and q takes the free place. That makes 6 + 2 + 1 + 1 = 10 bytes of echo.
  line_.Push((typed + "YZ\x7Fq\r").c_str());
  ShortString line = DoorReadLine(6);
  EXPECT_EQ(line.view(), "xxxxxq");
  std::string sent = Sent();
  EXPECT_EQ(sent.substr(0, 10), "xxxxxx\a\a\bq") << "the caller sees what is kept";
}

TEST_F(InputRemoteTest, TheLineKeeps255AndEchoesThe256th) {
  Open(1);
  std::string typed(255, 'x');
  // Z is the 256th character: it is echoed on both sides but not stored. Three rows of 80 take 240
  // characters, so the 16 that remain end with Z in column 16 of row 4.
  typed += "Z\r";
  line_.Push(typed.c_str());
  ShortString line = DoorReadLine();
  EXPECT_EQ(line.size(), 255u);
  EXPECT_EQ(line.view(), std::string(255, 'x'));
  // 256 echoed characters fill three rows and 16 cells of the fourth.
  EXPECT_EQ(TextAt(15, 4, 3), "xZ ");
  std::string sent = Sent();
  EXPECT_EQ(sent.substr(0, 256), typed.substr(0, 256));
}

TEST_F(InputRemoteTest, KeyPressedSeesTheCallerByteAndLeavesIt) {
  Open(1);
  EXPECT_FALSE(DoorKeyPressed());
  line_.Push("z");
  Settle();
  EXPECT_TRUE(DoorKeyPressed());
  EXPECT_TRUE(DoorKeyPressed());
  EXPECT_TRUE(ComCharReady());
  EXPECT_EQ(DoorReadKey(), 'z');
  EXPECT_FALSE(DoorKeyPressed());
}

TEST_F(InputRemoteTest, LocalCallNeitherTestsTheCarrierNorReadsTheRing) {
  Open(1);
  // The port is opened as for a remote call and only then is the rate set to zero. So a lost
  // carrier and a waiting byte are both there to be noticed, and a local call must react to
  // neither.
  DoorInfo.baudRate = 0;
  line_.SetCarrier(false);
  line_.Push("c");
  Settle();
  EXPECT_FALSE(DoorKeyPressed());
  KeysAt(start_ + 3 * kSecond, "k");
  EXPECT_EQ(DoorReadKey(), 'k');
  EXPECT_GE(SecondsWaited(), 3.0);
  EXPECT_TRUE(ComCharReady()) << "the caller's byte is still in the ring";
}

}  // namespace
