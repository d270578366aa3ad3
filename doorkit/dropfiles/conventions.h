// What the drop-file readers share: the presence test, the failure report,
// and the field readers over a text drop file. A reader is then its line
// table written as one call a line.
//
// Read failures are sticky: once one read fails, the DOS error stays pending
// and every later field reads as empty text or 0, so a reader goes through
// its whole table and checks once, when it closes the file.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"
#include "platform/short_string.h"

// The fixed texts of one drop file's three failures. The not-found and the
// open prefixes are the same for every file; the read prefix is not.
struct DropFileTexts {
  const char* presenceName;    // the name as the presence test spells it
  const char* openName;        // the name as the open spells it
  const char* notFoundSuffix;  // after 0xFE " ERROR: " and the directory
  const char* openSuffix;      // after 0xFE " ERROR opening file:  " and the directory
  const char* readPrefix;      // before the directory
  const char* readSuffix;      // after the directory
};

// Time left given in seconds is turned into the minutes the door counts.
constexpr std::int32_t kSecondsPerMinute = 60;

extern const char kNotFoundPrefix[];
extern const char kOpenFailPrefix[];
extern const char kReadFailWithFilePrefix[];  // the DOOR.SYS wording
extern const char kReadingFromFilePrefix[];   // the wording of the others

// dropFilePath followed directly by the name.
ShortString DropFilePath(const char* name);

// Two BEL, the prefix, dropFilePath as the Linux directory it maps to (with
// its slash), the suffix, CR LF on the local console; then the end with
// exit code 0.
[[noreturn]] void DropFileFail(const char* prefix, const char* suffix);

// A text drop file being read, with the texts of its failures.
struct DropTextFile {
  const DropFileTexts* texts = nullptr;
  DosTextFile file;
};

// The presence test and the open; does not return when either fails.
void DropFileOpen(DropTextFile& f, const DropFileTexts& texts);
// The close; reports the read failure when it or any read failed.
void DropFileClose(DropTextFile& f);

void SkipLines(DropTextFile& f, int count);
ShortString ReadText(DropTextFile& f);
std::int32_t ReadNumber(DropTextFile& f);
// A number line that writers may leave out at the end of the file: when
// only blanks and line ends are left, value stays as it was.
void ReadNumber16IfPresent(DropTextFile& f, std::int16_t& value);
// A 16-bit field keeps the low 16 bits of the 32-bit number.
std::int16_t ReadNumber16(DropTextFile& f);
// The line compared with the word exactly: length, characters and case.
bool ReadFlag(DropTextFile& f, const char* word);
// The fourth character of the line as the port: a digit gives its value,
// anything else (a missing one too) gives 0.
std::int16_t ReadPort(DropTextFile& f);

// A text that must be a number of the drop files' form, nothing before or
// after it but leading blanks; anything else gives 0.
std::int32_t NumberOrZero(const ShortString& text);

// The presence test: a file the door may read and write.
bool FileExists(const ShortString& path);
// Blanks (code 32 only) off both ends, in place.
void TrimSpaces(ShortString& text);
// a-z to A-Z; every other byte unchanged.
ShortString UpperCase(const ShortString& text);

// The drop file could not be read, so the caller's line is not known from
// it: a line the sysop named anyway gets one line of text, so that the
// caller does not wait on a blank screen for the BBS to come back.
void TellTheCallerTheDoorCannotStart();
