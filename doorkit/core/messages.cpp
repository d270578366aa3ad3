#include "doorkit/core/messages.h"

#include "platform/ascii.h"
#include "platform/console/console.h"
#include "platform/dos/halt.h"

namespace {

void WriteLineEnd() {
  con_write_char('\r');
  con_write_char('\n');
}
}  // namespace

void StartupFail(const ShortString& message) {
  // Two bells, so a sysop who is not looking at the screen hears it.
  con_write_char(ascii::kBel);
  con_write_char(ascii::kBel);
  con_write(message);
  WriteLineEnd();
  Halt(0);
}

void StartupInfo(const ShortString& message) {
  con_write(message);
  WriteLineEnd();
}
