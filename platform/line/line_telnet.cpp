#include "platform/line/line_telnet.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/line/telnet_calls.h"

namespace {

// The other option codes are refused by libtelnet on its own.
constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

// The compression options: MCCP 1 and 2 (server to client) and MCCP 3
// (client to server). A subnegotiation of one of them is handed to the
// library under this option instead, which it knows nothing of and only
// reports.
constexpr std::uint8_t kCompress = 85;
constexpr std::uint8_t kCompress2 = 86;
constexpr std::uint8_t kCompress3 = 87;
constexpr std::uint8_t kInertOption = 0xC8;

bool is_compression(std::uint8_t option) { return option == kCompress || option == kCompress2 || option == kCompress3; }

}  // namespace

TelnetLine::~TelnetLine() {
  if (telnet_ != nullptr) calls_->free(telnet_);
}

void TelnetLine::Wrap(LineBackend* below, bool open_negotiation) {
  if (telnet_ != nullptr) calls_->free(telnet_);
  telnet_ = nullptr;
  started_ = false;
  wrapped_ = true;
  SetBelow(below);
  ClearOut();
  after_cr_ = false;
  frame_ = Frame::Data;
  columns_ = rows_ = 0;
  terminal_type_[0] = '\0';
  if (open_negotiation && Start()) {
    calls_->negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    calls_->negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    calls_->negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    calls_->negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    Out().Flush(*below);
  }
}

bool TelnetLine::Start() {
  started_ = true;
  calls_ = telnet_calls();
  if (calls_ != nullptr) telnet_ = calls_->init(kOptions, &TelnetLine::on_event, 0, this);
  return telnet_ != nullptr;
}

void TelnetLine::Release() {
  LineLayer::Release();
  if (telnet_ != nullptr) calls_->free(telnet_);
  telnet_ = nullptr;
  started_ = false;
  wrapped_ = false;
}

void TelnetLine::on_event(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetLine*>(self)->Event(*event);
}

void TelnetLine::Event(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA: Data(reinterpret_cast<const std::uint8_t*>(event.data.buffer), event.data.size); break;
    case TELNET_EV_SEND: Out().Put(reinterpret_cast<const std::uint8_t*>(event.data.buffer), event.data.size); break;
    case TELNET_EV_WILL:
      // The name comes only when asked for, after each agreement.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) calls_->ttype_send(telnet_);
      break;
    case TELNET_EV_SUBNEGOTIATION: {
      const auto* b = reinterpret_cast<const std::uint8_t*>(event.sub.buffer);
      std::size_t n = event.sub.size;
      if (event.sub.telopt == TELNET_TELOPT_NAWS && n == 4) {
        columns_ = b[0] << 8 | b[1];
        rows_ = b[2] << 8 | b[3];
      } else if (event.sub.telopt == TELNET_TELOPT_TTYPE && n >= 1 && b[0] == TELNET_TTYPE_IS) {
        std::size_t len = n - 1 < sizeof terminal_type_ - 1 ? n - 1 : sizeof terminal_type_ - 1;
        for (std::size_t i = 0; i < len; ++i) {
          // A name is printable ASCII; anything else is no part of one.
          std::uint8_t c = b[1 + i];
          terminal_type_[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        }
        terminal_type_[len] = '\0';
      }
      break;
    }
    default:
      // AYT, BRK, IP, AO, EC, EL, GA and NOP change nothing for a door:
      // an answer to AYT would land in the middle of its screen, and an
      // interrupt must not end a call the door has to sign off.
      break;
  }
}

void TelnetLine::Data(const std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = bytes[i];
    // The client ends a line with CR LF or CR NUL; the door waits for the CR.
    if (after_cr_ && (c == ascii::kLf || c == ascii::kNul)) {
      after_cr_ = false;
      continue;
    }
    after_cr_ = c == ascii::kCr;
    // Every data byte is one that came in: room for them all was given.
    if (decoded_len_ < decoded_room_) {
      decoded_[decoded_len_++] = c;
    } else {
      CountLost(1);
    }
  }
}

void TelnetLine::Screen(std::uint8_t* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t c = bytes[i];
    switch (frame_) {
      case Frame::Data:
        if (c == TELNET_IAC) frame_ = Frame::Iac;
        break;
      case Frame::SubIac:
        // IAC SE ends a subnegotiation and IAC IAC is a byte of it; after
        // anything else the library ends it and takes the byte as the
        // command that follows an IAC.
        if (c == TELNET_SE) {
          frame_ = Frame::Data;
          break;
        }
        if (c == TELNET_IAC) {
          frame_ = Frame::Sub;
          break;
        }
        [[fallthrough]];
      case Frame::Iac:
        if (c == TELNET_WILL || c == TELNET_WONT || c == TELNET_DO || c == TELNET_DONT) {
          frame_ = Frame::Option;
        } else if (c == TELNET_SB) {
          frame_ = Frame::SubOption;
        } else {
          frame_ = Frame::Data;
        }
        break;
      case Frame::Option: frame_ = Frame::Data; break;
      case Frame::SubOption:
        if (is_compression(c)) bytes[i] = kInertOption;
        frame_ = Frame::Sub;
        break;
      case Frame::Sub:
        // The library may end an overlong subnegotiation on its own; any
        // IAC that follows then starts what it starts in both readings.
        if (c == TELNET_IAC) frame_ = Frame::SubIac;
        break;
    }
  }
}

[[gnu::hot]] void TelnetLine::Encode(const std::uint8_t* bytes, std::size_t n) {
  // Sending escapes IAC and nothing else; runs without one are copied
  // whole, which is what a screenful of text is.
  const std::uint8_t* end = bytes + n;
  while (bytes < end) {
    const auto* iac = static_cast<const std::uint8_t*>(std::memchr(bytes, TELNET_IAC, end - bytes));
    if (iac == nullptr) {
      Out().Put(bytes, end - bytes);
      return;
    }
    Out().Put(bytes, iac - bytes + 1);
    Out().Put(TELNET_IAC);
    bytes = iac + 1;
  }
}

std::size_t TelnetLine::Decode(std::uint8_t* bytes, std::size_t n, std::uint8_t* out, std::size_t room) {
  decoded_ = out;
  decoded_len_ = 0;
  decoded_room_ = room;
  if (!started_) {
    // Up to the caller's first command the bytes are data, handed on as
    // the library hands on a run of them.
    const auto* iac = static_cast<const std::uint8_t*>(std::memchr(bytes, TELNET_IAC, n));
    const std::size_t data = iac == nullptr ? n : static_cast<std::size_t>(iac - bytes);
    Data(bytes, data);
    bytes += data;
    n -= data;
    if (n > 0) Start();
  }
  if (n > 0 && telnet_ != nullptr) {
    Screen(bytes, n);
    calls_->recv(telnet_, reinterpret_cast<const char*>(bytes), n);
  } else if (n > 0) {
    const std::size_t left = room - decoded_len_;
    const std::size_t take = n < left ? n : left;
    std::memcpy(out + decoded_len_, bytes, take);
    decoded_len_ += take;
    CountLost(n - take);
  }
  decoded_ = nullptr;
  decoded_room_ = 0;
  return decoded_len_;
}
