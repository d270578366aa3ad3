#include "doorkit/core/startup.h"

#include <cstring>

#include "doorkit/core/door_info.h"
#include "doorkit/core/exit.h"
#include "doorkit/core/messages.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "doorkit/multitask/multitask.h"
#include "doorkit/output/video.h"
#include "doorkit/serial/com.h"
#include "doorkit/supervision/status_line.h"
#include "doorkit/supervision/time.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"

namespace {

// Every message begins with this square, so the sysop can tell the door's
// lines from the BBS's.
constexpr const char* kMark = "\xFE ";

ShortString Message(const char* text) {
  ShortString m(kMark);
  m.Append(text);
  return m;
}

ShortString Quoted(const char* before, const ShortString& quoted, const char* after) {
  ShortString m = Message(before);
  m.Append(quoted);
  m.Append(after);
  return m;
}

bool IsNameByte(std::uint8_t c, bool first) {
  if (c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return !first && c >= '0' && c <= '9';
}

// Each ${NAME} in the drop directory becomes the variable's value, so one
// configuration serves every node (the BBS exports the node's directory).
// The value is taken as plain text: nothing in it is expanded again. Text
// that is no ${NAME} stays as written.
void ExpandVariables(ShortString& path) {
  ShortString result;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t end = i + 2;
    if (path[i] == '$' && end < path.size() && path[i + 1] == '{') {
      while (end < path.size() && IsNameByte(path[end], end == i + 2)) ++end;
    }
    if (end > i + 2 && end < path.size() && path[end] == '}') {
      ShortString name = path.Sub(i + 2, end - i - 2);
      char cname[ShortString::kCapacity + 1];
      std::memcpy(cname, name.data(), name.size());
      cname[name.size()] = '\0';
      ShortString value = dos_get_env(cname);
      // An empty directory would silently be the root.
      if (value.empty())
        StartupFail(Quoted("ERROR: Environment variable '", name, "' in the configuration is not set!"));
      if (result.size() + value.size() > ShortString::kCapacity) {
        StartupFail(Quoted("ERROR: Drop file path is too long with '", name, "' put in!"));
      }
      result.Append(value.view());
      i = end + 1;
    } else {
      if (result.size() == ShortString::kCapacity) StartupFail(Message("ERROR: Drop file path is too long!"));
      result.Append(path[i]);
      ++i;
    }
  }
  path = result;
}

// The rates whose divisor (115200 / rate) fits the UART's 16-bit latch and
// is not 0: 2 to 115200 bps.
bool UartCanRun(std::int32_t rate) {
  if (rate <= 0) return false;
  std::int32_t divisor = kUartClock / rate;
  return divisor >= 1 && divisor <= 0xFFFF;
}

// A remote call must reach the caller somehow: a rate the UART can run, and
// either a port with a driver or a sysop at the keyboard who can take the
// call by hand. Anything else would leave the door deaf until its idle
// watchdog, with the node held meanwhile.
void CheckLine() {
  if (!RemoteCall()) {
    // A local call is the sysop at the keyboard; with no terminal to type
    // on nobody can ever answer, and the node would wait for the idle end.
    if (!con_has_keyboard()) {
      StartupFail(Message("ERROR: A local call needs the sysop's keyboard, and no terminal is attached!"));
    }
    return;
  }
  std::int32_t rate = DoorInfo.lockedBaud != 0 ? DoorInfo.lockedBaud : DoorInfo.baudRate;
  if (!UartCanRun(rate)) {
    ShortString m = Message("ERROR: The serial port cannot run at ");
    m.AppendDecimal(rate);
    m.Append(" bps (2 to 115200)!");
    StartupFail(m);
  }
  if ((DoorInfo.comPort < 1 || DoorInfo.comPort > 4) && con_kind() == ConsoleKind::Headless) {
    ShortString m = Message("ERROR: COM");
    m.AppendDecimal(DoorInfo.comPort);
    m.Append(" has no driver! Give the door COM1-COM4 (TAVREL_COM1..4).");
    StartupFail(m);
  }
}

void LocalLogon() {
  StartupInfo(Message("Local Logon"));
  do {
    con_write(Message("Please enter your name: "));
    if (!con_read_line(DoorInfo.userName)) {
      // With no terminal to type on the name can never come; waiting for it
      // would hang the node.
      StartupFail(Message("ERROR: A local logon needs the sysop's keyboard, and no terminal is attached!"));
    }
  } while (DoorInfo.userName.empty());
}

}  // namespace

void SetFirstName() {
  const ShortString& name = DoorInfo.userName;
  std::size_t blank = 0;
  while (blank < name.size() && name[blank] != ' ') ++blank;
  DoorInfo.firstName = name.Sub(0, blank);
}

void ReadConfig() {
  if (dos_param_count() < 1) StartupFail(Message("ERROR: Config file name not specified on command line!"));
  ShortString configName = dos_param_str(1);

  DosTextFile config;
  dos_text_open_read(config, configName);
  if (dos_io_result() != 0) StartupFail(Quoted("ERROR: Unable to open file '", configName, "'!"));

  dos_text_read_line(config, startupState.bbsType);
  dos_text_read_line(config, DoorInfo.dropFilePath);
  dos_text_read_line(config, DoorInfo.configLine3);
  dos_text_read_line(config, DoorInfo.configLine4);
  dos_text_read_number(config, DoorInfo.lockedBaud);
  if (dos_io_result() != 0) {
    // The end does not come back here, so the file is given back first.
    dos_text_close(config);
    dos_io_result();
    StartupFail(Quoted("Error in configuration file '", configName, "'!"));
  }
  dos_text_close(config);
  io_check();

  if (dos_param_count() >= 2 && UpperCase(dos_param_str(2)) == "/L") {
    startupState.localLogon = true;
    LocalLogon();
    return;
  }

  ExpandVariables(DoorInfo.dropFilePath);
  if (DoorInfo.dropFilePath.empty() || DoorInfo.dropFilePath.back() != '\\') DoorInfo.dropFilePath.Append('\\');

  ShortString keyword = UpperCase(startupState.bbsType);
  const DropFileFormat* format = FindDropFileFormat(keyword);
  if (format == nullptr) StartupFail(Quoted("Error in configuration--invalid BBS type '", keyword, "'!"));
  format->read();

  if (DoorInfo.lockedBaud != 0) {
    ShortString line = Message("Serial port locked at: ");
    line.AppendDecimal(DoorInfo.lockedBaud);
    StartupInfo(line);
  }
}

bool IsLocalLogon() { return startupState.localLogon; }

void DoorInit() {
  DetectMultitasker();
  exit_register(DoorExitProc);
  // Until the door window is set up, what start-up says is also the BBS's
  // log line when nobody watches the console.
  con_copy_messages(true);
  if (con_start_video_mode() == 7) SetVideoSegment(0xB000);

  ReadConfig();

  SetFirstName();

  if (dos_param_count() >= 2) {
    std::int32_t value = 0;
    if (!dos_parse_number(dos_param_str(2), value)) value = 0;
    // Only the low 16 bits count, range test included.
    DoorInfo.irqNumber = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    if (DoorInfo.irqNumber < 0 || DoorInfo.irqNumber > 15) StartupFail(Message("ERROR: Invalid Nonstandard IRQ!"));
  }
  CheckLine();
  con_copy_messages(false);

  machine_set_caller_ansi(DoorInfo.ansiEnabled);
  ComOpen(DoorInfo.comPort);
  ComSetParams(DoorInfo.lockedBaud != 0 ? DoorInfo.lockedBaud : DoorInfo.baudRate, 8, 0, 1);
  TimeStartNow();
  con_set_retrace_wait(false);
  con_set_text_attr(0x07);
  con_clear_window();
  con_window(1, 1, kScreenColumns, kDoorLastRow);
  RepaintStatusLine();
}
