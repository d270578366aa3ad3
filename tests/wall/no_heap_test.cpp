// After start-up the door kit and the wall touch no heap: every text is a
// fixed string, every buffer a fixed array. Counted here by replacing the
// allocator of this test program while a visit runs: operator new, and the
// C allocator underneath it that the C library's own calls (a stream opened,
// a text duplicated) and any direct malloc reach.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "doorkit/core/door_info.h"
#include "doorkit/core/startup.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/status_line.h"
#include "platform/clock.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"
#include "tests/support/door_kit_fixture.h"
#include "tests/support/door_run.h"
#include "tests/support/scratch_dir.h"
#include "wall/header_art.h"
#include "wall/pipe_codes.h"
#include "wall/wall_flow.h"
#include "wall/wall_post.h"

namespace {
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};
std::atomic<long> g_c_allocations{0};

void CountCAllocation() {
  if (g_counting.load(std::memory_order_relaxed)) ++g_c_allocations;
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer owns malloc; it tells a hook of every allocation.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                                         void (*on_free)(const volatile void*));
namespace {
[[maybe_unused]] const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, std::size_t) { CountCAllocation(); }, [](const volatile void*) {});
}  // namespace
#else
// This program's malloc, calloc and realloc take the place of the C
// library's for every caller, the library itself included, and hand on to
// the library's own allocator; free stays the library's.
extern "C" {
void* __libc_malloc(std::size_t n);
void* __libc_calloc(std::size_t count, std::size_t n);
void* __libc_realloc(void* p, std::size_t n);

void* malloc(std::size_t n) noexcept {
  CountCAllocation();
  return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) noexcept {
  CountCAllocation();
  return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) noexcept {
  CountCAllocation();
  return __libc_realloc(p, n);
}
}
#endif

void* operator new(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// The replacement pair is malloc/free underneath; the compiler cannot see
// that the two replacements belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

namespace fs = std::filesystem;

// The door started on a local logon in a scratch directory, on the wall
// "line A" to "line K".
class NoHeap : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    fs::current_path(scratch_.path());
    std::ofstream("door.cfg", std::ios::binary) << DoorConfig("GAP", ".");
    std::ofstream wall("wall.dat", std::ios::binary);
    for (char c = 'A'; c <= 'K'; ++c) wall << "line " << c << "\r\n";
    wall.close();
    std::ofstream("user.log", std::ios::binary).close();
    std::ofstream("wall.ans", std::ios::binary) << "\x1B[1;33;44m" << std::string(300, '\xDB') << "\x1B[0m\r\n";

    ResetDoorKit(clock_);
    wallProgram = {};
    char program[] = "tavrel-wall", config[] = "door.cfg", local[] = "/L";
    char* argv[] = {program, config, local, nullptr};
    dos_set_command_line(3, argv);
    kbd_script("Jo Sysop\r");
    try {
      DoorInit();
    } catch (const HaltException& e) {
      FAIL() << "start-up ended with " << e.code;
    }
    DoorInfo.doorName = "Tavrel Wall";
    ASSERT_EQ(ReadHeaderArt("[wall] header", "wall.ans", true), "");
  }
  void TearDown() override {
    g_counting = false;
    ReleaseDoorKit();
    wallProgram = {};
    fs::current_path(old_);
  }

  ScratchDir scratch_;
  fs::path old_;
  ManualClock clock_;
};

TEST_F(NoHeap, AVisitAfterStartUpAllocatesNothing) {
  // F6, F7 and HOME twice, then a comment typed with a correction.
  kbd_script(reinterpret_cast<const std::uint8_t*>("\0\x40\0\x41\0\x47\0\x47hello wall\x08L\r"), 21);
  ShortString comment;
  g_counting = true;
  try {
    DoorClearScreen();
    ShowHeaderArt();
    DoorSetColor(14, 1);
    DoorGotoXY(4, 9);
    DoorWriteLn("a line in yellow on blue");
    DoorWrite("\x1B[1;31mANSI text\x1B[0m\r\n");
    LoadWall();
    DrawStatusLine(true);
    comment = DoorReadLine();
    PostComment(comment);
  } catch (const HaltException& e) {
    g_counting = false;
    FAIL() << "ended with " << e.code << (e.fatal_io ? " (fatal I/O)" : "");
  }
  g_counting = false;

  EXPECT_EQ(comment, "hello walL");
  EXPECT_EQ(g_allocations.load(), 0) << "operator new";
  EXPECT_EQ(g_c_allocations.load(), 0) << "malloc, calloc or realloc (operator new among them)";
}

// Pipe colour codes: the wall shown with them as colours on both screens
// and without them on the plain one, and a comment stored without them.
TEST_F(NoHeap, PipeCodesAllocateNothing) {
  std::ofstream wall("wall.dat", std::ios::binary);
  for (char c = 'A'; c <= 'K'; ++c) wall << "|1" << (c % 8) << "line |0" << (c % 10) << c << "|23 \r\n";
  wall.close();
  kbd_script("nn");
  std::uint8_t answers[2] = {};
  ShortString stored;
  std::size_t columns = 0;
  g_counting = true;
  try {
    settings.wall.pipeCodes = PipeCodes::Colour;
    answers[0] = ShowAnsiWall();
    DoorInfo.ansiEnabled = false;
    answers[1] = ShowPlainWall();
    columns = ColumnsWithoutPipeCodes(wallState.wallLines[0]);
    settings.wall.pipeCodes = PipeCodes::Strip;
    stored = StoredComment("||1414a |03comment|5");
  } catch (const HaltException& e) {
    g_counting = false;
    FAIL() << "ended with " << e.code << (e.fatal_io ? " (fatal I/O)" : "");
  }
  g_counting = false;

  EXPECT_EQ(answers[0], 'n');
  EXPECT_EQ(answers[1], 'n');
  EXPECT_EQ(columns, 7u) << "\"line A \"";
  EXPECT_EQ(stored, "a comment|5");
  EXPECT_EQ(g_allocations.load(), 0) << "operator new";
  EXPECT_EQ(g_c_allocations.load(), 0) << "malloc, calloc or realloc (operator new among them)";
}

}  // namespace
