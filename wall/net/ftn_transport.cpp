#include "wall/net/ftn_transport.h"

#include "platform/ascii.h"
#include "platform/dos/file_update.h"

namespace {

constexpr std::size_t kPathMax = ShortString::kCapacity;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A directory as given, without the separators behind it (the root stays).
std::string_view Trimmed(std::string_view dir) {
  while (dir.size() > 1 && IsSeparator(dir.back())) dir.remove_suffix(1);
  return dir;
}

// dir and a separator, with room left for a name of nameRoom bytes.
bool DirectoryPrefix(std::string_view dir, std::size_t nameRoom, ShortString& out) {
  dir = Trimmed(dir);
  if (dir.empty()) return false;
  const bool root = dir.size() == 1 && IsSeparator(dir[0]);
  if (dir.size() + (root ? 0 : 1) + nameRoom > kPathMax) return false;
  out = ShortString(dir);
  if (!root) out.Append('/');
  return true;
}

void AppendHex8(ShortString& out, std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = 28; shift >= 0; shift -= 4) out.Append(static_cast<std::uint8_t>(kDigits[(value >> shift) & 0xF]));
}

bool ParseHex8(std::string_view text, std::uint32_t& value) {
  if (text.size() < 8) return false;
  value = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::uint8_t c = ascii::ToLower(static_cast<std::uint8_t>(text[i]));
    std::uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      return false;
    }
    value = value << 4 | digit;
  }
  return true;
}

bool EndsWithIgnoringCase(const ShortString& text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::size_t from = text.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (ascii::ToLower(text[from + i]) != ascii::ToLower(static_cast<std::uint8_t>(tail[i]))) return false;
  }
  return true;
}

// The packet's name: "<8 hex>" and the extension.
ShortString Numbered(const ShortString& prefix, std::uint32_t number, std::string_view extension) {
  ShortString out = prefix;
  AppendHex8(out, number);
  out.Append(extension);
  return out;
}

constexpr std::size_t kNumberedRoom = 12;  // "<8 hex>.pkt"

// ---- Flow files read line by line -----------------------------------------------

struct FlowLine {
  ShortString text;  // without its line end; the first 255 bytes of a longer line
  bool tooLong = false;
  bool ended = false;  // a line end closed it
  std::int64_t start = 0;
  std::int64_t end = 0;  // past its line end
};

// A flow file read through a fixed window. Lines end at LF, CR LF or a lone
// CR (FTS-5005 allows LF and CR LF; crashmail writes LF, or CR LF with
// FLOWCRLF).
class FlowLines {
 public:
  ~FlowLines() { Close(); }
  int Open(const ShortString& path) {
    dos_block_open_read(file_, path);
    return dos_io_result();
  }
  void Close() {
    if (file_.fd >= 0) dos_block_close(file_);
  }
  int error() const { return error_; }

  bool Next(FlowLine& line) {
    if (error_ != 0 || pos_ >= file_.size) return false;
    line = FlowLine{};
    line.start = pos_;
    for (;;) {
      const int c = Byte(pos_);
      if (c < 0) break;
      ++pos_;
      if (c == ascii::kLf) {
        line.ended = true;
        break;
      }
      if (c == ascii::kCr) {
        if (Byte(pos_) == ascii::kLf) ++pos_;
        line.ended = true;
        break;
      }
      if (line.text.size() < kPathMax) {
        line.text.Append(static_cast<std::uint8_t>(c));
      } else {
        line.tooLong = true;
      }
    }
    line.end = pos_;
    return error_ == 0;
  }

  // The bytes [from, to) of the file, as they are, into a text file.
  bool CopyTo(DosTextFile& out, std::int64_t from, std::int64_t to) {
    while (from < to && error_ == 0) {
      std::uint8_t chunk[kPathMax];
      const std::size_t n = static_cast<std::size_t>(to - from < std::int64_t{kPathMax} ? to - from : kPathMax);
      dos_block_read(file_, from, chunk, n);
      if ((error_ = dos_io_result()) != 0) return false;
      dos_text_write(out, ShortString(chunk, n));
      from += static_cast<std::int64_t>(n);
    }
    return error_ == 0;
  }

 private:
  int Byte(std::int64_t at) {
    if (at >= file_.size) return -1;
    if (at < windowAt_ || at >= windowAt_ + static_cast<std::int64_t>(windowLength_)) {
      const std::int64_t left = file_.size - at;
      windowLength_ =
          left < static_cast<std::int64_t>(sizeof window_) ? static_cast<std::size_t>(left) : sizeof window_;
      windowAt_ = at;
      dos_block_read(file_, at, window_, windowLength_);
      if ((error_ = dos_io_result()) != 0) {
        windowLength_ = 0;
        return -1;
      }
    }
    return window_[at - windowAt_];
  }

  DosBlockFile file_;
  std::uint8_t window_[512];
  std::int64_t windowAt_ = 0;
  std::size_t windowLength_ = 0;
  std::int64_t pos_ = 0;
  int error_ = 0;
};

enum class LineUse { kBlank, kSent, kEntry };

// What a flow line is: its prefix (FTS-5005; binkd and crashmail write
// only "^", "#" and "~"), its path and the kind of file it names.
LineUse Classify(const FlowLine& line, FtnFlowEntry& entry) {
  if (line.text.empty()) return LineUse::kBlank;
  std::size_t skip = 1;
  switch (line.text[0]) {
    case '~':
    case '!': return LineUse::kSent;
    case '^':
    case '-': entry.prefix = FtnFlowPrefix::kDelete; break;
    case '#': entry.prefix = FtnFlowPrefix::kTruncate; break;
    case '@': entry.prefix = FtnFlowPrefix::kNone; break;
    default:
      entry.prefix = FtnFlowPrefix::kNone;
      skip = 0;
      break;
  }
  entry.path = line.text.Sub(skip, line.text.size() - skip);
  if (line.tooLong) {
    entry.kind = FtnFlowKind::kTooLong;
  } else if (entry.path.empty() || !IsSeparator(static_cast<char>(entry.path[0]))) {
    entry.kind = FtnFlowKind::kRelative;
  } else if (EndsWithIgnoringCase(entry.path, ".pkt")) {
    entry.kind = FtnFlowKind::kPacket;
  } else {
    entry.kind = FtnFlowKind::kOtherFile;
  }
  return LineUse::kEntry;
}

ShortString FlowPath(const ShortString& base, char flavour) {
  ShortString path = base;
  path.Append('.');
  path.Append(static_cast<std::uint8_t>(flavour));
  path.Append("lo");
  return path;
}

void Failed(FtnFlowFinish& report, int error) {
  ++report.failures;
  if (report.dosError == 0) report.dosError = error;
}

bool Gone(int error) { return error == kDosFileNotFound || error == kDosPathNotFound; }

// A damaged packet keeps its bytes for the sysop under the name crashmail
// gives one it cannot toss (<name>.bad); a name taken by an earlier one
// gets a number in front of the extension.
int MoveAside(const ShortString& path) {
  for (int n = 0; n < 10; ++n) {
    ShortString aside = path;
    if (n > 0) {
      aside.Append('.');
      aside.Append(static_cast<std::uint8_t>('0' + n));
    }
    aside.Append(".bad");
    if (aside.size() != path.size() + (n > 0 ? 6 : 4)) return kDosPathNotFound;  // no room for the name
    dos_rename(path, aside);
    const int error = dos_io_result();
    if (error != kDosFileExists) return error;
  }
  return kDosFileExists;
}

void CarryOut(const FtnFlowEntry& e, FtnFlowFinish& report) {
  if (e.fate == FtnPacketFate::kLeft || e.kind != FtnFlowKind::kPacket) return;
  if (e.fate == FtnPacketFate::kDamaged) {
    // A file the line leaves in place is not the door's to move.
    if (e.prefix == FtnFlowPrefix::kNone) {
      ++report.left;
      return;
    }
    const int error = MoveAside(e.path);
    if (error == 0) {
      ++report.movedAside;
    } else if (!Gone(error)) {
      Failed(report, error);
    }
    return;
  }
  switch (e.prefix) {
    case FtnFlowPrefix::kNone: ++report.left; return;
    case FtnFlowPrefix::kDelete: dos_erase(e.path); break;
    case FtnFlowPrefix::kTruncate: dos_truncate(e.path); break;
  }
  const int error = dos_io_result();
  if (error != 0 && !Gone(error)) {
    Failed(report, error);
  } else if (e.prefix == FtnFlowPrefix::kDelete) {
    ++report.deleted;
  } else {
    ++report.truncated;
  }
}

}  // namespace

// ---- Where the point's mail waits --------------------------------------------------

bool FtnPointOutboundOf(std::string_view outbound, const FtnAddress& point, std::uint16_t ownZone,
                        FtnPointOutbound& out) {
  if (point.point == 0) return false;
  const ShortString suffix = FtnBsoOutboundSuffix(point.zone, ownZone != 0 ? ownZone : point.zone);
  const ShortString entry = FtnBsoEntryName(point);
  // The base with its longest extension (".bsy", ".flo") must fit.
  ShortString prefix;
  if (!DirectoryPrefix(outbound, suffix.size() + entry.size() + 4, prefix)) return false;
  const std::string_view dir = Trimmed(outbound);
  FtnPointOutbound result;
  result.outbound = ShortString(dir);
  result.directory = ShortString(dir);
  result.directory.Append(suffix);
  result.directory.Append('/');
  result.directory.Append(FtnBsoNodeName(point.Boss()));
  result.directory.Append(".pnt");
  result.base = ShortString(dir);
  result.base.Append(suffix);
  result.base.Append('/');
  result.base.Append(entry);
  out = result;
  return true;
}

// ---- The busy flag ----------------------------------------------------------------

FtnBusyResult FtnTakeBusy(const FtnPointOutbound& where, FtnBusyFlag& flag) {
  flag = FtnBusyFlag{};
  flag.path = where.base;
  flag.path.Append(".bsy");
  DosBlockFile file;
  dos_block_create_new(file, flag.path);
  const int error = dos_io_result();
  if (error == 0) {
    // An empty flag says all a flag must say (FTS-5005 allows a line, none
    // of the tools needs one).
    dos_block_close(file);
    flag.held = true;
    return FtnBusyResult::kTaken;
  }
  if (error == kDosFileExists) {
    DosSearch found;
    dos_find_first(found, flag.path, kDosAttrHidden | kDosAttrSystem | kDosAttrDirectory);
    if (dos_io_result() == 0) flag.heldSince = found.time;
    dos_find_close(found);
    return FtnBusyResult::kBusy;
  }
  if (error == kDosPathNotFound) {
    const std::uint8_t attr = dos_get_file_attr(where.outbound);
    if (dos_io_result() != 0 || (attr & kDosAttrDirectory) == 0) return FtnBusyResult::kNoOutbound;
    return FtnBusyResult::kNoMail;
  }
  flag.dosError = error;
  return FtnBusyResult::kRefused;
}

int FtnReleaseBusy(FtnBusyFlag& flag) {
  if (!flag.held) return 0;
  flag.held = false;
  dos_erase(flag.path);
  return dos_io_result();
}

// ---- The flow files ---------------------------------------------------------------

FtnFlowScan FtnPointMail::Scan(const FtnPointOutbound& where, const FtnBusyFlag& flag) {
  FtnFlowScan scan;
  count_ = 0;
  scanned_ = false;
  // The flow files are the mailer's while another program holds the flag.
  if (!flag.held) {
    scan.dosError = kDosAccessDenied;
    return scan;
  }
  base_ = where.base;
  for (char flavour : kFtnFlowFlavours) {
    FlowLines lines;
    const int error = lines.Open(FlowPath(base_, flavour));
    if (error == kDosFileNotFound) continue;
    if (error != 0) {
      if (scan.dosError == 0) scan.dosError = error;
      continue;
    }
    ++scan.flowFiles;
    FlowLine line;
    std::uint32_t number = 0;
    while (lines.Next(line)) {
      ++number;
      FtnFlowEntry e;
      const LineUse use = Classify(line, e);
      if (use == LineUse::kBlank) continue;
      if (use == LineUse::kSent) {
        ++scan.sent;
        continue;
      }
      if (count_ == kFtnFlowEntriesMax) {
        scan.more = true;
        break;
      }
      e.flavour = flavour;
      e.line = number;
      entries_[count_++] = e;
      if (e.kind == FtnFlowKind::kPacket) {
        ++scan.packets;
      } else {
        ++scan.others;
      }
    }
    if (lines.error() != 0 && scan.dosError == 0) scan.dosError = lines.error();
  }
  scanned_ = true;
  return scan;
}

void FtnPointMail::Mark(std::size_t i, FtnPacketFate fate) {
  if (i < count_ && entries_[i].kind == FtnFlowKind::kPacket) entries_[i].fate = fate;
}

FtnFlowFinish FtnPointMail::Finish() {
  FtnFlowFinish report;
  if (!scanned_) return report;
  scanned_ = false;
  std::size_t next = 0;
  for (char flavour : kFtnFlowFlavours) {
    const std::size_t first = next;
    while (next < count_ && entries_[next].flavour == flavour) ++next;
    const ShortString path = FlowPath(base_, flavour);
    FlowLines lines;
    const int error = lines.Open(path);
    if (error == kDosFileNotFound) {
      for (std::size_t i = first; i < next; ++i) CarryOut(entries_[i], report);
      continue;
    }
    if (error != 0) {
      // What its lines ask is not carried out either: the packets stay
      // named, and are read again next time, rather than lost.
      Failed(report, error);
      continue;
    }
    // The flow file first: a visit cut short between the two leaves a
    // packet nobody names, never one named twice and read again.
    FlowLine line;
    std::uint32_t number = 0;
    std::size_t at = first;
    std::size_t kept = 0;
    std::size_t dropped = 0;
    while (lines.Next(line)) {
      ++number;
      FtnFlowEntry e;
      const LineUse use = Classify(line, e);
      bool keep = use == LineUse::kEntry;
      if (keep && at < next && entries_[at].line == number) keep = entries_[at++].fate == FtnPacketFate::kLeft;
      (keep ? kept : dropped) += 1;
    }
    if (lines.error() != 0) {
      Failed(report, lines.error());
      continue;
    }
    if (kept == 0) {
      dos_erase(path);
      if (const int e = dos_io_result(); e != 0 && !Gone(e)) {
        Failed(report, e);
        continue;
      }
      ++report.flowRemoved;
    } else if (dropped > 0) {
      // Written anew with the lines still to do, each as it was, and
      // renamed over the old one: a mailer never reads half of it.
      Replacement replacement;
      dos_text_create_replacement(replacement, path);
      FlowLines again;
      int failed = dos_io_result();
      if (failed == 0) failed = again.Open(path);
      number = 0;
      at = first;
      while (failed == 0 && again.Next(line)) {
        ++number;
        FtnFlowEntry e;
        bool keep = Classify(line, e) == LineUse::kEntry;
        if (keep && at < next && entries_[at].line == number) keep = entries_[at++].fate == FtnPacketFate::kLeft;
        if (!keep) continue;
        if (!again.CopyTo(replacement.file, line.start, line.end)) break;
        // A last line without its end gets one, so that a line the tosser
        // appends later starts on its own.
        if (!line.ended) dos_text_write(replacement.file, ShortString("\n"));
      }
      if (failed == 0) failed = again.error();
      if (failed == 0) failed = dos_io_result();
      if (failed != 0) {
        dos_text_discard_replacement(replacement);
        dos_io_result();
        Failed(report, failed);
        continue;
      }
      again.Close();
      dos_text_commit_replacement(replacement, path);
      if (const int e = dos_io_result(); e != 0) {
        Failed(report, e);
        continue;
      }
      ++report.flowRewritten;
    }
    for (std::size_t i = first; i < next; ++i) CarryOut(entries_[i], report);
  }
  count_ = 0;
  return report;
}

// ---- A packet file as the reader's bytes ---------------------------------------------

int FtnFileSource::Open(const ShortString& path) {
  Close();
  at_ = 0;
  dos_block_open_read(file_, path);
  error_ = dos_io_result();
  return error_;
}

void FtnFileSource::Close() {
  if (file_.fd >= 0) dos_block_close(file_);
}

std::size_t FtnFileSource::Read(std::uint8_t* out, std::size_t max) {
  if (file_.fd < 0 || error_ != 0 || at_ >= file_.size) return 0;
  const std::int64_t left = file_.size - at_;
  const std::size_t n = left < static_cast<std::int64_t>(max) ? static_cast<std::size_t>(left) : max;
  dos_block_read(file_, at_, out, n);
  if ((error_ = dos_io_result()) != 0) return 0;
  at_ += static_cast<std::int64_t>(n);
  return n;
}

// ---- Packets out ------------------------------------------------------------------

namespace {

// What a new packet file is filled with: bytes in memory, or a file copied.
struct Content {
  std::span<const std::uint8_t> bytes;
  DosBlockFile* from = nullptr;
};

void WriteContent(DosBlockFile& out, const Content& content) {
  if (content.from == nullptr) {
    dos_block_write(out, 0, content.bytes.data(), content.bytes.size());
    return;
  }
  std::uint8_t chunk[4096];
  for (std::int64_t at = 0; at < content.from->size && !dos_error_pending();) {
    const std::int64_t left = content.from->size - at;
    const std::size_t n =
        left < static_cast<std::int64_t>(sizeof chunk) ? static_cast<std::size_t>(left) : sizeof chunk;
    dos_block_read(*content.from, at, chunk, n);
    dos_block_write(out, at, chunk, n);
    at += static_cast<std::int64_t>(n);
  }
}

// Renames from to the first free <8 hex>.pkt in dir from number on; 0, 80
// when every name tried is taken, or the DOS error number.
int RenameToFreeName(const ShortString& from, const ShortString& dir, std::uint32_t number, std::uint32_t tries,
                     ShortString& written) {
  int error = kDosFileExists;
  for (std::uint32_t i = 0; i < tries && error == kDosFileExists; ++i) {
    const ShortString name = Numbered(dir, number + i, ".pkt");
    dos_rename(from, name);
    error = dos_io_result();
    if (error == 0) written = name;
  }
  return error;
}

int Place(std::string_view directory, const Content& content, std::uint32_t number, ShortString& written) {
  ShortString dir;
  if (!DirectoryPrefix(directory, kNumberedRoom, dir)) return kDosPathNotFound;
  for (std::uint32_t i = 0; i < kFtnPacketNameTries; ++i) {
    const ShortString temp = Numbered(dir, number + i, ".tmp");
    DosBlockFile file;
    dos_block_create_new(file, temp);
    int error = dos_io_result();
    if (error == kDosFileExists) continue;
    if (error != 0) return error;
    WriteContent(file, content);
    dos_block_commit(file);
    error = dos_io_result();
    dos_block_close(file);
    if (error == 0) error = RenameToFreeName(temp, dir, number + i, kFtnPacketNameTries - i, written);
    if (error != 0) {
      dos_erase(temp);
      dos_io_result();
    }
    return error;
  }
  return kDosFileExists;
}

// One queued packet into the inbound.
int MoveQueued(const ShortString& queueDir, const ShortString& name, std::string_view inbound) {
  ShortString from = queueDir;
  from.Append(name);
  std::uint32_t number = 0;
  ParseHex8(name.view(), number);
  ShortString inboundDir;
  if (!DirectoryPrefix(inbound, kNumberedRoom, inboundDir)) return kDosPathNotFound;
  // On one file system the queued file, whole and on the disk since it was
  // queued, takes its name in the inbound at once.
  ShortString written;
  int error = RenameToFreeName(from, inboundDir, number, kFtnPacketNameTries, written);
  if (error != kDosNotSameDevice) return error;
  DosBlockFile source;
  dos_block_open_read(source, from);
  if ((error = dos_io_result()) != 0) return error;
  Content content;
  content.from = &source;
  error = Place(inbound, content, number, written);
  dos_block_close(source);
  if (error != 0) return error;
  dos_erase(from);
  return dos_io_result();
}

struct Queued {
  ShortString name;
  std::int64_t time = 0;
};

bool Older(const Queued& a, std::int64_t time, const ShortString& name) {
  if (a.time != time) return a.time < time;
  return a.name.view() < name.view();
}

// The lock that lets one node at a time flush the queue: "flush.lock" in
// the queue's directory.
constexpr const char* kQueueLockName = "flush";

// The oldest queued packets of one pass; a longer queue takes more passes.
constexpr std::size_t kQueueBatch = 32;
constinit Queued queueBatch[kQueueBatch];

}  // namespace

int FtnPutPacket(std::string_view dir, std::span<const std::uint8_t> bytes, std::uint32_t number,
                 ShortString& written) {
  Content content;
  content.bytes = bytes;
  return Place(dir, content, number, written);
}

FtnSent FtnSendPacket(std::span<const std::uint8_t> bytes, std::uint32_t number, std::string_view inbound,
                      std::string_view queue) {
  FtnSent sent;
  sent.inboundError = FtnPutPacket(inbound, bytes, number, sent.path);
  if (sent.inboundError == 0) {
    sent.result = FtnSendResult::kInbound;
    return sent;
  }
  sent.path.clear();
  sent.queueError = FtnPutPacket(queue, bytes, number, sent.path);
  if (sent.queueError == kDosPathNotFound) {
    // The queue is the door's own: made when it is first needed.
    ShortString dir;
    if (DirectoryPrefix(queue, kNumberedRoom, dir)) {
      dos_make_dir(ShortString(Trimmed(queue)));
      dos_io_result();
      sent.queueError = FtnPutPacket(queue, bytes, number, sent.path);
    }
  }
  if (sent.queueError == 0) {
    sent.result = FtnSendResult::kQueued;
  } else {
    sent.path.clear();
    sent.result = FtnSendResult::kFailed;
  }
  return sent;
}

FtnFlushReport FtnFlushQueue(std::string_view queue, std::string_view inbound) {
  FtnFlushReport report;
  ShortString queueDir;
  if (!DirectoryPrefix(queue, kNumberedRoom, queueDir)) {
    report.dosError = kDosPathNotFound;
    return report;
  }
  // Nothing was ever queued: no lock made for it.
  const std::uint8_t attr = dos_get_file_attr(ShortString(Trimmed(queue)));
  if (const int error = dos_io_result(); error != 0 || (attr & kDosAttrDirectory) == 0) {
    // A directory that is missing is a path not found, even where its
    // parent is there.
    report.dosError = error != 0 && !Gone(error) ? error : kDosPathNotFound;
    return report;
  }
  // Every node of the board flushes the one queue: one at a time, or a
  // packet copied to another file system by two of them would reach the
  // tosser twice. A node that finds another at it leaves the queue to it.
  ShortString lockName = queueDir;
  lockName.Append(kQueueLockName);
  UpdateLock lock;
  const UpdateLockResult locked = update_lock_acquire(lock, lockName, [](void*) { return false; });
  if (locked != UpdateLockResult::Taken) {
    report.busy = locked == UpdateLockResult::Busy;
    report.dosError = dos_io_result();
    return report;
  }
  for (;;) {
    std::size_t count = 0;
    std::size_t total = 0;
    DosSearch search;
    ShortString pattern = queueDir;
    pattern.Append("*.pkt");
    dos_find_first(search, pattern);
    int error;
    while ((error = dos_io_result()) == 0) {
      ++total;
      // Kept in order, the oldest kQueueBatch of them.
      std::size_t at = count;
      while (at > 0 && !Older(queueBatch[at - 1], search.time, search.name)) --at;
      if (at < kQueueBatch) {
        const std::size_t last = count < kQueueBatch ? count : kQueueBatch - 1;
        for (std::size_t i = last; i > at; --i) queueBatch[i] = queueBatch[i - 1];
        queueBatch[at].name = search.name;
        queueBatch[at].time = search.time;
        if (count < kQueueBatch) ++count;
      }
      dos_find_next(search);
    }
    dos_find_close(search);
    if (error != kDosNoMoreFiles) {
      report.dosError = error;
      return report;
    }
    for (std::size_t i = 0; i < count; ++i) {
      const int e = MoveQueued(queueDir, queueBatch[i].name, inbound);
      // One the sysop took away meanwhile is not waiting any more.
      if (e == kDosFileNotFound) continue;
      if (e != 0) {
        report.dosError = e;
        report.left = total - i;
        return report;
      }
      ++report.moved;
    }
    if (total <= kQueueBatch) return report;
  }
}
