// The files a door run starts from, built byte for byte the way a BBS
// writes them: drop files of numbered lines or of fixed records, and a
// wall already full.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct DropFile {
  std::string name;  // as the BBS spells it on disk
  std::string bytes;
};

// count lines, each empty unless given; line numbers count from 1.
std::string NumberedLines(int count, const std::map<int, std::string>& given, std::string_view eol);

// What a BBS tells a door about a call in DOOR.SYS, by line (counted from
// 1, as NumberedLines counts); every other of its 38 lines is empty.
struct DoorSysCall {
  std::string port = "COM1:";   // line 1
  std::string rate = "19200";   // 2
  std::string node = "1";       // 4
  std::string name;             // 10
  std::string location;         // 11
  std::string phone;            // 12
  std::string security = "30";  // 15
  std::string minutes = "45";   // 19
  std::string graphics = "GR";  // 20: "GR" for ANSI, "NG" plain
  std::string alias;            // 36
};
// The 38 lines of that DOOR.SYS, each ended with CR LF.
std::string DoorSysFile(const DoorSysCall& call);

// A record's text field: cut to its width or padded with blanks to it.
void PutText(std::string& record, std::size_t offset, std::string_view text, std::size_t width);
// A record's 16-bit field, low byte first.
void PutInt16(std::string& record, std::size_t offset, int value);

// The lines, each ended with CR LF, as the door writes its text files.
std::string CrLfLines(const std::vector<std::string>& lines);

// The eleven lines of a full wall, "Wall comment A" to "K".
std::vector<std::string> WallCommentsAToK();
// wall.dat with those eleven lines.
std::string ElevenWallLines();
// wall.dat after one post onto the wall: its oldest line gone, the comment
// the newest.
std::string WallAfterPost(const std::vector<std::string>& wall, const std::string& comment);
// The three lines user.log gets for a post.
std::string LogRecord(std::string_view name, std::string_view comment);

// A file of tests/fixtures/ (name relative to it), as its bytes; empty when
// it cannot be read.
std::string FixtureFile(std::string_view name);
