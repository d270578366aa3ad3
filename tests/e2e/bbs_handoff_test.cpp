// Each way a Linux BBS hands its caller to a native door, end to end: a pty
// of its own on the standard streams, a socket named in DOOR32.SYS, the
// standard streams named there, WWIV's type 0 file with a live socket, and
// a BBS that listens for the door on a TCP port or a Unix socket. Each run
// reaches the wall with the caller shown and ends as a lost carrier when
// the caller hangs up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/door_files.h"
#include "tests/support/door_run.h"
#include "tests/support/support.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kShown = 10s;
constexpr auto kEnded = 10s;
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

enum class Handoff {
  kPtyOnStdio,       // the BBS's own pty as standard input and output
  kSocketByHandle,   // DOOR32.SYS line 2 names the inherited socket
  kDoor32Stdio,      // DOOR32.SYS type 2, handle -1, on the BBS's pty
  kWwivSocket,       // type 0 and a live socket
  kTcpConnectBack,   // the BBS listens on a port for the door
  kUnixConnectBack,  // the BBS listens on a socket path for the door
};

struct HandoffCase {
  std::string label;
  std::string keyword;
  DropFile drop;
  std::string caller_name;
  std::string speed;  // as the status line shows it
  Handoff handoff;
};

// The handle the BBS's socket has in the door.
constexpr int kHandle = 3;

std::string Door32Sys(const std::string& type, const std::string& handle, const std::string& rate,
                      const std::string& software, const std::string& name, const std::string& minutes,
                      std::string_view eol) {
  return NumberedLines(11,
                       {{1, type},
                        {2, handle},
                        {3, rate},
                        {4, software},
                        {5, "7"},
                        {6, name},
                        {7, name.substr(0, name.find(' '))},
                        {8, "50"},
                        {9, minutes},
                        {10, "1"},
                        {11, "2"}},
                       eol);
}

std::vector<HandoffCase> Handoffs() {
  const std::string door_sys = NumberedLines(
      38, {{1, "COM1:"}, {2, "19200"}, {4, "1"}, {10, "Pat Pty"}, {15, "20"}, {19, "30"}, {20, "GR"}}, kCrLf);
  const std::string h = std::to_string(kHandle);
  return {
      {"GAP DOOR.SYS, pty at 19200 on stdio",
       "GAP",
       {"DOOR.SYS", door_sys},
       "Pat Pty",
       "(19200)",
       Handoff::kPtyOnStdio},
      {"DOOR32 socket by handle",
       "DOOR32",
       {"DOOR32.SYS", Door32Sys("2", h, "57600", "Synchronet 3.19", "Sam Socket", "40", kCrLf)},
       "Sam Socket",
       "(57600)",
       Handoff::kSocketByHandle},
      {"DOOR32 type 2 handle -1 on a pty",
       "DOOR32",
       {"door32.sys", Door32Sys("2", "-1", "38400", "ENiGMA 1/2 v0.0.14", "Ena Stdio", "40", kLf)},
       "Ena Stdio",
       "(38400)",
       Handoff::kDoor32Stdio},
      {"DOOR32 type 0 WWIV with a live socket",
       "DOOR32",
       {"door32.sys", Door32Sys("0", h, "0", "WWIV 5.7.2", "Will Wwiv", "2400", kCrLf)},
       "Will Wwiv",
       "(38400)",
       Handoff::kWwivSocket},
      {"TCP connect-back",
       "DOOR32",
       {"DOOR32.SYS", Door32Sys("2", "0", "19200", "ENiGMA 1/2 v0.0.14", "Tess Tcp", "40", kLf)},
       "Tess Tcp",
       "(19200)",
       Handoff::kTcpConnectBack},
      {"Unix-socket connect-back",
       "DOOR32",
       {"door32.sys", Door32Sys("0", "0", "19200", "WWIV 5.7.2", "Uma Unix", "2400", kCrLf)},
       "Uma Unix",
       "(19200)",
       Handoff::kUnixConnectBack},
  };
}

bool OnStdio(Handoff h) { return h == Handoff::kPtyOnStdio || h == Handoff::kDoor32Stdio; }

int Listen(int family, const sockaddr* address, socklen_t size) {
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || bind(fd, address, size) != 0 || listen(fd, 1) != 0) {
    ADD_FAILURE() << "cannot listen";
    return -1;
  }
  return fd;
}

// The door's connection, accepted within the time the door may take to start.
int AcceptDoor(int listener) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, 10'000) != 1) return -1;
  return accept(listener, nullptr, nullptr);
}

// One door run in its own directory, the caller handed over as the case
// says. Objects stay where they are made, since the pump holds their
// addresses.
struct HandoffRun : DoorRun {
  explicit HandoffRun(const HandoffCase& c)
      : DoorRun(DoorFiles{.keyword = c.keyword, .drop = {c.drop}, .drop_in_subdir = true},
                OnStdio(c.handoff) ? CallerLine::Kind::kPty : CallerLine::Kind::kSocket),
        c(c) {
    switch (c.handoff) {
      case Handoff::kPtyOnStdio:
        caller.SetPtyRate(19200);
        caller.AttachAsStdio(options, 1);
        break;
      case Handoff::kDoor32Stdio: caller.AttachAsStdio(options, 0); break;
      case Handoff::kSocketByHandle:
      case Handoff::kWwivSocket: caller.PassWithoutSetting(options, kHandle); break;
      case Handoff::kTcpConnectBack: {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listener = Listen(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        options.env.emplace_back("TAVREL_COM1", "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port)));
        break;
      }
      case Handoff::kUnixConnectBack: {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", dir.PathOf("node.sock").c_str());
        listener = Listen(AF_UNIX, reinterpret_cast<sockaddr*>(&address), sizeof address);
        options.env.emplace_back("TAVREL_COM1", "unix:" + dir.PathOf("node.sock"));
        break;
      }
    }
    Start();
    if (listener >= 0) {
      int connected = AcceptDoor(listener);
      if (connected < 0) {
        ADD_FAILURE() << c.label << ": the door never connected\n" << door->Dump();
      } else {
        caller.UseConnected(connected);
      }
    }
  }
  ~HandoffRun() {
    if (listener >= 0) close(listener);
  }

  HandoffCase c;
  int listener = -1;
};

// What a telnet client sends as it connects: its window size and terminal
// type offered, the server's echo and character mode asked for.
constexpr char kClientOpening[] =
    "\xFF\xFB\x1F\xFF\xFA\x1F\x00\x50\x00\x19\xFF\xF0\xFF\xFB\x18\xFF\xFD\x01\xFF\xFD\x03";

void ExpectAtTheWall(HandoffRun& run) {
  // A socket the BBS hands over carries its telnet caller: the door answers
  // the client's opening and none of it reaches the door as keys.
  const bool telnet_caller = run.c.handoff == Handoff::kSocketByHandle;
  if (telnet_caller) run.caller.Send(std::string_view(kClientOpening, sizeof kClientOpening - 1));
  EXPECT_TRUE(run.caller.WaitForText("[Y/N]", kShown)) << run.door->Dump() << run.caller.Dump();
  if (telnet_caller) {
    // The door may have drawn the wall before the opening came: the answers
    // then follow the prompt.
    EXPECT_TRUE(run.caller.WaitForBytes("\xFF\xFD\x1F", kShown)) << "no DO NAWS\n" << run.caller.Dump();
    EXPECT_TRUE(run.caller.WaitForBytes("\xFF\xFB\x01", kShown)) << "no WILL ECHO\n" << run.caller.Dump();
  }
  EXPECT_TRUE(run.caller.screen().Contains("Wall comment K")) << run.caller.Dump();
  if (OnStdio(run.c.handoff)) {
    // The caller has the terminal: the sysop's screen is never painted on it.
    EXPECT_EQ(run.caller.received().bytes().find("[HOME] For Help"), std::string::npos) << run.caller.Dump();
    // Told by TAVREL_COM1 or only by the drop file, the console never takes
    // the terminal over: the sysop screen's set-up never reaches the caller.
    EXPECT_EQ(run.caller.received().bytes().find("\x1B[?1049h"), std::string::npos)
        << "the sysop's screen set-up reached the caller\n"
        << run.caller.Dump();
    EXPECT_EQ(run.door->output().bytes().find("[Y/N]"), std::string::npos) << run.door->Dump();
    return;
  }
  const HandoffCase& c = run.c;
  auto shown = [&](const VtermScreen& s) {
    return s.TextAt(24, 2, static_cast<int>(c.caller_name.size())) == c.caller_name &&
           s.TextAt(25, 52, static_cast<int>(c.speed.size())) == c.speed;
  };
  EXPECT_TRUE(run.door->WaitFor(shown, kShown, c.caller_name + " " + c.speed + " on the status line"));
}

void ExpectLostCarrierOnHangup(HandoffRun& run) {
  run.caller.ReleaseSlave();
  const auto hung_up_at = TestClock::now();
  run.caller.Hangup();
  EXPECT_EQ(run.door->WaitForExit(kEnded), 0) << run.door->Dump();
  // No sign-off and its two-second pause: the carrier is gone.
  EXPECT_LT(run.door->exited_at() - hung_up_at, 1500ms) << run.door->Dump();
  EXPECT_EQ(run.door->output().bytes().find("=Tavrel="), std::string::npos) << run.door->Dump();
  EXPECT_EQ(run.dir.ReadFile("wall.dat"), ElevenWallLines());
}

TEST(BbsHandoffTest, EachHandoffReachesTheWallAndEndsAsALostCarrier) {
  std::vector<std::unique_ptr<HandoffRun>> runs;
  for (const HandoffCase& c : Handoffs()) runs.push_back(std::make_unique<HandoffRun>(c));
  for (auto& run : runs) {
    SCOPED_TRACE(run->c.label);
    ExpectAtTheWall(*run);
  }
  for (auto& run : runs) {
    SCOPED_TRACE(run->c.label);
    ExpectLostCarrierOnHangup(*run);
  }
}

// A connect-back line that finds nobody listening is a line with no
// carrier: the reason on standard error, and the door ends at once.
TEST(BbsHandoffTest, RefusedConnectBackEndsAsALostCarrier) {
  int port;
  {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int fd = Listen(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    close(fd);
  }
  DoorDir files(DoorFiles{.keyword = "DOOR32",
                          .drop = {{"door32.sys", Door32Sys("2", "0", "19200", "ENiGMA", "Rae Refused", "40", kLf)}},
                          .drop_in_subdir = true});
  const ScratchDir& dir = files.dir;
  DoorOptions options = files.options;
  options.console = ConsoleMode::kPtyStderrPipe;
  const std::string target = "tcp:127.0.0.1:" + std::to_string(port);
  options.env.emplace_back("TAVREL_COM1", target);
  DoorProcess door(options);
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  EXPECT_NE(door.errors().bytes().find("cannot connect to " + target + ": Connection refused"), std::string::npos)
      << "standard error: " << EscapeBytes(door.errors().bytes());
  EXPECT_EQ(door.output().bytes().find("=Tavrel="), std::string::npos) << door.Dump();
  EXPECT_EQ(dir.ReadFile("wall.dat"), ElevenWallLines());
}

// One configuration for every node: the drop directory comes from the
// node's environment, as Synchronet exports SBBSNODE.
TEST(BbsHandoffTest, OneConfigurationServesTwoNodes) {
  DoorDir files(DoorFiles{.keyword = "DOOR32", .drop_line = "${SBBSNODE}"});
  const ScratchDir& shared = files.dir;
  struct Node {
    std::string name;
    std::unique_ptr<CallerLine> caller;
    std::unique_ptr<DoorProcess> door;
  };
  std::vector<Node> nodes;
  for (int n = 1; n <= 2; ++n) {
    Node node;
    node.name = n == 1 ? "Nora One" : "Ned Two";
    const std::string node_dir = shared.MakeDir("node" + std::to_string(n));
    shared.WriteFile("node" + std::to_string(n) + "/door32.sys",
                     Door32Sys("2", std::to_string(kHandle), "19200", "Synchronet 3.19", node.name, "40", kCrLf));
    node.caller = std::make_unique<CallerLine>(CallerLine::Kind::kSocket);
    DoorOptions options;
    options.args = {shared.PathOf("door.cfg")};
    options.working_dir = shared.path();
    options.env.emplace_back("SBBSNODE", node_dir + "/");
    node.caller->PassWithoutSetting(options, kHandle);
    node.door = std::make_unique<DoorProcess>(options);
    nodes.push_back(std::move(node));
  }
  for (Node& node : nodes) {
    SCOPED_TRACE(node.name);
    EXPECT_TRUE(node.caller->WaitForText("[Y/N]", kShown)) << node.door->Dump();
    auto shown = [&](const VtermScreen& s) {
      return s.TextAt(24, 2, static_cast<int>(node.name.size())) == node.name && s.TextAt(25, 52, 7) == "(19200)";
    };
    EXPECT_TRUE(node.door->WaitFor(shown, kShown, node.name + " on the status line"));
  }
  for (Node& node : nodes) {
    SCOPED_TRACE(node.name);
    node.caller->Hangup();
    EXPECT_EQ(node.door->WaitForExit(kEnded), 0) << node.door->Dump();
    EXPECT_EQ(node.door->output().bytes().find("=Tavrel="), std::string::npos) << node.door->Dump();
  }
}

// With the variable unset, the door says which one before anything else.
TEST(BbsHandoffTest, UnsetNodeVariableIsNamed) {
  DoorDir files(DoorFiles{.keyword = "DOOR32", .drop_line = "${SBBSNODE}", .wall = std::nullopt, .log = std::nullopt});
  DoorOptions options = files.options;
  options.console = ConsoleMode::kNoTerminal;
  options.unset_env.push_back("SBBSNODE");
  DoorProcess door(options);
  EXPECT_EQ(door.WaitForExit(kEnded), 0) << door.Dump();
  EXPECT_NE(door.errors().bytes().find("ERROR: Environment variable 'SBBSNODE' in the configuration is not set!"),
            std::string::npos)
      << "standard error: " << EscapeBytes(door.errors().bytes());
}

}  // namespace
