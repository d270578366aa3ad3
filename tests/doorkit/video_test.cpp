// Rectangles of the text screen to and from memory, and the hardware cursor.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "doorkit/core/door_info.h"
#include "doorkit/kit_state.h"
#include "doorkit/output/local_ansi.h"
#include "doorkit/output/video.h"
#include "doorkit/supervision/status_line.h"
#include "platform/console/console.h"

namespace {

// Copies rectangles of the 80 by 25 text screen to and from buffers, compares them with video
// memory byte for byte, then hides and restores the hardware cursor and reads its shape back.
// Corners count from 1 and are inclusive; a cell is its character and then its attribute, and the
// rows of a buffer follow each other without gaps. The segment and the kept cursor shape are in
// the shared video state, which SetUp clears. A shape has the cursor's start line in the high byte
// and its end line in the low one.
constexpr std::uint16_t kVisibleShape = 0x0607;
constexpr std::uint16_t kHiddenShape = 0x2000;

// A pattern with no two cells alike: the character from the column, the
// attribute from the row.
void FillPattern(std::uint16_t segment, std::uint8_t salt) {
  std::uint8_t* screen = video_memory(segment);
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // A row is 160 bytes and a cell 2, so column 3 of row 2 is at 160 + 4 = 164.
      int at = (row - 1) * 160 + (col - 1) * 2;
      screen[at] = static_cast<std::uint8_t>(col + salt);
      screen[at + 1] = static_cast<std::uint8_t>(row * 7 + salt);
    }
  }
}

const std::uint8_t* CellPtr(std::uint16_t segment, int col, int row) {
  return video_memory(segment) + (row - 1) * 160 + (col - 1) * 2;
}

class VideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    con_reset_headless();
    DoorInfo = {};
    localAnsi = {};
    video = {};
    statusState = {};
    bios_set_cursor_shape(kVisibleShape);
  }
};

TEST_F(VideoTest, WholeScreenIs4000Bytes) {
  FillPattern(0xB800, 3);
  std::vector<std::uint8_t> buffer(4000 + 16, 0xEE);
  SaveScreenRegion(1, 1, 80, 25, buffer.data());
  EXPECT_EQ(buffer[0], CellPtr(0xB800, 1, 1)[0]);
  EXPECT_EQ(buffer[1], CellPtr(0xB800, 1, 1)[1]);
  EXPECT_EQ(buffer[3998], CellPtr(0xB800, 80, 25)[0]);
  EXPECT_EQ(buffer[3999], CellPtr(0xB800, 80, 25)[1]);
  EXPECT_EQ(std::memcmp(buffer.data(), video_memory(0xB800), 4000), 0);
  EXPECT_EQ(buffer[4000], 0xEE) << "nothing written past the image";
}

TEST_F(VideoTest, PartRowIsItsCellsOnly) {
  FillPattern(0xB800, 5);
  // Columns 1 to 79 make 158 bytes. The two spare bytes are where column 80 would land if the
  // whole row were copied.
  std::vector<std::uint8_t> buffer(158 + 2, 0xEE);
  SaveScreenRegion(1, 5, 79, 5, buffer.data());
  EXPECT_EQ(std::memcmp(buffer.data(), CellPtr(0xB800, 1, 5), 158), 0);
  EXPECT_EQ(buffer[158], 0xEE);
  EXPECT_EQ(buffer[159], 0xEE);
}

TEST_F(VideoTest, BlockRowsFollowEachOther) {
  FillPattern(0xB800, 9);
  // Two rows of three cells at two bytes each: the second row starts at byte 6 of the buffer,
  // though it is 160 bytes further on the screen.
  std::uint8_t buffer[2 * 3 * 2];
  SaveScreenRegion(10, 7, 12, 8, buffer);
  EXPECT_EQ(std::memcmp(buffer, CellPtr(0xB800, 10, 7), 6), 0);
  EXPECT_EQ(std::memcmp(buffer + 6, CellPtr(0xB800, 10, 8), 6), 0);
}

TEST_F(VideoTest, RestoreGivesBackCellsAndLeavesCursor) {
  FillPattern(0xB800, 11);
  std::vector<std::uint8_t> before(video_memory(0xB800), video_memory(0xB800) + 4000);
  std::vector<std::uint8_t> block(2 * 80 * 4);
  SaveScreenRegion(1, 7, 80, 10, block.data());

  con_goto_xy(12, 3);
  con_set_text_attr(0x1E);
  // Offset 6 * 160 is the start of row 7, so exactly the four saved rows are wiped and the restore
  // has to bring all of them back.
  std::memset(video_memory(0xB800) + 6 * 160, 0, 4 * 160);
  RestoreScreenRegion(1, 7, 80, 10, block.data());

  EXPECT_EQ(std::memcmp(video_memory(0xB800), before.data(), 4000), 0);
  EXPECT_EQ(con_where_x(), 12);
  EXPECT_EQ(con_where_y(), 3);
  EXPECT_EQ(con_text_attr(), 0x1E);
}

TEST_F(VideoTest, RestoreWritesOnlyItsRectangle) {
  FillPattern(0xB800, 13);
  std::vector<std::uint8_t> before(video_memory(0xB800), video_memory(0xB800) + 4000);
  std::uint8_t cells[2 * 2 * 2] = {'a', 0x1F, 'b', 0x2F, 'c', 0x3F, 'd', 0x4F};
  RestoreScreenRegion(79, 24, 80, 25, cells);
  EXPECT_EQ(CellPtr(0xB800, 79, 24)[0], 'a');
  EXPECT_EQ(CellPtr(0xB800, 80, 24)[1], 0x2F);
  EXPECT_EQ(CellPtr(0xB800, 79, 25)[0], 'c');
  EXPECT_EQ(CellPtr(0xB800, 80, 25)[1], 0x4F);
  // The rectangle starts after 23 full rows and 78 cells, so everything before that must be as it
  // was. The next check catches a second row written from column 1.
  EXPECT_EQ(std::memcmp(video_memory(0xB800), before.data(), 23 * 160 + 78 * 2), 0);
  EXPECT_EQ(CellPtr(0xB800, 1, 25)[0], before[24 * 160]);
}

TEST_F(VideoTest, MonochromeSegmentIsAddressed) {
  video.videoSegment = 0xB000;
  FillPattern(0xB000, 17);
  // The different salt makes the two pages differ, so a copy from the wrong segment cannot pass.
  FillPattern(0xB800, 99);
  std::vector<std::uint8_t> colour(video_memory(0xB800), video_memory(0xB800) + 4000);
  std::vector<std::uint8_t> buffer(4000);
  SaveScreenRegion(1, 1, 80, 25, buffer.data());
  EXPECT_EQ(std::memcmp(buffer.data(), video_memory(0xB000), 4000), 0);
  EXPECT_NE(std::memcmp(buffer.data(), video_memory(0xB800), 4000), 0);

  std::uint8_t cell[2] = {'M', 0x0F};
  RestoreScreenRegion(40, 12, 40, 12, cell);
  EXPECT_EQ(CellPtr(0xB000, 40, 12)[0], 'M');
  EXPECT_EQ(CellPtr(0xB000, 40, 12)[1], 0x0F);
  EXPECT_EQ(std::memcmp(video_memory(0xB800), colour.data(), 4000), 0) << "the colour page is not touched";
}

TEST_F(VideoTest, RestoreCursorBeforeHideKeepsShape) {
  // Nothing has been saved yet, so the current shape has to be picked up before one is written
  // back.
  RestoreCursor();
  EXPECT_EQ(bios_get_cursor_shape(), kVisibleShape);
  EXPECT_EQ(video.savedCursorShape, kVisibleShape);
}

TEST_F(VideoTest, HideSetsBit5OfStartLine) {
  HideCursor();
  // The hidden shape keeps nothing of the old start and end lines, so only the saved copy can
  // bring them back.
  EXPECT_EQ(bios_get_cursor_shape(), kHiddenShape);
  EXPECT_EQ(video.savedCursorShape, kVisibleShape);
}

TEST_F(VideoTest, TwoHidesOneRestore) {
  HideCursor();
  HideCursor();
  EXPECT_EQ(video.savedCursorShape, kVisibleShape) << "the hidden shape is never the one kept";
  RestoreCursor();
  EXPECT_EQ(bios_get_cursor_shape(), kVisibleShape);
}

TEST_F(VideoTest, ShapeIsReadOnlyOnce) {
  HideCursor();
  RestoreCursor();
  // The second hide does not read this new shape: the one kept from the first hide, 0x0607, comes
  // back instead of 0x0D0E.
  bios_set_cursor_shape(0x0D0E);
  HideCursor();
  RestoreCursor();
  EXPECT_EQ(bios_get_cursor_shape(), kVisibleShape);
}

}  // namespace
