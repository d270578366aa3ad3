// The wall in the four shapes other programs take it in. Every text goes
// through the wall's own control filter first: an export ends up on other
// people's screens, as the wall does.
#include <cstdio>

#include "doorkit/output/ansi_color.h"
#include "platform/civil_time.h"
#include "platform/cp437.h"
#include "tools/wallctl/wallctl.h"

namespace {

// The door's colours for the lines: yellow and white in turn, from the
// oldest on, on black.
constexpr std::uint16_t kOddLine = 0x0E;
constexpr std::uint16_t kEvenLine = 0x0F;
constexpr std::uint16_t kPlain = 0x07;

std::string Clean(const ShortString& text) { return cp437_to_utf8(WithoutControls(text)); }

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : utf8) {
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

std::string IsoTime(std::int64_t seconds) {
  char iso[kIsoUtcSize];
  return FormatIsoUtc(seconds, iso) ? std::string(iso) : std::string();
}

}  // namespace

std::string ExportAnsi(const WallContent& wall) {
  std::string out;
  for (int i = 0; i < kWallLinesKept; ++i) {
    out += View(AnsiColorCode(i % 2 == 0 ? kOddLine : kEvenLine));
    out += View(WithoutControls(wall.lines[i]));
    out += "\r\n";
  }
  return out + View(AnsiColorCode(kPlain));
}

std::string ExportText(const WallContent& wall) {
  std::string out;
  for (const ShortString& line : wall.lines) out += Clean(line) + "\n";
  return out;
}

std::string ExportJson(const WallContent& wall) {
  std::string out = "[\n";
  for (int i = 0; i < kWallLinesKept; ++i) {
    const WallLineInfo& info = wall.info[i];
    out += "  {\"line\": " + std::to_string(i + 1) + ", \"text\": " + JsonString(Clean(wall.lines[i])) +
           ", \"poster\": " + (info.poster.empty() ? "null" : JsonString(Clean(info.poster))) +
           ", \"time\": " + (info.time == 0 ? "null" : JsonString(IsoTime(info.time))) +
           ", \"node\": " + (info.node == 0 ? "null" : std::to_string(info.node)) +
           ", \"origin\": " + (info.origin.empty() ? "null" : JsonString(Clean(info.origin))) + "}";
    out += i + 1 < kWallLinesKept ? ",\n" : "\n";
  }
  return out + "]\n";
}

std::string ExportHtml(const WallContent& wall) {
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
    out += "<li><span class=\"text\">" + HtmlText(Clean(wall.lines[i])) + "</span>";
    const WallLineInfo& info = wall.info[i];
    if (!info.poster.empty()) out += " <span class=\"poster\">" + HtmlText(Clean(info.poster)) + "</span>";
    if (info.time != 0) {
      const std::string iso = IsoTime(info.time);
      out += " <time datetime=\"" + iso + "\">" + iso.substr(0, 10) + "</time>";
    }
    out += "</li>\n";
  }
  return out + "</ol>\n</body>\n</html>\n";
}
