/*
 * Answers a request for help or version found in the first argument, and fills help text into
 * lines; the two functions share no state.
 */
#include "platform/program_info.h"

#include <cstdio>
#include <cstring>

int answer_info_request(int argc, char** argv, std::string (*help)(), const char* program, const char* version) {
  if (argc < 2) return kNoInfoRequest;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(help().c_str(), stdout);
  } else if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, version);
  } else {
    return kNoInfoRequest;
  }
  // Output is buffered, so a failed write may show only at this flush; ferror catches an earlier
  // one.
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

std::string help_paragraph(std::string_view text, std::string_view first, std::string_view rest) {
  std::string out(first);
  std::size_t line_start = 0;
  bool line_empty = true;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // The 1 is the joining space: at 70 columns a 4-letter word makes 75 and stays, a 5-letter one
    // wraps.
    if (!line_empty && out.size() - line_start + 1 + word.size() > kHelpWidth) {
      out += '\n';
      line_start = out.size();
      out += rest;
    } else if (!line_empty) {
      out += ' ';
    }
    out += word;
    line_empty = false;
  }
  return out + '\n';
}
