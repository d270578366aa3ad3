/*
 * Builds the text and binary contents that door tests put on disk or compare against, returning
 * them as strings without writing any file. The text builders end each line explicitly, and the
 * two field writers change a record the caller has already sized.
 */
#include "tests/support/door_files.h"

#include <fstream>
#include <iterator>

#include <cstdint>

std::string NumberedLines(int count, const std::map<int, std::string>& given, std::string_view eol) {
  std::string out;
  for (int n = 1; n <= count; ++n) {
    const auto it = given.find(n);
    // A missing number still yields its line end, so later lines keep their place: three lines
    // with only 2 given as "x" come out as an empty line, "x" and an empty line.
    out += it != given.end() ? it->second : "";
    out += eol;
  }
  return out;
}

std::string DoorSysFile(const DoorSysCall& call) {
  constexpr int kDoorSysLines = 38;
  return NumberedLines(kDoorSysLines,
                       {{1, call.port},
                        {2, call.rate},
                        {4, call.node},
                        {10, call.name},
                        {11, call.location},
                        {12, call.phone},
                        {15, call.security},
                        {19, call.minutes},
                        {20, call.graphics},
                        {36, call.alias}},
                       "\r\n");
}

void PutText(std::string& record, std::size_t offset, std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  // Exactly width bytes are replaced, so a record that reaches offset + width keeps its length.
  // "Al" in a width of 5 gets three blanks.
  record.replace(offset, width, field);
}

void PutInt16(std::string& record, std::size_t offset, int value) {
  // The conversion wraps to 16 bits: 300 is stored as 2C 01 and -1 as FF FF. Both bytes must
  // already exist in the record.
  const auto v = static_cast<std::uint16_t>(value);
  record[offset] = static_cast<char>(v & 0xFF);
  record[offset + 1] = static_cast<char>(v >> 8);
}

std::string CrLfLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\r\n";
  return out;
}

std::vector<std::string> WallCommentsAToK() {
  std::vector<std::string> lines;
  for (char c = 'A'; c <= 'K'; ++c) lines.push_back(std::string("Wall comment ") + c);
  return lines;
}

std::string ElevenWallLines() { return CrLfLines(WallCommentsAToK()); }

std::string WallAfterPost(const std::vector<std::string>& wall, const std::string& comment) {
  // The wall must hold at least one line. From A to K this keeps B to K, and the new comment makes
  // eleven again.
  std::vector<std::string> lines(wall.begin() + 1, wall.end());
  lines.push_back(comment);
  return CrLfLines(lines);
}

std::string LogRecord(std::string_view name, std::string_view comment) {
  return "     -=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-\r\n" + std::string(name) +
         " Entered The Following Quote:\r\n" + std::string(comment) + "\r\n";
}

std::string FixtureFile(std::string_view name) {
  // Binary mode keeps line ends as stored. If the open fails, the iterators meet at once and the
  // result is empty.
  std::ifstream in(std::string(TAVREL_SOURCE_DIR) + "/tests/fixtures/" + std::string(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
