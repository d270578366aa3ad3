#include "tests/support/door_files.h"

#include <cstdint>

std::string NumberedLines(int count, const std::map<int, std::string>& given, std::string_view eol) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    const auto it = given.find(n);
    out += it != given.end() ? it->second : "";
    out += eol;
  }
  return out;
}

void PutText(std::string& record, std::size_t offset, std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  record.replace(offset, width, field);
}

void PutInt16(std::string& record, std::size_t offset, int value) {
  const auto v = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<char>(v & 0xFF);
  record[offset + 1] = static_cast<char>(v >> 8);
}

std::string ElevenWallLines() {
  std::string wall;
  for (char c = 'A'; c <= 'K'; ++c) wall += std::string("Wall comment ") + c + "\r\n";
  return wall;
}
