// The files a door run starts from, built byte for byte the way a BBS
// writes them: drop files of numbered lines or of fixed records, and a
// wall already full.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

struct DropFile {
  std::string name;  // as the BBS spells it on disk
  std::string bytes;
};

// count lines, each empty unless given; line numbers count from 1.
std::string NumberedLines(int count, const std::map<int, std::string>& given, std::string_view eol);

// A record's text field: cut to its width or padded with blanks to it.
void PutText(std::string& record, std::size_t offset, std::string_view text, std::size_t width);
// A record's 16-bit field, low byte first.
void PutInt16(std::string& record, std::size_t offset, int value);

// wall.dat with every one of the eleven lines the wall keeps filled in,
// "Wall comment A" to "K", each ended with CR LF.
std::string ElevenWallLines();
