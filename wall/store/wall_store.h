// The wall's face: the one way to the wall and its log for the door and
// for tavrel-wallctl alike. Read the wall with what is known of each line
// (who posted it, when, from which node and board), change it under the
// lock every node takes for it together with the record that goes with the
// change, read the log back. How the wall is kept is the store's own
// affair; the DOS text files wall.dat, wall.meta and user.log are the one
// store there is today (dos_text_store.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/short_string.h"

// The lines the wall holds, oldest first, and the lines a caller's screen
// shows of it (all of them).
constexpr int kWallLinesKept = 11;
constexpr int kWallLinesShown = kWallLinesKept;
// The most characters a line of the wall holds.
constexpr std::size_t kWallLineLength = 74;

// Whether two names are the same name: compared without case (A-Z as
// a-z), as callers type their names now one way and now another.
bool SameName(const ShortString& a, const ShortString& b);

// The text without the bytes a terminal acts on (the control range and
// DEL); the glyphs from 80h up stay. Whatever outside text reaches the
// wall, or a screen made from it, goes through this.
ShortString WithoutControls(const ShortString& text);

// One record of the log: who did what to which comment.
struct WallRecord {
  enum class Kind {
    Post,     // poster put text on the wall (the sysop too, as "<SYSOP>")
    Removal,  // the sysop took text off, with reason or none
    Other,    // a record the store does not know; heading says what it says
  };
  Kind kind = Kind::Other;
  ShortString poster;
  ShortString reason;
  ShortString heading;
  ShortString text;
  std::int64_t time = 0;  // when, in seconds since the epoch (UTC); 0: not known
};
// The most characters a removal's reason holds.
constexpr std::size_t kWallReasonLength = 216;
// The poster the sysop's own posts and removals are recorded under.
constexpr const char* kSysopPoster = "<SYSOP>";

// The board a line was posted on, when it is this one.
constexpr const char* kThisBoard = "local";

// What is known of a line beyond its text. Each part may not be known: a
// line of an old wall, or one the sysop typed into the file by hand.
struct WallLineInfo {
  ShortString poster;     // empty: not known
  std::int64_t time = 0;  // seconds since the epoch (UTC); 0: not known
  int node = 0;           // 0: not known
  ShortString origin;     // kThisBoard, or another board's address; empty: not known
  ShortString board;      // another board's name, for a line it sent
  ShortString msgid;      // the line's MSGID on the network, "address serial"; empty: none
  friend bool operator==(const WallLineInfo&, const WallLineInfo&) = default;
};

// What is known of a line posted on this board, now.
WallLineInfo PostedHere(const ShortString& poster, std::int64_t time, int node);

// The wall with what is known of each line.
struct WallContent {
  ShortString lines[kWallLinesKept];  // oldest first
  WallLineInfo info[kWallLinesKept];
  // The lines the store holds, kWallLinesKept + 1 standing for more.
  int lineCount = 0;
};

// The posts of the last day, for a limit of posts a poster may make in one:
// the newest kWallPostHistory of them at most, oldest first.
constexpr int kWallPostHistory = 256;
constexpr std::int64_t kWallHistorySeconds = 24 * 60 * 60;
struct WallPostHistory {
  struct Post {
    std::int64_t time = 0;
    ShortString poster;
  };
  WallPostHistory() = default;
  // A copy takes the posts there are: the rest of 64 KiB stays untouched
  // pages in a door that reads a short history.
  WallPostHistory(const WallPostHistory& other) { *this = other; }
  WallPostHistory& operator=(const WallPostHistory& other) {
    count = other.count;
    for (int i = 0; i < count; ++i) posts[i] = other.posts[i];
    return *this;
  }
  int count = 0;  // in front: a short history writes the pages it uses
  Post posts[kWallPostHistory];
};
// The posts by poster (SameName) in the day before now: later than
// kWallHistorySeconds before it.
int PostsOfTheLastDay(const WallPostHistory& history, const ShortString& poster, std::int64_t now);

// What the wall's network keeps between imports: a key for every message
// seen lately (so a packet imported twice changes nothing), and when each
// board's recent lines arrived (for a cap of lines an hour from one board).
// Read and written under the wall's lock by a change that asks for it.
constexpr int kWallSeenMax = 4096;
constexpr int kWallArrivalsMax = 1024;
struct WallNetState {
  struct Seen {
    std::uint64_t key = 0;
    std::int64_t time = 0;  // the post's, UTC
  };
  Seen seen[kWallSeenMax];  // in no order
  int seenCount = 0;
  // The newest post time among the keys the set has let go: a post dated
  // no later may have been seen, and is not taken again.
  std::int64_t forgotten = 0;
  struct Arrival {
    std::int64_t time = 0;
    std::uint64_t board = 0;  // the key of the board it came from
  };
  Arrival arrivals[kWallArrivalsMax];  // oldest first
  int arrivalCount = 0;
};
// Whether key was seen.
bool WallSeen(const WallNetState& state, std::uint64_t key);
// Whether a post so dated is where the set no longer knows (at or before
// forgotten): it may have been seen.
bool WallForgotten(const WallNetState& state, std::int64_t time);
// Adds key; when the set is full, the key of the oldest post (this one, if
// it is the oldest) gives way to a date in forgotten.
void WallRemember(WallNetState& state, std::uint64_t key, std::int64_t time);
// The arrivals from board since the moment given, and a new one added
// (arrivals older than an hour before time giving way).
int WallArrivalsSince(const WallNetState& state, std::uint64_t board, std::int64_t since);
void WallAddArrival(WallNetState& state, std::uint64_t board, std::int64_t time);
// A key for a text: what the seen set and the arrivals hold.
std::uint64_t WallKey(std::string_view text);

// A change of the wall, as its WallChange makes it.
struct WallUpdate {
  // In: the wall as it is now, read under the lock. Out: the new wall,
  // each line with what is known of it (a new line's poster and time).
  WallContent wall;
  // In: the posts of the last day, as they stand under the lock.
  const WallPostHistory* recent = nullptr;
  // Out: the record that goes with the change (Post or Removal), with the
  // time it was made.
  WallRecord record;
  // Out: further records of the same change, in order after record (an
  // import brings many lines at once).
  const WallRecord* more = nullptr;
  int moreCount = 0;
  // In: the last MSGID serial this point made (0: none yet). Out: the last
  // one made now: a serial is taken under the lock, so no two nodes of the
  // board make the same.
  std::uint32_t serial = 0;
  // In and out, when the change asked for it: the network's state.
  WallNetState* net = nullptr;
};
// Makes the change in place; returns false to leave the wall and the log
// alone.
using WallChange = bool (*)(WallUpdate& update, void* context);

// Waiting for the lock while another process holds it: waits a little
// (about kWallLockPauseMs) and returns whether to try again.
using WallLockPause = bool (*)(void* context);
constexpr int kWallLockPauseMs = 50;

// How a change ended.
struct WallUpdateResult {
  enum class Outcome {
    Done,
    Refused,     // the change said no
    Busy,        // another process held the lock, and the wait gave up
    LockBroken,  // something that is no plain file stands under the lock's name
    FileError,   // the wall or its log failed
  };
  Outcome outcome = Outcome::Done;
  int error = 0;  // the DOS error number of LockBroken and FileError
};

// The poster of each line of the wall, where the log still tells it.
struct WallPosters {
  ShortString names[kWallLinesKept];
  bool known[kWallLinesKept] = {};
};

using WallRecordVisit = void (*)(const WallRecord& record, void* context);

class WallStore {
 public:
  // The wall as it is now, with what is known of each line, and (when
  // asked for) the posts of the last day. Returns 0 or the DOS error
  // number.
  virtual int Read(WallContent& wall, WallPostHistory* recent = nullptr) = 0;
  // Changes the wall under the lock: reads it as it is now, lets change
  // decide the new wall and its record, and keeps both or neither, the
  // record first, so a line is never on the wall without its record. While
  // another process holds the lock, pause is asked between tries; without
  // one the wait has no bound.
  // With net, the network's state is read into it under the lock before the
  // change and kept with it after.
  virtual WallUpdateResult Change(WallChange change, void* context, WallLockPause pause, void* pauseContext,
                                  WallNetState* net = nullptr) = 0;
  // Every record of the log, oldest first. Returns 0 or the DOS error
  // number, which may come after some records were handed over.
  virtual int VisitRecords(WallRecordVisit visit, void* context) = 0;
  // The last count records, oldest of them first, read from the log's end
  // and each handed over as it is read. Returns as VisitRecords does.
  virtual int VisitLastRecords(std::int64_t count, WallRecordVisit visit, void* context) = 0;
  // The poster of each line: the newest post whose text is the line, read
  // back from the log's end only as far as the store bounds such a search.
  // Returns 0 or the DOS error number (every poster then unknown).
  virtual int FindPosters(const ShortString (&lines)[kWallLinesKept], WallPosters& posters) = 0;
  // The name of the lock every change takes, for the sysop to find it.
  virtual ShortString LockName() const = 0;

 protected:
  ~WallStore() = default;
};

// The wall of the current directory.
WallStore& TheWallStore();
