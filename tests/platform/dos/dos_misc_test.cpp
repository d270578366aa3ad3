// The command line, time, environment, directory, running a program, the
// signal swap and the multitasker probes.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "tests/support/scratch_dir.h"

namespace {

// Exercises the calls that reach the process around the program: its arguments, environment,
// working directory, children, signal handlers and simulated host. Nearly everything they touch is
// process-wide, so the tests save the state first and put it back afterwards. Programs are run as
// small shell scripts which leave a file behind, and reading that file shows what the child really
// received. The host probes answer from a script set by dos_script_host, which also empties their
// call log.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Returns an empty string when the directory can't be read, which then fails the comparison with a
// real path.
std::string Cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

// Sets or unsets a variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    // Copies the text, because the pointer from getenv may no longer be valid once the variable is
    // changed below.
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // The flag keeps a variable that was unset apart from one set to an empty string, since old_
    // is empty in both cases.
    if (had_) {
      setenv(name_, old_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass string literals.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

class DosMiscTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = scratch_.path();
    cwd_ = Cwd();
    dos_io_result();
  }
  void TearDown() override {
    // The working directory belongs to the process, so without this a test that changed it would
    // move the ones that run after it.
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
    dos_io_result();
  }

  std::string Script(const std::string& name, const std::string& body) const {
    std::string path = dir_ + "/" + name;
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk, and no longer open for writing, before it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0755);
    return path;
  }

  ScratchDir scratch_;

  std::string dir_;
  std::string cwd_;
};

TEST(DosCommandLine, CountAndParameters) {
  // Longer than the 255 characters a ShortString can hold, so parameter 3 must come back cut to
  // its first 255.
  std::string long_param(300, 'p');
  char* argv[] = {const_cast<char*>("tavrel-wall"), const_cast<char*>("wall.cfg"), const_cast<char*>("/L"),
                  long_param.data(), nullptr};
  // The count includes the program's name, as in main, so 4 here gives three parameters, and the
  // name itself is parameter 0.
  dos_set_command_line(4, argv);
  EXPECT_EQ(dos_param_count(), 3);
  EXPECT_EQ(dos_param_str(0), "tavrel-wall");
  EXPECT_EQ(dos_param_str(1), "wall.cfg");
  EXPECT_EQ(dos_param_str(2), "/L");
  EXPECT_EQ(dos_param_str(3), std::string(255, 'p'));
  EXPECT_EQ(dos_param_str(4), "");
  EXPECT_EQ(dos_param_str(-1), "");

  char* bare[] = {const_cast<char*>("tavrel-wall"), nullptr};
  dos_set_command_line(1, bare);
  EXPECT_EQ(dos_param_count(), 0);
  EXPECT_EQ(dos_param_str(1), "");
}

TEST(DosTime, ComesFromTheInstalledClock) {
  ManualClock clock;
  clock.SetTimeOfDay(23, 59, 58, 50);
  clock_install(&clock);
  TimeOfDay t = dos_get_time();
  clock.AdvanceSeconds(2);
  TimeOfDay later = dos_get_time();
  // The real clock goes back before the checks, while the manual one is still alive; the readings
  // are already copied into t and later.
  clock_install(nullptr);
  EXPECT_EQ(t.hour, 23);
  EXPECT_EQ(t.minute, 59);
  EXPECT_EQ(t.second, 58);
  EXPECT_EQ(t.hundredths, 50);
  EXPECT_EQ(later.hour, 0);
  EXPECT_EQ(later.minute, 0);
  EXPECT_EQ(later.second, 0);
}

TEST(DosEnvironment, VariablesAndTheCommandInterpreter) {
  {
    // Each block restores both variables as it closes, so the blocks don't affect each other.
    // Together they show the order of choice: COMSPEC, then SHELL, then /bin/sh.
    ScopedEnv comspec("COMSPEC", "/bin/dash");
    ScopedEnv shell("SHELL", "/bin/bash");
    EXPECT_EQ(dos_get_env("COMSPEC"), "/bin/dash");
    EXPECT_EQ(dos_command_interpreter(), "/bin/dash");
  }
  {
    ScopedEnv comspec("COMSPEC", nullptr);
    ScopedEnv shell("SHELL", "/bin/bash");
    EXPECT_EQ(dos_get_env("COMSPEC"), "");
    EXPECT_EQ(dos_command_interpreter(), "/bin/bash");
  }
  {
    ScopedEnv comspec("COMSPEC", nullptr);
    ScopedEnv shell("SHELL", nullptr);
    // A BBS's service often sets neither.
    EXPECT_EQ(dos_command_interpreter(), "/bin/sh");
  }
}

TEST_F(DosMiscTest, DriveIsAlwaysA) {
  EXPECT_EQ(dos_get_drive(), 0);
  dos_set_drive(0);
  // Choosing another drive is accepted and ignored: the drive stays 0 and the working directory
  // doesn't move.
  dos_set_drive(2);
  EXPECT_EQ(dos_get_drive(), 0);
  EXPECT_EQ(Cwd(), cwd_);
}

TEST_F(DosMiscTest, ChangeDirectoryAndBack) {
  std::filesystem::create_directory(dir_ + "/Sub");
  ShortString home = dos_get_dir();
  EXPECT_EQ(std::string(home.view()), cwd_);

  // The path has a backslash and the wrong case, while the directory is Sub; the checks below
  // expect the spelling on disk.
  dos_change_dir(ShortString(dir_ + "\\sub"));
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(Cwd(), dir_ + "/Sub");
  EXPECT_EQ(std::string(dos_get_dir().view()), dir_ + "/Sub");

  dos_change_dir(ShortString(dir_ + "\\missing"));
  EXPECT_EQ(dos_io_result(), kDosPathNotFound);
  EXPECT_EQ(Cwd(), dir_ + "/Sub");

  dos_change_dir(home);
  EXPECT_EQ(dos_io_result(), 0);
  EXPECT_EQ(Cwd(), cwd_);
}

TEST_F(DosMiscTest, ChangeDirectoryDoesNothingWhileAnErrorIsPending) {
  DosTextFile closed;
  // Closing a file that was never opened is a simple way to leave an error pending; the directory
  // change must then do nothing and keep that error.
  dos_text_close(closed);
  dos_change_dir(ShortString(dir_));
  EXPECT_EQ(Cwd(), cwd_);
  EXPECT_EQ(dos_io_result(), kDosFileNotOpen);
}

TEST_F(DosMiscTest, ExecRunsTheProgramAndWaitsForIt) {
  // The short sleep delays the marker, so a dos_exec that returned without waiting would find no
  // file yet.
  std::string script = Script("touch.sh", "sleep 0.05; touch \"$1\"");
  std::string marker = dir_ + "/ran";
  dos_exec(ShortString(script), ShortString(marker));
  EXPECT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(Cwd(), cwd_);
  EXPECT_EQ(dos_io_result(), 0);
}

TEST_F(DosMiscTest, ExecSplitsTheCommandLineOnBlanks) {
  std::string out = dir_ + "/args";
  // The script prints the argument count and then each argument, each followed by a bar, so three
  // words give "3|one|two|three|". The output path is written into the script because the
  // arguments are what is being tested.
  std::string script = Script("args.sh", "printf '%s|' \"$#\" \"$@\" > \"" + out + "\"");
  struct Case {
    const char* name;
    const char* command_line;
    const char* seen;
  };
  const Case cases[] = {
      {"empty command line", "", "0|"},
      {"only blanks", "   ", "0|"},
      {"words", "  one two\tthree ", "3|one|two|three|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two rows expect the same output, so a file left by one could make the next pass
    // even if its script never ran.
    std::filesystem::remove(out);
    dos_exec(ShortString(script), ShortString(c.command_line));
    EXPECT_EQ(Slurp(out), c.seen);
  }
}

TEST_F(DosMiscTest, ExecFindsTheProgramWithoutRegardToCase) {
  std::string marker = dir_ + "/ran";
  Script("Touch.SH", "touch \"$1\"");
  dos_exec(ShortString(dir_ + "\\TOUCH.sh"), ShortString(marker));
  EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST_F(DosMiscTest, ExecOfAProgramThatCannotStartReturnsAtOnce) {
  std::string plain = dir_ + "/not-executable";
  // The script would create the marker if it ran; only the missing execute permission stops it, so
  // the absent file proves that nothing fell back to running it through a shell.
  std::ofstream(plain) << "#!/bin/sh\ntouch \"" << dir_ << "/ran\"\n";
  chmod(plain.c_str(), 0644);
  dos_exec(ShortString(dir_ + "/missing-program"), "");
  dos_exec(ShortString(plain), "");
  dos_exec(ShortString(dir_), "");
  dos_exec("", "");
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/ran"));
  EXPECT_EQ(Cwd(), cwd_);
  // A program that can't be started leaves no pending error, so a caller can't learn of the
  // failure from dos_io_result.
  EXPECT_EQ(dos_io_result(), 0);
}

// SigIgn in /proc is the child's set of ignored signals, in hexadecimal.
TEST_F(DosMiscTest, ExecChildStartsWithDefaultSignalHandling) {
  std::string out = dir_ + "/sigign";
  std::string script = Script("sig.sh", "grep SigIgn /proc/$$/status > \"" + out + "\"");
  // An ignored signal stays ignored in a program started by exec, whereas a handler is reset to
  // the default. Ignoring is therefore the state the child would inherit unless it is undone.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_term, old_hup;
  sigaction(SIGTERM, &ignore, &old_term);
  sigaction(SIGHUP, &ignore, &old_hup);
  dos_exec(ShortString(script), "");
  // Restored before the checks, because a failing ASSERT leaves the test at once and would skip
  // it.
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  std::string line = Slurp(out);
  ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
  // Skips the seven characters of "SigIgn:"; stoull passes over the blank that follows and reads
  // the rest as hexadecimal.
  unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
  // Signal n is bit n - 1 of the mask, so SIGTERM, number 15, is bit 14, or 0x4000.
  EXPECT_EQ(mask & (1ull << (SIGTERM - 1)), 0u) << line;
  EXPECT_EQ(mask & (1ull << (SIGHUP - 1)), 0u) << line;
  // The door ignores Ctrl-C while it waits; the child must not inherit that.
  EXPECT_EQ(mask & (1ull << (SIGINT - 1)), 0u) << line;
}

void TermHandler(int) {}

TEST(DosSwapVectors, HandsTheSignalsBackAndTakesThemAgain) {
  struct sigaction mine = {};
  mine.sa_handler = TermHandler;
  struct sigaction old_term, old_int;
  sigaction(SIGTERM, &mine, &old_term);
  sigaction(SIGINT, &mine, &old_int);

  struct sigaction now = {};
  // The first call hands the signals back to their defaults and the next restores the handlers, so
  // calls must come in pairs around a child program.
  dos_swap_vectors();
  // With no new action given, sigaction only reports the current one, so looking doesn't change
  // what is being tested.
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);

  dos_swap_vectors();
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &TermHandler);
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &TermHandler);

  // A second pair toggles the same way.
  dos_swap_vectors();
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  dos_swap_vectors();
  sigaction(SIGTERM, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &TermHandler);

  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGINT, &old_int, nullptr);
}

TEST(DosHostProbes, PlainDosAnswers) {
  // A default script clears answers and logged calls left by an earlier test, as this state is
  // shared by the whole process.
  dos_script_host(DosHostScript{});
  DosVersion v = dos_get_version();
  EXPECT_EQ(v.major, 5);
  EXPECT_EQ(v.minor, 0);
  EXPECT_EQ(dos_set_date_probe(0x4445, 0x5351), 0xFF);
  EXPECT_EQ(int2f_1600(), 0x00);
  const char* calls[4];
  EXPECT_EQ(dos_host_calls(calls, 4), 0);
}

TEST(DosHostProbes, ScriptedAnswers) {
  DosHostScript script;
  script.version = DosVersion{20, 10};
  script.set_date_al = 0x02;
  script.int2f_1600_al = 0x04;
  dos_script_host(script);
  EXPECT_EQ(dos_get_version().major, 20);
  EXPECT_EQ(dos_get_version().minor, 10);
  EXPECT_EQ(dos_set_date_probe(0x4445, 0x5351), 0x02);
  EXPECT_EQ(int2f_1600(), 0x04);
  // Puts the plain answers back so that the scripted ones don't reach later tests.
  dos_script_host(DosHostScript{});
  EXPECT_EQ(dos_get_version().major, 5);
}

TEST(DosHostProbes, ReleaseCallsAreLoggedInOrder) {
  dos_script_host(DosHostScript{});
  int15_call(0x101A);
  int15_call(0x1000);
  int15_call(0x1025);
  int2f_1680();
  os2_idle_call();
  const char* calls[8];
  ASSERT_EQ(dos_host_calls(calls, 8), 5);
  EXPECT_STREQ(calls[0], "15:101A");
  EXPECT_STREQ(calls[1], "15:1000");
  EXPECT_STREQ(calls[2], "15:1025");
  EXPECT_STREQ(calls[3], "2F:1680");
  EXPECT_STREQ(calls[4], "OS2");
  // A smaller limit returns the oldest entries, not the latest, and the result is the number
  // written, not the number logged.
  EXPECT_EQ(dos_host_calls(calls, 2), 2);
  EXPECT_STREQ(calls[1], "15:1000");
  dos_script_host(DosHostScript{});
  EXPECT_EQ(dos_host_calls(calls, 8), 0);
}

TEST(DosHostProbes, LogKeepsTheLatestCalls) {
  dos_script_host(DosHostScript{});
  // The argument doubles as a serial number, so each log entry tells which call it came from; the
  // last, 99, reads as 0063 in hexadecimal.
  for (int i = 0; i < 100; ++i) int15_call(static_cast<std::uint16_t>(i));
  const char* calls[128];
  int n = dos_host_calls(calls, 128);
  // The log's capacity isn't fixed here: it must hold more than eight entries yet fewer than the
  // hundred calls made, so that some were dropped.
  ASSERT_GT(n, 8);
  ASSERT_LT(n, 100);
  EXPECT_STREQ(calls[n - 1], "15:0063");
  EXPECT_STREQ(calls[n - 2], "15:0062");
  char first[8];
  // If the n latest of 100 calls were kept, the oldest is number 100 - n: with n = 64 that is 36,
  // written "15:0024". Those seven characters and the final zero just fill the buffer.
  std::snprintf(first, sizeof first, "15:%04X", 100 - n);
  EXPECT_STREQ(calls[0], first);
  dos_script_host(DosHostScript{});
}

}  // namespace
