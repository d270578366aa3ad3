// The InterBBS one-liner convention that several BBS packages' walls share
// in a data echo: To IBBS1LINE, Subject "InterBBS Oneliner", From the
// poster, and a body of "Author:", "Source:" and "Oneliner:" lines. The
// writer keeps to the strict form every reader takes; the reader takes what
// the writers seen actually send.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/short_string.h"
#include "wall/net/ftn_address.h"
#include "wall/net/ftn_charset.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_packet.h"
#include "wall/net/ftn_packet_reader.h"
#include "wall/net/ftn_time.h"

constexpr std::string_view kOnelinerTo = "IBBS1LINE";
constexpr std::string_view kOnelinerSubject = "InterBBS Oneliner";
// Writers seen cap a line at 56-65 characters; 60 keeps every reader's
// display unwrapped.
constexpr std::size_t kOnelinerLineMax = 60;
// What the reader keeps of a remote poster and board: the FTN name field's
// 35 characters, and room for a board's full name.
constexpr std::size_t kOnelinerAuthorMax = 35;
constexpr std::size_t kOnelinerSourceMax = 60;
// A one-liner packet is far below this: header, one message of a few
// hundred bytes, the end word.
constexpr std::size_t kOnelinerPacketMax = 2048;

// ---- Writing -------------------------------------------------------------------

struct FtnOnelinerPost {
  std::string_view author;   // the poster's name, CP437
  std::string_view source;   // this board's name, CP437
  std::string_view comment;  // the wall line, CP437
  FtnAddress point;          // the door's address: packet sender, MSGID and origin
  FtnAddress boss;           // the node whose tosser takes the packet
  FtnDateTime localTime;     // now, on the door's clock
  int tzutcMinutes = 0;      // that clock minus UTC
  std::uint32_t serial = 0;  // the MSGID serial, unique for the point
  std::string_view area;     // the echo's tag
  std::string_view password;
  std::string_view originText;
  std::string_view tear;  // the product banner after "--- "
  FtnPointForm pointForm = FtnPointForm::kRealNet;
};

// The comment as one or two Oneliner values of at most kOnelinerLineMax
// characters: cut at the last blank that lets the rest fit too, or, when
// no blank does, at kOnelinerLineMax itself. Returns the number of values,
// 0 when the comment is empty or cannot fit in two.
std::size_t FtnSplitOneliner(std::string_view comment, std::string_view (&values)[2]);

// One packet of one one-liner message from the point to its boss, in the
// strict form (Author, then Source, then the Oneliner values), CHRS CP437.
// Control bytes in the three texts are dropped and their ends trimmed.
// False, and no packet, when a text is empty after that, the comment does
// not fit in two values, or a field is out of bounds.
bool FtnWriteOnelinerPacket(const FtnOnelinerPost& post, std::span<std::uint8_t> buffer, std::size_t& size);

// ---- Reading ---------------------------------------------------------------------

enum class FtnOnelinerResult {
  kOk,
  kNotOneliner,  // To is not IBBS1LINE
  kNoAuthor,     // no Author line, or one that is empty once cleaned
  kNoSource,
  kNoText,  // no Oneliner value that leaves any text
};

struct FtnOneliner {
  ShortString author;  // at most kOnelinerAuthorMax
  ShortString source;  // at most kOnelinerSourceMax
  ShortString text;    // at most kWallLineLength: the wall's line
};

// Text from outside as the wall keeps it: brought to CP437 by its CHRS,
// without control bytes (C0 and DEL) and pipe colour codes |00-|23, blanks
// trimmed at both ends, cut to max characters.
ShortString FtnWallText(FtnCharset charset, std::string_view raw, std::size_t max);

FtnOnelinerResult FtnReadOneliner(const FtnMessage& message, const FtnEchoInfo& echo, FtnOneliner& out);
