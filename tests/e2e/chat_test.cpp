// Chat end to end: the real binary waiting at the wall's prompt, the sysop
// pressing F10 on the pseudo-terminal, the caller on a socket, both typing,
// and the wall coming back on both sides when the sysop presses ESC.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/dos_view.h"
#include "tests/support/window_picture.h"
#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShown = 10s;
// The sign-off alone pauses two seconds.
constexpr auto kEnded = 10s;
constexpr std::string_view kCallerName = "Chat Tester";
constexpr std::string_view kPrompt = "[Y/N]";
constexpr std::string_view kDivider = "\xE2\x95\x90";  // code page 437's 0xCD, a double line

// COM1 at 19200; graphics "GR" for ANSI, "NG" plain.
std::string DoorSys(const std::string& graphics) {
  return DoorSysFile({.name = std::string(kCallerName),
                      .location = "Chatham",
                      .phone = "555-0177",
                      .graphics = graphics,
                      .alias = "Chatter"});
}

// A door for a caller on a socket, and the caller's screen as a DOS
// terminal shows it.
struct ChatRun : DoorRun {
  DosView view;

  explicit ChatRun(const std::string& graphics, bool answer_queries = true)
      : DoorRun(DoorFiles{.drop = {{"DOOR.SYS", DoorSys(graphics)}}}) {
    caller.set_answer_queries(answer_queries);
    StartWithCaller();
  }

  ::testing::AssertionResult AtThePrompt() { return DoorRun::AtThePrompt(kCallerName, kShown); }

  const VtermScreen& CallerView() {
    view.Update(caller.received());
    return view.screen();
  }

  ::testing::AssertionResult WaitForCaller(const std::function<bool(const VtermScreen&)>& done,
                                           std::chrono::milliseconds timeout, std::string_view what) {
    if (PumpUntil([&] { return done(CallerView()); }, timeout)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waited up to " << timeout.count() << " ms for " << what
                                         << " on the caller's screen\n"
                                         << CallerView().Dump() << caller.Dump() << door->Dump();
  }

  ::testing::AssertionResult WaitForSysop(const std::function<bool(const VtermScreen&)>& done, std::string_view what) {
    return door->WaitFor(done, kShown, what);
  }
};

// ---- The split screen ------------------------------------------------------------

// Row 11 is the double line in yellow, with "[ Chat Mode ]" over columns
// 33-45, the title in light green; every other row of the window is empty.
// Returns what is wrong, or nothing.
std::string SplitScreenFaults(const VtermScreen& s) {
  std::string faults;
  if (s.TextAt(11, 33, 13) != "[ Chat Mode ]") faults += "no title at columns 33-45 of row 11; ";
  if (s.TextAt(11, 34, 11) != " Chat Mode ") faults += "no \" Chat Mode \" at columns 34-44; ";
  for (int col = 1; col <= kColumns; ++col) {
    if (col >= 33 && col <= 45) continue;
    if (s.TextAt(11, col, 1) != kDivider || s.Cell(11, col).pc_fg != 14) {
      faults += "row 11 column " + std::to_string(col) + " is not the yellow double line; ";
      break;
    }
  }
  if (s.Cell(11, 33).pc_fg != 14 || s.Cell(11, 45).pc_fg != 14) faults += "the brackets are not yellow; ";
  if (s.Cell(11, 35).pc_fg != 10) faults += "the title is not light green; ";
  for (int row = 1; row <= kWindowRows; ++row) {
    if (row != 11 && !s.RowText(row).empty()) faults += "row " + std::to_string(row) + " is not empty; ";
  }
  return faults;
}

// Types at both ends and checks each side's text lands in its own half, in
// its own colour, on both screens.
void TalkBothWays(ChatRun& run) {
  DoorProcess& door = *run.door;
  door.SendKeys("hello caller");
  auto sysop_line = [](const VtermScreen& s) { return s.TextAt(1, 1, 12) == "hello caller"; };
  ASSERT_TRUE(run.WaitForCaller(sysop_line, kShown, "the sysop's text on row 1"));
  EXPECT_TRUE(run.WaitForSysop(sysop_line, "the sysop's text on row 1"));
  for (const VtermScreen* s : std::vector<const VtermScreen*>{&run.CallerView(), &door.screen()}) {
    EXPECT_EQ(s->Cell(1, 1).pc_fg, 15) << s->Dump();
    EXPECT_EQ(s->Cell(1, 12).pc_fg, 15) << s->Dump();
  }

  run.caller.Send("hi sysop");
  auto caller_line = [](const VtermScreen& s) { return s.TextAt(12, 1, 8) == "hi sysop"; };
  ASSERT_TRUE(run.WaitForCaller(caller_line, kShown, "the caller's text on row 12"));
  EXPECT_TRUE(run.WaitForSysop(caller_line, "the caller's text on row 12"));
  for (const VtermScreen* s : std::vector<const VtermScreen*>{&run.CallerView(), &door.screen()}) {
    EXPECT_EQ(s->Cell(12, 1).pc_fg, 11) << s->Dump();
    EXPECT_EQ(s->Cell(12, 8).pc_fg, 11) << s->Dump();
    // Each half keeps its own text: nothing crossed the divider.
    EXPECT_EQ(s->RowText(1), "hello caller") << s->Dump();
    EXPECT_EQ(s->RowText(12), "hi sysop") << s->Dump();
    EXPECT_TRUE(s->RowText(2).empty()) << s->Dump();
    EXPECT_TRUE(s->RowText(13).empty()) << s->Dump();
  }
}

TEST(ChatSplitScreen, BothSidesTalkAndTheWallComesBack) {
  ChatRun run("GR");
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  const Picture caller_before = Snap(run.CallerView());
  const Picture sysop_before = Snap(door.screen());

  door.SendKeys(keys::kF10);
  auto split = [](const VtermScreen& s) { return SplitScreenFaults(s).empty(); };
  ASSERT_TRUE(run.WaitForCaller(split, kShown, "the split screen")) << SplitScreenFaults(run.CallerView());
  EXPECT_TRUE(run.WaitForSysop(split, "the split screen")) << SplitScreenFaults(door.screen());
  EXPECT_FALSE(Differences(caller_before, Snap(run.CallerView())).empty()) << "the wall is gone meanwhile";
  // The chat is the door's: the status line stays on the sysop's screen.
  EXPECT_EQ(door.screen().TextAt(24, 2, static_cast<int>(kCallerName.size())), kCallerName) << door.Dump();

  TalkBothWays(run);

  door.SendKeys(keys::kEscape);
  const bool caller_back =
      PumpUntil([&] { return Differences(caller_before, Snap(run.CallerView())).empty(); }, kShown);
  EXPECT_TRUE(caller_back) << Differences(caller_before, Snap(run.CallerView())) << run.CallerView().Dump();
  const bool sysop_back = door.WaitFor([&](const VtermScreen& s) { return Differences(sysop_before, Snap(s)).empty(); },
                                       kShown, "the sysop's screen as it was before the chat");
  EXPECT_TRUE(sysop_back) << Differences(sysop_before, Snap(door.screen()));

  // The door goes on with the wall's question.
  run.caller.Send("Y");
  ASSERT_TRUE(run.caller.WaitForText("Enter:", kShown)) << door.Dump();
  run.caller.Send("after the chat\r");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump() << run.caller.Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), WallAfterPost(WallCommentsAToK(), "after the chat"));
}

TEST(ChatSplitScreen, EscFromTheCallerDoesNotEndTheChat) {
  ChatRun run("GR");
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  door.SendKeys(keys::kF10);
  auto split = [](const VtermScreen& s) { return SplitScreenFaults(s).empty(); };
  ASSERT_TRUE(run.WaitForCaller(split, kShown, "the split screen")) << SplitScreenFaults(run.CallerView());
  run.caller.Send("\x1B");
  run.caller.Send("still here");
  auto caller_line = [](const VtermScreen& s) { return s.RowText(12).find("still here") != std::string::npos; };
  EXPECT_TRUE(run.WaitForSysop(caller_line, "the caller's text after its ESC"));
  EXPECT_EQ(door.screen().TextAt(11, 34, 11), " Chat Mode ") << door.Dump();
  door.SendKeys(keys::kEscape);
  EXPECT_TRUE(run.WaitForSysop([](const VtermScreen& s) { return s.Contains(kPrompt); }, "the wall back"));
  run.caller.Send("n");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
}

// ---- A caller whose drop file says no ANSI ------------------------------------------

TEST(ChatPlainCaller, AnsweredProbeDrawsTheSplitScreenForTheChatOnly) {
  ChatRun run("NG");
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  EXPECT_EQ(run.caller.received().bytes().find('\x1B'), std::string::npos) << "a plain wall has no sequences";
  const Picture caller_before = Snap(run.CallerView());
  const size_t before_chat = run.caller.mark();

  door.SendKeys(keys::kF10);
  ASSERT_TRUE(run.caller.WaitForBytes("\x1B[6n", kShown, before_chat)) << door.Dump();
  // The probe rubs out what a terminal without ANSI would have printed.
  EXPECT_TRUE(run.caller.WaitForBytes(std::string("\x1B[6n") + "\b \b\b \b\b \b\b \b", kShown, before_chat));
  auto split = [](const VtermScreen& s) { return SplitScreenFaults(s).empty(); };
  ASSERT_TRUE(run.WaitForCaller(split, kShown, "the split screen in ANSI")) << SplitScreenFaults(run.CallerView());

  TalkBothWays(run);

  const size_t before_esc = run.caller.mark();
  door.SendKeys(keys::kEscape);
  // Back to the plain wall, characters only.
  const bool back =
      PumpUntil([&] { return Differences(caller_before, Snap(run.CallerView()), /*colours=*/false).empty(); }, kShown);
  EXPECT_TRUE(back) << Differences(caller_before, Snap(run.CallerView()), false) << run.CallerView().Dump();
  const std::string& bytes = run.caller.received().bytes();
  const size_t clear = bytes.find('\x0C', before_esc);
  ASSERT_NE(clear, std::string::npos) << EscapedTail(bytes.substr(before_esc));
  EXPECT_EQ(bytes.find('\x1B', clear), std::string::npos)
      << "a sequence after the chat's end: " << EscapedTail(bytes.substr(clear));

  run.caller.Send("N");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
}

TEST(ChatPlainCaller, UnansweredProbeGivesTheLineLayout) {
  ChatRun run("NG", /*answer_queries=*/false);
  ASSERT_TRUE(run.AtThePrompt());
  DoorProcess& door = *run.door;
  const size_t before_chat = run.caller.mark();

  door.SendKeys(keys::kF10);
  ASSERT_TRUE(run.caller.WaitForBytes("\x1B[6n", kShown, before_chat)) << door.Dump();
  const auto probed_at = run.caller.received().TimeOfSequence("\x1B[6n", before_chat);
  ASSERT_TRUE(run.caller.WaitForBytes("Chat mode entered..........", kShown, before_chat)) << door.Dump();
  const auto entered_at = run.caller.received().TimeOfSequence("Chat mode entered..........", before_chat);
  ASSERT_TRUE(probed_at && entered_at);
  // At 19200 bps the answer is awaited for three seconds, a little under.
  EXPECT_GE(*entered_at - *probed_at, 2500ms);
  EXPECT_LE(*entered_at - *probed_at, 4500ms);
  EXPECT_TRUE(door.WaitForText("Chat mode entered..........", kShown));
  // The line layout sends no sequences: the caller's terminal is plain.
  const size_t entered = run.caller.received().bytes().find("Chat mode entered..........", before_chat);
  EXPECT_EQ(run.caller.received().bytes().find('\x1B', entered), std::string::npos);

  door.SendKeys("from the sysop");
  EXPECT_TRUE(run.caller.WaitForBytes("from the sysop", kShown, entered)) << door.Dump();
  run.caller.Send("from the caller");
  EXPECT_TRUE(door.WaitForText("from the caller", kShown));
  EXPECT_TRUE(door.screen().Contains("from the sysop")) << door.Dump();

  door.SendKeys(keys::kEscape);
  EXPECT_TRUE(run.caller.WaitForBytes("Chat mode ended..........", kShown, entered)) << door.Dump();
  EXPECT_TRUE(door.WaitForText("Chat mode ended..........", kShown));
  // After its pause the wall is back, and the caller's answer is taken.
  EXPECT_TRUE(run.WaitForCaller([](const VtermScreen& s) { return s.Contains(kPrompt); }, kShown, "the wall"));
  EXPECT_TRUE(run.WaitForSysop(
      [](const VtermScreen& s) { return s.Contains(kPrompt) && !s.Contains("Chat mode ended"); }, "the wall"));
  run.caller.Send("N");
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
}

}  // namespace
