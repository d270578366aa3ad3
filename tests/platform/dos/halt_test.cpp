// Ending the program: the end handler runs once, the fatal I/O report, the
// exit code.
#include <gtest/gtest.h>

#include <string>

#include "doorkit/kit_state.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"

namespace {

// Ends the program through Halt, fatal_io_end and io_check, and checks the exit code, the report
// and how often the registered handler ran. In test mode an end throws a HaltException, which
// Catch turns into a value to compare. Handlers take no arguments, so they count their runs and
// get their instructions through globals that SetUp clears. The guard against a second run
// survives a caught end, so independent ends need halt_reset between them. The death tests switch
// throwing off and let a child process really exit.
struct HandlerLog {
  int runs = 0;
  int halt_inside = -1;     // a code to Halt with from inside the handler
  bool write_mark = false;  // writes "HANDLER" on the console
};
HandlerLog g_log;

void CountingHandler() {
  ++g_log.runs;
  if (g_log.write_mark) con_write("HANDLER");
  // Zero is a valid exit code, so a negative value stands for no nested Halt. The run is counted
  // first because Halt does not return here.
  if (g_log.halt_inside >= 0) Halt(g_log.halt_inside);
}

int g_other_runs = 0;
void OtherHandler() { ++g_other_runs; }

void PendingErrorHandler() {
  ++g_log.runs;
  DosTextFile closed;
  // Closing a file that was never opened leaves an error pending, which io_check then turns into a
  // fatal end from inside the handler.
  dos_text_close(closed);
  io_check();
}

// The characters of the whole text screen, row after row.
std::string ScreenText() {
  const std::uint8_t* video = video_memory(0xB800);
  std::string text;
  if (video == nullptr) return text;
  // A cell is two bytes, the character and then its attribute, so a step of two picks out the
  // characters.
  for (int i = 0; i < kScreenBytes; i += 2) text += static_cast<char>(video[i]);
  return text;
}

class HaltTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con_reset_headless();
    halt_reset();
    halt_throw_in_tests(true);
    g_log = HandlerLog{};
    g_other_runs = 0;
    dos_io_result();
  }
  void TearDown() override {
    halt_reset();
    halt_throw_in_tests(false);
    dos_io_result();
  }

  // The exception an end threw, or {-1, false} when none came.
  template <typename End>
  HaltException Catch(End end) {
    try {
      end();
    } catch (const HaltException& e) {
      return e;
    }
    // No test ends with -1, so this value can be told from a real end with code 0.
    return HaltException{-1, false};
  }
};

TEST_F(HaltTest, HaltRunsTheHandlerAndEndsWithTheCode) {
  exit_register(CountingHandler);
  HaltException e = Catch([] { Halt(3); });
  EXPECT_EQ(e.code, 3);
  EXPECT_FALSE(e.fatal_io);
  EXPECT_EQ(g_log.runs, 1);
}

TEST_F(HaltTest, HandlerRunsOnlyOnceAcrossEnds) {
  exit_register(CountingHandler);
  EXPECT_EQ(Catch([] { Halt(0); }).code, 0);
  // A later end still throws its own code; the handler alone is skipped.
  EXPECT_EQ(Catch([] { Halt(1); }).code, 1);
  EXPECT_EQ(Catch([] { fatal_io_end(2); }).code, 2);
  EXPECT_EQ(g_log.runs, 1);
}

TEST_F(HaltTest, HaltInsideTheHandlerFinishesTheEnd) {
  g_log.halt_inside = 7;
  exit_register(CountingHandler);
  HaltException e = Catch([] { Halt(0); });
  // The nested Halt(7) takes over from the outer Halt(0) and does not enter the handler again.
  EXPECT_EQ(e.code, 7);
  EXPECT_EQ(g_log.runs, 1);
  // halt_inside is still 7, so getting 0 here proves that the handler was skipped.
  EXPECT_EQ(Catch([] { Halt(0); }).code, 0);
  EXPECT_EQ(g_log.runs, 1);
}

TEST_F(HaltTest, WithoutAHandlerTheEndStillComes) {
  EXPECT_EQ(Catch([] { Halt(4); }).code, 4);
}

TEST_F(HaltTest, RegisteringAgainReplacesTheHandler) {
  exit_register(CountingHandler);
  exit_register(OtherHandler);
  Catch([] { Halt(0); });
  // There is one slot, not a chain: the first handler is dropped.
  EXPECT_EQ(g_log.runs, 0);
  EXPECT_EQ(g_other_runs, 1);
}

TEST_F(HaltTest, ResetForgetsTheRegistrationAndTheGuard) {
  exit_register(CountingHandler);
  Catch([] { Halt(0); });
  halt_reset();
  Catch([] { Halt(0); });
  // After the reset no handler is registered, so the count stays at 1. Registering again after a
  // second reset brings it to 2, which shows that the guard was cleared as well.
  EXPECT_EQ(g_log.runs, 1);
  halt_reset();
  exit_register(CountingHandler);
  Catch([] { Halt(0); });
  EXPECT_EQ(g_log.runs, 2);
}

TEST_F(HaltTest, FatalIoEndReportsAfterTheHandler) {
  struct Case {
    int number;
    const char* meaning;
  };
  const Case cases[] = {
      {2, "file not found"},
      {3, "path not found"},
      {5, "access denied"},
      {100, "read error"},
      {101, "write error"},
      {103, "file not open"},
      {106, "invalid numeric format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    con_reset_headless();
    // Without this the guard set by the previous row would keep the handler from running, and the
    // mark would be missing.
    halt_reset();
    g_log = HandlerLog{};
    g_log.write_mark = true;
    exit_register(CountingHandler);
    HaltException e = Catch([&] { fatal_io_end(c.number); });
    EXPECT_EQ(e.code, c.number);
    EXPECT_TRUE(e.fatal_io);
    EXPECT_EQ(g_log.runs, 1);
    std::string screen = ScreenText();
    // The trailing space ends the number, so a report of 20 would not pass for 2.
    std::string number = "I/O error " + std::to_string(c.number) + " ";
    std::size_t mark = screen.find("HANDLER");
    std::size_t report = screen.find(number);
    ASSERT_NE(mark, std::string::npos) << screen;
    ASSERT_NE(report, std::string::npos) << screen;
    // The screen is read from top to bottom, so a smaller offset means the handler wrote before
    // the report appeared.
    EXPECT_LT(mark, report);
    EXPECT_NE(screen.find(c.meaning, report), std::string::npos) << screen;
  }
}

TEST_F(HaltTest, IoCheckEndsOnlyWhenAnErrorIsPending) {
  exit_register(CountingHandler);
  EXPECT_EQ(Catch([] { io_check(); }).code, -1);
  EXPECT_EQ(g_log.runs, 0);

  DosTextFile missing;
  // The directory itself is missing, which gives path not found rather than file not found.
  dos_text_open_read(missing, "/nonexistent-dir-for-tests/wall.dat");
  HaltException e = Catch([] { io_check(); });
  EXPECT_EQ(e.code, kDosPathNotFound);
  EXPECT_TRUE(e.fatal_io);
  EXPECT_EQ(g_log.runs, 1);
  // The fatal end consumed the error, so it cannot set off a second one.
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(HaltTest, FatalErrorInsideTheHandlerDoesNotRunItAgain) {
  exit_register(PendingErrorHandler);
  HaltException e = Catch([] { Halt(0); });
  // The fatal end raised inside the handler replaces the code 0 that started it.
  EXPECT_EQ(e.code, kDosFileNotOpen);
  EXPECT_TRUE(e.fatal_io);
  EXPECT_EQ(g_log.runs, 1);
}

using HaltDeathTest = HaltTest;

TEST_F(HaltDeathTest, RealEndExitsWithTheCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, where SetUp has turned throwing on, so it is turned off
  // inside. The parent's setting stays as it was.
  EXPECT_EXIT(
      {
        halt_throw_in_tests(false);
        exit_register(CountingHandler);
        Halt(4);
      },
      ::testing::ExitedWithCode(4), "");
}

TEST_F(HaltDeathTest, RealFatalEndExitsWithTheNumberAndLogsTheReport) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern is matched against the child's standard error, so the report has to reach it as
  // well as the exit code; the brackets are escaped because it is a regular expression.
  EXPECT_EXIT(
      {
        halt_throw_in_tests(false);
        fatal_io_end(2);
      },
      ::testing::ExitedWithCode(2), "I/O error 2 \\(file not found\\)");
}

}  // namespace
