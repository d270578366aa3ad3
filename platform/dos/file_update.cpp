#include "platform/dos/file_update.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/pc/machine.h"

namespace {

// Paths as C strings in fixed room: a post makes no heap allocation.
struct CPath {
  char text[ShortString::kCapacity + 32];
};

CPath Mapped(const ShortString& path, const char* suffix = "") {
  ShortString mapped = dos_map_path(path);
  CPath out;
  std::memcpy(out.text, mapped.data(), mapped.size());
  std::size_t n = mapped.size();
  std::size_t extra = std::strlen(suffix);
  std::memcpy(out.text + n, suffix, extra);
  out.text[n + extra] = '\0';
  return out;
}

// The directory part of a path: "." when it has none, "/" for the root.
CPath DirectoryOf(const CPath& path) {
  CPath out;
  const char* slash = std::strrchr(path.text, '/');
  if (slash == nullptr) {
    std::strcpy(out.text, ".");
  } else if (slash == path.text) {
    std::strcpy(out.text, "/");
  } else {
    std::size_t n = static_cast<std::size_t>(slash - path.text);
    std::memcpy(out.text, path.text, n);
    out.text[n] = '\0';
  }
  return out;
}

const char* BaseName(const CPath& path) {
  const char* slash = std::strrchr(path.text, '/');
  return slash == nullptr ? path.text : slash + 1;
}

constexpr const char* kLockSuffix = ".lock";
// A replacement of "wall.dat" is ".wall.dat.new-" and kRandomChars letters
// and digits: hidden from a plain listing, and known as ours by its shape.
constexpr const char* kReplacementMark = ".new-";
constexpr std::size_t kRandomChars = 10;
constexpr int kCreateAttempts = 16;

// Appends text to out, which holds room bytes; false when it does not fit.
bool AppendTo(char* out, std::size_t room, const char* text) {
  std::size_t have = std::strlen(out);
  std::size_t add = std::strlen(text);
  if (have + add >= room) return false;
  std::memcpy(out + have, text, add + 1);
  return true;
}

// The replacement's name with everything but the random letters: the
// directory, ".", the file's own name and the mark. The file name alone
// (without the directory) when dir_too is false.
bool ReplacementPrefix(const CPath& target, bool dir_too, char* out, std::size_t room) {
  out[0] = '\0';
  bool ok = true;
  const char* slash = std::strrchr(target.text, '/');
  if (dir_too && slash != nullptr) {
    CPath dir = DirectoryOf(target);
    ok = AppendTo(out, room, dir.text) && (std::strcmp(dir.text, "/") == 0 || AppendTo(out, room, "/"));
  }
  return ok && AppendTo(out, room, ".") && AppendTo(out, room, BaseName(target)) &&
         AppendTo(out, room, kReplacementMark);
}

bool FillRandom(char* out, std::size_t n) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  unsigned char bytes[kRandomChars];
  std::size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(bytes + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  for (std::size_t i = 0; i < n; ++i) out[i] = kAlphabet[bytes[i] % (sizeof kAlphabet - 1)];
  out[n] = '\0';
  return true;
}

// The file a lock is named for and the companions it guards.
constexpr int kMostSwept = 4;

// Removes the replacements of the targets that an update killed half-way
// left, in one pass over their directory (they share it). Only called
// under the lock, when no other update of them is under way. A directory
// that may not be read (0733, as shared BBS directories are) is simply not
// swept.
void SweepReplacements(const CPath* targets, int count) {
  char prefixes[kMostSwept][ShortString::kCapacity + 32];
  std::size_t lengths[kMostSwept] = {};
  int n = 0;
  for (int i = 0; i < count && n < kMostSwept; ++i) {
    if (!ReplacementPrefix(targets[i], false, prefixes[n], sizeof prefixes[n])) continue;
    lengths[n] = std::strlen(prefixes[n]);
    ++n;
  }
  if (n == 0) return;
  CPath dir = DirectoryOf(targets[0]);
  int fd = ::open(dir.text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // getdents64 into a fixed buffer: no directory stream from the heap.
  alignas(8) char buffer[4096];
  for (;;) {
    ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const dirent64* entry = reinterpret_cast<const dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      for (int i = 0; i < n; ++i) {
        if (std::strncmp(name, prefixes[i], lengths[i]) == 0 && std::strlen(name) == lengths[i] + kRandomChars) {
          ::unlinkat(fd, name, 0);
        }
      }
    }
  }
  ::close(fd);
}

bool WriteOut(DosTextFile& f) {
  dos_text_flush(f);
  if (dos_error_pending()) return false;
  if (::fsync(f.fd) != 0) {
    dos_set_error(kDosWriteError);
    return false;
  }
  return true;
}

}  // namespace

UpdateLock::~UpdateLock() { update_lock_release(*this); }

UpdateLockResult update_lock_acquire(UpdateLock& lock, const ShortString& path, UpdateLockPause pause, void* context,
                                     const ShortString* companions, int companionCount) {
  if (dos_error_pending()) return UpdateLockResult::Refused;
  CPath target = Mapped(path);
  CPath name = Mapped(path, kLockSuffix);
  // O_NONBLOCK and O_NOFOLLOW: a FIFO or a link planted under the lock's
  // name is refused below instead of holding the open or leading elsewhere.
  constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  constexpr mode_t kLockMode = 0660;
  int fd = ::open(name.text, kFlags | O_CREAT | O_EXCL, kLockMode);
  if (fd >= 0) {
    // flock needs only a descriptor for reading, and every node's user must
    // be able to open the lock, whatever umask the first one had; the nodes
    // share the wall's group, which the lock takes where it may.
    ::fchmod(fd, kLockMode);
    struct stat wall;
    if (::stat(target.text, &wall) == 0 && ::fchown(fd, static_cast<uid_t>(-1), wall.st_gid) != 0) {
      // Not a member of the wall's group: the lock keeps this process's.
    }
  } else if (errno == EEXIST) {
    fd = ::open(name.text, kFlags);
  }
  struct stat st;
  if (fd < 0) {
    // A link or a FIFO under the name fails the open itself.
    const bool planted =
        errno == ELOOP || errno == ENXIO || errno == EISDIR || (::lstat(name.text, &st) == 0 && !S_ISREG(st.st_mode));
    dos_set_error(kDosAccessDenied);
    return planted ? UpdateLockResult::NotAFile : UpdateLockResult::Refused;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    dos_set_error(kDosAccessDenied);
    return UpdateLockResult::NotAFile;
  }
  // Another node may hold the lock a while: what the door has written for
  // the caller goes out before it waits outside its own waits.
  machine_flush();
  const int how = pause != nullptr ? LOCK_EX | LOCK_NB : LOCK_EX;
  while (::flock(fd, how) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK && pause != nullptr) {
      if (pause(context)) continue;
      ::close(fd);
      return UpdateLockResult::Busy;
    }
    ::close(fd);
    dos_set_error(kDosLockViolation);
    return UpdateLockResult::Refused;
  }
  lock.fd = fd;
  CPath swept[kMostSwept] = {target};
  int count = 1;
  for (int i = 0; i < companionCount && count < kMostSwept; ++i) {
    // A companion in another directory is no companion.
    swept[count] = Mapped(companions[i]);
    if (std::strcmp(DirectoryOf(swept[count]).text, DirectoryOf(target).text) == 0) ++count;
  }
  SweepReplacements(swept, count);
  return UpdateLockResult::Taken;
}

ShortString update_lock_name(const ShortString& path) {
  ShortString name = path;
  name.Append(kLockSuffix);
  return name;
}

void update_lock_release(UpdateLock& lock) {
  if (lock.fd < 0) return;
  ::flock(lock.fd, LOCK_UN);
  ::close(lock.fd);
  lock.fd = -1;
}

void dos_text_create_replacement(Replacement& r, const ShortString& path, const ShortString* like) {
  r.name[0] = '\0';
  if (dos_error_pending()) return;
  CPath target = Mapped(path);
  // Replacing a file is writing it: what DOS would refuse to open for
  // writing (a file without its write bit, a FIFO) is not replaced either.
  mode_t mode = 0;
  // A file there is (the one replaced, or like) gives mode, owner and group.
  bool modelled = false;
  struct stat st;
  if (::lstat(target.text, &st) == 0) {
    int check = dos_open(path, DosOpenMode::ReadWrite);
    if (check < 0) return;
    modelled = ::fstat(check, &st) == 0;
    if (modelled) mode = st.st_mode & 07777;
    ::close(check);
  } else if (like != nullptr && ::stat(Mapped(*like).text, &st) == 0 && S_ISREG(st.st_mode)) {
    modelled = true;
    mode = st.st_mode & 0666;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }

  if (!ReplacementPrefix(target, true, r.name, sizeof r.name - kRandomChars)) {
    r.name[0] = '\0';
    dos_set_error(kDosPathNotFound);
    return;
  }
  std::size_t prefix_len = std::strlen(r.name);
  int fd = -1;
  for (int attempt = 0; attempt < kCreateAttempts && fd < 0; ++attempt) {
    if (!FillRandom(r.name + prefix_len, kRandomChars)) break;
    // New and ours alone: O_EXCL never opens what is there already, a link
    // included, and O_NOFOLLOW says so twice.
    fd = ::open(r.name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (fd < 0) {
    r.name[0] = '\0';
    dos_set_error(errno == ENOENT ? kDosPathNotFound : kDosAccessDenied);
    return;
  }
  // The owner and group too, as far as this process may give them: a sysop
  // who changes the wall as root must not leave the nodes a wall they can no
  // longer write. A node may at least keep the group it shares.
  if (modelled && ::fchown(fd, st.st_uid, st.st_gid) != 0) {
    if (::fchown(fd, static_cast<uid_t>(-1), st.st_gid) != 0) {
      // Neither can be given: the replacement stays this process's own.
    }
  }
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(r.name);
    r.name[0] = '\0';
    dos_set_error(kDosAccessDenied);
    return;
  }
  r.file = DosTextFile{};
  r.file.fd = fd;
  r.file.mode = DosTextFile::Mode::Writing;
}

void dos_text_discard_replacement(Replacement& r) {
  if (r.file.mode != DosTextFile::Mode::Closed) {
    ::close(r.file.fd);
    r.file = DosTextFile{};
  }
  if (r.name[0] != '\0') ::unlink(r.name);
  r.name[0] = '\0';
}

namespace {

// What the replacement holds, written out, durable and closed; false (the
// error pending) when the disk did not take it.
bool Finished(Replacement& r) {
  if (r.name[0] == '\0' || r.file.mode == DosTextFile::Mode::Closed) {
    dos_set_error(kDosFileNotOpen);
    return false;
  }
  bool ok = WriteOut(r.file);
  dos_text_close(r.file);
  return ok && !dos_error_pending();
}

bool RenamedOver(Replacement& r, const CPath& target) {
  // A device or FIFO under the name is not ours to replace by a file.
  struct stat st;
  if (::lstat(target.text, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
    dos_set_error(kDosAccessDenied);
    return false;
  }
  if (std::rename(r.name, target.text) != 0) {
    dos_set_error(kDosWriteError);
    return false;
  }
  r.name[0] = '\0';
  return true;
}

// A rename is only durable once its directory is.
void SyncDirectoryOf(const CPath& target) {
  int dir = ::open(DirectoryOf(target).text, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

}  // namespace

void dos_text_start_writeback(Replacement& r) {
  if (r.name[0] == '\0' || r.file.mode != DosTextFile::Mode::Writing) return;
  dos_text_flush(r.file);
  ::sync_file_range(r.file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

void dos_text_commit_replacement(Replacement& r, const ShortString& path) {
  CPath target = Mapped(path);
  if (!Finished(r) || !RenamedOver(r, target)) {
    dos_text_discard_replacement(r);
    return;
  }
  SyncDirectoryOf(target);
}

void dos_text_commit_replacements(Replacement& first, const ShortString& firstPath, Replacement& second,
                                  const ShortString& secondPath) {
  CPath firstTarget = Mapped(firstPath);
  CPath secondTarget = Mapped(secondPath);
  if (!Finished(first) || !Finished(second) || !RenamedOver(first, firstTarget)) {
    dos_text_discard_replacement(first);
    dos_text_discard_replacement(second);
    return;
  }
  const bool both = RenamedOver(second, secondTarget);
  if (!both) dos_text_discard_replacement(second);
  // One directory made durable for both renames: the second is never
  // durable without the first, which came before it.
  SyncDirectoryOf(firstTarget);
  if (both && std::strcmp(DirectoryOf(firstTarget).text, DirectoryOf(secondTarget).text) != 0) {
    SyncDirectoryOf(secondTarget);
  }
}

void dos_text_sync(DosTextFile& f) {
  if (dos_error_pending()) return;
  if (f.mode != DosTextFile::Mode::Writing) {
    dos_set_error(f.mode == DosTextFile::Mode::Closed ? kDosFileNotOpen : kDosNotOpenForOutput);
    return;
  }
  WriteOut(f);
}

void dos_text_cut_back(DosTextFile& f) {
  if (f.mode == DosTextFile::Mode::Closed) return;
  // What never reached the file is dropped, not written now.
  f.len = 0;
  if (f.append_start >= 0 && ::ftruncate(f.fd, static_cast<off_t>(f.append_start)) == 0) ::fsync(f.fd);
  ::close(f.fd);
  f = DosTextFile{};
}
