// The telnet layer: what a telnet client sends arrives as the bytes typed,
// with every command and negotiation taken out and answered, and what the
// door sends goes out with FFh doubled. Negotiation follows the Q method,
// so two sides that disagree settle after one exchange. Accepted: BINARY,
// SGA and ECHO from our side; BINARY, SGA, NAWS and TTYPE from theirs.
// Everything else is refused.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line_layer.h"

struct telnet_t;
union telnet_event_t;

class TelnetLine final : public LineLayer {
 public:
  TelnetLine() : LineLayer(2) {}
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  // Puts the layer over below. With open_negotiation the door asks for
  // character mode with remote echo (WILL ECHO, WILL SGA, WILL and DO
  // BINARY), for a client that connects to the door itself; a line handed
  // over by a BBS has been negotiated already and gets nothing unasked.
  void Wrap(LineBackend* below, bool open_negotiation);
  bool IsWrapped() const { return telnet_ != nullptr; }

  // What the client told about itself: its window (0 until it sent NAWS)
  // and its terminal type ("" until it answered TTYPE).
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  const char* TerminalType() const { return terminal_type_; }

  void Release() override;

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
  void Event(const telnet_event_t& event);
  void Data(const std::uint8_t* bytes, std::size_t n);
  void Encode(const std::uint8_t* bytes, std::size_t n) override;
  std::size_t Decode(const std::uint8_t* bytes, std::size_t n, std::uint8_t* out) override;

  telnet_t* telnet_ = nullptr;
  std::uint8_t* decoded_ = nullptr;  // where Decode's data goes while libtelnet runs
  std::size_t decoded_len_ = 0;
  bool after_cr_ = false;  // the last data byte was CR: a LF or NUL after it is part of it
  int columns_ = 0;
  int rows_ = 0;
  char terminal_type_[41] = {};
};
