// Updating a file that other processes read and write too: an advisory lock
// that serialises the updates between processes, and a replacement written
// beside the file and renamed over it, so that a reader (or a crash, or a
// power cut) only ever meets the old content or the new, never half of it.
#pragma once

#include "platform/dos/dos.h"
#include "platform/short_string.h"

struct UpdateLock {
  int fd = -1;
  UpdateLock() = default;
  UpdateLock(const UpdateLock&) = delete;
  UpdateLock& operator=(const UpdateLock&) = delete;
  // An end that unwinds past the update still lets the other nodes in.
  ~UpdateLock();
};

// Takes the exclusive lock that guards updates in the directory of path,
// waiting while another process holds it. When no lock can be had (a file
// system without locks) the update goes on unlocked.
void update_lock_acquire(UpdateLock& lock, const ShortString& path);
void update_lock_release(UpdateLock& lock);

// Creates the replacement of path (the same name with ".new" behind it, in
// the same directory) for writing; errors as dos_text_create gives them.
void dos_text_create_replacement(DosTextFile& f, const ShortString& path);
// Closes the replacement, makes it durable, gives it the permissions of the
// file it replaces and renames it over that file. A failure is pending as a
// DOS error number (101 for a write or rename that fails).
void dos_text_commit_replacement(DosTextFile& f, const ShortString& path);
