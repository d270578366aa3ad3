// The door's settings as one typed record, a section a concern; every
// field's default is the door as it always was.
#pragma once

#include <string>
#include <vector>

#include "platform/short_string.h"
#include "wall/net/ftn_address.h"
#include "wall/net/ftn_packet.h"

// [caller]
enum class CallerName {
  Real,   // the caller's name from the drop file
  Alias,  // the alias or handle, where the drop file has one
};
struct CallerSettings {
  CallerName name = CallerName::Real;
};

// [console]
struct ConsoleSettings {
  // false: no local screen whatever the standard streams are (a BBS that
  // runs its doors on its own terminal).
  bool local = true;
};

// [wall]
enum class PipeCodes {
  Keep,    // stored and shown as typed
  Strip,   // taken out before the comment is stored
  Colour,  // stored as typed; colours on an ANSI screen, taken out elsewhere
};
struct WallSettings {
  // Beside each line, dimmed: who posted it, and the day.
  bool showPoster = false;
  bool showDate = false;
  // The board's own art instead of the built-in banner, for an ANSI and a
  // plain caller; empty: the banner. Paths as the sysop wrote them.
  std::string header;
  std::string headerPlain;
  // The lines of the file that named them, for what the sysop is told.
  int headerLine = 0;
  int headerPlainLine = 0;
  // A caller below this security level reads the wall but may not post.
  int minLevel = 0;
  // Posts a poster may make in 24 hours; 0: no limit.
  int postsPerDay = 0;
  // Names that may read but not post, in CP437, compared without case.
  std::vector<ShortString> twits;
  // true: an empty comment is posted as it always was, pushing a line off.
  bool postEmpty = false;
  PipeCodes pipeCodes = PipeCodes::Keep;
};

// [net]: the wall shared with other boards over FTN echomail, the door a
// point of its own board. Off without the section, or when a key it needs
// is missing or wrong.
struct NetSettings {
  bool enabled = false;
  FtnAddress point;  // the door's own address: a point of boss
  FtnAddress boss;   // the node whose tosser takes the door's packets
  std::string area;  // the echo's tag
  // The tosser's inbound, where packets for it are put, and the outbound
  // (BSO) where it routes the echo to the point; paths as the sysop wrote
  // them.
  std::string inbound;
  std::string outbound;
  // The zone whose files lie in the outbound's base directory (the
  // tosser's own); 0: the boss's.
  int outboundZone = 0;
  std::string password;      // the packet password; never shown
  std::string passwordFrom;  // where it came from: the settings file, or the file named
  ShortString board;         // this board's name, the Source: of its posts (CP437)
  ShortString origin;        // the origin line's text; empty: the board's name
  std::vector<ShortString> twitAuthors;
  // Boards by name, or by address (a line whose origin is that address).
  std::vector<ShortString> twitBoards;
  std::vector<FtnAddress> twitAddresses;
  int linesPerHour = 10;    // from one board; 0: no cap
  int maxSkewMinutes = 10;  // a post dated further ahead is brought back to now
  int maxAgeDays = 14;      // a post older than this is dropped
  bool importAtStart = false;
  FtnPointForm pointForm = FtnPointForm::kRealNet;
};

struct Settings {
  std::string path;      // the file read, or looked for
  bool present = false;  // the file was there
  CallerSettings caller;
  ConsoleSettings console;
  WallSettings wall;
  NetSettings net;
  // "file:line: [section] key: why", in the file's order.
  std::vector<std::string> problems;
};
