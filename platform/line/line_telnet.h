// The telnet layer: what a telnet client sends arrives as the bytes typed,
// with every command and negotiation taken out and answered, and what the
// door sends goes out with FFh doubled. Negotiation follows the Q method,
// so two sides that disagree settle after one exchange. Accepted: BINARY,
// SGA and ECHO from our side; BINARY, SGA, NAWS and TTYPE from theirs.
// Everything else is refused. Compression is never taken up in either
// direction: a stream the caller compresses would have the door inflate
// whatever the caller likes, so a compression subnegotiation is ignored
// like any other one the door does not know, and the bytes after it are
// data as before.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line_layer.h"

struct telnet_t;
union telnet_event_t;
struct TelnetCalls;

class TelnetLine final : public LineLayer {
 public:
  TelnetLine() : LineLayer(kMaxExpansion, kReplyExpansion, queue_) {}
  ~TelnetLine() override;
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  // Puts the layer over below. With open_negotiation the door asks for
  // character mode with remote echo (WILL ECHO, WILL SGA, WILL and DO
  // BINARY), for a client that connects to the door itself; a line handed
  // over by a BBS has been negotiated already and gets nothing unasked.
  // Without it, libtelnet is begun on only at the caller's first command.
  void Wrap(LineBackend* below, bool open_negotiation);
  bool IsWrapped() const { return wrapped_; }

  // What the client told about itself: its window (0 until it sent NAWS)
  // and its terminal type ("" until it answered TTYPE).
  int Columns() const { return columns_; }
  int Rows() const { return rows_; }
  const char* TerminalType() const { return terminal_type_; }

  void Release() override;

 private:
  // FFh goes out doubled.
  static constexpr std::size_t kMaxExpansion = 2;
  // WILL TTYPE, three bytes, is answered with DO TTYPE and the request for
  // the name: nine.
  static constexpr std::size_t kReplyExpansion = 3;

  // Where the bytes from the client stand in telnet's framing, followed
  // alongside the library so that the option of every subnegotiation is
  // known before the library sees it.
  enum class Frame : std::uint8_t { Data, Iac, Option, SubOption, Sub, SubIac };
  // Begins on libtelnet; false when it cannot be had, and the bytes then
  // pass as they come.
  bool Start();
  void Screen(std::uint8_t* bytes, std::size_t n);

  static void on_event(telnet_t* telnet, telnet_event_t* event, void* self);
  void Event(const telnet_event_t& event);
  void Data(const std::uint8_t* bytes, std::size_t n);
  void Encode(const std::uint8_t* bytes, std::size_t n) override;
  std::size_t Decode(std::uint8_t* bytes, std::size_t n, std::uint8_t* out, std::size_t room) override;

  const TelnetCalls* calls_ = nullptr;
  telnet_t* telnet_ = nullptr;
  bool wrapped_ = false;
  bool started_ = false;             // Start() was called since the last Wrap()
  std::uint8_t* decoded_ = nullptr;  // where Decode's data goes while libtelnet runs
  std::size_t decoded_len_ = 0;
  std::size_t decoded_room_ = 0;
  Frame frame_ = Frame::Data;
  bool after_cr_ = false;  // the last data byte was CR: a LF or NUL after it is part of it
  int columns_ = 0;
  int rows_ = 0;
  char terminal_type_[41] = {};
  LineOutQueue queue_;  // last: see LineLayer::out_
};
