// What wall.meta costs a post: the store's change as the door makes it
// (the oldest line out, the comment in with its poster, time and node, the
// record in user.log made durable, the new files renamed into place), with
// wall.meta and without it, in turn, in a scratch directory on the disk the
// bench was built on (where a sysop's wall would be; on tmpfs the durable
// writes would cost nothing). A post comes every half hour of the clock the
// posts are stamped with, a busy board's 48 a day in wall.meta's history.
//
// Then what networking adds to the door's own post (PostComment, as a
// caller's comment reaches it): the same posts, in turn, with a
// tavrel-wall.toml holding a [net] section (the password in a file of mode
// 0600, the tosser's inbound and outbound in the scratch directory) and
// with one without it. With it, a post also takes its MSGID under the lock,
// takes its place on the wall by time, and goes to the inbound as a packet
// made durable before it is named; the tosser's taking the packets away is
// done between rounds, untimed.
//
//   post_bench [rounds, default 30] [posts a round, default 40]
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "doorkit/kit_state.h"
#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "wall/interbbs.h"
#include "wall/program_state.h"
#include "wall/settings.h"
#include "wall/store/dos_text_store.h"
#include "wall/wall_post.h"

namespace {

constexpr double kLimitPercent = 10.0;
constexpr double kNetLimitMs = 1.0;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kPostEveryMicros = 30LL * 60 * 1'000'000;
ManualClock manual;

struct Post {
  ShortString text;
  ShortString poster;
};

bool RotateIn(WallUpdate& update, void* context) {
  const Post& post = *static_cast<const Post*>(context);
  WallContent& wall = update.wall;
  for (int i = 0; i + 1 < kWallLinesKept; ++i) {
    wall.lines[i] = wall.lines[i + 1];
    wall.info[i] = wall.info[i + 1];
  }
  const std::int64_t now = dos_utc_now();
  manual.Advance(kPostEveryMicros);
  wall.lines[kWallLinesKept - 1] = post.text;
  wall.info[kWallLinesKept - 1] = PostedHere(post.poster, now, 3);
  update.record.kind = WallRecord::Kind::Post;
  update.record.poster = post.poster;
  update.record.text = post.text;
  update.record.time = now;
  return true;
}

// Milliseconds a post, over one round of posts.
double Round(DosTextStore& store, int posts, int& serial) {
  const auto start = Clock::now();
  for (int i = 0; i < posts; ++i) {
    Post post;
    post.text = ShortString(("a comment of about the usual length, number " + std::to_string(serial)).c_str());
    post.poster = ShortString(("Caller " + std::to_string(serial % 37)).c_str());
    ++serial;
    const WallUpdateResult result = store.Change(RotateIn, &post, nullptr, nullptr);
    if (result.outcome != WallUpdateResult::Outcome::Done) {
      std::fprintf(stderr, "post_bench: a post failed (DOS error %d)\n", result.error);
      std::exit(1);
    }
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / posts;
}

namespace fs = std::filesystem;

void MakeWall(const fs::path& d) {
  fs::create_directory(d);
  std::ofstream wall(d / "wall.dat", std::ios::binary);
  for (int i = 0; i < kWallLinesKept; ++i) wall << "a line of the wall as it was, number " << i << "\r\n";
  std::ofstream(d / "user.log", std::ios::binary).close();
}

// The door's settings in d: the same file but for the [net] section.
void WriteSettings(const fs::path& d, const fs::path& scratch, bool net) {
  std::ofstream toml(d / kSettingsFile, std::ios::binary);
  toml << "[caller]\nname = \"real\"\n";
  if (!net) return;
  toml << "\n[net]\npoint = \"2:250/1.5\"\nboss = \"2:250/1\"\narea = \"ibbs_bench\"\n"
       << "inbound = \"" << (scratch / "inbound").string() << "\"\n"
       << "outbound = \"" << (scratch / "outbound").string() << "\"\n"
       << "password_file = \"" << (scratch / "net.password").string() << "\"\n"
       << "board = \"Bench BBS\"\n";
}

// Milliseconds a post the door makes, over one round of posts, with the
// settings of the current directory.
double DoorRound(bool net, int posts, int& serial) {
  LoadSettings();
  for (const std::string& problem : settings.problems) std::fprintf(stderr, "%s\n", problem.c_str());
  if (settings.net.enabled != net || !settings.problems.empty()) {
    std::fprintf(stderr, "post_bench: the settings are not as meant (networking %s)\n", net ? "on" : "off");
    std::exit(1);
  }
  const auto start = Clock::now();
  for (int i = 0; i < posts; ++i) {
    PostComment(ShortString(("a comment of about the usual length, number " + std::to_string(serial)).c_str()));
    ++serial;
    manual.Advance(kPostEveryMicros);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / posts;
}

// What the tosser does between rounds: takes the packets. Every post must
// have sent one there.
void TakeThePackets(const fs::path& inbound, int posts) {
  int packets = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(inbound)) {
    packets += e.path().extension() == ".pkt" ? 1 : 0;
    fs::remove(e.path());
  }
  if (packets != posts) {
    std::fprintf(stderr, "post_bench: %d posts, %d packets in the inbound\n", posts, packets);
    std::exit(1);
  }
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 30;
  const int posts = argc > 2 ? std::atoi(argv[2]) : 40;
  if (rounds < 1 || posts < 1) {
    std::fprintf(stderr, "usage: post_bench [rounds] [posts a round]\n");
    return 2;
  }
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  char name[] = "post-bench-XXXXXX";
  const std::string dir = (here / name).string();
  std::vector<char> pattern(dir.begin(), dir.end());
  pattern.push_back('\0');
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("post_bench: mkdtemp");
    return 1;
  }
  const std::string scratch(pattern.data());
  const fs::path with = fs::path(scratch) / "with";
  const fs::path without = fs::path(scratch) / "without";
  MakeWall(with);
  MakeWall(without);
  struct statfs fs_info {};
  statfs(scratch.c_str(), &fs_info);
  const bool tmpfs = fs_info.f_type == 0x01021994;  // TMPFS_MAGIC

  clock_install(&manual);
  DosTextStore keeping(true);
  DosTextStore plain(false);
  std::vector<double> with_ms, without_ms;
  int serial_with = 0, serial_without = 0;
  // In turn, so that whatever else the disk does weighs on both alike.
  for (int r = 0; r < rounds; ++r) {
    fs::current_path(with);
    with_ms.push_back(Round(keeping, posts, serial_with));
    fs::current_path(without);
    without_ms.push_back(Round(plain, posts, serial_without));
  }
  const auto meta_bytes = fs::file_size(with / "wall.meta");
  fs::current_path(here);
  clock_install(nullptr);
  const double a = Median(with_ms);
  const double b = Median(without_ms);
  const double over = (a / b - 1.0) * 100.0;
  std::printf("a post on %s, %d rounds of %d posts, the median round's time a post:\n",
              tmpfs ? "tmpfs (durable writes cost nothing here)" : "the build's disk", rounds, posts);
  std::printf("  with wall.meta    %.3f ms (wall.meta at the end: %ju bytes)\n", a,
              static_cast<std::uintmax_t>(meta_bytes));
  std::printf("  without wall.meta %.3f ms\n", b);
  std::printf("  wall.meta costs   %+.1f %% (limit %+.1f %%)%s\n", over, kLimitPercent,
              over <= kLimitPercent ? "" : "  OVER THE LIMIT");

  const fs::path on = fs::path(scratch) / "net-on";
  const fs::path off = fs::path(scratch) / "net-off";
  const fs::path inbound = fs::path(scratch) / "inbound";
  fs::create_directory(inbound);
  fs::create_directory(fs::path(scratch) / "outbound");
  {
    std::ofstream secret(fs::path(scratch) / "net.password", std::ios::binary);
    secret << "PW\n";
  }
  chmod((fs::path(scratch) / "net.password").c_str(), 0600);
  MakeWall(on);
  MakeWall(off);
  WriteSettings(on, scratch, true);
  WriteSettings(off, scratch, false);
  unsetenv(kSettingsVariable);
  DoorInfo.userName = ShortString("Bench Caller");
  DoorInfo.nodeNumber = 3;
  clock_install(&manual);
  std::vector<double> on_ms, off_ms;
  int serial_on = 0, serial_off = 0;
  for (int r = 0; r < rounds; ++r) {
    // Which goes first changes every round.
    for (int k = 0; k < 2; ++k) {
      if ((k == 0) == (r % 2 == 0)) {
        fs::current_path(on);
        on_ms.push_back(DoorRound(true, posts, serial_on));
        TakeThePackets(inbound, posts);
      } else {
        fs::current_path(off);
        off_ms.push_back(DoorRound(false, posts, serial_off));
      }
    }
  }
  const bool queued = fs::exists(on / kNetQueueDir);
  fs::current_path(here);
  clock_install(nullptr);
  const double net_on = Median(on_ms);
  const double net_off = Median(off_ms);
  // Round by round, as the two ran side by side: the disk's pace drifts
  // over the run, and a difference of two medians would carry the drift.
  std::vector<double> differences;
  for (int r = 0; r < rounds; ++r) differences.push_back(on_ms[r] - off_ms[r]);
  const double adds = Median(differences);
  const bool net_ok = adds <= kNetLimitMs && !queued;
  std::printf("the door's post (PostComment), %d rounds of %d posts, in turn, the median round's time a post:\n",
              rounds, posts);
  std::printf("  networking on     %.3f ms (tavrel-wall.toml with [net]: each post's packet into the inbound)\n",
              net_on);
  std::printf("  networking off    %.3f ms (the same file without [net])\n", net_off);
  std::printf("  networking adds   %+.3f ms a post, the median round's (limit %+.3f ms)%s%s\n", adds, kNetLimitMs,
              adds <= kNetLimitMs ? "" : "  OVER THE LIMIT", queued ? "  (a packet went to the queue)" : "");
  fs::remove_all(scratch);
  return over <= kLimitPercent && net_ok ? 0 : 1;
}
