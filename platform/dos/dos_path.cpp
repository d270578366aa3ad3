// Paths, opening, and the pending error number every file operation shares.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/dos/dos.h"

namespace {

struct DosErrorState {
  int pending = 0;
};
DosErrorState g_error;

// Room for a mapped path while it is built; names found by the directory scan
// have the length of the name asked for, so 255 bytes in stay 256 out.
constexpr std::size_t kPathRoom = 512;

void to_c_string(const ShortString& text, char (&out)[256]) {
  std::memcpy(out, text.data(), text.size());
  out[text.size()] = '\0';
}

bool equal_ignoring_case(const char* a, std::size_t n, const char* b) {
  for (std::size_t i = 0; i < n; ++i) {
    if (b[i] == '\0') return false;
    if (ascii::ToLower(static_cast<std::uint8_t>(a[i])) != ascii::ToLower(static_cast<std::uint8_t>(b[i]))) {
      return false;
    }
  }
  return b[n] == '\0';
}

// Replaces out[start, start + n) with the entry of dir that equals it without
// regard to case. Directory order differs between file systems, so among
// several such entries the bytewise smallest is taken, the same one everywhere.
// The entries are read straight into a buffer of its own rather than
// through opendir, which takes its buffer from the heap at every scan.
bool match_in_directory(const char* dir, char* name, std::size_t n) {
  const int fd = ::open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool found = false;
  char best[kPathRoom];
  alignas(dirent64) char entries[4096];
  for (;;) {
    const ssize_t got = getdents64(fd, entries, sizeof entries);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* e = reinterpret_cast<const dirent64*>(entries + at);
      at += e->d_reclen;
      if (!equal_ignoring_case(name, n, e->d_name)) continue;
      if (!found || std::strcmp(e->d_name, best) < 0) {
        std::memcpy(best, e->d_name, n + 1);
        found = true;
      }
    }
  }
  ::close(fd);
  if (found) std::memcpy(name, best, n);
  return found;
}

// An open that fails with ENOENT names a missing file when its directory is
// there, and a missing path otherwise.
int missing_error(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return kDosFileNotFound;
  char dir[256];
  std::size_t n = slash == path ? 1 : static_cast<std::size_t>(slash - path);
  std::memcpy(dir, path, n);
  dir[n] = '\0';
  struct stat st;
  if (stat(dir, &st) == 0 && S_ISDIR(st.st_mode)) return kDosFileNotFound;
  return kDosPathNotFound;
}

}  // namespace

int dos_error_of(int linux_error, const char* mapped_path) {
  switch (linux_error) {
    case ENOENT: return missing_error(mapped_path);
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kDosPathNotFound;
    case EMFILE:
    case ENFILE: return kDosTooManyOpenFiles;
    default: return kDosAccessDenied;
  }
}

int dos_io_result() {
  int n = g_error.pending;
  g_error.pending = 0;
  return n;
}

void dos_set_error(int number) {
  if (g_error.pending == 0) g_error.pending = number;
}

bool dos_error_pending() { return g_error.pending != 0; }

int dos_open(const ShortString& path, DosOpenMode mode, bool follow_link) {
  char name[256];
  to_c_string(dos_map_path(path), name);
  struct stat st;
  if (!follow_link && lstat(name, &st) == 0 && S_ISLNK(st.st_mode)) {
    dos_set_error(kDosAccessDenied);
    return -1;
  }
  if (mode != DosOpenMode::Read && stat(name, &st) == 0) {
    // DOS keeps a read-only attribute that even the superuser cannot write
    // through; a file with no write bit at all plays that part here.
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
      dos_set_error(kDosAccessDenied);
      return -1;
    }
  }
  // Without O_NONBLOCK a FIFO (or a serial device) planted under the name
  // would hold the open until a writer came, and nothing could end the door.
  int flags = O_CLOEXEC | O_NONBLOCK | (follow_link ? 0 : O_NOFOLLOW);
  switch (mode) {
    case DosOpenMode::Read: flags |= O_RDONLY; break;
    case DosOpenMode::CreateTruncate: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case DosOpenMode::ReadWrite: flags |= O_RDWR; break;
  }
  int fd;
  do {
    fd = open(name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A link put in place between the look and the open.
    dos_set_error(!follow_link && errno == ELOOP ? kDosAccessDenied : dos_error_of(errno, name));
    return -1;
  }
  // Linux lets a directory be opened for reading; DOS refuses it as access
  // denied, and so does a drop-file test that names a directory. Whatever
  // else is no plain file would block a read or never end, so DOS's answer
  // for a device it may not use is given for it too.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    dos_set_error(kDosAccessDenied);
    return -1;
  }
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    dos_set_error(kDosAccessDenied);
    return -1;
  }
  return fd;
}

ShortString dos_map_path(const ShortString& path) {
  char in[256];
  to_c_string(path, in);
  std::size_t n = path.size();
  for (std::size_t i = 0; i < n; ++i)
    if (in[i] == '\\') in[i] = '/';
  // A path that names an existing entry exactly maps to itself; only one
  // with a missing name needs the walk name by name. Repeated slashes are
  // left to the walk, which writes them once.
  struct stat exact;
  if (n > 0 && std::strstr(in, "//") == nullptr && lstat(in, &exact) == 0) {
    return ShortString(reinterpret_cast<const std::uint8_t*>(in), n);
  }

  char out[kPathRoom];
  std::size_t len = 0;
  if (n > 0 && in[0] == '/') out[len++] = '/';
  // Once a name is missing nothing below it can exist, so the scans stop and
  // the rest keeps the spelling it was given.
  bool searching = true;
  std::size_t i = 0;
  while (i < n) {
    if (in[i] == '/') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && in[end] != '/') ++end;
    std::size_t part = end - i;
    if (len > 0 && out[len - 1] != '/') out[len++] = '/';
    std::size_t start = len;
    std::memcpy(out + len, in + i, part);
    len += part;
    out[len] = '\0';
    bool dots = (part == 1 && in[i] == '.') || (part == 2 && in[i] == '.' && in[i + 1] == '.');
    struct stat st;
    if (searching && !dots && lstat(out, &st) != 0) {
      char dir[kPathRoom];
      if (start == 0) {
        std::strcpy(dir, ".");
      } else {
        std::memcpy(dir, out, start);
        dir[start] = '\0';
      }
      searching = match_in_directory(dir, out + start, part);
    }
    i = end;
  }
  if (n > 0 && in[n - 1] == '/' && len > 0 && out[len - 1] != '/') out[len++] = '/';
  return ShortString(reinterpret_cast<const std::uint8_t*>(out), len);
}
