/*
 * Builds drop files for the reader tests, runs a reader on them and turns its outcome into
 * something a test can compare. SetUp makes a halt throw and clears the screen and DoorInfo, which
 * the whole program shares; the run helpers catch that exception, and the failure text is then
 * read from video memory. dir_ and DoorInfo.dropFilePath name the same directory, so both change
 * through UseDirectory.
 */
#include "tests/doorkit/dropfile_fixture.h"

#include <filesystem>

#include "doorkit/kit_state.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"

std::string JoinLines(const std::vector<std::string>& lines, const std::string& end) {
  std::string out;
  for (const std::string& line : lines) out += line + end;
  return out;
}

std::string JoinMixed(const std::vector<std::string>& lines, const std::vector<std::string>& ends) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += lines[i] + ends[i % ends.size()];
  return out;
}

std::vector<std::string> EditLines(std::vector<std::string> lines, const std::vector<LineEdit>& edits, int cutAfter) {
  // at() throws for a line the fixture does not have, so a mistyped edit cannot pass unnoticed.
  for (const LineEdit& edit : edits) lines.at(static_cast<std::size_t>(edit.line - 1)) = edit.text;
  if (cutAfter > 0) lines.resize(static_cast<std::size_t>(cutAfter));
  return lines;
}

void DropFileTest::SetUp() {
  halt_reset();
  halt_throw_in_tests(true);
  con_reset_headless();
  DoorInfo = {};
  dos_io_result();
  // Comes after DoorInfo is cleared, which would wipe the path set here.
  UseDirectory("");
}

void DropFileTest::TearDown() {
  dos_io_result();
  DoorInfo = {};
  halt_throw_in_tests(false);
}

void DropFileTest::UseDirectory(const std::string& sub) {
  dir_ = sub.empty() ? scratch_.path() : scratch_.MakeDir(sub);
  DoorInfo.dropFilePath = ShortString(dir_ + "\\");
}

std::string DropFileTest::WriteDropFile(const std::string& name, const std::string& bytes) const {
  std::string path = dir_ + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::FILE* out = std::fopen(path.c_str(), "wb");
  // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
  EXPECT_NE(out, nullptr) << path;
  if (out != nullptr) {
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  return path;
}

void DropFileTest::ExpectReads(void (*reader)()) {
  try {
    reader();
  } catch (const HaltException& end) {
    ADD_FAILURE() << "the reader ended the program with code " << end.code
                  << "; the screen reads: " << ExpectFails(nullptr);
  }
}

std::string DropFileTest::ExpectFails(void (*reader)()) {
  if (reader != nullptr) {
    try {
      reader();
      ADD_FAILURE() << "the reader returned instead of reporting a failure";
    } catch (const HaltException& end) {
      EXPECT_EQ(end.code, 0);
      EXPECT_FALSE(end.fatal_io);
    }
  }
  // The report starts at the top left of a fresh screen and wraps at 80
  // columns, so the characters of the first rows in order are its text.
  const std::uint8_t* screen = video_memory(video_segment_in_use());
  std::string text;
  if (screen == nullptr) return text;
  // Each cell is two bytes, the character first, so cell 80 starts at byte 160.
  for (int cell = 0; cell < 3 * kScreenColumns; ++cell) text += static_cast<char>(screen[cell * 2]);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

std::string DropFileTest::Report(const std::string& prefix, const std::string& suffix) const {
  return prefix + std::string(dos_map_path(DoorInfo.dropFilePath).view()) + suffix;
}
