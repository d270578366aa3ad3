// Files as entries of their directories: attributes, delete, rename, cut
// to nothing, directories made, and the search of a directory by a
// wildcard pattern.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ascii.h"
#include "platform/dos/dos.h"

namespace {

struct CName {
  char text[256];
};

CName Mapped(const ShortString& path) {
  ShortString mapped = dos_map_path(path);
  CName out;
  std::memcpy(out.text, mapped.data(), mapped.size());
  out.text[mapped.size()] = '\0';
  return out;
}

// The directory part of a mapped path: "." when it has none, "/" for the root.
CName DirectoryOf(const char* path) {
  CName out;
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) {
    std::strcpy(out.text, ".");
  } else if (slash == path) {
    std::strcpy(out.text, "/");
  } else {
    std::size_t n = static_cast<std::size_t>(slash - path);
    std::memcpy(out.text, path, n);
    out.text[n] = '\0';
  }
  return out;
}

// A name that has just changed in a directory is only on the disk once the
// directory is.
void SyncDirectory(const CName& dir) {
  int fd = ::open(dir.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::uint8_t AttributesOf(const struct stat& st, const char* name) {
  std::uint8_t attr = 0;
  if (S_ISDIR(st.st_mode)) {
    attr |= kDosAttrDirectory;
  } else if (S_ISREG(st.st_mode)) {
    attr |= kDosAttrArchive;
    if ((st.st_mode & 0222) == 0) attr |= kDosAttrReadOnly;
  } else {
    attr |= kDosAttrSystem;
  }
  const char* slash = std::strrchr(name, '/');
  const char* base = slash == nullptr ? name : slash + 1;
  if (base[0] == '.') attr |= kDosAttrHidden;
  return attr;
}

// "*" any run, "?" any one character, the rest without regard to case.
bool Matches(const std::uint8_t* pattern, std::size_t pn, const char* name) {
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t starP = SIZE_MAX;
  std::size_t starN = 0;
  const std::size_t nn = std::strlen(name);
  while (n < nn) {
    if (p < pn &&
        (pattern[p] == '?' || ascii::ToLower(pattern[p]) == ascii::ToLower(static_cast<std::uint8_t>(name[n])))) {
      ++p;
      ++n;
    } else if (p < pn && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != SIZE_MAX) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pn && pattern[p] == '*') ++p;
  return p == pn;
}

}  // namespace

std::uint8_t dos_get_file_attr(const ShortString& path) {
  if (dos_error_pending()) return 0;
  CName name = Mapped(path);
  struct stat st;
  if (::stat(name.text, &st) != 0) {
    dos_set_error(dos_error_of(errno, name.text));
    return 0;
  }
  return AttributesOf(st, name.text);
}

void dos_erase(const ShortString& path) {
  if (dos_error_pending()) return;
  CName name = Mapped(path);
  struct stat st;
  if (::lstat(name.text, &st) != 0) {
    dos_set_error(dos_error_of(errno, name.text));
    return;
  }
  // DOS will not delete a read-only file; one without a write bit plays
  // that part here, as it does for the opens.
  if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
    dos_set_error(kDosAccessDenied);
    return;
  }
  if (::unlink(name.text) != 0) dos_set_error(dos_error_of(errno, name.text));
}

void dos_rename(const ShortString& from, const ShortString& to) {
  if (dos_error_pending()) return;
  CName a = Mapped(from);
  CName b = Mapped(to);
  int r = ::renameat2(AT_FDCWD, a.text, AT_FDCWD, b.text, RENAME_NOREPLACE);
  if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the flag: a second name made (which fails on
    // any name taken), then the first one dropped.
    r = ::link(a.text, b.text);
    if (r == 0) ::unlink(a.text);
  }
  if (r != 0) {
    const int err = errno;
    struct stat st;
    if (err == EEXIST || err == ENOTEMPTY) {
      dos_set_error(kDosFileExists);
    } else if (err == EXDEV) {
      dos_set_error(kDosNotSameDevice);
    } else if (err == ENOENT && ::lstat(a.text, &st) == 0) {
      dos_set_error(kDosPathNotFound);  // the new name's directory is missing
    } else {
      dos_set_error(dos_error_of(err, a.text));
    }
    return;
  }
  const CName toDir = DirectoryOf(b.text);
  const CName fromDir = DirectoryOf(a.text);
  SyncDirectory(toDir);
  if (std::strcmp(toDir.text, fromDir.text) != 0) SyncDirectory(fromDir);
}

void dos_make_dir(const ShortString& path) {
  if (dos_error_pending()) return;
  CName name = Mapped(path);
  if (::mkdir(name.text, 0777) != 0) dos_set_error(errno == EEXIST ? kDosFileExists : dos_error_of(errno, name.text));
}

void dos_truncate(const ShortString& path) {
  if (dos_error_pending()) return;
  int fd = dos_open(path, DosOpenMode::ReadWrite);
  if (fd < 0) return;
  if (::ftruncate(fd, 0) != 0) dos_set_error(kDosWriteError);
  ::close(fd);
}

void dos_find_close(DosSearch& s) {
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.got = 0;
  s.at = 0;
}

void dos_find_first(DosSearch& s, const ShortString& pattern, std::uint8_t attributes) {
  dos_find_close(s);
  if (dos_error_pending()) return;
  // The directory is mapped as every path is; the last part is the pattern
  // and is matched against the names as they are.
  std::size_t cut = pattern.size();
  while (cut > 0 && pattern[cut - 1] != '/' && pattern[cut - 1] != '\\') --cut;
  s.pattern = pattern.Sub(cut, pattern.size() - cut);
  CName dir;
  if (cut == 0) {
    std::strcpy(dir.text, ".");
  } else {
    dir = Mapped(pattern.Sub(0, cut));
  }
  s.attributes = attributes;
  do {
    s.fd = ::open(dir.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (s.fd < 0 && errno == EINTR);
  if (s.fd < 0) {
    dos_set_error(errno == EACCES || errno == EPERM ? kDosAccessDenied : kDosPathNotFound);
    return;
  }
  dos_find_next(s);
}

void dos_find_next(DosSearch& s) {
  if (dos_error_pending()) return;
  if (s.fd < 0) {
    dos_set_error(kDosNoMoreFiles);
    return;
  }
  // Normal files are always found; the other kinds only when asked for.
  const std::uint8_t wanted = static_cast<std::uint8_t>(s.attributes | kDosAttrReadOnly | kDosAttrArchive);
  for (;;) {
    if (s.at >= s.got) {
      const long got = ::getdents64(s.fd, s.entries, sizeof s.entries);
      if (got <= 0) break;
      s.got = got;
      s.at = 0;
    }
    const auto* e = reinterpret_cast<const dirent64*>(s.entries + s.at);
    s.at += e->d_reclen;
    const char* name = e->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (std::strlen(name) > ShortString::kCapacity) continue;
    if (!Matches(s.pattern.data(), s.pattern.size(), name)) continue;
    struct stat st;
    // An entry gone since the directory was read is passed over.
    if (::fstatat(s.fd, name, &st, 0) != 0) continue;
    const std::uint8_t attr = AttributesOf(st, name);
    if ((attr & ~wanted) != 0) continue;
    s.name = ShortString(name);
    s.attr = attr;
    s.size = static_cast<std::int64_t>(st.st_size);
    s.time = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    return;
  }
  dos_find_close(s);
  dos_set_error(kDosNoMoreFiles);
}
