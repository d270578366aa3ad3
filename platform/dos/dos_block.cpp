// Files read in blocks at any offset, for reading a long file from its end,
// and files made new and written in blocks, for a file that must be whole
// on the disk before anyone may see it under its name.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
  f = DosBlockFile{};
}

void dos_block_create_new(DosBlockFile& f, const ShortString& path) {
  if (dos_error_pending()) return;
  if (f.fd >= 0) dos_block_close(f);
  ShortString mapped = dos_map_path(path);
  char name[256];
  std::memcpy(name, mapped.data(), mapped.size());
  name[mapped.size()] = '\0';
  // O_EXCL fails on anything under the name, a dangling link included, so
  // the file is new and this process's alone.
  int fd;
  do {
    fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    dos_set_error(errno == EEXIST ? kDosFileExists : dos_error_of(errno, name));
    return;
  }
  f.fd = fd;
  f.size = 0;
  f.writing = true;
}

void dos_block_write(DosBlockFile& f, std::int64_t offset, const std::uint8_t* bytes, std::size_t n) {
  if (dos_error_pending()) return;
  if (f.fd < 0) {
    dos_set_error(kDosFileNotOpen);
    return;
  }
  if (!f.writing) {
    dos_set_error(kDosNotOpenForOutput);
    return;
  }
  if (offset < 0) {
    dos_set_error(kDosWriteError);
    return;
  }
  std::size_t put = 0;
  while (put < n) {
    ssize_t r = pwrite(f.fd, bytes + put, n - put, static_cast<off_t>(offset) + static_cast<off_t>(put));
    if (r < 0 && errno == EINTR) continue;
    // A full disk takes part of a block and then nothing: DOS reports the
    // short write as the write error.
    if (r <= 0) {
      dos_set_error(kDosWriteError);
      return;
    }
    put += static_cast<std::size_t>(r);
  }
  const std::int64_t end = offset + static_cast<std::int64_t>(n);
  if (end > f.size) f.size = end;
}

void dos_block_commit(DosBlockFile& f) {
  if (dos_error_pending()) return;
  if (f.fd < 0) {
    dos_set_error(kDosFileNotOpen);
    return;
  }
  if (fsync(f.fd) != 0) dos_set_error(kDosWriteError);
}
