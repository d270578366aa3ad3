// Updating a file that other processes read and write too: an advisory lock
// that serialises the updates between processes, a replacement written
// beside the file and renamed over it, so that a reader (or a crash, or a
// power cut) only ever meets the old content or the new, never half of it,
// and appends that are made durable, or undone, as one piece.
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

// Waiting for the lock while another process holds it: waits a little
// (about kUpdateLockPauseMs) and returns whether to try again.
using UpdateLockPause = bool (*)(void* context);
constexpr int kUpdateLockPauseMs = 50;

enum class UpdateLockResult {
  Taken,
  Busy,      // another process held it, and pause said to stop trying
  NotAFile,  // something else stands under the lock's name (5 pending)
  Refused,   // it cannot be made, opened or locked; the DOS error is pending
};

// Takes the exclusive lock that guards updates of path. The lock is a file
// beside path (its name with ".lock" behind it), created when missing (for
// its owner and group only: anyone who may open it may hold up every
// update) and never removed, so taking it needs no more than an update
// needs: the right to create a file in that directory. While another
// process holds it, pause is asked between tries; without one, the wait
// has no bound. A lock that cannot be had is never skipped: a lock file
// that cannot be made or opened, or is no plain file, leaves 5 pending, a
// file system that refuses the lock 33; nothing is locked then.
// Once the lock is held no other update of path is under way, so what an
// update killed half-way left behind (its replacement) is cleared away, and
// so is each companion's: a file beside path that the same lock guards (at
// most three).
UpdateLockResult update_lock_acquire(UpdateLock& lock, const ShortString& path, UpdateLockPause pause = nullptr,
                                     void* context = nullptr, const ShortString* companions = nullptr,
                                     int companionCount = 0);
void update_lock_release(UpdateLock& lock);
// The name of path's lock file, as update_lock_acquire uses it.
ShortString update_lock_name(const ShortString& path);

// A replacement under construction: a text file open for writing under a
// name of its own that no one can guess or plant beforehand.
struct Replacement {
  DosTextFile file;
  char name[ShortString::kCapacity + 32] = {};  // empty when there is none
};

// Creates the replacement of path in path's directory, new and exclusively,
// with the permissions of the file it will replace (the usual ones when
// there is none yet), and its owner and group as far as this process may
// give them. A path that names a file DOS would not let us write
// (no write bit, not a plain file) is refused with 5, so a frozen file
// stays frozen. Errors are pending as DOS numbers; nothing is left behind.
// A file made anew beside another that shares its readers and writers
// takes that one's permissions, owner and group instead (like).
void dos_text_create_replacement(Replacement& r, const ShortString& path, const ShortString* like = nullptr);
// Writes out and makes durable what the replacement holds, then renames it
// over path. A failure leaves path as it was, removes the replacement and
// is pending as a DOS error number (101 for a write or rename that fails).
void dos_text_commit_replacement(Replacement& r, const ShortString& path);
// Starts writing the replacement out to the disk now, to be made durable
// by its commit later: what the disk does meanwhile (another file's sync)
// then carries it along. Errors show at the commit.
void dos_text_start_writeback(Replacement& r);
// Two replacements committed as one change: both written out and made
// durable before either is renamed, then first renamed over firstPath and
// only then second over secondPath, with one directory sync for both. A
// failure before the first rename leaves both files as they were; one at
// the second rename leaves the first renamed and the second as it was
// (what the order is for); the error is pending either way.
void dos_text_commit_replacements(Replacement& first, const ShortString& firstPath, Replacement& second,
                                  const ShortString& secondPath);
// Gives up the replacement: closed and removed. A pending error stays.
void dos_text_discard_replacement(Replacement& r);

// For a file opened with dos_text_append: writes out what is buffered and
// makes it durable (101 when the disk does not take it all).
void dos_text_sync(DosTextFile& f);
// Cuts the appended file back to where the append began and closes it, so
// a failed append leaves no torn piece for the next one to run into. A
// pending error stays.
void dos_text_cut_back(DosTextFile& f);
