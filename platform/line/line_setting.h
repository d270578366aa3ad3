// What a TAVREL_COMn setting says, parsed once: the kind of line and where
// it is (a device path, a descriptor, the standard streams, a TCP host and
// port, a Unix socket path), then the options after commas: "irq=N",
// "telnet" or "raw", "utf8", "utf8=auto" or "utf8=off".
#pragma once

#include <cstddef>

// The kinds of line, each with its prefix in a setting: one entry here and
// one in the parser's table, and a line stack that opens it.
enum class LineKind {
  None,    // no line: not set, or a setting that names none
  Device,  // a path: a serial port, a pty
  Fd,      // "fd:N": a descriptor the BBS left open (a socket or a tty)
  Stdio,   // "stdio": descriptors 0 and 1
  Tcp,     // "tcp:HOST:PORT": a connection the door makes to a BBS that waits
  Unix,    // "unix:PATH": the same over a Unix socket
};

enum class LineTelnet { Default, On, Off };
enum class LineUtf8 { Default, Off, On, Auto };

struct LineSetting {
  LineKind kind = LineKind::None;
  char path[256] = {};    // Device and Unix: the path; Tcp: the host (brackets off)
  char service[32] = {};  // Tcp: the port's number or name
  int fd = -1;            // Fd
  int irq = -1;           // -1: the card's standard line
  LineTelnet telnet = LineTelnet::Default;
  LineUtf8 utf8 = LineUtf8::Default;
};

// Splits text into setting. A target that names no line it can be (a bad
// descriptor number, a port outside 1-65535, a name too long to hold)
// leaves the kind None and says why; an option it does not know, or an irq
// outside 0-15, is left out and named in why while the rest still counts.
// Returns false whenever why says something.
bool line_setting_parse(const char* text, LineSetting& setting, char* why, std::size_t why_size);

// The line as its setting names it ("fd:5", "tcp:127.0.0.1:5000"), without
// the options, for the sysop to read.
void line_setting_target(const LineSetting& setting, char* out, std::size_t out_size);

// Whether the telnet layer goes on the line: as told, else for a line whose
// descriptor is a socket the BBS hands over or a TCP connection (what a
// telnet caller comes in on); a Unix socket is a BBS's own byte stream.
bool line_setting_wants_telnet(const LineSetting& setting, bool is_socket);
// Whether the UTF-8 layer recodes what goes out and how: as told, else a
// socket asks the caller's terminal (desktop and phone terminals call over
// sockets, BBS terminals too, and the probe tells them apart); a serial
// port, a pty or the standard streams stay code page 437.
LineUtf8 line_setting_utf8(const LineSetting& setting, bool is_socket);
