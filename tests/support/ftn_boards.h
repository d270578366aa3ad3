// Two FTN boards on loopback, on the real engine: each a node (2:250/1 is
// board A, 2:250/2 board B) with its own root in a scratch directory
// (inbound, outbound, message areas, dupe file, logs), its own crashmail
// (tosser) and binkd (mailer, listening on 127.0.0.1 on a port free at run
// time), and a point (2:250/1.5, 2:250/2.5) that stands for the door. The
// echo TAVRELWALL is exported by each node to the other and to its point.
// Passwords are made afresh for every fixture.
//
// The binkd servers are started by the fixture and stopped by their pid;
// tosses and polls run in the foreground. Where binkd or crashmail is not
// installed, Missing() says so in one line.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "wall/net/ftn_address.h"

class FtnBoards {
 public:
  enum Board { kA = 0, kB = 1 };
  static constexpr std::string_view kArea = "TAVRELWALL";

  // Empty when both tools are here; else one line naming what is missing.
  static std::string Missing();

  FtnBoards();
  ~FtnBoards();
  FtnBoards(const FtnBoards&) = delete;
  FtnBoards& operator=(const FtnBoards&) = delete;

  // False when the boards could not be set up or a mailer did not start.
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

  static Board Other(Board b) { return b == kA ? kB : kA; }
  FtnAddress Node(Board b) const;
  FtnAddress Point(Board b) const;
  // The packet password the board's tosser has for its point: what the
  // door's packets into that board's inbound carry.
  const std::string& PointPassword(Board b) const { return boards_[b].pointPassword; }
  std::string Root(Board b) const;

  // A packet into the board's inbound: written under a temporary name and
  // renamed to a fresh <8 hex>.pkt, as the door does. Returns that name.
  std::string WriteInbound(Board b, std::string_view bytes);
  // The names in the board's inbound.
  std::vector<std::string> InboundFiles(Board b) const;

  // crashmail TOSS on the board; never two in the same second on one
  // board (crashmail names its packets from the clock). The exit status.
  int Toss(Board b);
  // What the last Toss on the board wrote to its log.
  const std::string& LastTossLog(Board b) const { return boards_[b].lastTossLog; }
  // binkd -p -P: the board `from` calls `to`, sends what waits for it and
  // takes what waits for itself. The exit status.
  int Poll(Board from, Board to);

  // The packets the board's outbound holds for an address: the files its
  // flow files (?lo, every flavour) name, prefixes taken off, those marked
  // sent left out.
  std::vector<std::string> Queued(Board b, const FtnAddress& to) const;
  // The same for the board's point (outbound/<boss>.pnt/<point>.?lo), and
  // their bytes.
  std::vector<std::string> PointPackets(Board b) const { return Queued(b, Point(b)); }
  std::vector<std::string> ReadPointPackets(Board b) const;
  // The number of messages the tosser stored in one of the board's areas
  // (TAVRELWALL, BAD, NETMAIL).
  int AreaMessages(Board b, std::string_view area) const;

  std::string TosserLog(Board b) const;
  std::string MailerLog(Board b) const;
  // Both boards' logs, for a failure message.
  std::string Dump() const;

 private:
  struct BoardState {
    std::string root;
    int port = 0;
    pid_t mailer = -1;
    std::string pointPassword;
    long long lastTossEnd = 0;  // the clock's second when the last toss ended
    std::string lastTossLog;
  };

  void Build(Board b);
  bool StartMailer(Board b);
  void StopMailer(Board b);
  int Run(Board b, const std::vector<std::string>& argv, const std::string& output);

  ScratchDir dir_;
  std::string binkd_;
  std::string crashmail_;
  std::string nodePassword_;     // packets between the two nodes
  std::string sessionPassword_;  // the binkp sessions between them
  std::array<BoardState, 2> boards_;
  unsigned packetCounter_ = 0;
  std::string error_;
};

// A test on the two boards: skipped, saying why, where binkd or crashmail
// is missing; failed where the boards cannot be set up.
class FtnBoardsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  FtnBoards& boards() { return *boards_; }

  std::optional<FtnBoards> boards_;
};
