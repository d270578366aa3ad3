// The wall in the four shapes other programs take it in. Every text goes
// through the wall's own control filter first: an export ends up on other
// people's screens, as the wall does. Where the wall's pipe codes are
// colours, the ANSI screen shows them so and the other shapes, which have
// no such colours, take them out.
#include <cstdio>

#include "doorkit/output/ansi_color.h"
#include "platform/civil_time.h"
#include "platform/cp437.h"
#include "tools/wallctl/wallctl.h"
#include "wall/interbbs.h"
#include "wall/pipe_codes.h"

namespace {

// The door's colours for the lines: yellow and white in turn, from the
// oldest on, on black.
constexpr std::uint16_t kOddLine = 0x0E;
// Odd and even go by the line number counted from 1, so index 1, the second line, gets this
// colour.
constexpr std::uint16_t kEvenLine = 0x0F;
constexpr std::uint16_t kPlain = 0x07;

std::string Clean(const ShortString& text) { return cp437_to_utf8(WithoutControls(text)); }

// A line's text as the door shows it: where the codes are colours, they
// are read in the line as stored, before the controls go, as the door
// reads them.
std::string CleanLine(const ShortString& line, bool pipeColours) {
  return Clean(pipeColours ? WithoutPipeCodes(line) : line);
}

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative, pass the test for less
    // than 0x20 and be escaped as a control character.
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Goes through the input once, so the & of an entity just written is not escaped again: "<b>"
// becomes "&lt;b&gt;".
std::string HtmlText(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string View(const ShortString& text) { return std::string(text.view()); }

std::uint16_t Attribute(std::int16_t fore, std::int16_t back) { return static_cast<std::uint16_t>(fore | (back << 4)); }

// A line of the ANSI screen in its colour, each pipe code a colour change
// as on the door's screen, and the line's colour again at its end: a
// terminal that scrolls fills the new row with the colour in force.
std::string AnsiColouredLine(const ShortString& line, std::uint16_t attribute) {
  const std::int16_t lineFore = attribute & 0x0F, lineBack = attribute >> 4;
  std::int16_t fore = lineFore, back = lineBack;
  std::string out;
  for (std::size_t at = 0; at < line.size();) {
    const PipePiece piece = NextPipePiece(line, at);
    if (piece.code == kNoPipeCode) {
      out += View(WithoutControls(line.Sub(piece.from, piece.length)));
    } else {
      ApplyPipeCode(piece.code, fore, back);
      out += View(AnsiColorCode(Attribute(fore, back)));
    }
    at = piece.from + piece.length;
  }
  if (fore != lineFore || back != lineBack) out += View(AnsiColorCode(attribute));
  return out;
}

std::string IsoTime(std::int64_t seconds) {
  char iso[kIsoUtcSize];
  return FormatIsoUtc(seconds, iso) ? std::string(iso) : std::string();
}

}  // namespace

std::string ExportAnsi(const WallContent& wall, bool pipeColours) {
  std::string out;
  for (int i = 0; i < kWallLinesKept; ++i) {
    const std::uint16_t attribute = i % 2 == 0 ? kOddLine : kEvenLine;
    out += View(AnsiColorCode(attribute));
    out += pipeColours ? AnsiColouredLine(wall.lines[i], attribute) : View(WithoutControls(wall.lines[i]));
    out += "\r\n";
  }
  return out + View(AnsiColorCode(kPlain));
}

std::string ExportText(const WallContent& wall, bool pipeColours) {
  std::string out;
  for (const ShortString& line : wall.lines) out += CleanLine(line, pipeColours) + "\n";
  return out;
}

std::string ExportJson(const WallContent& wall, bool pipeColours) {
  std::string out = "[\n";
  for (int i = 0; i < kWallLinesKept; ++i) {
    const WallLineInfo& info = wall.info[i];
    out += "  {\"line\": " + std::to_string(i + 1) +
           ", \"text\": " + JsonString(CleanLine(wall.lines[i], pipeColours)) +
           ", \"poster\": " + (info.poster.empty() ? "null" : JsonString(Clean(info.poster))) +
           ", \"time\": " + (info.time == 0 ? "null" : JsonString(IsoTime(info.time))) +
           ", \"node\": " + (info.node == 0 ? "null" : std::to_string(info.node)) +
           ", \"origin\": " + (info.origin.empty() ? "null" : JsonString(Clean(info.origin))) +
           ", \"board\": " + (info.board.empty() ? "null" : JsonString(Clean(info.board))) + "}";
    out += i + 1 < kWallLinesKept ? ",\n" : "\n";
  }
  return out + "]\n";
}

std::string ExportHtml(const WallContent& wall, bool pipeColours) {
  std::string out =
      "<!DOCTYPE html>\n"
      "<html>\n"
      "<head>\n"
      "<meta charset=\"utf-8\">\n"
      "<title>Tavrel Wall</title>\n"
      "</head>\n"
      "<body>\n"
      "<ol class=\"tavrel-wall\">\n";
  for (int i = 0; i < kWallLinesKept; ++i) {
    out += "<li><span class=\"text\">" + HtmlText(CleanLine(wall.lines[i], pipeColours)) + "</span>";
    const WallLineInfo& info = wall.info[i];
    if (!info.poster.empty()) {
      out += " <span class=\"poster\">" + HtmlText(Clean(RemotePoster(info.poster, info.board))) + "</span>";
    }
    if (info.time != 0) {
      const std::string iso = IsoTime(info.time);
      out += " <time datetime=\"" + iso + "\">" + iso.substr(0, 10) + "</time>";
    }
    out += "</li>\n";
  }
  return out + "</ol>\n</body>\n</html>\n";
}
