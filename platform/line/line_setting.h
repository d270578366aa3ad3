// What a TAVREL_COMn setting says: the target (what the line is: a device
// path, "fd:N", "stdio", or another kind a backend knows how to open) and
// the options after it, comma-separated: "irq=N", "telnet" or "raw",
// "utf8", "utf8=auto" or "utf8=off".
#pragma once

#include <cstddef>

enum class LineTelnet { Default, On, Off };
enum class LineUtf8 { Default, Off, On, Auto };

struct LineSetting {
  char target[256] = {};
  int irq = -1;  // -1: the card's standard line
  LineTelnet telnet = LineTelnet::Default;
  LineUtf8 utf8 = LineUtf8::Default;
};

// Splits text into setting. An option it does not know, or an irq outside
// 0-15, is left out and named in why (the rest still counts); returns false
// then. A target too long for the setting leaves it empty: no line.
bool line_setting_parse(const char* text, LineSetting& setting, char* why, std::size_t why_size);

// Whether the telnet layer goes on the line: as told, else for a line whose
// descriptor is a socket (what a BBS hands over for a telnet caller).
bool line_setting_wants_telnet(const LineSetting& setting, bool is_socket);
// Whether the UTF-8 layer goes on the line and how: as told, else a socket
// asks the caller's terminal (desktop and phone terminals call over
// sockets, BBS terminals too, and the probe tells them apart); a serial
// port, a pty or the standard streams stay code page 437.
LineUtf8 line_setting_utf8(const LineSetting& setting, bool is_socket);
