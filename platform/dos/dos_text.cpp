// DOS text files: buffered reading by the door's reading rules, and writing
// with CR LF line ends.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/dos/dos.h"

namespace {

constexpr std::uint8_t kBlank = 0x20;
// A number's run keeps this many bytes; a longer run is no number.
constexpr std::size_t kNumberRun = 32;
// Append reads the file's end back in pieces of this size.
constexpr std::size_t kAppendWindow = 128;
constexpr int kEndOfText = -1;

void reset(DosTextFile& f) {
  f.fd = -1;
  f.mode = DosTextFile::Mode::Closed;
  f.at_end = false;
  f.pos = 0;
  f.len = 0;
  f.append_start = -1;
}

// The next byte of the text, not consumed; kEndOfText at a Ctrl-Z, at the
// physical end and after a read error (which is then pending).
int peek(DosTextFile& f) {
  if (f.at_end) return kEndOfText;
  if (f.pos >= f.len) {
    ssize_t n;
    do {
      n = read(f.fd, f.buffer, sizeof f.buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
      dos_set_error(kDosReadError);
      return kEndOfText;
    }
    if (n == 0) {
      f.at_end = true;
      return kEndOfText;
    }
    f.pos = 0;
    f.len = static_cast<std::size_t>(n);
  }
  std::uint8_t c = f.buffer[f.pos];
  if (c == ascii::kCtrlZ) {
    f.at_end = true;
    return kEndOfText;
  }
  return c;
}

void advance(DosTextFile& f) { ++f.pos; }

// Consumes a line end when one stands here: CR with an optional LF behind
// it, or a lone LF. Returns false when the byte is no line end.
bool take_line_end(DosTextFile& f, int c) {
  if (c == ascii::kCr) {
    advance(f);
    if (peek(f) == ascii::kLf) advance(f);
    return true;
  }
  if (c == ascii::kLf) {
    advance(f);
    return true;
  }
  return false;
}

// An open file in the other mode fails with that mode's error.
bool ready_for(DosTextFile& f, DosTextFile::Mode mode, int wrongModeError) {
  if (dos_error_pending()) return false;
  if (f.mode == DosTextFile::Mode::Closed) {
    dos_set_error(kDosFileNotOpen);
    return false;
  }
  if (f.mode != mode) {
    dos_set_error(wrongModeError);
    return false;
  }
  return true;
}

bool ready_to_read(DosTextFile& f) { return ready_for(f, DosTextFile::Mode::Reading, kDosNotOpenForInput); }
bool ready_to_write(DosTextFile& f) { return ready_for(f, DosTextFile::Mode::Writing, kDosNotOpenForOutput); }

bool write_all(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    ssize_t done = write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    // A disk that takes fewer bytes than offered is full: DOS calls that a
    // write error as well.
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

// While writing, len counts the bytes held in the buffer.
void flush(DosTextFile& f) {
  if (f.len > 0 && !write_all(f.fd, f.buffer, f.len)) dos_set_error(kDosWriteError);
  f.len = 0;
}

void put(DosTextFile& f, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0 && !dos_error_pending()) {
    if (f.len == sizeof f.buffer) flush(f);
    std::size_t room = sizeof f.buffer - f.len;
    std::size_t chunk = n < room ? n : room;
    for (std::size_t i = 0; i < chunk; ++i) f.buffer[f.len + i] = bytes[i];
    f.len += chunk;
    bytes += chunk;
    n -= chunk;
  }
}

// Reset and Rewrite on a file that is still open close it first, as DOS does.
void close_if_open(DosTextFile& f) {
  if (f.mode != DosTextFile::Mode::Closed) dos_text_close(f);
}

// Where an append writes: in front of the run of Ctrl-Z bytes that ends the
// file, else at the end. Only such a run is an end mark; a Ctrl-Z with
// bytes behind it is text someone wrote, and cutting there would destroy
// what follows. -1 with the error pending when the file cannot be read.
off_t append_position(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    dos_set_error(kDosReadError);
    return -1;
  }
  off_t from = st.st_size > static_cast<off_t>(kAppendWindow) ? st.st_size - static_cast<off_t>(kAppendWindow) : 0;
  std::size_t want = static_cast<std::size_t>(st.st_size - from);
  std::uint8_t tail[kAppendWindow];
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = pread(fd, tail + got, want - got, from + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      dos_set_error(kDosReadError);
      return -1;
    }
    got += static_cast<std::size_t>(n);
  }
  const void* mark = std::memchr(tail, ascii::kCtrlZ, want);
  if (mark == nullptr) return st.st_size;
  return from + static_cast<off_t>(static_cast<const std::uint8_t*>(mark) - tail);
}

void open_as(DosTextFile& f, const ShortString& path, DosOpenMode how, DosTextFile::Mode mode) {
  if (dos_error_pending()) return;
  close_if_open(f);
  int fd = dos_open(path, how);
  if (fd < 0) return;
  reset(f);
  f.fd = fd;
  f.mode = mode;
}

}  // namespace

void dos_text_open_read(DosTextFile& f, const ShortString& path) {
  open_as(f, path, DosOpenMode::Read, DosTextFile::Mode::Reading);
}

void dos_text_create(DosTextFile& f, const ShortString& path) {
  open_as(f, path, DosOpenMode::CreateTruncate, DosTextFile::Mode::Writing);
}

void dos_text_append(DosTextFile& f, const ShortString& path) {
  if (dos_error_pending()) return;
  close_if_open(f);
  int fd = dos_open(path, DosOpenMode::ReadWrite, false);
  if (fd < 0) return;
  off_t at = append_position(fd);
  if (at >= 0) {
    struct stat st;
    if (fstat(fd, &st) != 0 || (at < st.st_size && ftruncate(fd, at) != 0)) {
      dos_set_error(kDosWriteError);
      at = -1;
    } else if (lseek(fd, at, SEEK_SET) < 0) {
      dos_set_error(kDosReadError);
      at = -1;
    }
  }
  if (at < 0) {
    close(fd);
    return;
  }
  reset(f);
  f.fd = fd;
  f.mode = DosTextFile::Mode::Writing;
  f.append_start = at;
}

void dos_text_read_line(DosTextFile& f, ShortString& line, std::size_t max) {
  line.clear();
  if (!ready_to_read(f)) return;
  if (max > ShortString::kCapacity) max = ShortString::kCapacity;
  for (;;) {
    int c = peek(f);
    if (c == kEndOfText || take_line_end(f, c)) break;
    // The run of plain bytes from here to the buffer's end or the next
    // byte that ends something, taken at once; past max it is dropped.
    std::size_t end = f.pos + 1;
    while (end < f.len && f.buffer[end] != ascii::kCr && f.buffer[end] != ascii::kLf &&
           f.buffer[end] != ascii::kCtrlZ) {
      ++end;
    }
    const std::size_t room = max > line.size() ? max - line.size() : 0;
    const std::size_t run = end - f.pos;
    line.Append(f.buffer + f.pos, run < room ? run : room);
    f.pos = end;
  }
  if (dos_error_pending()) line.clear();
}

void dos_text_skip_line(DosTextFile& f) {
  if (!ready_to_read(f)) return;
  for (;;) {
    int c = peek(f);
    if (c == kEndOfText || take_line_end(f, c)) return;
    advance(f);
  }
}

bool dos_text_seek_eof(DosTextFile& f) {
  if (!ready_to_read(f)) return true;
  int c = peek(f);
  while (c != kEndOfText && c <= kBlank) {
    advance(f);
    c = peek(f);
  }
  return c == kEndOfText;
}

void dos_text_read_number(DosTextFile& f, std::int32_t& value) {
  value = 0;
  if (!ready_to_read(f)) return;
  int c = peek(f);
  while (c != kEndOfText && c <= kBlank) {
    advance(f);
    c = peek(f);
  }
  if (c == kEndOfText) return;
  std::uint8_t run[kNumberRun];
  std::size_t n = 0;
  bool too_long = false;
  while (c != kEndOfText && c > kBlank) {
    if (n < kNumberRun) {
      run[n++] = static_cast<std::uint8_t>(c);
    } else {
      too_long = true;
    }
    advance(f);
    c = peek(f);
  }
  if (dos_error_pending()) return;
  std::int32_t parsed = 0;
  if (too_long || !dos_parse_number(run, n, parsed)) {
    dos_set_error(kDosInvalidNumber);
    return;
  }
  dos_text_skip_line(f);
  if (!dos_error_pending()) value = parsed;
}

void dos_text_write(DosTextFile& f, const ShortString& text) {
  if (!ready_to_write(f)) return;
  put(f, text.data(), text.size());
}

void dos_text_write_line(DosTextFile& f, const ShortString& text) {
  if (!ready_to_write(f)) return;
  static constexpr std::uint8_t kLineEnd[2] = {ascii::kCr, ascii::kLf};
  put(f, text.data(), text.size());
  put(f, kLineEnd, sizeof kLineEnd);
}

void dos_text_flush(DosTextFile& f) {
  if (!ready_to_write(f)) return;
  flush(f);
}

bool dos_text_eof(DosTextFile& f) {
  if (!ready_to_read(f)) return true;
  return peek(f) == kEndOfText;
}

void dos_text_close(DosTextFile& f) {
  if (f.mode == DosTextFile::Mode::Closed) {
    dos_set_error(kDosFileNotOpen);
    return;
  }
  if (f.mode == DosTextFile::Mode::Writing && !dos_error_pending()) flush(f);
  if (close(f.fd) != 0 && errno != EINTR && f.mode == DosTextFile::Mode::Writing) dos_set_error(kDosWriteError);
  reset(f);
}

// ---- The number rule ------------------------------------------------------

namespace {

int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool is_decimal(std::uint8_t c) { return c >= '0' && c <= '9'; }

}  // namespace

bool dos_parse_number(const std::uint8_t* text, std::size_t n, std::int32_t& value) {
  value = 0;
  std::size_t i = 0;
  while (i < n && text[i] == kBlank) ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i < n && text[i] == '$') {
    ++i;
    if (i == n) return false;
    std::uint64_t v = 0;
    for (; i < n; ++i) {
      int d = hex_digit(text[i]);
      if (d < 0) return false;
      v = v * 16 + static_cast<std::uint64_t>(d);
      if (v > 0xFFFFFFFFu) return false;
    }
    // Hexadecimal is a 32-bit pattern: $FFFFFFFF is -1, and "-" negates the
    // pattern ("-$10" is -16).
    std::uint32_t bits = static_cast<std::uint32_t>(v);
    if (negative) bits = 0u - bits;
    value = static_cast<std::int32_t>(bits);
    return true;
  }
  std::size_t digits_from = i;
  std::uint64_t v = 0;
  constexpr std::uint64_t kLimit = 2147483648u;  // the magnitude of the smallest value
  for (; i < n && is_decimal(text[i]); ++i) {
    v = v * 10 + (text[i] - '0');
    if (v > kLimit) return false;
  }
  if (i == digits_from) return false;
  // Linux BBS packages write some whole numbers with a fraction ("3540.00");
  // it is dropped rather than refused.
  if (i < n && text[i] == '.') {
    for (++i; i < n; ++i)
      if (!is_decimal(text[i])) return false;
  }
  if (i != n) return false;
  if (!negative && v == kLimit) return false;
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v)) : static_cast<std::int32_t>(v);
  return true;
}
