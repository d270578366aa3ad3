// DOOR32.SYS, the drop file of the BBS packages that run native doors: the
// caller's line as a kind and a handle rather than a port, and a line for
// the BBS's own name.
#include "doorkit/core/door_info.h"
#include "doorkit/core/messages.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "platform/pc/machine.h"

namespace {
constexpr DropFileTexts kDoor32Sys = {
    "door32.sys", "door32.sys", "DOOR32.SYS not found!", "DOOR32.SYS!", kReadFailWithFilePrefix, "DOOR32.SYS",
};

constexpr std::int32_t kCommLocal = 0;
constexpr std::int32_t kCommSerial = 1;
constexpr std::int32_t kCommSocket = 2;
// The handle of a caller on the door's standard streams.
constexpr std::int32_t kStandardStreams = -1;
// What a remote call that gives no rate runs at.
constexpr std::int32_t kRateUnknown = 38400;
constexpr int kDoorLineCom = 1;

// WWIV writes the time left in seconds under this line.
bool NamesWwiv(const ShortString& software) {
  return UpperCase(software).view().find("WWIV") != std::string_view::npos;
}

// Emulations 1-4 (ANSI, Avatar, RIP, the most there is) all draw ANSI.
bool DrawsAnsi(std::int32_t emulation) { return emulation >= 1 && emulation <= 4; }

// A type 0 file with a socket behind its handle is a live caller: WWIV
// writes 0 for every call and hands over the socket all the same, or puts
// the caller where the sysop's COM1 says (a port or socket path it listens
// on for the door, or the standard streams).
bool RecordIsRemote(const Door32Record& r) {
  if (r.commType == kCommSerial || r.commType == kCommSocket) return true;
  if (r.commType != kCommLocal) return false;
  return dos_handle_is_socket(r.handle) || machine_line_connects_out(kDoorLineCom) || machine_line_is_stdio();
}

// COM1 becomes the caller's line unless the sysop wired it himself.
void WireTheLine(std::int32_t rate) {
  DoorInfoRecord& d = DoorInfo;
  if (!RecordIsRemote(door32Info)) {
    d.comPort = 0;
    d.baudRate = 0;
    return;
  }
  d.comPort = kDoorLineCom;
  d.baudRate = rate != 0 ? rate : kRateUnknown;
  if (door32Info.commType == kCommSocket && door32Info.handle == kStandardStreams) {
    machine_set_default_line(kDoorLineCom, LineKind::Stdio);
  } else {
    machine_set_default_line(kDoorLineCom, LineKind::Fd, door32Info.handle);
  }
}
}  // namespace

void ReadDoor32Sys() {
  DropTextFile f;
  DropFileOpen(f, kDoor32Sys);
  DoorInfoRecord& d = DoorInfo;
  Door32Record& r = door32Info;
  r.commType = ReadNumber(f);             // 1
  r.handle = ReadNumber(f);               // 2
  std::int32_t rate = ReadNumber(f);      // 3
  r.software = ReadText(f);               // 4
  SkipLines(f, 1);                        // 5
  d.userName = ReadText(f);               // 6
  d.userAlias = ReadText(f);              // 7
  d.securityLevel = ReadNumber16(f);      // 8
  std::int32_t timeLeft = ReadNumber(f);  // 9
  if (NamesWwiv(r.software)) timeLeft /= kSecondsPerMinute;
  d.minutesAllowed = static_cast<std::int16_t>(timeLeft);
  d.ansiEnabled = DrawsAnsi(ReadNumber(f));  // 10
  ReadNumber16IfPresent(f, d.nodeNumber);    // 11: some writers stop at 10
  DropFileClose(f);
  if (r.commType != kCommLocal && r.commType != kCommSerial && r.commType != kCommSocket) {
    ShortString m("\xFE DOOR32.SYS comm type ");
    m.AppendDecimal(r.commType);
    m.Append(" is not known (0 local, 1 serial, 2 socket): the call is taken as local.");
    StartupInfo(m);
  }
  WireTheLine(rate);
}
