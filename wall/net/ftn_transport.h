// The door's mail as a point of its own board, on the files the board's
// FTN tools share. Mail in: what the boss's tosser routes to the point
// waits in the boss's BinkleyTerm-style outbound (FTS-5005), as packets
// named by the point's flow files; the door takes them under the point's
// busy flag, as a mailer does, and then does with each what its flow line
// says. Mail out: the door's packets go into the tosser's inbound, whole
// before they have a name the tosser picks up, or wait in a queue of the
// door's own while the inbound cannot be written.
//
// Every file operation is a DOS one; a failure is handed back as its DOS
// error number and never left pending. Nothing here takes the heap: paths
// are ShortStrings, the flow files' lines a fixed table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/dos.h"
#include "platform/short_string.h"
#include "wall/net/ftn_address.h"
#include "wall/net/ftn_packet_reader.h"

// ---- Where the point's mail waits --------------------------------------------------

struct FtnPointOutbound {
  ShortString outbound;   // the outbound's base directory, as given
  ShortString directory;  // <outbound>[.zone]/<net><node>.pnt
  ShortString base;       // <directory>/<point as 8 hex digits>, no extension
};

// The point's place in the outbound. ownZone is the zone whose files lie
// in the base directory (0: the point's own). False when the address is no
// point or a name would not fit a path of 255 bytes.
bool FtnPointOutboundOf(std::string_view outbound, const FtnAddress& point, std::uint16_t ownZone,
                        FtnPointOutbound& out);

// ---- The busy flag ----------------------------------------------------------------

enum class FtnBusyResult {
  kTaken,
  kBusy,        // another program holds <base>.bsy: leave the point alone, try later
  kNoMail,      // the point's directory does not exist: nothing was ever routed to it
  kNoOutbound,  // the outbound itself does not exist
  kRefused,     // the flag could not be made (dosError)
};

struct FtnBusyFlag {
  ShortString path;
  bool held = false;
  // When busy: the flag's last write, in seconds since 1970 UTC. A mailer
  // in a session rewrites its own about once a minute (binkd), so an old
  // one was left by a program that ended without removing it.
  std::int64_t heldSince = 0;
  int dosError = 0;
};

// Takes <base>.bsy as DOS makes a new file: only when nothing stands under
// the name. A flag another program holds is never removed here, however
// old: that is the mailer's (binkd's kill-old-bsy) or the sysop's to do.
FtnBusyResult FtnTakeBusy(const FtnPointOutbound& where, FtnBusyFlag& flag);
// Removes the flag taken; 0 or the DOS error number.
int FtnReleaseBusy(FtnBusyFlag& flag);

// ---- The flow files ---------------------------------------------------------------

// The flavours in the order FTS-5005 has a mailer send them: immediate,
// crash, direct, normal, hold (.ilo .clo .dlo .flo .hlo).
constexpr std::string_view kFtnFlowFlavours = "icdfh";

// What a flow line asks for once its file was sent: the line's first byte.
enum class FtnFlowPrefix : std::uint8_t {
  kNone,      // no prefix, or FTS-5005's "@": leave the file
  kDelete,    // "^", or FTS-5005's "-": delete it
  kTruncate,  // "#": cut it to nothing (a bundle the packer fills again)
};

enum class FtnFlowKind : std::uint8_t {
  kPacket,     // an absolute path to a *.pkt file: for the door to read
  kOtherFile,  // an absolute path to anything else (a bundle, an attach)
  kRelative,   // a path that is not absolute: relative to whose directory is unknown
  kTooLong,    // a line longer than a path may be (its first 255 bytes kept)
};

// What became of a packet, as the door says after reading it.
enum class FtnPacketFate : std::uint8_t {
  kLeft,     // not taken (yet): its line stays for the next visit
  kTaken,    // read: its line's prefix is carried out
  kDamaged,  // read, but cut or unframed: moved aside as <name>.bad, never deleted
};

struct FtnFlowEntry {
  ShortString path;  // without its prefix
  FtnFlowKind kind = FtnFlowKind::kPacket;
  FtnFlowPrefix prefix = FtnFlowPrefix::kNone;
  char flavour = 'f';      // which flow file: a letter of kFtnFlowFlavours
  std::uint32_t line = 0;  // 1-based, in that file
  FtnPacketFate fate = FtnPacketFate::kLeft;
};

// The lines of one visit; lines past it stay in their flow files for the
// next one.
constexpr std::size_t kFtnFlowEntriesMax = 64;

struct FtnFlowScan {
  std::size_t flowFiles = 0;  // flow files found
  std::size_t packets = 0;    // entries of kind kPacket
  std::size_t others = 0;     // entries of the other kinds: reported, never opened
  std::size_t sent = 0;       // lines marked "~" (or "!") as already sent
  bool more = false;          // lines beyond kFtnFlowEntriesMax were left for later
  int dosError = 0;           // a flow file that could not be read (then left alone)
};

struct FtnFlowFinish {
  std::size_t deleted = 0;     // packets deleted ("^")
  std::size_t truncated = 0;   // files cut to nothing ("#")
  std::size_t left = 0;        // taken packets whose line asked to leave them
  std::size_t movedAside = 0;  // damaged packets renamed to *.bad
  std::size_t flowRemoved = 0;
  std::size_t flowRewritten = 0;  // flow files that keep lines still to do
  std::size_t failures = 0;       // actions the file system refused
  int dosError = 0;               // the first of them
};

// One visit to the point's mail, while its busy flag is held: Scan reads
// every flow file into the table, the caller reads each packet entry (an
// FtnFileSource on its path) and marks its fate, and Finish carries out
// the lines of the packets taken or damaged, then removes each flow file
// that has no line left to do, or writes it anew (renamed over it) with
// only the lines still to do: packets left, the other kinds, lines past
// the table. A packet taken whose file is gone already counts as deleted.
class FtnPointMail {
 public:
  FtnFlowScan Scan(const FtnPointOutbound& where, const FtnBusyFlag& flag);
  std::size_t size() const { return count_; }
  const FtnFlowEntry& entry(std::size_t i) const { return entries_[i]; }
  void Mark(std::size_t i, FtnPacketFate fate);
  FtnFlowFinish Finish();

 private:
  ShortString base_;
  bool scanned_ = false;
  std::size_t count_ = 0;
  FtnFlowEntry entries_[kFtnFlowEntriesMax];
};

// ---- A packet file as the reader's bytes ---------------------------------------------

// A packet read through DosBlockFile, a block at a time into the reader's
// window. A read that fails ends the bytes there (the reader then reports
// the packet cut) and keeps its DOS error number.
class FtnFileSource final : public FtnByteSource {
 public:
  FtnFileSource() = default;
  ~FtnFileSource() { Close(); }
  FtnFileSource(const FtnFileSource&) = delete;
  FtnFileSource& operator=(const FtnFileSource&) = delete;

  // 0, or the DOS error number of the open.
  int Open(const ShortString& path);
  void Close();
  std::size_t Read(std::uint8_t* out, std::size_t max) override;
  std::int64_t size() const { return file_.size; }
  int error() const { return error_; }

 private:
  DosBlockFile file_;
  std::int64_t at_ = 0;
  int error_ = 0;
};

// ---- Packets out ------------------------------------------------------------------

// How many numbers a packet's name tries before giving up.
constexpr std::uint32_t kFtnPacketNameTries = 256;

// The packet into dir as <8 hex>.pkt: written whole under <8 hex>.tmp (a
// name no tosser picks up), committed to the disk, then renamed to its
// name, which never replaces a file: where the name is taken, the next
// number is tried, from number on (the MSGID serial is a good start: it
// does not repeat). written gets the packet's path. 0, or the DOS error
// number; nothing is left behind on a failure.
int FtnPutPacket(std::string_view dir, std::span<const std::uint8_t> bytes, std::uint32_t number, ShortString& written);

enum class FtnSendResult {
  kInbound,  // the tosser has it
  kQueued,   // the inbound could not be written; it waits in the queue
  kFailed,   // neither could be written
};

struct FtnSent {
  FtnSendResult result = FtnSendResult::kFailed;
  ShortString path;      // where it went
  int inboundError = 0;  // why the inbound did not take it
  int queueError = 0;    // why the queue did not either
};

// A packet for the tosser: into its inbound, else into the door's queue
// (a directory of its own beside the wall), whose packets FtnFlushQueue
// moves on later. Packets already queued go first when the caller flushes
// the queue before it sends.
FtnSent FtnSendPacket(std::span<const std::uint8_t> bytes, std::uint32_t number, std::string_view inbound,
                      std::string_view queue);

struct FtnFlushReport {
  std::size_t moved = 0;  // packets that reached the inbound
  std::size_t left = 0;   // packets still queued
  bool busy = false;      // another node was flushing the queue: left to it
  int dosError = 0;       // why the rest stayed (3: there is no queue)
};

// Every packet queued, oldest first (by its last write, then its name),
// into the inbound, each under a free name as FtnPutPacket gives it: a
// rename where queue and inbound share a file system, else a copy made
// whole before the queued file is deleted. Stops at the first packet the
// inbound does not take. One node flushes at a time (the lock flush.lock
// in the queue, made there and never removed); another finds it busy and
// goes on without waiting.
FtnFlushReport FtnFlushQueue(std::string_view queue, std::string_view inbound);
