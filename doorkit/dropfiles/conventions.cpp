// The presence test, the failure report and the field readers that every
// drop-file reader is built from.
#include "doorkit/dropfiles/conventions.h"

#include "doorkit/core/door_info.h"
#include "doorkit/core/messages.h"
#include "doorkit/kit_state.h"
#include "doorkit/serial/com.h"
#include "platform/ascii.h"
#include "platform/dos/dos.h"
#include "platform/pc/machine.h"

// Turns a text drop file into typed fields. DropFileOpen has to come first: it ties the failure
// texts to the file, and DropFileClose takes its message from them. In between, the field readers
// use up the file in order and report nothing themselves. Failures end in DropFileFail, which does
// not return.
const char kNotFoundPrefix[] = "\xFE ERROR: ";
const char kOpenFailPrefix[] = "\xFE ERROR opening file:  ";
const char kReadFailWithFilePrefix[] = "\xFE ERROR: Could not read from file: ";
const char kReadingFromFilePrefix[] = "\xFE ERROR reading from file: ";

namespace {
constexpr std::size_t kRecordProbeSize = 128;
constexpr std::size_t kPortCharacter = 4;  // COM1: -> the 1
}  // namespace

// A read-write open is the test, so a file the door may read but not write
// counts as absent, as does a directory.
bool FileExists(const ShortString& path) {
  DosRecordFile probe;
  dos_record_open(probe, path, kRecordProbeSize);
  dos_record_close(probe);
  // The result is fetched before the path is looked at, so an empty path still has its DOS error
  // collected here.
  return dos_io_result() == 0 && !path.empty();
}

ShortString DropFilePath(const char* name) {
  ShortString path = DoorInfo.dropFilePath;
  path.Append(name);
  return path;
}

void DropFileFail(const char* prefix, const char* suffix) {
  // The directory as the door looked in it, so that the sysop can go and
  // look there too; the file's name is found there without regard to case.
  ShortString message(prefix);
  message.Append(dos_map_path(DoorInfo.dropFilePath));
  message.Append(suffix);
  TellTheCallerTheDoorCannotStart();
  StartupFail(message);
}

void DropFileOpen(DropTextFile& f, const DropFileTexts& texts) {
  f.texts = &texts;
  // Two steps give two messages. Because the presence test opens for writing too, a read-only file
  // is reported as not found and does not get as far as the open.
  if (!FileExists(DropFilePath(texts.presenceName))) DropFileFail(kNotFoundPrefix, texts.notFoundSuffix);
  dos_text_open_read(f.file, DropFilePath(texts.openName));
  if (dos_io_result() != 0) DropFileFail(kOpenFailPrefix, texts.openSuffix);
}

void DropFileClose(DropTextFile& f) {
  dos_text_close(f.file);
  if (dos_io_result() != 0) DropFileFail(f.texts->readPrefix, f.texts->readSuffix);
}

void SkipLines(DropTextFile& f, int count) {
  for (int i = 0; i < count; ++i) dos_text_skip_line(f.file);
}

ShortString ReadText(DropTextFile& f) {
  ShortString line;
  dos_text_read_line(f.file, line, ShortString::kCapacity);
  return line;
}

std::int32_t ReadNumber(DropTextFile& f) {
  std::int32_t value = 0;
  dos_text_read_number(f.file, value);
  return value;
}

std::int16_t ReadNumber16(DropTextFile& f) {
  // 65535 becomes -1 and 70000 becomes 4464, with no error raised.
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(ReadNumber(f)));
}

void ReadNumber16IfPresent(DropTextFile& f, std::int16_t& value) {
  if (!dos_text_seek_eof(f.file)) value = ReadNumber16(f);
}

bool ReadFlag(DropTextFile& f, const char* word) { return ReadText(f) == word; }

std::int16_t ReadPort(DropTextFile& f) {
  ShortString line = ReadText(f);
  // "COM3:" gives 3, and "COM" is too short and gives 0. Only one character counts, so "COM12"
  // gives 1.
  if (line.size() < kPortCharacter) return 0;
  std::uint8_t c = line[kPortCharacter - 1];
  return c >= '0' && c <= '9' ? static_cast<std::int16_t>(c - '0') : 0;
}

std::int32_t NumberOrZero(const ShortString& text) {
  std::int32_t value = 0;
  return dos_parse_number(text, value) ? value : 0;
}

void TrimSpaces(ShortString& text) {
  constexpr std::uint8_t kBlank = 0x20;
  std::size_t from = 0;
  while (from < text.size() && text[from] == kBlank) ++from;
  text = text.Sub(from, text.size() - from);
  while (!text.empty() && text.back() == kBlank) text.PopBack();
}

ShortString UpperCase(const ShortString& text) {
  ShortString result = text;
  for (std::size_t i = 0; i < result.size(); ++i) {
    result[i] = ascii::ToUpper(result[i]);
  }
  return result;
}

void TellTheCallerTheDoorCannotStart() {
  static constexpr const char* kCannotStart = "The wall could not start; your sysop has been told.\r\n";
  constexpr std::int32_t kRateUnknown = 38400;
  for (std::int16_t com = 1; com <= 4; ++com) {
    if (!machine_line_named(com)) continue;
    // Plain text: nothing is known of the caller's terminal.
    machine_set_caller_ansi(false);
    ComOpen(com);
    ComSetParams(DoorInfo.lockedBaud != 0 ? DoorInfo.lockedBaud : kRateUnknown, 8, 0, 1);
    ComSendString(kCannotStart);
    ComClose();
    return;
  }
}
