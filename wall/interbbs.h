// The wall shared with other boards over an FTN echo. The door is a point
// of its own board: a local post goes out as one InterBBS one-liner, and
// what the boss's tosser routes to the point comes in, filtered, in order
// and never twice. The wire format is wall/net/'s; moving the packets
// through the tosser's folders is ftn_transport's; this unit decides what a
// post becomes and what the wall takes.
//
// The wall is the last kWallLinesKept posts in the order of their UTC time,
// then of their MSGIDs, so two boards holding the same posts show the same
// wall. A post older than the oldest line goes to user.log only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/short_string.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_packet_reader.h"
#include "wall/net/ftn_transport.h"
#include "wall/settings_state.h"
#include "wall/store/wall_store.h"

// ---- A local post, out -------------------------------------------------------

// The serial of the next MSGID: after the last one made, and never below
// the time (a board that loses its wall.meta starts again from the clock,
// not from serials it used before).
std::uint32_t NextSerial(std::uint32_t last, std::int64_t now);
// "zone:net/node.point serial", the MSGID's value.
ShortString MsgIdText(const FtnAddress& address, std::uint32_t serial);

// The line's place on the wall by (time, MSGID): the oldest line makes room,
// the others keep their order. False when the line is older than every line
// there (the wall stays as it is).
bool PlaceInOrder(WallContent& wall, const ShortString& text, const WallLineInfo& info);

// The packet of a post made here, in buffer. False (no packet) for a post
// the network does not take: a poster among the twits, a comment empty once
// its pipe codes are out.
bool MakePostPacket(const NetSettings& net, const ShortString& poster, const ShortString& comment, std::uint32_t serial,
                    std::int64_t utc, std::span<std::uint8_t> buffer, std::size_t& size);

// The door's own queue, beside the wall: packets the inbound would not take
// wait there for the next post or import.
constexpr const char* kNetQueueDir = "wall.queue";

enum class NetSendResult {
  kNotSent,  // the network does not take this post (a twit, nothing left to send)
  kInbound,  // the tosser has it
  kQueued,   // the inbound could not be written: it waits in the queue
  kFailed,   // neither could be written: the post stays on this board only
};

struct NetSend {
  NetSendResult result = NetSendResult::kNotSent;
  int inboundError = 0;
  int queueError = 0;
  std::size_t flushed = 0;  // queued packets that went on first
  std::size_t stillQueued = 0;
};

// A committed local post out to the echo: what waits in the queue goes
// first, then the post's own packet.
NetSend SendToTheNet(const NetSettings& net, const ShortString& poster, const ShortString& comment,
                     std::uint32_t serial, std::int64_t utc);

// ---- What comes in ------------------------------------------------------------

struct NetImportCounts {
  int packets = 0;
  int refusedPackets = 0;  // not from the boss to this point, or a wrong password
  int damagedPackets = 0;  // cut or malformed: the messages before the damage were read
  int messages = 0;
  int taken = 0;  // new lines: onto the wall, or into user.log only
  int onWall = 0;
  int duplicates = 0;  // seen before, on the wall already, or this point's own
  // Older than every post the seen set still holds: it may have come before,
  // and could only have gone to user.log, so it is let go.
  int beforeSeen = 0;
  int otherArea = 0;
  int notOneliner = 0;  // not to IBBS1LINE, or without Author, Source or text
  int twits = 0;
  int tooOld = 0;
  int overCap = 0;
  int clamped = 0;  // dated too far ahead, brought back to now
  int writeErrors = 0;
  friend bool operator==(const NetImportCounts&, const NetImportCounts&) = default;
};

// One packet from source: its header checked against the link, each
// message judged, the one-liners the wall takes applied under the wall's
// lock in batches. Returns 0 or the DOS error number of a change that
// failed. damaged: the packet did not end whole.
// pause: how a change waits for the wall's lock (nullptr: without a bound).
int ImportPacket(const NetSettings& net, FtnByteSource& source, std::int64_t now, NetImportCounts& counts,
                 bool& damaged, WallLockPause pause = nullptr, void* pauseContext = nullptr);

enum class NetVisitResult {
  kDone,       // the point's mail was visited (or there was none)
  kBusy,       // another program holds the point's busy flag: try later
  kNoAddress,  // the point's place in the outbound cannot be named
  kFailed,     // a file could not be read or changed (dosError)
};

struct NetVisit {
  NetVisitResult result = NetVisitResult::kDone;
  int dosError = 0;
  ShortString busyFlag;        // the flag's path
  std::int64_t busySince = 0;  // when busy: the flag's last write
  NetImportCounts counts;
  FtnFlowScan scan;
  FtnFlowFinish finish;
  std::size_t packetsLeft = 0;  // packets left for the next visit (the bound, an error)
  FtnFlushReport flush;         // the queue, sent on after the visit
};

// One visit to the mail the boss's tosser routed to this point, as a mailer
// makes one: under the point's busy flag, each packet its flow files name
// read (at most maxPackets of them; 0: every one the visit's table holds)
// and imported, its flow line carried out, a packet that is damaged or not
// from the link moved aside, never deleted; then the door's queue is sent
// on. A packet whose import could not change the wall stays for the next
// visit: the seen set makes reading it again harmless.
NetVisit ImportPointMail(const NetSettings& net, std::int64_t now, std::size_t maxPackets, WallLockPause pause,
                         void* pauseContext);

// The poster as user.log and a remote line's byline name one: "Author (Board)".
ShortString RemotePoster(const ShortString& author, const ShortString& board);
