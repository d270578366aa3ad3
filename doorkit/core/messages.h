// Start-up and drop-file failures: two BEL, the message, CR LF on the local
// console, then the end with exit code 0. Informational lines have the same
// 0xFE prefix without the bells.
#pragma once

#include "platform/short_string.h"

[[noreturn]] void StartupFail(const ShortString& message);
void StartupInfo(const ShortString& message);
