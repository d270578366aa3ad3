// Files of fixed-size records, opened read-write as every non-text file of
// the kit is.
#include <cerrno>
#include <unistd.h>

#include "platform/dos/dos.h"

void dos_record_open(DosRecordFile& f, const ShortString& path, std::size_t record_size) {
  if (dos_error_pending()) return;
  if (f.fd >= 0) dos_record_close(f);
  int fd = dos_open(path, DosOpenMode::ReadWrite);
  if (fd < 0) return;
  f.fd = fd;
  f.record_size = record_size;
}

void dos_record_seek(DosRecordFile& f, std::int32_t record) {
  if (dos_error_pending()) return;
  if (f.fd < 0) {
    dos_set_error(kDosFileNotOpen);
    return;
  }
  if (record < 0) {
    dos_set_error(kDosReadError);
    return;
  }
  // A place past the end is allowed; the read there is what fails.
  off_t at = static_cast<off_t>(record) * static_cast<off_t>(f.record_size);
  if (lseek(f.fd, at, SEEK_SET) < 0) dos_set_error(kDosReadError);
}

void dos_record_read(DosRecordFile& f, std::uint8_t* record) {
  if (dos_error_pending()) return;
  if (f.fd < 0) {
    dos_set_error(kDosFileNotOpen);
    return;
  }
  std::size_t got = 0;
  while (got < f.record_size) {
    ssize_t n = read(f.fd, record + got, f.record_size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      dos_set_error(kDosReadError);
      return;
    }
    got += static_cast<std::size_t>(n);
  }
}

void dos_record_close(DosRecordFile& f) {
  if (f.fd < 0) {
    dos_set_error(kDosFileNotOpen);
    return;
  }
  close(f.fd);
  f.fd = -1;
}
