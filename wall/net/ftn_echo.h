// The text of an echomail message: writing it in the order tossers expect
// (AREA, kludges, body, tear line, origin line), and reading one back into
// its kludges, its origin and its body lines. Lines end with CR when
// written; any of CR, LF and CR LF ends one when read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "wall/net/ftn_address.h"
#include "wall/net/ftn_charset.h"
#include "wall/net/ftn_packet_reader.h"
#include "wall/net/ftn_time.h"

// Tags compare without regard to case (FTS-0004).
bool FtnSameTag(std::string_view a, std::string_view b);

// Lines kept under 80 columns, as every reader of the echo expects.
constexpr std::size_t kFtnLineMax = 79;

// ---- Writing -------------------------------------------------------------------

struct FtnEchoFields {
  std::string_view area;  // the tag: printable ASCII without blanks; written upper case
  FtnAddress msgIdAddress;
  std::uint32_t msgIdSerial = 0;
  bool msgId = true;
  bool tzutc = true;
  int tzutcMinutes = 0;         // local time minus UTC
  std::string_view chrs;        // "CP437 2"; empty for none
  std::string_view tear;        // the product after "--- "; empty for a bare "---"
  std::string_view originText;  // the system's name on the origin line
  FtnAddress originAddress;
};

// Fills a caller's buffer with one message text. Begin writes AREA and the
// kludges, Line one body line, End the tear and origin lines. A call that
// cannot be done (a bad tag, a line holding CR, LF, NUL or ^A, no room)
// returns false and the builder stays failed.
class FtnTextBuilder {
 public:
  explicit FtnTextBuilder(std::span<char> buffer) : buffer_(buffer) {}

  bool Begin(const FtnEchoFields& fields);
  bool Line(std::string_view line);
  // The origin text is cut so that the whole line stays within
  // kFtnLineMax; the tear line likewise.
  bool End(const FtnEchoFields& fields);

  bool ok() const { return ok_; }
  std::string_view text() const { return std::string_view(buffer_.data(), size_); }

 private:
  void Put(std::string_view s);
  void Put(char c);
  void Cr() { Put('\r'); }

  std::span<char> buffer_;
  std::size_t size_ = 0;
  bool ok_ = true;
};

// ---- Reading ---------------------------------------------------------------------

// The lines of a text, split at CR, LF or CR LF; a text's last line needs no
// line end.
class FtnLines {
 public:
  explicit FtnLines(std::string_view text) : rest_(text) {}
  bool Next(std::string_view& line);
  // What the lines read so far left, line ends included.
  std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

struct FtnEchoInfo {
  std::string_view area;  // the tag after "AREA:", blanks trimmed; empty: no AREA line (netmail)

  bool hasMsgId = false;
  std::string_view msgId;  // the MSGID value as written, e.g. "2:250/1.5 2e6e6700"
  // The value read as an FTN address and 8 hex digits, when it is one.
  bool msgIdParsed = false;
  FtnAddress msgIdAddress;
  std::uint32_t msgIdSerial = 0;

  bool hasTzutc = false;  // a TZUTC (or TZUTCINFO) that reads as an offset
  int tzutcMinutes = 0;

  std::string_view chrs;  // the CHRS value as written; empty without one
  FtnCharset charset = FtnCharset::kCp437;

  bool hasOrigin = false;
  std::string_view originLine;  // the last " * Origin:" line
  bool hasOriginAddress = false;
  FtnAddress originAddress;  // from its last parenthesised group

  // The packed DateTime minus the TZUTC offset (none: read as UTC).
  bool hasDate = false;
  std::int64_t utcSeconds = 0;

  // The body: what lies between the AREA line and the tear line (or the
  // origin line, or SEEN-BY, or the end). FtnBodyLines walks it and passes
  // over the kludge lines in it.
  std::string_view body;
};

// Reads one message's text and date. The first of each kludge counts; a
// kludge that does not parse is as if absent (its value is still shown
// where the field keeps one).
void FtnParseEcho(const FtnMessage& message, FtnEchoInfo& out);
void FtnParseEchoText(std::string_view text, FtnEchoInfo& out);

// The body lines of a message, without its kludge lines.
class FtnBodyLines {
 public:
  explicit FtnBodyLines(const FtnEchoInfo& info) : lines_(info.body) {}
  bool Next(std::string_view& line);

 private:
  FtnLines lines_;
};
