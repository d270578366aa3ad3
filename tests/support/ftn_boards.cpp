/*
 * Runs two FidoNet nodes as real child processes on loopback, so that tests can pass mail between
 * them. The constructor finds both tools, makes passwords and directories, writes the
 * configuration of each board and starts one binkd server per board; the destructor stops them.
 * Mail then moves as files: WriteInbound drops a packet, Toss has crashmail sort it into message
 * areas and outbound, and Poll has binkd carry the outbound across. Queued, AreaMessages and the
 * log readers look at what that left on disk. Set-up failures land in error_, so ok() comes before
 * any other use.
 */
#include "tests/support/ftn_boards.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <netinet/in.h>
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Also the default zone in both configurations, and so the one whose outbound directory has no
// suffix in Queued.
constexpr std::uint16_t kZone = 2;
constexpr std::uint16_t kNet = 250;
constexpr std::uint16_t kPointNumber = 5;
// A toss or a poll on loopback takes well under a second; this only keeps
// a hung tool from holding the suite.
constexpr std::chrono::seconds kToolTime{30};

// Indexed by Board; names the board's directory in the scratch directory and labels its logs in
// Dump.
const char* const kNames[2] = {"a", "b"};

// The program in PATH, or where Debian installs a daemon (binkd is in
// /usr/sbin, which a user's PATH may leave out).
std::string FindProgram(const std::string& name) {
  std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "";
  // Added at the end, so that a program found in the user's own PATH wins.
  path += ":/usr/local/sbin:/usr/sbin:/sbin";
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // With PATH unset the list starts with a colon, which gives an empty first element; without
    // this test the candidate would be looked for in the root directory.
    if (dir.empty()) continue;
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// A file that cannot be opened reads as empty, so a log not written yet is simply "" to Toss and
// Dump.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the state is tested: a full disk may show only when the buffer is flushed.
  out.close();
  return static_cast<bool>(out);
}

// A configuration file holds the link's passwords: for its owner only.
bool WritePrivateFile(const std::string& path, std::string_view bytes) {
  if (!WriteFile(path, bytes)) return false;
  std::error_code ec;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
  return !ec;
}

// Letters and digits only: passwords go into both tools' configuration
// files between quotes and as one word.
std::string MakePassword(std::mt19937_64& random) {
  // 33 characters; l, 0 and 1 are left out.
  static constexpr char kChars[] = "abcdefghijkmnopqrstuvwxyz23456789";
  std::string p;
  // sizeof counts the closing NUL (34), so the index runs from 0 to 32 and never picks it. Eight
  // characters is what the password field of a packet header holds.
  for (int i = 0; i < 8; ++i) p += kChars[random() % (sizeof kChars - 1)];
  return p;
}

// A port on 127.0.0.1 that nothing listens on now: the kernel's choice for
// a socket bound to port 0.
int FreePort() {
  // The socket is closed again on return, so the number is only a hint and not a reservation; the
  // constructor retries for that reason. 0 means that no port could be had.
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    port = ntohs(a.sin_port);
  }
  close(s);
  return port;
}

// Whether the process listens on 127.0.0.1:port: the kernel's table names
// the socket, the process's descriptors show whether it is its own (a
// test connection would make the mailer log a failed session, and another
// test's mailer may have taken the port in the meantime).
bool ListeningBy(int port, pid_t pid) {
  std::ifstream tcp("/proc/net/tcp");
  std::string line;
  char want[32];
  std::snprintf(want, sizeof want, "0100007F:%04X", port);
  std::string inode;
  while (std::getline(tcp, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    // The inode is the tenth field; the ones before it are read only to get there. The heading
    // line passes through here too and matches nothing.
    fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
    if (local == want && state == "0A") break;  // 0A: TCP_LISTEN
    // Without this the inode of the table's last line would be left over after a search that found
    // nothing.
    inode.clear();
  }
  if (inode.empty()) return false;
  const std::string socket = "socket:[" + inode + "]";
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code link_ec;
    // A descriptor closed since the listing gives an empty path, which equals no socket name.
    if (fs::read_symlink(fd.path(), link_ec).string() == socket) return true;
  }
  return false;
}

long long NowSecond() { return static_cast<long long>(time(nullptr)); }

// Build and AreaMessages both name area directories through this, so TAVRELWALL is msg/tavrelwall
// for each. The cast to unsigned char is needed because tolower is undefined for negative values.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A child in its own working directory with its output in a file.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& output) {
  // Built before the fork, so the child allocates nothing. The pointers borrow from argv, which
  // outlives the exec.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = fork();
  // The parent leaves here, also with -1 when the fork failed; callers test for that.
  if (pid != 0) return pid;
  // Appending matters: the binkd server and every poll of the same board write to one binkd.out.
  const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
  // dup2 copies do not carry close-on-exec, so 0, 1 and 2 survive the exec while fd and null close
  // by themselves.
  if (fd < 0 || null < 0 || chdir(cwd.c_str()) != 0 || dup2(null, 0) < 0 || dup2(fd, 1) < 0 || dup2(fd, 2) < 0) {
    // _exit, since exit would flush the parent's copied stdio buffers and run its exit handlers a
    // second time.
    _exit(127);
  }
  // execv does not search PATH, so argv[0] has to be a path such as FindProgram returns.
  execv(args[0], args.data());
  _exit(127);
}

// The exit status, or -1 when the child had to be killed for its time.
int WaitFor(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    // waitpid has no time limit of its own, so it is asked every 2 ms without blocking.
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      // The killed child still has to be collected, or it would stay as a zombie.
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(milliseconds(2));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal is told as a shell does: SIGSEGV (11) gives 139.
  return 128 + WTERMSIG(status);
}

}  // namespace

std::string FtnBoards::Missing() {
  // Each name brings its own leading space, so with both missing the line reads "not installed:
  // binkd crashmail".
  std::string missing;
  if (FindProgram("binkd").empty()) missing += " binkd";
  if (FindProgram("crashmail").empty()) missing += " crashmail";
  if (missing.empty()) return "";
  return "FTN loopback skipped: not installed:" + missing + " (Debian: apt-get install binkd crashmail)";
}

FtnAddress FtnBoards::Node(Board b) const {
  FtnAddress a;
  a.zone = kZone;
  a.net = kNet;
  a.node = static_cast<std::uint16_t>(b == kA ? 1 : 2);
  return a;
}

FtnAddress FtnBoards::Point(Board b) const {
  FtnAddress a = Node(b);
  a.point = kPointNumber;
  return a;
}

std::string FtnBoards::Root(Board b) const { return boards_[b].root; }

FtnBoards::FtnBoards() {
  binkd_ = FindProgram("binkd");
  crashmail_ = FindProgram("crashmail");
  if (binkd_.empty() || crashmail_.empty()) {
    error_ = Missing();
    return;
  }
  std::mt19937_64 random(std::random_device{}());
  // These two are shared by both boards, because the two ends of a link must hold the same
  // password; the point passwords below differ from board to board.
  nodePassword_ = MakePassword(random);
  sessionPassword_ = MakePassword(random);
  for (Board b : {kA, kB}) {
    boards_[b].root = dir_.MakeDir(kNames[b]);
    boards_[b].pointPassword = MakePassword(random);
  }
  // A port found free may be taken before binkd binds it (by another
  // test's mailer): then both start again on new ones.
  for (int attempt = 0; attempt < 5; ++attempt) {
    boards_[kA].port = FreePort();
    // The first port's socket is already closed, so the kernel may hand out the same number again.
    // The test against 0 ends the loop when no socket can be had at all.
    do {
      boards_[kB].port = FreePort();
    } while (boards_[kB].port == boards_[kA].port && boards_[kA].port != 0);
    if (boards_[kA].port == 0 || boards_[kB].port == 0) {
      error_ = "no free port on 127.0.0.1";
      return;
    }
    // Both ports must be chosen before either board is built: each binkd.cfg names its own port
    // and the peer's.
    for (Board b : {kA, kB}) Build(b);
    if (!error_.empty()) return;
    if (StartMailer(kA) && StartMailer(kB)) return;
    // Also right when only A was tried: StopMailer returns at once for a board without a mailer.
    for (Board b : {kA, kB}) StopMailer(b);
  }
  error_ = "the mailers did not start\n" + Dump();
}

FtnBoards::~FtnBoards() {
  // This runs before the members are destroyed, so the servers have been stopped by the time dir_
  // goes.
  for (Board b : {kA, kB}) StopMailer(b);
}

// Runs again for each start attempt and rewrites both files with the new ports. The inbound and
// outbound directories are named in both files: that is where tosser and mailer hand mail to each
// other.
void FtnBoards::Build(Board b) {
  const BoardState& s = boards_[b];
  const std::string& r = s.root;
  for (const char* d : {"inbound", "insecure", "outbound", "temp", "create", "packets", "msg", "log", "partial"}) {
    dir_.MakeDir(std::string(kNames[b]) + "/" + d);
  }
  const std::string self(FtnAddressText(Node(b)).view());
  const std::string peer(FtnAddressText(Node(Other(b))).view());
  const std::string point(FtnAddressText(Point(b)).view());
  const std::string area = Lower(kArea);
  const char board = b == kA ? 'A' : 'B';

  // Absolute paths throughout: crashmail writes them into the flow files
  // the mailer reads.
  std::ostringstream prefs;
  // EXPORT belongs to the AREA line before it, so the echo's line has to stay directly above. The
  // peer's password is common to both boards, the point's is this board's own.
  prefs << "SYSOP \"Sysop " << board << "\"\n"
        << "LOGFILE \"" << r << "/log/crashmail.log\"\n"
        << "LOGLEVEL 4\n"
        << "DUPEFILE \"" << r << "/dupes\" 1000\n"
        << "DUPEMODE KILL\n"
        << "DEFAULTZONE " << kZone << "\n"
        << "INBOUND \"" << r << "/inbound\"\n"
        << "OUTBOUND \"" << r << "/outbound\"\n"
        << "TEMPDIR \"" << r << "/temp\"\n"
        << "CREATEPKTDIR \"" << r << "/create\"\n"
        << "PACKETDIR \"" << r << "/packets\"\n"
        << "STATSFILE \"" << r << "/crashmail.stats\"\n"
        << "AKA " << self << "\n"
        << "DOMAIN \"fidonet\"\n"
        // No packer: packets travel as they are.
        << "NODE " << peer << " \"\" \"" << nodePassword_ << "\"\n"
        << "NODE " << point << " \"\" \"" << s.pointPassword << "\"\n"
        << "NETMAIL \"NETMAIL\" " << self << " MSG \"" << r << "/msg/netmail\"\n"
        << "AREA \"BAD\" " << self << " MSG \"" << r << "/msg/bad\"\n"
        << "AREA \"" << kArea << "\" " << self << " MSG \"" << r << "/msg/" << area << "\"\n"
        << "EXPORT " << peer << " " << point << "\n";
  // Only recorded here; the constructor looks at error_ once both boards are built.
  if (!WritePrivateFile(r + "/crashmail.prefs", prefs.str())) error_ = "cannot write " + r + "/crashmail.prefs";

  // `listen` binds the one address given; `iport` would bind them all.
  std::ostringstream cfg;
  // The outbound path and zone given here are what Queued starts from. The node line carries the
  // peer's port, the listen line this board's.
  cfg << "domain fidonet " << r << "/outbound " << kZone << "\n"
      << "address " << self << "@fidonet\n"
      << "sysname \"Board " << board << "\"\n"
      << "location \"Loopback\"\n"
      << "sysop \"Sysop " << board << "\"\n"
      << "nodeinfo 115200,TCP,BINKP\n"
      << "log " << r << "/log/binkd.log\n"
      << "loglevel 4\n"
      << "listen 127.0.0.1:" << s.port << "\n"
      << "timeout 20s\n"
      << "connect-timeout 10s\n"
      << "inbound " << r << "/inbound\n"
      << "inbound-nonsecure " << r << "/insecure\n"
      << "temp-inbound " << r << "/partial\n"
      << "node " << peer << "@fidonet 127.0.0.1:" << boards_[Other(b)].port << " " << sessionPassword_ << "\n";
  if (!WritePrivateFile(r + "/binkd.cfg", cfg.str())) error_ = "cannot write " + r + "/binkd.cfg";
}

bool FtnBoards::StartMailer(Board b) {
  BoardState& s = boards_[b];
  // -s: the server only; calls out are the polls the tests make.
  s.mailer = Spawn({binkd_, "-s", s.root + "/binkd.cfg"}, s.root, s.root + "/log/binkd.out");
  if (s.mailer <= 0) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    // True only when this very child owns the listening socket, so another process on the port
    // does not count as a start.
    if (ListeningBy(s.port, s.mailer)) return true;
    int status = 0;
    if (waitpid(s.mailer, &status, WNOHANG) == s.mailer) {
      // The child has been collected, so its pid may be reused; -1 keeps StopMailer from
      // signalling a stranger.
      s.mailer = -1;
      return false;
    }
    std::this_thread::sleep_for(milliseconds(5));
  }
  // A mailer that runs but never listened is left to the constructor, which stops both.
  return false;
}

void FtnBoards::StopMailer(Board b) {
  BoardState& s = boards_[b];
  if (s.mailer <= 0) return;
  kill(s.mailer, SIGTERM);
  // A server that does not go within its time is killed there.
  WaitFor(s.mailer, std::chrono::seconds(5));
  s.mailer = -1;
}

int FtnBoards::Run(Board b, const std::vector<std::string>& argv, const std::string& output) {
  const pid_t pid = Spawn(argv, boards_[b].root, output);
  // -1 stands both for a failed fork here and for a tool killed after kToolTime.
  if (pid <= 0) return -1;
  return WaitFor(pid, kToolTime);
}

std::string FtnBoards::WriteInbound(Board b, std::string_view bytes) {
  const std::string inbound = boards_[b].root + "/inbound/";
  for (;;) {
    char name[16];
    // The counter is shared by both boards, so the first name is 7a000001 and no number is tried
    // twice. A name already present in the inbound is passed over for the next one.
    std::snprintf(name, sizeof name, "%08x", static_cast<unsigned>(0x7a000000u + ++packetCounter_));
    const std::string final_name = std::string(name) + ".pkt";
    if (fs::exists(inbound + final_name)) continue;
    // Tossers take *.pkt at any moment: the name comes last.
    const std::string temp = inbound + name + ".tmp";
    if (!WriteFile(temp, bytes)) return "";
    fs::rename(temp, inbound + final_name);
    return final_name;
  }
}

std::vector<std::string> FtnBoards::InboundFiles(Board b) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(boards_[b].root + "/inbound", ec)) names.push_back(e.path().filename());
  // Directory order is unspecified; sorting gives tests a stable list.
  std::sort(names.begin(), names.end());
  return names;
}

int FtnBoards::Toss(Board b) {
  // The loop below waits for the clock to leave the second in which the last toss ended: after an
  // end at second 100 the next starts at 101. The initial 0 lets a first toss go at once.
  BoardState& s = boards_[b];
  while (NowSecond() <= s.lastTossEnd) std::this_thread::sleep_for(milliseconds(5));
  const std::string log = s.root + "/log/crashmail.log";
  const std::size_t before = ReadFile(log).size();
  const int status =
      Run(b, {crashmail_, "SETTINGS", s.root + "/crashmail.prefs", "TOSS"}, s.root + "/log/crashmail.out");
  // Taken after the run, since a toss may cross into a later second than the one it began in.
  s.lastTossEnd = NowSecond();
  const std::string after = ReadFile(log);
  // Only the new part of the log: 1200 bytes before and 1500 after leave the last 300. A log that
  // shrank was started anew and is taken whole.
  s.lastTossLog = after.size() >= before ? after.substr(before) : after;
  return status;
}

int FtnBoards::Poll(Board from, Board to) {
  const BoardState& s = boards_[from];
  // A second, short-lived binkd on the caller's configuration; the server StartMailer left running
  // on the other board answers it.
  return Run(from, {binkd_, "-p", "-P", std::string(FtnAddressText(Node(to)).view()), s.root + "/binkd.cfg"},
             s.root + "/log/binkd.out");
}

std::vector<std::string> FtnBoards::Queued(Board b, const FtnAddress& to) const {
  std::string base = boards_[b].root + "/outbound";
  if (to.zone != kZone) base += std::string(FtnBsoZoneExtension(to.zone).view());
  // In Binkley-style naming net and node are four hex digits each: 2:250/1 is 00fa0001, and its
  // point 5 is 00fa0001.pnt/00000005.
  base += "/" + std::string(FtnBsoEntryName(to).view());
  std::vector<std::string> files;
  // Immediate, crash, direct, normal and hold. A flow file that does not exist yields no lines.
  for (const char* flavour : {".ilo", ".clo", ".dlo", ".flo", ".hlo"}) {
    std::ifstream flo(base + flavour);
    std::string line;
    while (std::getline(flo, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '~' || line[0] == '!') continue;
      // The prefix tells the mailer what to do with the file after sending. The configured paths
      // are absolute, so a line without a prefix starts with a slash and stays whole.
      if (line[0] == '^' || line[0] == '#' || line[0] == '-' || line[0] == '@') line.erase(0, 1);
      files.push_back(line);
    }
  }
  return files;
}

std::vector<std::string> FtnBoards::ReadPointPackets(Board b) const {
  std::vector<std::string> packets;
  // A packet that is named but gone gives an empty string, so the result keeps the order and
  // length of PointPackets.
  for (const std::string& path : PointPackets(b)) packets.push_back(ReadFile(path));
  return packets;
}

int FtnBoards::AreaMessages(Board b, std::string_view area) const {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(boards_[b].root + "/msg/" + Lower(area), ec)) {
    // The MSG format keeps one file per message, so counting files counts messages; a missing
    // directory counts as 0.
    if (e.path().extension() == ".msg") ++n;
  }
  return n;
}

std::string FtnBoards::TosserLog(Board b) const { return ReadFile(boards_[b].root + "/log/crashmail.log"); }

std::string FtnBoards::MailerLog(Board b) const { return ReadFile(boards_[b].root + "/log/binkd.log"); }

std::string FtnBoards::Dump() const {
  std::string out;
  for (Board b : {kA, kB}) {
    const std::string& r = boards_[b].root;
    out += std::string("==== board ") + kNames[b] + " crashmail.log\n" + TosserLog(b);
    out += std::string("==== board ") + kNames[b] + " crashmail.out\n" + ReadFile(r + "/log/crashmail.out");
    out += std::string("==== board ") + kNames[b] + " binkd.log\n" + MailerLog(b);
    out += std::string("==== board ") + kNames[b] + " binkd.out\n" + ReadFile(r + "/log/binkd.out");
  }
  return out;
}

void FtnBoardsTest::SetUp() {
  const std::string missing = FtnBoards::Missing();
  // The skip returns from SetUp with boards_ still empty, and gtest then does not run the test
  // body. A derived SetUp that calls this one has to check for a skip or failure before it uses
  // boards().
  if (!missing.empty()) GTEST_SKIP() << missing;
  boards_.emplace();
  ASSERT_TRUE(boards_->ok()) << boards_->error();
}
