/*
 * Reads the header file set for the caller's screen, passes its art through the fit into the
 * shared headerArt, and later writes that buffer out. LoadHeaderArt comes first and reports
 * whatever text ReadHeaderArt returns; ShowHeaderArt then has something to draw only if the read
 * succeeded. The length and the loaded flag are set last, so a read that fails halfway leaves
 * bytes in the buffer but no header.
 */
#include "wall/header_art.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "doorkit/output/output.h"
#include "platform/dos/dos.h"
#include "wall/header_fit.h"
#include "wall/settings.h"

namespace {

constexpr const char* kHeaderKey = "[wall] header";
constexpr const char* kHeaderPlainKey = "[wall] header_plain";
constexpr const char* kBannerShown = "; the built-in banner is shown";

// The file is read in pieces of this size; the art is fitted as they come.
constexpr std::size_t kReadPiece = 512;

ShortString Said(std::string_view key, const ShortString& path) {
  ShortString text(key);
  return text.Append(": ").Append(path).Append(": ");
}

ShortString NotRead(std::string_view key, const ShortString& path, int error) {
  ShortString text = Said(key, path);
  switch (error) {
    case kDosFileNotFound: text.Append("no such file"); break;
    case kDosPathNotFound: text.Append("no such directory"); break;
    case kDosTooManyOpenFiles: text.Append("too many open files"); break;
    case kDosAccessDenied: text.Append("access denied (not a plain file, or not readable)"); break;
    case kDosReadError: text.Append("read error"); break;
    default: text.Append("DOS error ").AppendDecimal(error); break;
  }
  return text.Append(kBannerShown);
}

// Where the art's own bytes end: in front of a SAUCE record and the
// comment block it announces. A count whose block is not there takes the
// record alone off.
std::int64_t ArtBytesIn(DosBlockFile& f) {
  std::int64_t end = f.size;
  if (end < static_cast<std::int64_t>(kSauceRecordSize)) return end;
  std::uint8_t record[kSauceRecordSize];
  dos_block_read(f, end - static_cast<std::int64_t>(kSauceRecordSize), record, kSauceRecordSize);
  const int lines = SauceCommentLines(record);
  if (lines < 0) return end;
  end -= static_cast<std::int64_t>(kSauceRecordSize);
  // A 1,000-byte file with two comment lines: the record leaves 872 bytes, the block takes 5 + 2 *
  // 64 = 133 more, and the art ends at 739.
  const auto block = static_cast<std::int64_t>(SauceCommentBlockSize(lines));
  if (lines == 0 || end < block) return end;
  std::uint8_t id[kSauceCommentIdSize];
  dos_block_read(f, end - block, id, kSauceCommentIdSize);
  return IsSauceCommentBlock(id) ? end - block : end;
}

}  // namespace

ShortString ReadHeaderArt(std::string_view key, const ShortString& path, bool ansi) {
  // Reset before anything can fail, so that each early return leaves the built-in banner in place.
  headerArt.length = 0;
  headerArt.loaded = false;
  DosBlockFile f;
  dos_block_open_read(f, path);
  int error = dos_io_result();
  if (error != 0) return NotRead(key, path, error);

  const std::int64_t end = ArtBytesIn(f);
  ArtFit fit = ArtFitInto(headerArt.art, kHeaderArtCapacity, ansi ? kHeaderRoomAnsi : kHeaderRoomPlain);
  std::uint8_t piece[kReadPiece];
  // Art of 1,200 bytes comes in pieces of 512, 512 and 176; the loop also stops once the fit has
  // closed.
  for (std::int64_t at = 0; error == 0 && at < end && fit.end == ArtEnd::Open; at += kReadPiece) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(end - at, kReadPiece));
    dos_block_read(f, at, piece, n);
    error = dos_io_result();
    // The condition does the work: each byte goes to the fit until it refuses one, and after a
    // failed read none does.
    for (std::size_t i = 0; error == 0 && i < n && ArtFitByte(fit, piece[i]); ++i) {
    }
  }
  dos_block_close(f);
  // The first error is the one reported; the close is asked for its own only when the reads went
  // well.
  error = error != 0 ? error : dos_io_result();
  if (error != 0) return NotRead(key, path, error);

  // Must run before the length is read, as it can drop an unfinished sequence and append closing
  // bytes.
  ArtFitFinish(fit, ansi);
  if (fit.length == 0) {
    return Said(key, path).Append("nothing to show (empty, or a SAUCE record alone)").Append(kBannerShown);
  }
  headerArt.length = fit.length;
  headerArt.loaded = true;
  // The art is loaded by now: these texts tell the sysop of a cut, not of a failure.
  switch (fit.end) {
    case ArtEnd::Rows:
      return Said(key, path)
          .Append("taller than the ")
          .AppendDecimal(fit.room)
          .Append(" rows the wall leaves it; its first ")
          .AppendDecimal(fit.screen.rows)
          .Append(" rows are shown");
    case ArtEnd::Full:
      return Said(key, path)
          .Append("longer than the ")
          .AppendDecimal(static_cast<std::int32_t>(kHeaderArtCapacity))
          .Append(" bytes the door keeps; its first ")
          .AppendDecimal(static_cast<std::int32_t>(fit.length))
          .Append(" bytes are shown");
    case ArtEnd::Open:
    case ArtEnd::CtrlZ: break;
  }
  return ShortString();
}

void LoadHeaderArt(bool ansi) {
  const std::string& path = ansi ? settings.wall.header : settings.wall.headerPlain;
  if (path.empty()) return;
  // Named as the settings file's own problems are: file, line and key.
  const int line = ansi ? settings.wall.headerLine : settings.wall.headerPlainLine;
  // The finished line reads like "wall.ini:12: [wall] header: art.ans: no such file; the built-in
  // banner is shown".
  const std::string key = settings.path + ":" + std::to_string(line) + ": " + (ansi ? kHeaderKey : kHeaderPlainKey);
  const ShortString problem = ReadHeaderArt(key, ShortString(path), ansi);
  if (!problem.empty()) ReportStartupLine(problem.view());
}

bool HeaderArtLoaded() { return headerArt.loaded; }

void ShowHeaderArt() {
  // The screen was cleared in black on black; the art starts where a
  // terminal does, in grey on black, so that text it gives no colour shows.
  DoorSetColor(7, 0);
  // A ShortString holds 255 bytes, so 600 go out as 255, 255 and 90; an escape sequence may be
  // split between two writes.
  for (std::size_t at = 0; at < headerArt.length; at += ShortString::kCapacity) {
    DoorWrite(ShortString(headerArt.art + at, std::min(headerArt.length - at, ShortString::kCapacity)));
  }
}
