/*
 * Compares the first argument with two fixed words, prints the matching answer, and turns the
 * state of standard output into the exit code.
 */
#include "platform/program_info.h"

#include <cstdio>
#include <cstring>

int answer_info_request(int argc, char** argv, const char* help, const char* program, const char* version) {
  if (argc < 2) return kNoInfoRequest;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help, stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, version);
  } else {
    return kNoInfoRequest;
  }
  // The flush comes first, since buffered text can fail as late as the moment it is written out.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
