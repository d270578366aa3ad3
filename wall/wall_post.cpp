#include "wall/wall_post.h"

#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "doorkit/supervision/input.h"
#include "doorkit/supervision/time.h"
#include "platform/ascii.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "platform/dos/halt.h"
#include "platform/pc/machine.h"
#include "wall/pipe_codes.h"
#include "wall/interbbs.h"
#include "wall/settings.h"

namespace {

// The posts of the last day, read with the wall.
constinit WallPostHistory recentPosts;

struct Post {
  ShortString stored;
  // A post refused under the lock: the caller's posts of the last day,
  // another node's among them, reached the limit.
  PostingVerdict refused;
  // With networking: the post's MSGID serial and time, for its packet.
  std::uint32_t serial = 0;
  std::int64_t time = 0;
};

// The door's change: the oldest line goes, the comment comes in at the end.
bool RotateIn(WallUpdate& update, void* context) {
  Post& post = *static_cast<Post*>(context);
  const std::int64_t now = dos_utc_now();
  const PostingVerdict verdict = JudgePoster(settings.wall, *update.recent, PostingName(), now);
  if (verdict.refusal == PostingVerdict::Refusal::DayLimit) {
    post.refused = verdict;
    return false;
  }
  WallContent& wall = update.wall;
  WallLineInfo info = PostedHere(PostingName(), now, DoorInfo.nodeNumber);
  if (settings.net.enabled) {
    // On a shared wall the post takes its place by time and MSGID, as every
    // other board places it.
    post.serial = NextSerial(update.serial, now);
    post.time = now;
    update.serial = post.serial;
    info.msgid = MsgIdText(settings.net.point, post.serial);
    PlaceInOrder(wall, post.stored, info);
  } else {
    for (int i = 0; i + 1 < kWallLinesKept; ++i) {
      wall.lines[i] = wall.lines[i + 1];
      wall.info[i] = wall.info[i + 1];
    }
    wall.lines[kWallLinesKept - 1] = post.stored;
    wall.info[kWallLinesKept - 1] = info;
  }
  update.record.kind = WallRecord::Kind::Post;
  update.record.poster = PostingName();
  update.record.text = post.stored;
  update.record.time = now;
  return true;
}

// The caller waits for another node's post a moment, and is told after a
// second; ten seconds is no other node's post but something holding the
// lock, and the caller is let go.
constexpr int kBusyNoticeMs = 1000;
constexpr int kLockPatienceMs = 10'000;
constexpr const char* kWallBusy = "The wall is busy; one moment please...";
constexpr const char* kWallTooBusy = "The wall is too busy right now; your comment was not posted.";
constexpr const char* kWallBroken = "The wall cannot take your line now; your sysop has been told.";

struct LockWait {
  int waitedMs = 0;
  bool told = false;
};

// While the lock is held elsewhere the call is watched as in every wait:
// a hang-up, an end from outside and the time limit end it.
bool PauseForTheLock(void* context) {
  LockWait& w = *static_cast<LockWait*>(context);
  if (w.waitedMs >= kLockPatienceMs) return false;
  if (!w.told && w.waitedMs >= kBusyNoticeMs) {
    DoorNotice(kWallBusy);
    w.told = true;
  }
  machine_delay_ms(kWallLockPauseMs);
  w.waitedMs += kWallLockPauseMs;
  WatchLine();
  if (MinutesLeft() < 1) EndTimeUp();
  return true;
}

// A line for the sysop's log: on standard error, and on the screen.
void SysopNote(const ShortString& text) {
  con_copy_messages(true);
  con_write(text);
  con_write("\r\n");
  con_copy_messages(false);
}

// The post is on this board's wall whatever becomes of its packet; the
// sysop hears when it did not reach the tosser.
void SendThePost(const Post& post) {
  const NetSend sent = SendToTheNet(settings.net, PostingName(), post.stored, post.serial, post.time);
  if (sent.result == NetSendResult::kQueued) {
    ShortString note("tavrel: the tosser's inbound could not be written (DOS error ");
    note.AppendDecimal(sent.inboundError);
    note.Append("): the post waits in ");
    note.Append(kNetQueueDir);
    note.Append(" with ");
    note.AppendDecimal(static_cast<std::int32_t>(sent.stillQueued));
    note.Append(" packet(s)");
    SysopNote(note);
  } else if (sent.result == NetSendResult::kFailed) {
    ShortString note("tavrel: the post could not go to the network: the inbound (DOS error ");
    note.AppendDecimal(sent.inboundError);
    note.Append(") and ");
    note.Append(kNetQueueDir);
    note.Append(" (DOS error ");
    note.AppendDecimal(sent.queueError);
    note.Append(") refused it");
    SysopNote(note);
  }
}

// The import a caller's start may run: a few packets, and the lock waited
// for a second at most; what is left waits for the sysop's event.
constexpr std::size_t kStartImportPackets = 4;
constexpr int kStartImportLockMs = 1000;

bool PauseAMoment(void* context) {
  int& waitedMs = *static_cast<int*>(context);
  if (waitedMs >= kStartImportLockMs) return false;
  machine_delay_ms(kWallLockPauseMs);
  waitedMs += kWallLockPauseMs;
  WatchLine();
  return true;
}

}  // namespace

void ImportAtStart() {
  if (!settings.net.enabled || !settings.net.importAtStart) return;
  int waitedMs = 0;
  const NetVisit visit = ImportPointMail(settings.net, dos_utc_now(), kStartImportPackets, PauseAMoment, &waitedMs);
  // Only what the sysop should act on is told: a busy flag is a tosser or
  // mailer at work, the import's next run takes the mail.
  if (visit.result == NetVisitResult::kFailed) {
    ShortString note("tavrel: net import at start: DOS error ");
    note.AppendDecimal(visit.dosError);
    note.Append("; the rest waits for the next import");
    SysopNote(note);
  }
  if (visit.counts.clamped > 0) {
    ShortString note("tavrel: net import at start: ");
    note.AppendDecimal(visit.counts.clamped);
    note.Append(" line(s) dated ahead of this clock were brought back to now");
    SysopNote(note);
  }
  if (visit.finish.movedAside > 0) {
    ShortString note("tavrel: net import at start: ");
    note.AppendDecimal(static_cast<std::int32_t>(visit.finish.movedAside));
    note.Append(" packet(s) damaged or not from the link were moved aside as *.bad");
    SysopNote(note);
  }
}

void LoadWall() {
  // On the stack: the screen keeps only the lines it shows, and the stack
  // that start-up used goes back once the door waits at the prompt.
  WallContent read;
  if (int error = TheWallStore().Read(read, &recentPosts)) fatal_io_end(error);
  for (int i = 0; i < kWallLinesShown; ++i) {
    wallState.wallLines[i] = read.lines[kWallLinesKept - kWallLinesShown + i];
    // What is known of a line is mostly nothing on a wall without
    // wall.meta: an empty one is not written over an empty one, and those
    // pages stay as zeroed as they start.
    const WallLineInfo& info = read.info[kWallLinesKept - kWallLinesShown + i];
    if (!(wallState.lineInfo[i] == info)) wallState.lineInfo[i] = info;
  }
}

PostingVerdict JudgeThisCaller() { return JudgePoster(settings.wall, recentPosts, PostingName(), dos_utc_now()); }

void TellTheRefusal(const PostingVerdict& verdict) {
  if (DoorInfo.ansiEnabled) {
    DoorGotoXY(1, 22);
    DoorSetColor(14, 0);
  }
  DoorWriteLn(RefusalText(verdict));
}

ShortString StoredComment(const ShortString& comment) {
  std::size_t end = 0;
  if (settings.wall.pipeCodes == PipeCodes::Strip) {
    // The codes go before the cut, so one across the 74th character goes
    // whole instead of leaving "|1" behind as text, and the line keeps as
    // much of what the caller wrote as it has room for. The controls go
    // first: taking one out can join a '|' and two digits into a code.
    while (end < comment.size() && comment[end] != ascii::kCtrlZ) ++end;
    ShortString stored = StrippedOfPipeCodes(WithoutControls(comment.Sub(0, end)));
    stored.Truncate(kWallLineLength);
    return stored;
  }
  while (end < comment.size() && end < kWallLineLength && comment[end] != ascii::kCtrlZ) ++end;
  return WithoutControls(comment.Sub(0, end));
}

void PostComment(const ShortString& comment) {
  using Outcome = WallUpdateResult::Outcome;
  Post post;
  post.stored = StoredComment(comment);
  LockWait wait;
  const WallUpdateResult result = TheWallStore().Change(RotateIn, &post, PauseForTheLock, &wait);
  switch (result.outcome) {
    case Outcome::Done:
      if (settings.net.enabled) SendThePost(post);
      return;
    case Outcome::Refused: TellTheRefusal(post.refused); Halt(0);
    case Outcome::Busy:
      SysopNote(ShortString("tavrel: the wall's lock stayed held for 10 s: the caller's comment was not posted"));
      DoorNotice(kWallTooBusy);
      Halt(0);
    case Outcome::LockBroken: {
      ShortString note("tavrel: ");
      note.Append(TheWallStore().LockName());
      note.Append(
          " is not a plain file and cannot serve as the wall's lock: remove it, and the next post makes "
          "it anew");
      SysopNote(note);
      DoorNotice(kWallBroken);
      fatal_io_end(result.error);
    }
    case Outcome::FileError: fatal_io_end(result.error);
  }
}
