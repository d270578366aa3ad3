// The character set a message names in its ^ACHRS kludge (FTS-5003), and
// its text brought to code page 437, the wall's own set, through the one
// CP437 table of the tree.
#pragma once

#include <string_view>

#include "platform/short_string.h"

enum class FtnCharset {
  kCp437,    // CP437, IBMPC; also a message without CHRS, as FTN mail always was
  kUtf8,     // UTF-8
  kLatin1,   // LATIN-1, ISO-8859-1
  kAscii,    // ASCII, US-ASCII: level 0, 7 bits
  kUnknown,  // any other set (CP866, +7_FIDO, CP850, ...): only its 7-bit part is known
};

// The set a CHRS value names, keyed on the identifier alone: writers differ
// on the level ("UTF-8 4", "UTF-8 2", "CP437"). Case does not matter; an
// empty value is a message without CHRS.
FtnCharset FtnCharsetOf(std::string_view chrsValue);

// Appends text in the given set as CP437. A character the code page lacks
// and a byte that is no valid UTF-8 (or, in a set the reader does not know,
// any byte above 7Fh) are dropped. Control bytes pass through as they are;
// the caller decides what a control byte means. Stops when out is full.
void FtnAppendAsCp437(FtnCharset charset, std::string_view text, ShortString& out);
