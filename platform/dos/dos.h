// DOS services the door kit relies on, carried onto Linux: text files, files
// of fixed-size records and files read in blocks, with a DOS error number
// after each operation, the command line, the time of day, the environment,
// drive and directory, running a program, and the version calls a
// multitasker test makes.
//
// Error numbers are the DOS ones: 2 file not found, 3 path not found,
// 5 access denied, 17 not the same device, 18 no more files, 33 lock
// violation, 80 file exists, 100 read error, 101 write error, 103 file not
// open, 106 invalid numeric format. As with I/O checking switched off, a failed
// operation leaves its number pending and every later file operation does
// nothing (reads give empty text and 0) until dos_io_result() reports and
// clears it. Closing is the exception: a close always gives the descriptor
// back, and keeps any number already pending.
//
// Paths: "\" reads as "/", and each name along the path is matched without
// regard to case when the exact name is absent, as on DOS.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/civil_time.h"
#include "platform/clock.h"
#include "platform/short_string.h"

constexpr int kDosFileNotFound = 2;
constexpr int kDosPathNotFound = 3;
constexpr int kDosTooManyOpenFiles = 4;
constexpr int kDosAccessDenied = 5;
constexpr int kDosNotSameDevice = 17;  // a rename onto another file system
constexpr int kDosNoMoreFiles = 18;    // a search that finds nothing (more)
constexpr int kDosLockViolation = 33;  // a lock the file system would not give
constexpr int kDosFileExists = 80;     // a name a new file (or a rename) needs is taken
constexpr int kDosReadError = 100;
constexpr int kDosWriteError = 101;
constexpr int kDosFileNotOpen = 103;
constexpr int kDosNotOpenForInput = 104;   // a read from a file opened for writing
constexpr int kDosNotOpenForOutput = 105;  // a write to a file opened for reading
constexpr int kDosInvalidNumber = 106;

// The pending error number, cleared by reading it.
int dos_io_result();

// For the DOS units themselves: the pending number is set only when none
// is pending, so the first failure is the one reported.
void dos_set_error(int number);
bool dos_error_pending();
// Opens the mapped path, refusing what DOS refuses: a directory, and for a
// writing open a file without any write bit (root included). Anything else
// that is not a plain file (a FIFO, a device, a socket) is refused with 5
// too, and the open itself never waits for one. Returns the descriptor, or
// -1 with the error number pending.
enum class DosOpenMode { Read, CreateTruncate, ReadWrite };
// follow_link false: a symbolic link under the name is refused (5), so a
// link planted in a shared directory cannot lead a write elsewhere.
int dos_open(const ShortString& path, DosOpenMode mode, bool follow_link = true);
// The DOS number for a Linux error of an open or a name operation on the
// mapped path: ENOENT is 2 when the path's directory is there, else 3.
int dos_error_of(int linux_error, const char* mapped_path);

// ---- Text files -------------------------------------------------------------
//
// Reading rules: a line ends at CR with an optional LF behind it, and also
// at a lone LF (Linux programs write LF-only files); Ctrl-Z or the physical
// end ends the text; a line keeps at most its field's length and the rest
// of it is skipped; lines missing at the end read as empty and numbers as 0.

struct DosTextFile {
  int fd = -1;
  enum class Mode { Closed, Reading, Writing } mode = Mode::Closed;
  bool at_end = false;  // Ctrl-Z or the physical end has been met
  std::uint8_t buffer[4096];
  std::size_t pos = 0;
  std::size_t len = 0;
  long long append_start = -1;  // where an append began writing; -1 for other opens
};

// Open for reading (Reset).
void dos_text_open_read(DosTextFile& f, const ShortString& path);
// Create or truncate, then write (Rewrite).
void dos_text_create(DosTextFile& f, const ShortString& path);
// Open for writing at the end (Append). A Ctrl-Z within the file's last 128
// bytes (an editor's end mark, or one in front of a little text) cuts the
// file at the first such Ctrl-Z and writing goes on from there, so nothing
// is written behind a mark that readers stop at; one further back stays,
// and so does what follows it. The file must exist (2 otherwise) and be no
// symbolic link (5): what is appended to is a shared log.
void dos_text_append(DosTextFile& f, const ShortString& path);
// Readln into a text of at most max bytes.
void dos_text_read_line(DosTextFile& f, ShortString& line, std::size_t max = 255);
// Read of a number, then the rest of its line skipped: bytes of code 32 and
// below except Ctrl-Z are passed over, line ends included; the number is the
// run of bytes above 32 that follows (at most 32 of them): an optional sign,
// then decimal digits or "$" and hex digits, a signed 32-bit value. A decimal
// fraction behind the digits is dropped ("3540.00" reads as 3540). No run
// before the end gives 0 without error; any other run is error 106.
void dos_text_read_number(DosTextFile& f, std::int32_t& value);
// SeekEof: blanks and line ends (bytes of code 32 and below but Ctrl-Z) are
// passed over; true when the text ends there. A file in error or not open
// for reading counts as ended.
bool dos_text_seek_eof(DosTextFile& f);
// Readln with nothing to read into: the rest of the line and its end skipped.
void dos_text_skip_line(DosTextFile& f);
void dos_text_write(DosTextFile& f, const ShortString& text);
void dos_text_write_line(DosTextFile& f, const ShortString& text);  // text, CR LF
// Flush: what is buffered for writing goes to the file now.
void dos_text_flush(DosTextFile& f);
// Eof: true when a reading file has nothing more to read (a Ctrl-Z or the
// physical end stands next), and after an error.
bool dos_text_eof(DosTextFile& f);
void dos_text_close(DosTextFile& f);

// The number rule shared by every number the door reads from text: leading
// blanks skipped, an optional "+" or "-", then decimal digits or "$" and hex
// digits, up to the end of the text, in the signed 32-bit range. Returns
// false when the text breaks the rule. The fraction mend applies here too.
bool dos_parse_number(const std::uint8_t* text, std::size_t n, std::int32_t& value);
inline bool dos_parse_number(const ShortString& text, std::int32_t& value) {
  return dos_parse_number(text.data(), text.size(), value);
}

// ---- Files of fixed-size records ----------------------------------------------

struct DosRecordFile {
  int fd = -1;
  std::size_t record_size = 128;
};

// Opened read-write (the mode of every non-text file in the kit): a file
// with no write bit is refused with 5, even when running as root.
void dos_record_open(DosRecordFile& f, const ShortString& path, std::size_t record_size);
void dos_record_seek(DosRecordFile& f, std::int32_t record);  // counted from 0
// One whole record; a short read is error 100.
void dos_record_read(DosRecordFile& f, std::uint8_t* record);
void dos_record_close(DosRecordFile& f);

// ---- Files read in blocks at any place ------------------------------------------
//
// An untyped file opened for reading (Reset with BlockRead): a block is read
// at any offset without a shared position, which is how a file that grows
// for years is read from its end. size is the file's length when opened: a
// reader that keeps within it reads the file as it was then while other
// processes append to it.

struct DosBlockFile {
  int fd = -1;
  std::int64_t size = 0;
  bool writing = false;  // made by dos_block_create_new
};

void dos_block_open_read(DosBlockFile& f, const ShortString& path);
// The n bytes from offset on; a read that would end past the end of the file
// (or begin before its start) is error 100, and out then holds nothing to use.
void dos_block_read(DosBlockFile& f, std::int64_t offset, std::uint8_t* out, std::size_t n);
void dos_block_close(DosBlockFile& f);
// Create New File (int 21h 5Bh): a file made under a name nothing holds,
// open for writing and reading. Whatever stands under the name (a file, a
// directory, a link, even one that leads nowhere) leaves it alone with 80;
// a missing directory is 3, a directory that may not be written 5. Made
// with the usual permissions (0666 less the umask).
void dos_block_create_new(DosBlockFile& f, const ShortString& path);
// The n bytes at offset, the file growing as needed: 105 for a file opened
// for reading, 101 when the disk takes less.
void dos_block_write(DosBlockFile& f, std::int64_t offset, const std::uint8_t* bytes, std::size_t n);
// Commit File (int 21h 68h): what was written is on the disk when it
// returns (101 otherwise).
void dos_block_commit(DosBlockFile& f);

// ---- Paths --------------------------------------------------------------------

// The Linux path a DOS-style name stands for: "\" as "/", each missing name
// matched without regard to case. Returns the mapped path even when nothing
// matches (the open then fails with the right error number).
ShortString dos_map_path(const ShortString& path);

// ---- Files in directories ------------------------------------------------------

constexpr std::uint8_t kDosAttrReadOnly = 0x01;  // a plain file without any write bit
constexpr std::uint8_t kDosAttrHidden = 0x02;    // a name that starts with "."
constexpr std::uint8_t kDosAttrSystem = 0x04;    // neither a plain file nor a directory (a device, a FIFO)
constexpr std::uint8_t kDosAttrDirectory = 0x10;
constexpr std::uint8_t kDosAttrArchive = 0x20;  // a plain file

// Get File Attributes (int 21h 4300h), a link followed; 0 with 2 or 3
// pending when there is nothing under the name.
std::uint8_t dos_get_file_attr(const ShortString& path);
// Delete File (int 21h 41h): 2 or 3 when missing, 5 for a directory, for
// a read-only file and when the directory may not be written. A link is
// removed itself, never what it leads to.
void dos_erase(const ShortString& path);
// Rename File (int 21h 56h), which may move a file to another directory of
// the same drive and never replaces anything: where DOS says 5 for a new
// name that is taken, 80 tells that apart from a refusal. 17 for another
// file system, 2 or 3 for a missing file or directory. The new name is on
// the disk when it returns.
void dos_rename(const ShortString& from, const ShortString& to);
// Make Directory (int 21h 39h), for its owner and group and whom the umask
// lets in: 80 when a name is taken (DOS says 5), 3 when the directory it
// goes in is missing, 5 when that may not be written.
void dos_make_dir(const ShortString& path);
// An existing file cut to nothing, as a write of 0 bytes at its start cuts
// it (int 21h 40h): 2 or 3 when missing, and 5 where a writing open is
// refused.
void dos_truncate(const ShortString& path);

// Find First and Find Next (int 21h 4Eh/4Fh): the entries of a directory
// whose names match the pattern's last part, without regard to case, with
// "*" for any run of characters and "?" for any one (as the long-name
// search, not the 8.3 fields). Plain files are found always, hidden,
// system and directory entries only when attributes asks for them; "."
// and ".." never. Each call fills the found fields; when nothing (more)
// matches it leaves 18 pending and the search is closed. 3 when the
// directory is missing. The directory's entries are read into the search
// itself, so a search takes no heap.
struct DosSearch {
  int fd = -1;
  std::uint8_t attributes = 0;
  ShortString pattern;
  alignas(8) std::uint8_t entries[2048];
  long got = 0;  // bytes of entries read, and the next one's place
  long at = 0;
  // What was found (the DTA's fields; the time finer than DOS's).
  ShortString name;
  std::uint8_t attr = 0;
  std::int64_t size = 0;
  std::int64_t time = 0;  // last written, seconds since 1970-01-01 00:00 UTC
};
void dos_find_first(DosSearch& s, const ShortString& pattern, std::uint8_t attributes = 0);
void dos_find_next(DosSearch& s);
// A search given up before its end gives its directory back.
void dos_find_close(DosSearch& s);

// ---- The command line ---------------------------------------------------------

void dos_set_command_line(int argc, char** argv);
int dos_param_count();
ShortString dos_param_str(int i);  // 1-based (0: the program); empty beyond the count

// ---- Time, environment, drive and directory, programs -----------------------

// int 21h, AH=2Ch. A polling call.
TimeOfDay dos_get_time();
// Seconds since 1970-01-01 00:00 UTC, now (the installed clock's).
std::int64_t dos_utc_now();
// A moment in UTC as the machine's own zone shows it, the date a caller
// of this board reads: a DOS clock keeps local time.
CivilTime dos_local_time(std::int64_t utcSeconds);
// The environment variable, or empty when it is not set.
ShortString dos_get_env(const char* name);
// Whether the DOS handle (a descriptor number) names a socket open in this
// process: how a BBS that hands its caller over by handle is told apart from
// one that leaves a stale number behind.
bool dos_handle_is_socket(std::int32_t handle);
// COMSPEC, else SHELL, else /bin/sh: the command interpreter a shell runs.
ShortString dos_command_interpreter();
// int 21h 19h / 0Eh: on Linux there is one drive, A=0.
std::uint8_t dos_get_drive();
void dos_set_drive(std::uint8_t drive);
// The current directory, and changing it (error number pending on failure).
ShortString dos_get_dir();
void dos_change_dir(const ShortString& path);
// Runs the program with the command line and waits for it (Exec). The
// console is handed back in its normal mode for the child meanwhile. The
// result of the run is not reported.
void dos_exec(const ShortString& program, const ShortString& command_line);
// SwapVectors: hands the signal handling the door took over back to the
// defaults for a child program, and takes it again on the second call.
void dos_swap_vectors();

// ---- Multitasker probes -------------------------------------------------------
// The answers DOS 5.0 with no host gives: version 5.0, the DESQview set-date
// probe refused (AL=FFh), int 2Fh 1600h answering 00h. The releases do
// nothing more than let the machine's idle wait take over.

struct DosVersion {
  std::uint8_t major = 5;
  std::uint8_t minor = 0;
};
DosVersion dos_get_version();                                         // int 21h AH=30h
std::uint8_t dos_set_date_probe(std::uint16_t cx, std::uint16_t dx);  // int 21h AX=2B01h: AL
std::uint8_t int2f_1600();                                            // AL after int 2Fh AX=1600h
void int2f_1680();                                                    // release the time slice
void int15_call(std::uint16_t ax);                                    // DESQview API calls
void os2_idle_call();                                                 // AX=1, DX=0, STI, HLT, 35h CAh

// ---- Scripted answers for tests ------------------------------------------------
struct DosHostScript {
  DosVersion version{};
  std::uint8_t set_date_al = 0xFF;
  std::uint8_t int2f_1600_al = 0x00;
};
void dos_script_host(const DosHostScript& script);
// Each release call made, in order, as text ("15:101A", "2F:1680", "OS2").
int dos_host_calls(const char** out, int max);
