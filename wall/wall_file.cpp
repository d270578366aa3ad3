#include "wall/wall_file.h"

#include "doorkit/core/door_info.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_update.h"
#include "platform/dos/halt.h"

WallState wallState;

namespace {

constexpr const char* kWallFile = "wall.dat";
constexpr const char* kLogFile = "user.log";
constexpr const char* kLogSeparator = "     -=-=-=-=-=-=-=-=-=-=-=-=--=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-";
constexpr const char* kLogEntered = " Entered The Following Quote:";
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kDel = 0x7F;

void ReadWallLines(ShortString (&lines)[kWallLines]) {
  DosTextFile wall;
  dos_text_open_read(wall, kWallFile);
  io_check();
  for (ShortString& line : lines) {
    dos_text_read_line(wall, line, kWallLineLength);
    io_check();
  }
  dos_text_close(wall);
  io_check();
}

}  // namespace

void LoadWall() { ReadWallLines(wallState.wallLines); }

ShortString StoredComment(const ShortString& comment) {
  ShortString stored;
  for (std::size_t i = 0; i < comment.size() && i < kWallLineLength; ++i) {
    std::uint8_t c = comment[i];
    if (c == kCtrlZ) break;
    // Every later caller's terminal and the sysop's log viewer would act on
    // these; the glyphs from 80h up are the caller's to use.
    if (c < 0x20 || c == kDel) continue;
    stored.Append(c);
  }
  return stored;
}

void PostComment(const ShortString& comment) {
  ShortString stored = StoredComment(comment);

  // Two nodes posting at once must not both rotate the wall they read; the
  // log record goes under the same lock so the log's order is the wall's.
  UpdateLock lock;
  update_lock_acquire(lock, kWallFile);

  // The wall as it is now, not as it was shown: another node may have
  // posted since.
  ShortString lines[kWallLines];
  ReadWallLines(lines);

  // The replacement is renamed over wall.dat, so a crash at any moment
  // leaves either the old wall or the new one.
  DosTextFile wall;
  dos_text_create_replacement(wall, kWallFile);
  io_check();
  for (int i = 1; i < kWallLines; ++i) {
    dos_text_write_line(wall, lines[i]);
    io_check();
  }
  dos_text_write_line(wall, stored);
  io_check();
  dos_text_commit_replacement(wall, kWallFile);
  io_check();

  DosTextFile log;
  dos_text_append(log, kLogFile);
  io_check();
  dos_text_write_line(log, kLogSeparator);
  io_check();
  ShortString who = DoorInfo.userName;
  who.Append(kLogEntered);
  dos_text_write_line(log, who);
  io_check();
  dos_text_write_line(log, stored);
  io_check();
  dos_text_close(log);
  io_check();

  update_lock_release(lock);
}
