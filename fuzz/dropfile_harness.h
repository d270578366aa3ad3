// One libFuzzer run of a drop-file reader: the input becomes the drop file
// in a scratch directory, the reader runs, and an end of the program (a
// failure report) comes back as an exception.
#pragma once

#include <cstddef>
#include <cstdint>

// Each file is the named part of the input: the whole of it, or (for a
// reader of two files) the first file up to `split` bytes and the second
// one the rest.
struct DropFileInput {
  const char* firstName;
  const char* secondName = nullptr;  // nullptr: one file
  std::size_t split = 0;
  // Second spellings of the names, for a reader that asks for a file in
  // two (the same file under both names). Which spelling a BBS writes does
  // not depend on the input, and the walk that matches a name without regard
  // to case would otherwise be most of each run.
  const char* secondAlias = nullptr;
  const char* firstAlias = nullptr;
};

void RunDropFileReader(void (*reader)(), const DropFileInput& files, const std::uint8_t* data, std::size_t size);
