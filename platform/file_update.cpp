/*
 * Replaces a file's content by rename, with an flock on its directory to serialise updates, so
 * updates of different files in one directory also wait for each other. New content goes into a
 * sibling whose name is fixed by the path, so the lock must be held from create through commit.
 */
#include "platform/file_update.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // For "/a.cfg" the slash is at 0 and the substr below would give an empty name.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string Mapped(const ShortString& path) { return std::string(dos_map_path(path).view()); }

ShortString ReplacementName(const ShortString& path) {
  ShortString name = dos_map_path(path);
  name.Append(".new");
  return name;
}

}  // namespace

void update_lock_acquire(UpdateLock& lock, const ShortString& path) {
  // The directory itself carries the lock: it exists whenever the files do,
  // is never replaced, and leaves no lock file behind.
  lock.fd = ::open(DirectoryOf(Mapped(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lock.fd < 0) return;
  while (::flock(lock.fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(lock.fd);
      lock.fd = -1;
      return;
    }
  }
}

UpdateLock::~UpdateLock() { update_lock_release(*this); }

void update_lock_release(UpdateLock& lock) {
  // Lets the destructor run harmlessly after an explicit release.
  if (lock.fd < 0) return;
  ::flock(lock.fd, LOCK_UN);
  ::close(lock.fd);
  lock.fd = -1;
}

void dos_text_create_replacement(DosTextFile& f, const ShortString& path) {
  dos_text_create(f, ReplacementName(path));
}

void dos_text_commit_replacement(DosTextFile& f, const ShortString& path) {
  dos_text_close(f);
  if (dos_error_pending()) return;
  std::string target = Mapped(path);
  std::string replacement(ReplacementName(path).view());
  bool ok = true;
  int fd = ::open(replacement.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    ok = false;
  } else {
    struct stat old_file;
    // The mask drops the file type bits: 0100640 gives 0640. With no target yet, the replacement
    // keeps its creation mode.
    if (::stat(target.c_str(), &old_file) == 0) ::fchmod(fd, old_file.st_mode & 07777);
    // Synced before the rename, or a power cut could leave the target's name on unwritten data.
    if (::fsync(fd) != 0) ok = false;
    ::close(fd);
  }
  if (ok && ::rename(replacement.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(replacement.c_str());
    dos_set_error(kDosWriteError);
    return;
  }
  // The rename itself is only durable once the directory is.
  int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}
