// Files read in blocks at any offset, for reading a long file from its end.
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos/dos.h"

void dos_block_open_read(DosBlockFile& f, const ShortString& path) {
  if (dos_error_pending()) return;
  if (f.fd >= 0) dos_block_close(f);
  int fd = dos_open(path, DosOpenMode::Read);
  if (fd < 0) return;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    dos_set_error(kDosReadError);
    return;
  }
  f.fd = fd;
  f.size = static_cast<std::int64_t>(st.st_size);
}

void dos_block_read(DosBlockFile& f, std::int64_t offset, std::uint8_t* out, std::size_t n) {
  if (dos_error_pending()) return;
  if (f.fd < 0) {
    dos_set_error(kDosFileNotOpen);
    return;
  }
  if (offset < 0) {
    dos_set_error(kDosReadError);
    return;
  }
  // A file cut back since it was opened gives fewer bytes than asked for:
  // DOS calls a short block read an error too.
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = pread(f.fd, out + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      dos_set_error(kDosReadError);
      return;
    }
    got += static_cast<std::size_t>(r);
  }
}

void dos_block_close(DosBlockFile& f) {
  if (f.fd < 0) {
    dos_set_error(kDosFileNotOpen);
    return;
  }
  close(f.fd);
  f.fd = -1;
  f.size = 0;
}
