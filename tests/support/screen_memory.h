// Reading the local screen back from video memory, cell by cell: columns
// and rows count from 1, as on the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The colour text screen, which the headless console shows unless a test
// chooses the monochrome one.
inline constexpr std::uint16_t kColourTextSegment = 0xB800;

// The cell's character byte; its attribute byte follows it.
std::uint8_t* CellAt(int col, int row);
std::uint8_t CharAt(int col, int row);
std::uint8_t AttrAt(int col, int row);
// n characters from the cell on, along the row.
std::string TextAt(int col, int row, std::size_t n);
// The whole row with its trailing blanks removed, so an empty row reads "".
std::string RowText(int row, std::uint16_t segment = kColourTextSegment);
// Every cell of the screen the same, for showing what a draw leaves alone.
void FillScreen(std::uint8_t c, std::uint8_t attr);
