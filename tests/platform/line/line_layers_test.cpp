// The telnet and UTF-8 layers over a real socket: what a client sends,
// what the door receives, and what goes back on the wire.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/line/line_fd.h"
#include "platform/line/line_script.h"
#include "platform/line/line_setting.h"
#include "platform/line/line_telnet.h"
#include "platform/line/line_utf8.h"
#include "tests/support/door_files.h"

namespace {

// The door's end of a socket pair as an fd: line, the client's end kept.
class SocketLine {
 public:
  SocketLine() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    client_ = fds[0];
    door_ = fds[1];
    fcntl(client_, F_SETFL, fcntl(client_, F_GETFL) | O_NONBLOCK);
    char why[200];
    LineSetting setting;
    setting.kind = LineKind::Fd;
    setting.fd = door_;
    EXPECT_TRUE(fd_.Open(setting, why, sizeof why)) << why;
  }
  ~SocketLine() {
    fd_.Release();
    close(client_);
    close(door_);
  }
  FdLine& fd() { return fd_; }

  void ClientSends(const std::string& bytes) {
    ASSERT_EQ(write(client_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string ClientReads() {
    std::string out;
    char buf[4096];
    for (;;) {
      ssize_t n = read(client_, buf, sizeof buf);
      // End of file gives 0 and an empty non-blocking socket gives -1; both mean there is nothing
      // more to collect.
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int client_ = -1;
  int door_ = -1;
  FdLine fd_;
};

std::string ReceiveAll(LineBackend& line) {
  std::string out;
  std::uint8_t buf[300];
  // An empty read is not proof of an empty line, since a layer may consume a telnet command or
  // part of a character and have nothing to hand up. The loop therefore goes on until it has seen
  // three empty reads in total; data in between does not reset the count.
  for (int quiet = 0; quiet < 3;) {
    std::size_t n = line.Receive(buf, sizeof buf);
    if (n == 0) {
      ++quiet;
      continue;
    }
    out.append(reinterpret_cast<char*>(buf), n);
  }
  return out;
}

void SendAll(LineBackend& line, const std::string& bytes) {
  std::size_t done = 0;
  // A line may take only part of the bytes, so the rest is offered again from where it stopped.
  // The limit on tries turns a line that accepts nothing into a failed check instead of an endless
  // loop.
  for (int tries = 0; done < bytes.size() && tries < 1000; ++tries) {
    done += line.Send(reinterpret_cast<const std::uint8_t*>(bytes.data()) + done, bytes.size() - done);
  }
  EXPECT_EQ(done, bytes.size());
}

const std::string IAC = "\xFF";
// Except for the bare IAC, these strings already include the leading FF, so a command is written
// as WILL + B(option). SE likewise stands for the whole IAC SE that closes a subnegotiation.
const std::string WILL = "\xFF\xFB";
const std::string WONT = "\xFF\xFC";
const std::string DO = "\xFF\xFD";
const std::string DONT = "\xFF\xFE";
const std::string SB = "\xFF\xFA";
const std::string SE = "\xFF\xF0";
// Building the string by count keeps a zero byte, which a conversion from a C string would drop.
std::string B(int c) { return std::string(1, static_cast<char>(c)); }

// Telnet option numbers as they travel on the wire; the last one serves as an option the layer
// does not support.
constexpr int kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31, kTspeed = 32, kLinemode = 34, kNewEnviron = 39,
              kUnknown = 99;

struct TelnetCase {
  const char* name;
  std::vector<std::string> reads;  // each one arrives, and is read, on its own
  std::string door;                // what the door receives
  std::string wire;                // what goes back to the client
};

class TelnetLayer : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetLayer, TakesOutCommandsAndAnswersThem) {
  const TelnetCase& c = GetParam();
  SocketLine socket;
  TelnetLine telnet;
  // With false the layer sends nothing of its own accord, so what the client reads below consists
  // purely of answers.
  telnet.Wrap(&socket.fd(), false);
  std::string door;
  for (const std::string& read : c.reads) {
    // Each piece is drained before the next is sent. Otherwise the socket could join them, and the
    // split cases would no longer test state kept between reads.
    socket.ClientSends(read);
    door += ReceiveAll(telnet);
  }
  EXPECT_EQ(door, c.door);
  EXPECT_EQ(socket.ClientReads(), c.wire);
  telnet.Release();
}

INSTANTIATE_TEST_SUITE_P(
    ClientStreams, TelnetLayer,
    ::testing::Values(
        // What a desktop client opens with when it connects.
        TelnetCase{"Opening",
                   {WILL + B(kNaws) + WILL + B(kTspeed) + WILL + B(kTtype) + WILL + B(kNewEnviron) + DO + B(kEcho) +
                    WILL + B(kLinemode) + DO + B(kSga) + "hi"},
                   "hi",
                   DO + B(kNaws) + DONT + B(kTspeed) + DO + B(kTtype) + SB + B(kTtype) + B(1) + SE + DONT +
                       B(kNewEnviron) + WILL + B(kEcho) + DONT + B(kLinemode) + WILL + B(kSga)},
        TelnetCase{"UnknownOptions",
                   {DO + B(kUnknown) + DONT + B(kUnknown) + WILL + B(kUnknown) + WONT + B(kUnknown) + "x"},
                   "x",
                   WONT + B(kUnknown) + DONT + B(kUnknown)},
        // They may not echo for us; what we never agreed to needs no answer.
        TelnetCase{"TheirEchoRefused", {WILL + B(kEcho) + DONT + B(kBinary)}, "", DONT + B(kEcho)},
        TelnetCase{"BinaryBothWays", {DO + B(kBinary) + WILL + B(kBinary)}, "", WILL + B(kBinary) + DO + B(kBinary)},
        // An agreement already made is not answered again: no loop.
        TelnetCase{"NoLoop",
                   {DO + B(kEcho), DO + B(kEcho), WILL + B(kSga), WILL + B(kSga)},
                   "",
                   WILL + B(kEcho) + DO + B(kSga)},
        TelnetCase{"Naws", {"a" + SB + B(kNaws) + B(0) + IAC + IAC + B(0) + B(24) + SE + "b"}, "ab", ""},
        TelnetCase{"Ttype", {SB + B(kTtype) + B(0) + "XTERM-256COLOR" + SE + "c"}, "c", ""},
        TelnetCase{"IacIacIsData",
                   {"a" + IAC + IAC + "b"},
                   "a\xFF"
                   "b",
                   ""},
        TelnetCase{"AytAndBrk", {"ab" + IAC + "\xF6" + "c" + IAC + "\xF3" + "d" + IAC + "\xF1"}, "abcd", ""},
        TelnetCase{
            "OtherCommands", {IAC + "\xF4" + IAC + "\xF5" + IAC + "\xF7" + IAC + "\xF8" + IAC + "\xF9" + "e"}, "e", ""},
        TelnetCase{"CrNul", {std::string("a\r\0b", 4)}, "a\rb", ""}, TelnetCase{"CrLf", {"a\r\nb\r\n"}, "a\rb\r", ""},
        TelnetCase{"LoneLfAndNulKept", {std::string("\n\0a", 3)}, std::string("\n\0a", 3), ""},
        TelnetCase{"CrNulSplit", {"a\r", std::string("\0b", 2), "\r", "\n"}, "a\rb\r", ""},
        TelnetCase{"CommandSplit", {"x" + IAC, "\xFD", B(kUnknown) + "y"}, "xy", WONT + B(kUnknown)},
        // The first command of a line handed over comes after text: a CR
        // LF split around its start is still one line end.
        TelnetCase{"CrLfAroundTheFirstCommand",
                   {"a\r", "\n" + DO + B(kUnknown) + "b\r", std::string("\0c", 2)},
                   "a\rb\rc",
                   WONT + B(kUnknown)},
        TelnetCase{"SubnegotiationSplit",
                   {SB + B(kNaws) + B(0), B(132) + B(0), B(50) + IAC,
                    "\xF0"
                    "z"},
                   "z",
                   ""}),
    [](const ::testing::TestParamInfo<TelnetCase>& info) { return std::string(info.param.name); });

TEST(TelnetLayerClient, KeepsTheWindowAndTerminalTypeItWasTold) {
  SocketLine socket;
  TelnetLine telnet;
  telnet.Wrap(&socket.fd(), false);
  // Zero columns and an empty name mean that the client has not said yet.
  EXPECT_EQ(telnet.Columns(), 0);
  EXPECT_STREQ(telnet.TerminalType(), "");
  // Split across reads, with a width of 255 that comes as IAC IAC.
  socket.ClientSends(SB + B(kNaws) + B(0));
  EXPECT_EQ(ReceiveAll(telnet), "");
  socket.ClientSends(IAC + IAC + B(0) + B(50) + SE);
  EXPECT_EQ(ReceiveAll(telnet), "");
  // The four size bytes are 0, 255, 0, 50 once the doubled FF is undone, high byte first: 0 * 256
  // + 255 columns and 0 * 256 + 50 rows. Taking the doubled FF for two bytes would shift the
  // height.
  EXPECT_EQ(telnet.Columns(), 255);
  EXPECT_EQ(telnet.Rows(), 50);
  socket.ClientSends(SB + B(kTtype) + B(0) + "ANSI" + SE);
  EXPECT_EQ(ReceiveAll(telnet), "");
  EXPECT_STREQ(telnet.TerminalType(), "ANSI");
  telnet.Release();
}

TEST(TelnetLayerSend, DoublesFfAndLeavesTheRestAlone) {
  SocketLine socket;
  TelnetLine telnet;
  telnet.Wrap(&socket.fd(), false);
  std::string all;
  // Every byte value goes through once, so an unwanted change to any of them shows, including a CR
  // that is not followed by LF.
  for (int b = 0; b < 256; ++b) all += B(b);
  SendAll(telnet,
          "a\xFF"
          "b\r\n" +
              all);
  // Bytes 0 to 254 pass unchanged and the final 255 is doubled. No NUL is added after a bare CR,
  // and CR LF stays as it is.
  std::string want =
      "a\xFF\xFF"
      "b\r\n" +
      all.substr(0, 255) + "\xFF\xFF";
  EXPECT_EQ(socket.ClientReads(), want);
  telnet.Release();
}

TEST(TelnetLayerSend, ExplicitTelnetOpensWithCharacterModeAndRemoteEcho) {
  SocketLine socket;
  TelnetLine telnet;
  // With true the layer makes its offers inside Wrap, before the client has sent anything.
  telnet.Wrap(&socket.fd(), true);
  EXPECT_EQ(socket.ClientReads(), WILL + B(kEcho) + WILL + B(kSga) + WILL + B(kBinary) + DO + B(kBinary));
  // The client's agreement ends it; nothing more goes out.
  socket.ClientSends(DO + B(kEcho) + DO + B(kSga) + DO + B(kBinary) + WILL + B(kBinary) + "k");
  // These commands agree to what was offered, so they are removed from the input and the key
  // behind them still arrives.
  EXPECT_EQ(ReceiveAll(telnet), "k");
  EXPECT_EQ(socket.ClientReads(), "");
  telnet.Release();
}

TEST(TelnetLayerSend, WhatTheLineBelowCannotTakeYetWaitsInOrder) {
  ScriptedLine script;
  TelnetLine telnet;
  telnet.Wrap(&script, false);
  // Doubling turns the five bytes into seven, FF FF FF FF x y z. Three fit and four are queued.
  script.SetAcceptLimit(3);
  std::string text = "\xFF\xFFxyz";
  std::size_t taken = telnet.Send(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  // The count is in the caller's bytes, before doubling. Reporting the three that got through
  // would make the caller send part of the text twice.
  EXPECT_EQ(taken, text.size());
  EXPECT_EQ(script.Sent(), "\xFF\xFF\xFF");
  // While older bytes wait, new ones are refused rather than queued, which keeps the order and
  // lets the caller see that the line is congested.
  EXPECT_EQ(telnet.Send(reinterpret_cast<const std::uint8_t*>("q"), 1), 0u) << "the queue goes first";
  script.SetAcceptLimit(-1);
  EXPECT_EQ(telnet.Send(reinterpret_cast<const std::uint8_t*>("q"), 1), 1u);
  EXPECT_EQ(script.Sent(), "\xFF\xFF\xFF\xFFxyzq");
  // What is queued at the end goes out before the line below is let go.
  script.SetAcceptLimit(0);
  // The queue is empty at this point, so both bytes are taken although the line below accepts
  // none; they wait as FF FF r.
  EXPECT_EQ(telnet.Send(reinterpret_cast<const std::uint8_t*>("\xFFr"), 2), 2u);
  script.SetAcceptLimit(-1);
  telnet.Release();
  EXPECT_EQ(script.Sent(), "\xFF\xFF\xFF\xFFxyzq\xFF\xFFr");
  EXPECT_TRUE(script.Released());
}

// ---- Bounds ------------------------------------------------------------------

// Reads in pieces of one size until nothing comes, as the UART asks.
std::string ReceiveInPieces(LineBackend& line, std::size_t piece) {
  std::string out;
  std::vector<std::uint8_t> buf(piece);
  for (int quiet = 0; quiet < 3;) {
    std::size_t n = line.Receive(buf.data(), piece);
    EXPECT_LE(n, piece);
    if (n == 0) {
      ++quiet;
      continue;
    }
    out.append(reinterpret_cast<char*>(buf.data()), n);
  }
  return out;
}

// A caller who starts compression and sends a zlib stream of a megabyte:
// the door takes the kilobyte that came as bytes like any other, never a
// byte more, whichever compression option the subnegotiation names.
TEST(TelnetLayerBounds, ACompressionSubnegotiationStartsNothing) {
  const std::string bomb = FixtureFile("telnet/mccp2-1mib-x.zlib");
  ASSERT_GT(bomb.size(), 500u);
  for (int option : {85, 86, 87}) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{64}, std::size_t{300}}) {
      ScriptedLine script;
      TelnetLine telnet;
      telnet.Wrap(&script, false);
      std::string stream = SB + B(option) + SE + bomb + "\r\nhello";
      script.Push(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
      std::string door = ReceiveInPieces(telnet, piece);
      EXPECT_LE(door.size(), bomb.size() + 6) << "option " << option << ", pieces of " << piece;
      EXPECT_EQ(door.find("xxxxxxxx"), std::string::npos) << "inflated";
      EXPECT_EQ(door.substr(door.size() - 6), "\rhello") << "the bytes after the stream are data as before";
      EXPECT_EQ(telnet.Lost(), 0u);
    }
  }
}

TEST(TelnetLayerBounds, CompressionIsNeverAgreedTo) {
  SocketLine socket;
  TelnetLine telnet;
  telnet.Wrap(&socket.fd(), false);
  socket.ClientSends(DO + B(86) + DO + B(85) + WILL + B(87) + "k");
  EXPECT_EQ(ReceiveAll(telnet), "k");
  EXPECT_EQ(socket.ClientReads(), WONT + B(86) + WONT + B(85) + DONT + B(87));
  telnet.Release();
}

// The reply that grows most from what asked for it (WILL TTYPE: DO TTYPE
// and the request for the name) over and over, to a client that reads
// nothing: the door stops reading before a reply could be cut, and every
// reply goes out whole once the client reads.
TEST(TelnetLayerBounds, RepliesToAClientThatDoesNotReadAreNeverCut) {
  ScriptedLine script;
  TelnetLine telnet;
  telnet.Wrap(&script, false);
  const std::string pair = WILL + B(kTtype) + WONT + B(kTtype);
  std::string stream;
  for (int i = 0; i < 12000; ++i) stream += pair;
  script.Push(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size());
  script.SetAcceptLimit(0);
  std::uint8_t buf[512];
  for (int i = 0; i < 2000; ++i) telnet.Receive(buf, sizeof buf);
  EXPECT_GT(script.Pending(), 0u) << "a full queue holds the reading back";
  EXPECT_EQ(telnet.Lost(), 0u);
  script.SetAcceptLimit(-1);
  while (script.Pending() > 0) telnet.Receive(buf, sizeof buf);
  telnet.Receive(buf, sizeof buf);
  const std::string answer = DO + B(kTtype) + SB + B(kTtype) + B(1) + SE + DONT + B(kTtype);
  std::string want;
  for (int i = 0; i < 12000; ++i) want += answer;
  EXPECT_TRUE(script.Sent() == want) << script.Sent().size() << " bytes went out, " << want.size()
                                     << " make every reply";
  EXPECT_EQ(telnet.Lost(), 0u);
}

// The most each layer makes of a byte it sends, up to the last byte of its
// queue, to a line that takes nothing until the queue is full.
TEST(LineLayerBounds, SendingFillsTheQueueToItsEndAndNoFurther) {
  struct Case {
    const char* name;
    bool utf8;
    std::string unit;  // repeated
    std::string wire;  // what one unit becomes
  };
  const Case cases[] = {
      {"TelnetFf", false, "\xFF", "\xFF\xFF"},
      {"Utf8ThreeBytes", true, "\xDB", "\u2588"},
      {"Utf8EscapeSequence", true, "\x1B[2J", "\x1B[2J"},
  };
  for (const Case& c : cases) {
    ScriptedLine script;
    TelnetLine telnet;
    Utf8Line utf8;
    LineLayer* layer = &telnet;
    if (c.utf8) {
      utf8.Wrap(&script);
      layer = &utf8;
    } else {
      telnet.Wrap(&script, false);
    }
    script.SetAcceptLimit(0);
    std::string text;
    for (std::size_t i = 0; text.size() < 3 * LineOutQueue::kSize; ++i) text += c.unit;
    std::size_t taken = 0;
    for (int i = 0; i < 4; ++i) {
      taken += layer->Send(reinterpret_cast<const std::uint8_t*>(text.data()) + taken, text.size() - taken);
    }
    EXPECT_LT(taken, text.size()) << c.name;
    EXPECT_EQ(layer->Lost(), 0u) << c.name;
    script.SetAcceptLimit(-1);
    while (taken < text.size()) {
      taken += layer->Send(reinterpret_cast<const std::uint8_t*>(text.data()) + taken, text.size() - taken);
    }
    layer->Release();
    std::string want;
    for (std::size_t i = 0; i < text.size() / c.unit.size(); ++i) want += c.wire;
    EXPECT_TRUE(script.Sent() == want) << c.name << ": " << script.Sent().size() << " bytes, want " << want.size();
    EXPECT_EQ(layer->Lost(), 0u) << c.name;
  }
}

// ---- UTF-8 ------------------------------------------------------------------

std::string Utf8Of(char32_t u) {
  std::string out;
  // Three bytes are enough because the characters of code page 437 all lie below U+10000.
  if (u < 0x80) {
    out += static_cast<char>(u);
  } else if (u < 0x800) {
    // U+00E9 gives C3 A9: the upper bits, 3, go into the lead byte and the low six, 29 hex, into
    // the continuation.
    out += static_cast<char>(0xC0 | (u >> 6));
    out += static_cast<char>(0x80 | (u & 0x3F));
  } else {
    // U+2502 gives E2 94 82: 2 from the top four bits, then 14 and 02 hex from the two groups of
    // six.
    out += static_cast<char>(0xE0 | (u >> 12));
    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (u & 0x3F));
  }
  return out;
}

// Puts the UTF-8 layer over a scripted line. Translation is on right after Wrap, without a probe.
// The script is declared first, so it is destroyed after the layer that points to it.
struct Utf8Fixture {
  ScriptedLine script;
  Utf8Line utf8;
  Utf8Fixture() { utf8.Wrap(&script); }
  std::string Out(const std::string& cp437) {
    SendAll(utf8, cp437);
    // TakeSent also empties the record, so each call returns just the bytes it caused, while the
    // layer keeps its state from one call to the next.
    return script.TakeSent();
  }
  std::string In(const std::vector<std::string>& reads) {
    std::string out;
    for (const std::string& r : reads) {
      script.Push(reinterpret_cast<const std::uint8_t*>(r.data()), r.size());
      // Draining after each push keeps the reads apart, so a character split between two of them
      // really arrives in halves.
      out += ReceiveAll(utf8);
    }
    return out;
  }
};

TEST(Utf8Layer, TheWholeCodePageGoesOutAndComesBack) {
  // The length is given because the list begins with a zero byte, which would otherwise end it at
  // once. These codes act on a terminal, so they must not be turned into their pictures.
  const std::string controls("\x00\x07\x08\x09\x0A\x0C\x0D\x1B\x7F", 9);
  for (int b = 0; b < 256; ++b) {
    // A new fixture for each byte keeps a lone ESC from leaving a sequence open that would swallow
    // the bytes tested after it.
    Utf8Fixture f;
    std::string byte = B(b);
    std::string out = f.Out(byte);
    if (controls.find(byte) != std::string::npos) {
      EXPECT_EQ(out, byte) << "control " << b << " passes as it is";
    } else {
      EXPECT_EQ(out, Utf8Of(cp437_to_unicode(static_cast<std::uint8_t>(b)))) << "byte " << b;
    }
    // What went out is fed back in, so the two directions are checked against each other as well
    // as against the table.
    EXPECT_EQ(f.In({out}), byte) << "byte " << b << " back";
  }
}

TEST(Utf8Layer, EscapeSequencesPass) {
  Utf8Fixture f;
  EXPECT_EQ(f.Out("\x1B[0;41m\xDA\x1B[75C\xB3"), "\x1B[0;41m\u250C\x1B[75C\u2502");
  EXPECT_EQ(f.Out("\x1B[2J\x1B[12J\x1B[2K"), "\x1B[2J\x1B[12J\x1B[2K");
  // A sequence split over two sends is still one: its bytes are no glyphs.
  EXPECT_EQ(f.Out("\x1B["), "\x1B[");
  EXPECT_EQ(f.Out("2J\xC4"), "2J\u2500");
  // A character byte inside a sequence ends it and is text.
  EXPECT_EQ(f.Out("\x1B[1\xDB"
                  "A"),
            "\x1B[1\u2588A");
  EXPECT_EQ(f.Out("\x1B"
                  "7\x1B(B\x01"),
            "\x1B"
            "7\x1B(B\u263A");
}

struct Utf8InCase {
  const char* name;
  std::vector<std::string> reads;
  std::string door;
};

class Utf8In : public ::testing::TestWithParam<Utf8InCase> {};

TEST_P(Utf8In, GivesTheDoorCp437Only) {
  Utf8Fixture f;
  EXPECT_EQ(f.In(GetParam().reads), GetParam().door);
}

// Whatever has no place in the code page is dropped without a substitute, and so is malformed
// input. C0 AF and E0 80 AF are overlong spellings of a slash and yield nothing. A broken
// character costs just its own bytes: in C3 g the g survives, and in E2 94 C3 BC the new lead byte
// starts a good character. Pictures of control codes such as backspace are dropped, because
// passing their code on would act as the control, whereas the one for 01 comes through.
INSTANTIATE_TEST_SUITE_P(
    CallerBytes, Utf8In,
    ::testing::Values(Utf8InCase{"Umlaut", {"gr\xC3\xBC\xC3\x9F"}, "gr\x81\xE1"},
                      Utf8InCase{"NotInTheCodePage",
                                 {"a\xE2\x82\xAC"
                                  "b\xF0\x9F\x98\x80"
                                  "c\xC5\x93"},
                                 "abc"},
                      Utf8InCase{"PictureOfAControlActsAsNone", {"\xE2\x97\x98\xE2\x8C\x82\xE2\x98\xBA"}, "\x01"},
                      Utf8InCase{"StrayContinuation",
                                 {"a\x80\xBF"
                                  "b"},
                                 "ab"},
                      Utf8InCase{"BadLeads",
                                 {"\xC0\xAF\xC1\x81\xF5\x80\xFF"
                                  "d"},
                                 "d"},
                      Utf8InCase{"Overlong",
                                 {"\xE0\x80\xAF\xF0\x80\x80\xAF"
                                  "e"},
                                 "e"},
                      Utf8InCase{"Surrogate",
                                 {"\xED\xA0\x80"
                                  "f"},
                                 "f"},
                      Utf8InCase{"TruncatedThenAscii",
                                 {"\xC3"
                                  "g\xE2\x94"
                                  "h"},
                                 "gh"},
                      Utf8InCase{"TruncatedThenNewLead", {"\xE2\x94\xC3\xBC"}, "\x81"},
                      Utf8InCase{"SplitAcrossReads",
                                 {"\xE2", "\x94", "\x80", "\xC3",
                                  "\xBC"
                                  "i"},
                                 "\xC4\x81i"},
                      Utf8InCase{"EscapeSequenceKept", {"\x1B[4~\x1BOF"}, "\x1B[4~\x1BOF"}),
    [](const ::testing::TestParamInfo<Utf8InCase>& info) { return std::string(info.param.name); });

// A line whose output stays CP437 still reads what a caller types in UTF-8:
// a valid sequence is its CP437 character (or nothing), any other byte is
// the code page's own, as a CP437 terminal sends it. The price is a CP437
// pair that happens to be valid UTF-8, shown here too.
struct Cp437InCase {
  const char* name;
  std::vector<std::string> reads;
  std::string door;
};

class Cp437LineIn : public ::testing::TestWithParam<Cp437InCase> {};

TEST_P(Cp437LineIn, ReadsUtf8AndKeepsTheCodePage) {
  ScriptedLine script;
  Utf8Line utf8;
  utf8.Wrap(&script, false);
  std::string door;
  for (const std::string& r : GetParam().reads) {
    script.Push(reinterpret_cast<const std::uint8_t*>(r.data()), r.size());
    door += ReceiveAll(utf8);
  }
  EXPECT_EQ(door, GetParam().door);
  EXPECT_EQ(utf8.Send(reinterpret_cast<const std::uint8_t*>("\xB0x"), 2), 2u);
  EXPECT_EQ(script.TakeSent(), "\xB0x") << "what the door sends passes as it is";
}

INSTANTIATE_TEST_SUITE_P(
    CallerBytes, Cp437LineIn,
    ::testing::Values(Cp437InCase{"Utf8Umlauts", {"Gr\xC3\xBC\xC3\x9F"}, "Gr\x81\xE1"},
                      Cp437InCase{"Utf8SplitAcrossReads", {"\xE2\x94", "\x80x"}, "\xC4x"},
                      Cp437InCase{"Utf8NotInTheCodePage",
                                  {"a\xE2\x82\xAC"
                                   "b"},
                                  "ab"},
                      Cp437InCase{"Cp437LettersAlone",
                                  {"caf\x82 \x81"
                                   "ber \x9B"},
                                  "caf\x82 \x81"
                                  "ber \x9B"},
                      Cp437InCase{"Cp437LeadThenAscii", {"\xE1x\xC9 "}, "\xE1x\xC9 "},
                      Cp437InCase{"Cp437BoxEdge", {"\xC9\xCD\xCD"}, "\xC9\xCD"},
                      // Valid UTF-8 by chance: a line and a corner are U+037B,
                      // which the code page lacks; a branch and c-cedilla are
                      // U+00C7, C-cedilla.
                      Cp437InCase{"Cp437PairThatIsUtf8", {"\xCD\xBB-\xC3\x87"}, "-\x80"},
                      Cp437InCase{"Cp437HighBytesNoUtf8Starts", {"\xFE\xF5\xC0\x80"}, "\xFE\xF5\xC0\x80"}),
    [](const ::testing::TestParamInfo<Cp437InCase>& info) { return std::string(info.param.name); });

// Read a byte at a time (a UART's queue at the end of its ring asks for
// one), a character that comes with the byte held before it still moves on.
TEST(Cp437LineIn, ALineReadAByteAtATimeMovesOn) {
  ScriptedLine script;
  Utf8Line utf8;
  utf8.Wrap(&script, false);
  script.Push("\xC9x\xC3\xBCy");
  EXPECT_EQ(ReceiveInPieces(utf8, 1), "\xC9x\x81y");
  EXPECT_EQ(script.Pending(), 0u);
}

// A first byte whose rest does not come was a CP437 character: after a
// moment it is given to the door, and the line asks to be read again then.
TEST(Cp437LineIn, ALoneFirstByteIsACharacterAfterAMoment) {
  ManualClock clock;
  clock_install(&clock);
  ScriptedLine script;
  Utf8Line utf8;
  utf8.Wrap(&script, false);
  script.Push(reinterpret_cast<const std::uint8_t*>("\xE1"), 1);
  EXPECT_EQ(ReceiveAll(utf8), "");
  EXPECT_LE(utf8.HeldUntil(), clock.NowMicros() + 20'000);
  clock.Advance(25'000);
  EXPECT_EQ(ReceiveAll(utf8), "\xE1");
  EXPECT_EQ(utf8.HeldUntil(), INT64_MAX);
  clock_install(nullptr);
}

TEST(Utf8Layer, ATruncatedCharacterNeverHoldsUpWhatFollows) {
  Utf8Fixture f;
  // F0 announces four bytes and two have come, so the layer waits without passing anything on. The
  // x cannot continue the character, so the fragment is dropped and the x is delivered at once.
  EXPECT_EQ(f.In({"\xF0\x9F"}), "");
  EXPECT_EQ(f.In({"x"}), "x");
}

// ---- The probe ----------------------------------------------------------------

class Utf8Probe : public ::testing::Test {
 protected:
  void SetUp() override { clock_install(&clock_); }
  // The clock is a member of the fixture, so it is uninstalled before it is destroyed.
  void TearDown() override { clock_install(nullptr); }

  // The terminal's answers arrive after given delays from the start.
  void Answer(std::int64_t after, const std::string& bytes) {
    // The script takes absolute times, so the delay is added to the current manual time.
    script_.PushAt(clock_.NowMicros() + after, bytes.c_str());
  }

  ManualClock clock_;
  ScriptedLine script_;
  Utf8Line utf8_;
};

TEST_F(Utf8Probe, AUtf8TerminalMovesOneColumn) {
  utf8_.Wrap(&script_);
  // The reports give columns 10 and 11. One column of movement means that the two bytes C3 A9 were
  // drawn as one character, so the terminal decodes UTF-8.
  Answer(20'000, "\x1B[5;10R");
  Answer(40'000, "\x1B[5;11R");
  std::int64_t start = clock_.NowMicros();
  utf8_.Probe();
  EXPECT_TRUE(utf8_.Active());
  EXPECT_LT(clock_.NowMicros() - start, 100'000) << "the answer ends the wait";
  // The probe asks for the position, prints the test character, asks again, and then wipes the one
  // column it used: back, blank, back.
  EXPECT_EQ(script_.TakeSent(), "\x1B[6n\xC3\xA9\x1B[6n\b \b");
  EXPECT_EQ(script_.Pending(), 0u);
  EXPECT_EQ(ReceiveAll(utf8_), "") << "the reports are no keys";
  // Byte B0 now goes out as the three bytes of U+2591, which shows that the probe's verdict
  // governs later sends.
  EXPECT_EQ(utf8_.Send(reinterpret_cast<const std::uint8_t*>("\xB0"), 1), 1u);
  EXPECT_EQ(script_.TakeSent(), "\u2591");
}

TEST_F(Utf8Probe, ACp437TerminalMovesTwoAndKeysTypedMeanwhileAreKept) {
  utf8_.Wrap(&script_);
  // Keys arrive before the first report and after the second. The probe has to pick out the
  // reports and hand on the rest in order.
  Answer(10'000, "y\x1B[1;1R");
  Answer(30'000, "\x1B[1;3R\x81");
  utf8_.Probe();
  // From column 1 to 3 is two columns: the terminal drew C3 and A9 as separate characters.
  EXPECT_FALSE(utf8_.Active());
  // Two columns were used, so two are wiped.
  EXPECT_EQ(script_.TakeSent(), "\x1B[6n\xC3\xA9\x1B[6n\b\b  \b\b");
  // The 81 comes through as it is, since an inactive layer does not decode input; an active one
  // would drop it as a stray continuation byte.
  EXPECT_EQ(ReceiveAll(utf8_), "y\x81");
  EXPECT_EQ(utf8_.Send(reinterpret_cast<const std::uint8_t*>("\xB0"), 1), 1u);
  EXPECT_EQ(script_.TakeSent(), "\xB0");
}

TEST_F(Utf8Probe, NoAnswerIn500MsIsCp437) {
  utf8_.Wrap(&script_);
  Answer(600'000, "\x1B[1;1R");
  std::int64_t start = clock_.NowMicros();
  utf8_.Probe();
  EXPECT_FALSE(utf8_.Active());
  // Time is manual, so the wait can be checked exactly: the probe gives up at 500 ms, before the
  // answer due at 600.
  EXPECT_EQ(clock_.NowMicros() - start, 500'000);
  // Without reports it is unknown how many columns the test character took, so the line is blanked
  // from its start instead of by single steps back.
  EXPECT_EQ(script_.TakeSent(), "\x1B[6n\xC3\xA9\x1B[6n\r            \r");
}

TEST_F(Utf8Probe, OverTelnetTheReportsComeThroughTheTelnetLayer) {
  SocketLine socket;
  TelnetLine telnet;
  telnet.Wrap(&socket.fd(), false);
  utf8_.Wrap(&telnet);
  // A real socket and the manual clock: the answers are there before the
  // probe looks, split by a telnet command.
  socket.ClientSends("\x1B[2;1R\xFF\xF6\x1B[2;2R");
  // FF F6 is the telnet "are you there" command. The telnet layer removes it between the two
  // reports, which then read as columns 1 and 2.
  utf8_.Probe();
  EXPECT_TRUE(utf8_.Active());
  EXPECT_EQ(socket.ClientReads(), "\x1B[6n\xC3\xA9\x1B[6n\b \b");
  // The UTF-8 layer is a fixture member and outlives the local telnet layer and socket, so it has
  // to let go of them before they are destroyed.
  utf8_.Release();
}

// ---- The setting ---------------------------------------------------------------

// Each kind of line from its prefix, with where it is, and the options in
// any order; a target that names no line it can be is no line, with the
// reason, while a misspelt option is only left out.
TEST(LineSetting, ParsesTheKindOnceAndTheOptions) {
  struct Case {
    const char* text;
    LineKind kind;
    const char* where;  // as line_setting_target spells it back
    int irq;
    LineTelnet telnet;
    LineUtf8 utf8;
    const char* why;  // what the reason must hold; "" for none
  };
  const std::string long_host(300, 'h');
  const std::string too_long = "tcp:" + long_host + ":23";
  const Case cases[] = {
      {"fd:5", LineKind::Fd, "fd:5", -1, LineTelnet::Default, LineUtf8::Default, ""},
      {"fd:5,irq=7", LineKind::Fd, "fd:5", 7, LineTelnet::Default, LineUtf8::Default, ""},
      {"fd:5,telnet,utf8", LineKind::Fd, "fd:5", -1, LineTelnet::On, LineUtf8::On, ""},
      {"/dev/ttyS0,utf8=auto,irq=11,raw", LineKind::Device, "/dev/ttyS0", 11, LineTelnet::Off, LineUtf8::Auto, ""},
      {"tcp:bbs.example:2323,raw", LineKind::Tcp, "tcp:bbs.example:2323", -1, LineTelnet::Off, LineUtf8::Default, ""},
      {"tcp:[::1]:2323", LineKind::Tcp, "tcp:[::1]:2323", -1, LineTelnet::Default, LineUtf8::Default, ""},
      {"tcp:bbs.example:telnet", LineKind::Tcp, "tcp:bbs.example:telnet", -1, LineTelnet::Default, LineUtf8::Default,
       ""},
      {"unix:/run/bbs.sock", LineKind::Unix, "unix:/run/bbs.sock", -1, LineTelnet::Default, LineUtf8::Default, ""},
      {"stdio,irq=16", LineKind::Stdio, "stdio", -1, LineTelnet::Default, LineUtf8::Default, "is not known"},
      {"stdio,utf-8,telnet", LineKind::Stdio, "stdio", -1, LineTelnet::On, LineUtf8::Default, "is not known"},
      {"fd:3,,irq=5,", LineKind::Fd, "fd:3", 5, LineTelnet::Default, LineUtf8::Default, ""},
      {"fd:3,utf8=off", LineKind::Fd, "fd:3", -1, LineTelnet::Default, LineUtf8::Off, ""},
      {"fd:x", LineKind::None, "", -1, LineTelnet::Default, LineUtf8::Default, "not a descriptor number"},
      {"tcp:host", LineKind::None, "", -1, LineTelnet::Default, LineUtf8::Default, "not tcp:HOST:PORT"},
      {"tcp:host:99999", LineKind::None, "", -1, LineTelnet::Default, LineUtf8::Default, "from 1 to 65535"},
      {too_long.c_str(), LineKind::None, "", -1, LineTelnet::Default, LineUtf8::Default, "longer than 255"},
      {"unix:", LineKind::None, "", -1, LineTelnet::Default, LineUtf8::Default, "names no path"},
      {",utf8", LineKind::None, "", -1, LineTelnet::Default, LineUtf8::Default, "names no line"},
  };
  for (const Case& c : cases) {
    LineSetting s;
    char why[160];
    EXPECT_EQ(line_setting_parse(c.text, s, why, sizeof why), *c.why == '\0') << c.text;
    EXPECT_EQ(s.kind, c.kind) << c.text;
    char where[320];
    line_setting_target(s, where, sizeof where);
    EXPECT_STREQ(where, c.where) << c.text;
    EXPECT_EQ(s.irq, c.irq) << c.text;
    EXPECT_EQ(s.telnet, c.telnet) << c.text;
    EXPECT_EQ(s.utf8, c.utf8) << c.text;
    EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.text << ": " << why;
  }
}

// A socket asks the caller's terminal whether it takes UTF-8 unless told;
// anything else stays code page 437 unless told.
TEST(LineSetting, Utf8ByDefaultIsAskedOnASocketOnly) {
  struct Case {
    const char* text;
    bool socket;
    LineUtf8 utf8;
  };
  const Case cases[] = {
      {"fd:3", true, LineUtf8::Auto},
      {"fd:3", false, LineUtf8::Off},
      {"fd:3,utf8=off", true, LineUtf8::Off},
      {"fd:3,utf8", true, LineUtf8::On},
      {"stdio,utf8=auto", false, LineUtf8::Auto},
  };
  for (const Case& c : cases) {
    LineSetting s;
    char why[160];
    line_setting_parse(c.text, s, why, sizeof why);
    EXPECT_EQ(line_setting_utf8(s, c.socket), c.utf8) << c.text << (c.socket ? " on a socket" : "");
  }
}

TEST(LineSetting, TelnetByDefaultOnASocketOnly) {
  LineSetting s;
  char why[80];
  line_setting_parse("fd:3", s, why, sizeof why);
  EXPECT_TRUE(line_setting_wants_telnet(s, true));
  EXPECT_FALSE(line_setting_wants_telnet(s, false));
  line_setting_parse("fd:3,raw", s, why, sizeof why);
  EXPECT_FALSE(line_setting_wants_telnet(s, true));
  line_setting_parse("/dev/pts/3,telnet", s, why, sizeof why);
  EXPECT_TRUE(line_setting_wants_telnet(s, false));
  // A Unix socket the door connects to is a BBS's own byte stream.
  line_setting_parse("unix:/run/bbs.sock", s, why, sizeof why);
  EXPECT_FALSE(line_setting_wants_telnet(s, true));

  SocketLine socket;
  EXPECT_TRUE(socket.fd().Socket());
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  FdLine piped;
  line_setting_parse(("fd:" + std::to_string(p[0])).c_str(), s, why, sizeof why);
  ASSERT_TRUE(piped.Open(s, why, sizeof why));
  EXPECT_FALSE(piped.Socket());
  piped.Release();
  close(p[0]);
  close(p[1]);
}

}  // namespace
