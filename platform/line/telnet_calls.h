// The libtelnet calls the telnet layer makes, reached through one table. A
// door linked statically has them built in. The shared link (the Debian
// package's) loads the library the first time a line needs it: when the
// door opens negotiation itself, or when a caller on a line a BBS handed
// over sends the first telnet command. Most such lines never send one, and
// their door maps neither libtelnet nor the zlib it brings along.
#pragma once

#include <cstddef>

#include <libtelnet.h>

struct TelnetCalls {
  decltype(&::telnet_init) init;
  decltype(&::telnet_free) free;
  decltype(&::telnet_recv) recv;
  decltype(&::telnet_negotiate) negotiate;
  decltype(&::telnet_ttype_send) ttype_send;
};

// The calls, loading the library first where the link left that to now;
// nullptr when it cannot be had.
const TelnetCalls* telnet_calls();
