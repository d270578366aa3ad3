// An import of InterBBS one-liners as the boss's tosser hands them to the
// door's point: packets of 1,000 messages each (from forty boards, each
// message with its own MSGID, poster and time of the last day; some with
// pipe codes, some in UTF-8, some of two Oneliner lines, every one with the
// SEEN-BY and PATH a tosser adds), read through FtnFileSource into a
// scratch wall by ImportPacket, with the settings a tavrel-wall.toml's
// [net] section gives (the password in a file of mode 0600). Each import
// runs in a process of its own, as `tavrel-wallctl net import` would, so
// its peak memory is its own: 1,000, 10,000 and 100,000 messages with no
// cap of lines an hour (all of them are taken), the same 10,000 again into
// the same wall, and 10,000 under the default cap. The scratch wall is on
// the disk the bench was built on, where a sysop's wall would be.
//
//   net_import_bench [runs of the 10,000, default 5]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/civil_time.h"
#include "platform/dos/dos.h"
#include "wall/interbbs.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/net/ftn_packet.h"
#include "wall/net/ftn_transport.h"
#include "wall/program_state.h"
#include "wall/settings.h"

namespace {

constexpr double kTimeLimitMs = 1000.0;
// What the import may add to its peak after its first 1,000 messages: the
// network's state filling its fixed arrays (4,096 keys seen, 1,024
// arrivals: 48 KiB) and a page or two; never anything that follows the
// count.
constexpr long kGrowthLimitKiB = 64;
constexpr int kPerPacket = 1000;
constexpr int kBoards = 40;
constexpr const char* kPassword = "PW";

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

FtnAddress Address(const std::string& text) {
  FtnAddress a;
  if (!FtnParseAddress(text, a)) {
    std::fprintf(stderr, "net_import_bench: %s is no address\n", text.c_str());
    std::exit(1);
  }
  return a;
}

// ---- The packets ---------------------------------------------------------------

std::string Comment(long i) {
  // Between 12 and 74 characters, as callers write them.
  static const char kWords[] = "greetings from the far end of the line, the modems are singing tonight ";
  std::string text = "post " + std::to_string(i) + ": ";
  if (i % 10 == 3) text = "|14post " + std::to_string(i) + "|07: ";
  const std::size_t length = 12 + static_cast<std::size_t>((i * 37) % 63);
  for (std::size_t k = 0; text.size() < length; ++k) text += kWords[k % (sizeof kWords - 1)];
  text.resize(length);
  while (text.back() == ' ') text.pop_back();
  return text;
}

struct Generated {
  std::int64_t oldest = 0;
  std::int64_t newest = 0;
  std::uintmax_t bytes = 0;
};

// Message i of the run: board, poster, MSGID, time (one a second, up to
// the moment the packets are made; every ninth a late one, two hours
// older), and its text as the other board's wall wrote it, then as the
// boss's tosser passed it on.
bool AddMessage(FtnPacketWriter& writer, long i, long total, std::int64_t made, Generated& g) {
  const int board = static_cast<int>((i * 7) % kBoards);
  const std::string source = "Board " + std::to_string(board) + " BBS";
  const std::string from = "2:" + std::to_string(251 + board / 10) + "/" + std::to_string(10 + board % 10);
  const std::string author = "Caller " + std::to_string((i * 7919) % 50021);
  const int tzutc = (board % 5 - 2) * 60;
  std::int64_t utc = made - (total - i);
  if (i % 9 == 4) utc -= 2 * 3600;
  g.oldest = g.oldest == 0 ? utc : std::min(g.oldest, utc);
  g.newest = std::max(g.newest, utc);
  std::string comment = Comment(i);
  const bool utf8 = i % 13 == 5;
  if (utf8) comment.replace(0, 4, "caf\xC3\xA9");

  FtnEchoFields echo;
  echo.area = "IBBS_BENCH";
  echo.msgIdAddress = Address(from);
  echo.msgIdSerial = 0x10000000u + static_cast<std::uint32_t>(i);
  echo.tzutcMinutes = tzutc;
  echo.chrs = utf8 ? "UTF-8 4" : "CP437 2";
  echo.tear = "Other Wall";
  echo.originText = source;
  echo.originAddress = echo.msgIdAddress;
  std::array<char, 2048> buffer{};
  FtnTextBuilder body(buffer);
  body.Begin(echo);
  body.Line("Author: " + author);
  body.Line("Source: " + source);
  std::string_view values[2];
  const std::size_t count = FtnSplitOneliner(comment, values);
  for (std::size_t v = 0; v < count; ++v) body.Line("Oneliner: " + std::string(values[v]));
  if (count == 0 || !body.End(echo)) return false;
  std::string text(body.text());
  text += "SEEN-BY: 250/1 " + std::to_string(251 + board / 10) + "/" + std::to_string(10 + board % 10) + "\r";
  text += "\x01PATH: " + from.substr(2) + " 250/1\r";

  FtnMessageHeader m;
  m.origNet = 250;
  m.origNode = 1;
  m.destNet = 250;
  m.destNode = 1;
  m.written = CivilTimeOf(utc + tzutc * 60);
  m.toName = kOnelinerTo;
  m.fromName = author;
  m.subject = kOnelinerSubject;
  return writer.Add(m, text);
}

// Packets of kPerPacket messages from the boss to the point, as
// <dir>/<number>.pkt from 00000001 on.
bool WritePackets(const fs::path& dir, int packets, std::int64_t made, Generated& g) {
  fs::create_directory(dir);
  std::vector<std::uint8_t> buffer(2 << 20);
  const long total = static_cast<long>(packets) * kPerPacket;
  for (int p = 0; p < packets; ++p) {
    FtnPacketWriter writer(buffer);
    FtnPacketHeader header;
    header.orig = Address("2:250/1");
    header.dest = Address("2:250/1.5");
    header.created = CivilTimeOf(made);
    header.password = kPassword;
    if (!writer.Begin(header)) return false;
    for (long i = static_cast<long>(p) * kPerPacket; i < static_cast<long>(p + 1) * kPerPacket; ++i) {
      if (!AddMessage(writer, i, total, made, g)) return false;
    }
    if (!writer.Finish()) return false;
    char name[16];
    std::snprintf(name, sizeof name, "%08x.pkt", p + 1);
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(writer.bytes().data()),
              static_cast<std::streamsize>(writer.bytes().size()));
    if (!out) return false;
    g.bytes += writer.bytes().size();
  }
  return true;
}

// ---- One import, in a process of its own ------------------------------------------

struct Memory {
  long hwmKiB = 0;     // VmHWM
  long rssKiB = 0;     // VmRSS
  long maxrssKiB = 0;  // getrusage's ru_maxrss
};

Memory MemoryNow() {
  Memory m;
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmHWM:", 0) == 0) m.hwmKiB = std::atol(line.c_str() + 6);
    if (line.rfind("VmRSS:", 0) == 0) m.rssKiB = std::atol(line.c_str() + 6);
  }
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  m.maxrssKiB = usage.ru_maxrss;
  return m;
}

// In the wall's directory, with its tavrel-wall.toml: the packets
// 1..packets of dir, each through FtnFileSource as the import command reads
// the packets a flow file names. Prints its figures as "name value" lines.
int ImportChild(const char* wall, const char* dir, int packets) {
  if (chdir(wall) != 0) {
    std::perror("net_import_bench: chdir");
    return 1;
  }
  unsetenv(kSettingsVariable);
  LoadSettings();
  for (const std::string& problem : settings.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (!settings.net.enabled || !settings.problems.empty()) return 3;
  const Memory before = MemoryNow();
  NetImportCounts counts;
  int damaged = 0;
  int errors = 0;
  const std::int64_t now = dos_utc_now();
  const auto start = Clock::now();
  for (int p = 1; p <= packets; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "/%08x.pkt", p);
    ShortString path(dir);
    path.Append(name);
    FtnFileSource source;
    if (source.Open(path) != 0) {
      ++errors;
      continue;
    }
    bool cut = false;
    if (ImportPacket(settings.net, source, now, counts, cut) != 0) ++errors;
    damaged += cut ? 1 : 0;
    // The peak so far, after 1,000, 10,000, 100,000 ... messages.
    if (p == 1 || p == 10 || p == 100) std::printf("hwmAt%d %ld\n", p * kPerPacket, MemoryNow().hwmKiB);
  }
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  const Memory after = MemoryNow();
  std::printf("ms %.3f\nerrors %d\ndamaged %d\n", ms, errors, damaged);
  std::printf("packets %d\nrefused %d\nmessages %d\ntaken %d\nonWall %d\nduplicates %d\n", counts.packets,
              counts.refusedPackets, counts.messages, counts.taken, counts.onWall, counts.duplicates);
  std::printf(
      "otherArea %d\nnotOneliner %d\ntwits %d\ntooOld %d\noverCap %d\nclamped %d\nbeforeSeen %d\nwriteErrors %d\n",
      counts.otherArea, counts.notOneliner, counts.twits, counts.tooOld, counts.overCap, counts.clamped,
      counts.beforeSeen, counts.writeErrors);
  std::printf("hwmBefore %ld\nrssBefore %ld\nmaxrssBefore %ld\n", before.hwmKiB, before.rssKiB, before.maxrssKiB);
  std::printf("hwmAfter %ld\nrssAfter %ld\nmaxrssAfter %ld\n", after.hwmKiB, after.rssKiB, after.maxrssKiB);
  return 0;
}

// ---- The runs ---------------------------------------------------------------------

using Figures = std::map<std::string, double>;

// A scratch wall: eleven old lines, an empty log, and the settings.
void MakeWall(const fs::path& wall, const fs::path& scratch, bool capped) {
  fs::create_directories(wall);
  std::ofstream lines(wall / "wall.dat", std::ios::binary);
  for (int i = 0; i < kWallLinesKept; ++i) lines << "a line of the wall as it was, number " << i << "\r\n";
  std::ofstream(wall / "user.log", std::ios::binary).close();
  std::ofstream toml(wall / kSettingsFile, std::ios::binary);
  toml << "[net]\npoint = \"2:250/1.5\"\nboss = \"2:250/1\"\narea = \"ibbs_bench\"\n"
       << "inbound = \"" << (scratch / "inbound").string() << "\"\n"
       << "outbound = \"" << (scratch / "outbound").string() << "\"\n"
       << "password_file = \"" << (scratch / "net.password").string() << "\"\n"
       << "board = \"Bench BBS\"\n"
       << (capped ? "" : "lines_per_hour = 0\n");
}

Figures Import(const fs::path& wall, const fs::path& packets, int count) {
  int out[2];
  if (pipe(out) != 0) {
    std::perror("net_import_bench: pipe");
    std::exit(1);
  }
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const std::string wall_s = wall.string(), packets_s = packets.string(), count_s = std::to_string(count / kPerPacket);
  const pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    if (dup2(out[1], 1) < 0) _exit(126);
    execl(self.c_str(), self.c_str(), "--import", wall_s.c_str(), packets_s.c_str(), count_s.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "net_import_bench: the import of %d messages ended with status %d\n", count, status);
    std::exit(1);
  }
  Figures f;
  std::istringstream lines(text);
  std::string name;
  double value = 0;
  while (lines >> name >> value) f[name] = value;
  return f;
}

long Whole(const Figures& f, const char* name) { return static_cast<long>(f.at(name)); }

void PrintCounts(const Figures& f) {
  std::printf(
      "      counts: %ld packets, %ld messages: %ld taken (%ld onto the wall), %ld duplicates, %ld over the cap, %ld "
      "older than the seen set",
      Whole(f, "packets"), Whole(f, "messages"), Whole(f, "taken"), Whole(f, "onWall"), Whole(f, "duplicates"),
      Whole(f, "overCap"), Whole(f, "beforeSeen"));
  const long other = Whole(f, "refused") + Whole(f, "otherArea") + Whole(f, "notOneliner") + Whole(f, "twits") +
                     Whole(f, "tooOld") + Whole(f, "clamped") + Whole(f, "writeErrors") + Whole(f, "errors") +
                     Whole(f, "damaged");
  std::printf(", %ld anything else\n", other);
}

bool Row(const std::string& figure, double value, const char* unit, const std::string& limit, bool ok) {
  std::printf("  %-58s %9.1f %-3s  limit %-10s %s\n", figure.c_str(), value, unit, limit.c_str(), ok ? "ok" : "OVER");
  return ok;
}

void PrintMemory(const char* what, const Figures& f) {
  std::printf("    %-9s peak before -> after: VmHWM %5ld -> %5ld KiB, ru_maxrss %5ld -> %5ld KiB (VmRSS after %ld)\n",
              what, Whole(f, "hwmBefore"), Whole(f, "hwmAfter"), Whole(f, "maxrssBefore"), Whole(f, "maxrssAfter"),
              Whole(f, "rssAfter"));
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--import") == 0) return ImportChild(argv[2], argv[3], std::atoi(argv[4]));
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (runs < 1) {
    std::fprintf(stderr, "usage: net_import_bench [runs of the 10,000]\n");
    return 2;
  }
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  std::string pattern = (here / "net-import-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("net_import_bench: mkdtemp");
    return 1;
  }
  const fs::path scratch(pattern);
  struct statfs fs_info {};
  statfs(scratch.c_str(), &fs_info);
  const bool tmpfs = fs_info.f_type == 0x01021994;  // TMPFS_MAGIC
  fs::create_directory(scratch / "inbound");
  fs::create_directory(scratch / "outbound");
  {
    std::ofstream secret(scratch / "net.password", std::ios::binary);
    secret << kPassword << "\n";
  }
  chmod((scratch / "net.password").c_str(), 0600);

  const fs::path packets = scratch / "packets";
  Generated g;
  const std::int64_t made = dos_utc_now();
  if (!WritePackets(packets, 100, made, g)) {
    std::fprintf(stderr, "net_import_bench: a packet could not be made\n");
    fs::remove_all(scratch);
    return 1;
  }
  std::printf("an import of InterBBS one-liners on %s: packets of %d messages from %d boards (%.1f MB for 100,000),\n",
              tmpfs ? "tmpfs (durable writes cost nothing here)" : "the build's disk", kPerPacket, kBoards,
              static_cast<double>(g.bytes) / 1e6);
  std::printf("each import a process of its own, into a wall of its own\n");

  int serial = 0;
  const auto fresh = [&](bool capped) {
    const fs::path wall = scratch / ("wall-" + std::to_string(++serial));
    MakeWall(wall, scratch, capped);
    return wall;
  };
  bool ok = true;
  std::vector<double> ms;
  Figures ten;
  fs::path tenWall;
  for (int r = 0; r < runs; ++r) {
    tenWall = fresh(false);
    ten = Import(tenWall, packets, 10000);
    ms.push_back(ten.at("ms"));
  }
  const Figures again = Import(tenWall, packets, 10000);
  const Figures one = Import(fresh(false), packets, 1000);
  const Figures hundred = Import(fresh(false), packets, 100000);
  const Figures capped = Import(fresh(true), packets, 10000);

  const std::string limit = "< " + std::to_string(static_cast<int>(kTimeLimitMs / 1000)) + " s";
  std::printf("lines_per_hour = 0 (no cap):\n");
  const double median = Median(ms);
  ok &=
      Row("10,000 messages: time (median of " + std::to_string(runs) + ")", median, "ms", limit, median < kTimeLimitMs);
  PrintCounts(ten);
  Row("1,000 messages: time", one.at("ms"), "ms", "-", true);
  PrintCounts(one);
  Row("100,000 messages: time", hundred.at("ms"), "ms", "-", true);
  PrintCounts(hundred);
  Row("the same 10,000 again, into the same wall: time", again.at("ms"), "ms", limit, again.at("ms") < kTimeLimitMs);
  PrintCounts(again);
  if (Whole(again, "taken") > 0) {
    std::printf("      (%ld of them taken again: the seen set keeps the newest %d keys, fewer than the import's %d)\n",
                Whole(again, "taken"), kWallSeenMax, 10000);
  }
  std::printf("  memory of the importing process:\n");
  PrintMemory("1,000", one);
  PrintMemory("10,000", ten);
  PrintMemory("100,000", hundred);
  // Each process starts a little higher or lower (where the loader and
  // the C library put things), so the bound is held within one process:
  // the peak of the 100,000's import after its first 1,000 and at its end.
  const std::pair<const char*, const Figures*> sizes[] = {{"1,000", &one}, {"10,000", &ten}, {"100,000", &hundred}};
  for (const auto& [name, f] : sizes) {
    const long added = Whole(*f, "hwmAfter") - Whole(*f, "hwmBefore");
    Row(std::string("what the import adds to the peak (VmHWM), ") + name, static_cast<double>(added), "KiB", "-", true);
  }
  std::printf("    100,000   the peak (VmHWM) after 1,000, 10,000, 100,000 of them: %ld, %ld, %ld KiB\n",
              Whole(hundred, "hwmAt1000"), Whole(hundred, "hwmAt10000"), Whole(hundred, "hwmAt100000"));
  const long growth = Whole(hundred, "hwmAt100000") - Whole(hundred, "hwmAt1000");
  ok &= Row("growth of the peak from 1,000 to 100,000 messages", static_cast<double>(growth), "KiB",
            "<= " + std::to_string(kGrowthLimitKiB) + " KiB", growth <= kGrowthLimitKiB);
  std::printf("lines_per_hour = 10 (the default):\n");
  ok &= Row("10,000 messages: time", capped.at("ms"), "ms", limit, capped.at("ms") < kTimeLimitMs);
  PrintCounts(capped);
  PrintMemory("10,000", capped);
  fs::remove_all(scratch);
  std::printf("%s\n", ok ? "within the limits" : "OVER A LIMIT");
  return ok ? 0 : 1;
}
