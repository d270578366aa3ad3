/*
 * Moves one-line posts between the wall and an FTN echo, both ways. Outward, SendToTheNet has a
 * packet built, sends the waiting queue on and then hands the new packet over. Inward,
 * ImportPointMail takes the busy flag, walks the packets of the scan and gives them one by one to
 * ImportPacket, which judges the messages and gathers the accepted posts in a static batch; Flush
 * then applies that batch to the lines, the seen keys and the arrivals in one change. The batch,
 * the reader's window and the mail table are shared static storage, so one import must end before
 * the next begins.
 */
#include "wall/interbbs.h"

#include <string_view>

#include "platform/ascii.h"
#include "platform/civil_time.h"
#include "platform/dos/dos.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/net/ftn_transport.h"
#include "wall/pipe_codes.h"

namespace {

constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
constexpr const char* kTear = "Tavrel Wall";

// Later posts sort after earlier ones; a tie goes by MSGID, so every board
// orders the same posts the same way.
int Compare(std::int64_t timeA, const ShortString& msgidA, std::int64_t timeB, const ShortString& msgidB) {
  // Zero needs an equal time and an equal MSGID, so two posts without a MSGID and with the same
  // time compare as equal.
  if (timeA != timeB) return timeA < timeB ? -1 : 1;
  return msgidA.view().compare(msgidB.view());
}

// The sizes are compared first because the loop indexes b by a's length. FromTheLink uses this for
// the password, so letter case does not matter there.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii::ToLower(static_cast<std::uint8_t>(a[i])) != ascii::ToLower(static_cast<std::uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

// ---- What comes in --------------------------------------------------------------

struct NetPost {
  ShortString author;
  ShortString source;
  ShortString text;
  ShortString origin;  // the sending board's address, when it gave one
  ShortString msgid;
  std::int64_t time = 0;
  std::uint64_t key = 0;       // the seen set's
  std::uint64_t boardKey = 0;  // the arrivals'
};

// A change of the wall takes this many posts at most: the lock is held a
// moment, and the records fit one fixed array.
constexpr int kBatch = 256;

// Carries one import's settings, counters and posts through the store's void* context to
// ApplyBatch. A post makes at most one record, so records needs no more slots than posts; it lives
// here and not in the callback because update.more still points into it after ApplyBatch returns.
struct Batch {
  const NetSettings* net = nullptr;
  NetImportCounts* counts = nullptr;
  std::int64_t now = 0;
  WallLockPause pause = nullptr;
  void* pauseContext = nullptr;
  NetPost posts[kBatch];
  int count = 0;
  WallRecord records[kBatch];
};
// Too big for the stack, and one import at a time.
constinit Batch batch;
// ImportPacket lends this to its reader as working space; two readers at once would overwrite each
// other's bytes.
std::uint8_t window[kFtnReaderWindow];
constinit WallNetState netState;

// A MSGID decides alone when the post has one. Without it, a line matches only if it has no MSGID
// either and its text, board and poster are the same; the time is left out, as an undated post
// gets a new one at each import.
bool OnTheWall(const WallContent& wall, const NetPost& post) {
  for (int i = 0; i < kWallLinesKept; ++i) {
    const WallLineInfo& info = wall.info[i];
    if (!post.msgid.empty() ? info.msgid == post.msgid
                            : info.msgid.empty() && wall.lines[i] == post.text && info.board == post.source &&
                                  info.poster == post.author) {
      return true;
    }
  }
  return false;
}

// Runs inside the store's change. A post stopped by the age or the cap test is counted but not
// remembered, so it is judged afresh if it is read again.
bool ApplyBatch(WallUpdate& update, void* context) {
  Batch& b = *static_cast<Batch*>(context);
  NetImportCounts& counts = *b.counts;
  WallNetState& state = *update.net;
  int made = 0;
  for (int i = 0; i < b.count; ++i) {
    const NetPost& post = b.posts[i];
    // Posts are remembered further down in this same loop, so a second copy within one batch is
    // caught here as well.
    if (WallSeen(state, post.key) || OnTheWall(update.wall, post)) {
      ++counts.duplicates;
      continue;
    }
    // Tested after the duplicates, so an old post that is still known counts as a duplicate and
    // not under beforeSeen.
    if (WallForgotten(state, post.time)) {
      ++counts.beforeSeen;
      continue;
    }
    const int cap = b.net->linesPerHour;
    // With linesPerHour at 3, the fourth post of a board within 3600 seconds is dropped, as three
    // arrivals already meet the cap. Arrivals carry the import's clock, not the post's date, and a
    // cap of 0 turns the test off.
    if (cap > 0 && WallArrivalsSince(state, post.boardKey, b.now - kHour) >= cap) {
      ++counts.overCap;
      continue;
    }
    WallRemember(state, post.key, post.time);
    WallAddArrival(state, post.boardKey, b.now);
    WallLineInfo info;
    info.poster = post.author;
    info.time = post.time;
    info.origin = post.origin;
    info.board = post.source;
    info.msgid = post.msgid;
    // False here means older than every line shown. The post still gets its record below and
    // counts as taken, only not as onWall.
    if (PlaceInOrder(update.wall, post.text, info)) ++counts.onWall;
    WallRecord& r = b.records[made++];
    r = WallRecord{};
    r.kind = WallRecord::Kind::Post;
    r.poster = RemotePoster(post.author, post.source);
    r.text = post.text;
    r.time = post.time;
    ++counts.taken;
  }
  if (made == 0) return false;
  // The first record goes in the update itself and the others by pointer: three new posts give
  // moreCount 2, a single one gives 0 and more is then not to be read.
  update.record = b.records[0];
  update.more = b.records + 1;
  update.moreCount = made - 1;
  return true;
}

// Applies the gathered posts as one change and empties the batch whatever the outcome. Posts of a
// failed change are not kept for another try, so the caller has to leave their packet in place.
int Flush(Batch& b) {
  if (b.count == 0) return 0;
  const WallUpdateResult result = TheWallStore().Change(ApplyBatch, &b, b.pause, b.pauseContext, &netState);
  b.count = 0;
  using Outcome = WallUpdateResult::Outcome;
  if (result.outcome == Outcome::Done || result.outcome == Outcome::Refused) return 0;
  ++b.counts->writeErrors;
  // A failure that brings no DOS error number is given one, because the callers read 0 as success.
  return result.error != 0 ? result.error : kDosAccessDenied;
}

// address is null when the message gave none; the author and board names are then the only tests.
bool Twit(const NetSettings& net, const FtnOneliner& o, const FtnAddress* address) {
  for (const ShortString& name : net.twitAuthors) {
    if (SameName(name, o.author)) return true;
  }
  for (const ShortString& name : net.twitBoards) {
    if (SameName(name, o.source)) return true;
  }
  if (address != nullptr) {
    for (const FtnAddress& a : net.twitAddresses) {
      if (a.SameSystem(*address)) return true;
    }
  }
  return false;
}

// What the wall makes of one message; false for a message it does not take
// (counted).
bool Judge(const NetSettings& net, const FtnMessage& message, std::int64_t now, NetImportCounts& counts,
           NetPost& post) {
  FtnEchoInfo echo;
  FtnParseEcho(message, echo);
  // The tests run in a fixed order and the first that fails counts the message and ends it, so a
  // rejected message adds to just one of the reject counters.
  if (!FtnSameTag(echo.area, net.area)) {
    ++counts.otherArea;
    return false;
  }
  FtnOneliner o;
  if (FtnReadOneliner(message, echo, o) != FtnOnelinerResult::kOk) {
    ++counts.notOneliner;
    return false;
  }
  // This point's own post, come back around the network.
  if (echo.msgIdParsed && echo.msgIdAddress.SameSystem(net.point)) {
    ++counts.duplicates;
    return false;
  }
  // The MSGID's address is preferred and the origin's is the fallback. The pointer leads into
  // echo, so it must not outlive this call; what is kept of it is copied to post.origin as text.
  const FtnAddress* address = echo.msgIdParsed        ? &echo.msgIdAddress
                              : echo.hasOriginAddress ? &echo.originAddress
                                                      : nullptr;
  if (Twit(net, o, address)) {
    ++counts.twits;
    return false;
  }
  post.time = echo.hasDate ? echo.utcSeconds : now;
  // With maxSkewMinutes at 60, a post dated 61 minutes ahead is set to now and one dated exactly
  // 60 ahead stays. Otherwise a fast clock on another board could hold its line at the newest end
  // of the wall. A clamped post is counted and goes on.
  if (post.time > now + net.maxSkewMinutes * kMinute) {
    post.time = now;
    ++counts.clamped;
  }
  if (post.time < now - net.maxAgeDays * kDay) {
    ++counts.tooOld;
    return false;
  }
  post.author = o.author;
  post.source = o.source;
  post.text = o.text;
  post.origin = address != nullptr ? FtnAddressText(*address) : ShortString();
  post.msgid.clear();
  // The cut and cleaned form is the one that gets sorted, compared and hashed. It is tested for
  // emptiness only afterwards, so a MSGID with nothing left of it is treated as none.
  if (echo.hasMsgId) post.msgid = WithoutControls(ShortString(echo.msgId.substr(0, ShortString::kCapacity)));
  // A message without a MSGID is the same message when its board, poster,
  // text and date are.
  if (!post.msgid.empty()) {
    ShortString k("msgid ");
    k.Append(post.msgid);
    post.key = WallKey(k.view());
  } else {
    // The line feeds keep the fields apart: board "AB" with poster "C" must not give the same
    // string as "A" with "BC". The date goes in as the message wrote it, since post.time may have
    // been replaced by now, which would give the same message another key at the next import.
    ShortString k(post.source);
    k.Append('\n').Append(post.author).Append('\n').Append(post.text).Append('\n');
    k.Append(ShortString(message.dateTime.substr(0, 20)));
    post.key = WallKey(k.view());
  }
  // The hourly cap counts by this key. A known address goes before the name, so a board that
  // changes its name stays under the same count, and the prefix keeps an address and a board name
  // of the same spelling apart.
  ShortString board(address != nullptr ? "address " : "board ");
  board.Append(address != nullptr ? post.origin : post.source);
  post.boardKey = WallKey(board.view());
  return true;
}

// The packet comes from the boss to this point, with the link's password:
// anything else is no mail of this link.
bool FromTheLink(const NetSettings& net, const FtnPacketInfo& info) {
  // For a point 2:5020/100.7, a packet addressed to 2:5020/100 is accepted too, but only with
  // point 0: mail for another point of the same boss is refused.
  if (!info.dest.SameSystem(net.point) && !(info.dest.point == 0 && info.dest.SameSystem(net.point.Boss()))) {
    return false;
  }
  if (!info.orig.Boss().SameSystem(net.boss)) return false;
  return SameText(info.Password(), net.password);
}

}  // namespace

// With last 1000, a clock of 1005 gives 1005, while 1000 or 990 gives 1001, so two posts in one
// second still differ. After 0xFFFFFFFF the sum wraps to 0 and 1 is returned in its place.
std::uint32_t NextSerial(std::uint32_t last, std::int64_t now) {
  const std::uint32_t clock = static_cast<std::uint32_t>(now);
  if (clock > last) return clock;
  return last + 1 == 0 ? 1 : last + 1;
}

ShortString MsgIdText(const FtnAddress& address, std::uint32_t serial) {
  ShortString text;
  FtnAppendAddress(text, address);
  text.Append(' ');
  // Eight digits, highest first, with leading zeros: serial 0x1A2B is written 00001a2b.
  for (int shift = 28; shift >= 0; shift -= 4) {
    text.Append(static_cast<std::uint8_t>("0123456789abcdef"[serial >> shift & 0xF]));
  }
  return text;
}

// The search goes from the newest line back. With four lines at 10, 20, 30 and 40 and a new one at
// 25, at stops at 2: the line at 10 falls out, 20 moves to index 0 and the new line takes index 1.
// A line that compares equal stays in front of the new one.
bool PlaceInOrder(WallContent& wall, const ShortString& text, const WallLineInfo& info) {
  // The lines after which the new one comes: every line not later than it.
  int at = kWallLinesKept;
  while (at > 0 && Compare(info.time, info.msgid, wall.info[at - 1].time, wall.info[at - 1].msgid) < 0) --at;
  if (at == 0) return false;
  for (int i = 0; i + 1 < at; ++i) {
    wall.lines[i] = wall.lines[i + 1];
    wall.info[i] = wall.info[i + 1];
  }
  wall.lines[at - 1] = text;
  wall.info[at - 1] = info;
  return true;
}

bool MakePostPacket(const NetSettings& net, const ShortString& poster, const ShortString& comment, std::uint32_t serial,
                    std::int64_t utc, std::span<std::uint8_t> buffer, std::size_t& size) {
  // The twit list works outward too: a local poster named on it is not sent to the echo.
  for (const ShortString& name : net.twitAuthors) {
    if (SameName(name, poster)) return false;
  }
  // Other boards' walls show codes as text: they go as the text they hide.
  const ShortString text = StrippedOfPipeCodes(comment);
  const CivilTime local = dos_local_time(utc);
  FtnOnelinerPost post;
  post.author = poster.view();
  post.source = net.board.view();
  post.comment = text.view();
  post.point = net.point;
  post.boss = net.boss;
  post.localTime = local;
  // The local clock read as if it were UTC, less the true UTC, is the zone's offset: 18:00 local
  // at 16:00 UTC gives 7200 seconds, so 120 minutes.
  post.tzutcMinutes = static_cast<int>((EpochSeconds(local) - utc) / kMinute);
  post.serial = serial;
  post.area = net.area;
  post.password = net.password;
  post.originText = net.origin.view();
  post.tear = kTear;
  post.pointForm = net.pointForm;
  return FtnWriteOnelinerPacket(post, buffer, size);
}

NetSend SendToTheNet(const NetSettings& net, const ShortString& poster, const ShortString& comment,
                     std::uint32_t serial, std::int64_t utc) {
  NetSend sent;
  // Static storage, so calls must not overlap; only the first size bytes are handed on.
  static std::uint8_t packet[kOnelinerPacketMax];
  std::size_t size = 0;
  // The result is still kNotSent here, and the queue is not touched for a post that makes no
  // packet.
  if (!MakePostPacket(net, poster, comment, serial, utc, packet, size)) return sent;
  // Older packets first, so the tosser sees this board's posts in order.
  const FtnFlushReport flush = FtnFlushQueue(kNetQueueDir, net.inbound);
  sent.flushed = flush.moved;
  const FtnSent out = FtnSendPacket(std::span<const std::uint8_t>(packet, size), serial, net.inbound, kNetQueueDir);
  sent.inboundError = out.inboundError;
  sent.queueError = out.queueError;
  sent.stillQueued = flush.left;
  switch (out.result) {
    case FtnSendResult::kInbound: sent.result = NetSendResult::kInbound; break;
    case FtnSendResult::kQueued:
      sent.result = NetSendResult::kQueued;
      // flush.left was taken before this packet joined the queue: two left behind and this one
      // make three.
      ++sent.stillQueued;
      break;
    case FtnSendResult::kFailed: sent.result = NetSendResult::kFailed; break;
  }
  return sent;
}

// A refused packet and a damaged one both return 0, as only a failed change of the wall is an
// error here. A refusal shows in counts.refusedPackets alone, with damaged left false.
int ImportPacket(const NetSettings& net, FtnByteSource& source, std::int64_t now, NetImportCounts& counts,
                 bool& damaged, WallLockPause pause, void* pauseContext) {
  damaged = false;
  ++counts.packets;
  FtnPacketReader reader(source, window);
  FtnPacketInfo info;
  if (reader.ReadHeader(info) != FtnHeaderResult::kOk) {
    damaged = true;
    ++counts.damagedPackets;
    return 0;
  }
  if (!FromTheLink(net, info)) {
    ++counts.refusedPackets;
    return 0;
  }
  // The batch points at this call's net and counts, so these fields are set before the first Flush
  // and mean nothing once the call has returned.
  batch.net = &net;
  batch.counts = &counts;
  batch.now = now;
  batch.pause = pause;
  batch.pauseContext = pauseContext;
  batch.count = 0;
  int error = 0;
  FtnMessage message;
  for (;;) {
    const FtnNext next = reader.Next(message);
    if (next != FtnNext::kMessage) {
      damaged = next != FtnNext::kEnd;
      break;
    }
    ++counts.messages;
    // Judge fills the next free slot directly; a rejected message leaves count alone and its slot
    // is used again. The index stays below kBatch because a batch that reaches 256 is flushed at
    // once.
    if (!Judge(net, message, now, counts, batch.posts[batch.count])) continue;
    if (++batch.count == kBatch && (error = Flush(batch)) != 0) break;
  }
  // Applies the last, partly filled batch, also when the packet broke off in damage. After a
  // failed Flush it is skipped, and the batch is already empty.
  if (error == 0) error = Flush(batch);
  if (damaged) ++counts.damagedPackets;
  return error;
}

namespace {
FtnPointMail pointMail;  // its table is large, and one visit runs at a time
}  // namespace

// The steps depend on their order: the flag is taken before the scan, packets are marked before
// Finish, and the flag is released only after Finish. The early returns leave before the scan.
NetVisit ImportPointMail(const NetSettings& net, std::int64_t now, std::size_t maxPackets, WallLockPause pause,
                         void* pauseContext) {
  NetVisit visit;
  FtnPointOutbound where;
  if (!FtnPointOutboundOf(net.outbound, net.point, static_cast<std::uint16_t>(net.outboundZone), where)) {
    visit.result = NetVisitResult::kNoAddress;
    return visit;
  }
  FtnBusyFlag flag;
  const FtnBusyResult busy = FtnTakeBusy(where, flag);
  visit.busyFlag = flag.path;
  switch (busy) {
    case FtnBusyResult::kTaken: break;
    case FtnBusyResult::kBusy:
      visit.result = NetVisitResult::kBusy;
      visit.busySince = flag.heldSince;
      return visit;
    // No mail still counts as a visit done, so the result stays kDone and the queue is sent on.
    case FtnBusyResult::kNoMail: visit.flush = FtnFlushQueue(kNetQueueDir, net.inbound); return visit;
    case FtnBusyResult::kNoOutbound:
      visit.result = NetVisitResult::kFailed;
      visit.dosError = kDosPathNotFound;
      return visit;
    case FtnBusyResult::kRefused:
      visit.result = NetVisitResult::kFailed;
      visit.dosError = flag.dosError;
      return visit;
  }
  visit.scan = pointMail.Scan(where, flag);
  std::size_t read = 0;
  for (std::size_t i = 0; i < pointMail.size(); ++i) {
    const FtnFlowEntry& entry = pointMail.entry(i);
    if (entry.kind != FtnFlowKind::kPacket) continue;
    // The loop runs on past the limit to count the rest: five packets with maxPackets 2 give
    // packetsLeft 3. A packet that fails to open uses up a place too.
    if (maxPackets != 0 && read == maxPackets) {
      ++visit.packetsLeft;
      continue;
    }
    ++read;
    FtnFileSource file;
    if (const int error = file.Open(entry.path); error != 0) {
      if (error == kDosFileNotFound || error == kDosPathNotFound) {
        // Sent and deleted by someone else: nothing left to read.
        pointMail.Mark(i, FtnPacketFate::kTaken);
      } else {
        ++visit.packetsLeft;
        if (visit.dosError == 0) visit.dosError = error;
      }
      continue;
    }
    // ImportPacket does not return a refusal, so it is recognised below by a change in this
    // counter.
    const int refusedBefore = visit.counts.refusedPackets;
    bool damaged = false;
    const int error = ImportPacket(net, file, now, visit.counts, damaged, pause, pauseContext);
    file.Close();
    if (error != 0) {
      // The entry gets no mark, which leaves the packet for another visit. Batches applied before
      // the error are then met again as duplicates.
      ++visit.packetsLeft;
      if (visit.dosError == 0) visit.dosError = error;
      continue;
    }
    const bool refused = visit.counts.refusedPackets != refusedBefore;
    pointMail.Mark(i, damaged || refused ? FtnPacketFate::kDamaged : FtnPacketFate::kTaken);
  }
  visit.finish = pointMail.Finish();
  // An error from a packet goes before the scan's, then come Finish's and the release's; a later
  // one is stored only while dosError is still 0.
  if (visit.dosError == 0) visit.dosError = visit.scan.dosError;
  if (visit.dosError == 0) visit.dosError = visit.finish.dosError;
  // Errors in the loop only continue to the next packet, so this is reached after them too and the
  // flag is not left held.
  const int released = FtnReleaseBusy(flag);
  if (visit.dosError == 0) visit.dosError = released;
  if (visit.dosError != 0) visit.result = NetVisitResult::kFailed;
  visit.flush = FtnFlushQueue(kNetQueueDir, net.inbound);
  return visit;
}

// Author "Sysop" and board "Harbour" give "Sysop (Harbour)"; with an empty board the author stands
// alone, without brackets.
ShortString RemotePoster(const ShortString& author, const ShortString& board) {
  ShortString poster = author;
  if (!board.empty()) poster.Append(" (").Append(board).Append(')');
  return poster;
}
