// --help and --version: the only first arguments a program of this tree reads
// as options. Any other first argument stays what start-up makes of it (the
// configuration file's name), so a file may still be called "-x".
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

constexpr int kNoInfoRequest = -1;

// When argv[1] is exactly "--help" or "--version", prints the help text
// (made by help, only then: a door that starts for a caller builds none of
// it) or "program version" to standard output and returns the exit code to
// end with (0, or 1 when standard output could not take it). Returns
// kNoInfoRequest for anything else.
int answer_info_request(int argc, char** argv, std::string (*help)(), const char* program, const char* version);

// A paragraph of a help text whose words come from a table: the words filled
// into lines of at most kHelpWidth columns, the first line led by first (an
// indent, or a label with its indent), every other one by rest.
constexpr std::size_t kHelpWidth = 75;
std::string help_paragraph(std::string_view text, std::string_view first, std::string_view rest);
