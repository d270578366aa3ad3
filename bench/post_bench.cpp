// What wall.meta costs a post: the store's change as the door makes it
// (the oldest line out, the comment in with its poster, time and node, the
// record in user.log made durable, the new files renamed into place), with
// wall.meta and without it, in turn, in a scratch directory on the disk the
// bench was built on (where a sysop's wall would be; on tmpfs the durable
// writes would cost nothing). A post comes every half hour of the clock the
// posts are stamped with, a busy board's 48 a day in wall.meta's history.
//
//   post_bench [rounds, default 30] [posts a round, default 40]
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

#include "platform/clock.h"
#include "platform/dos/dos.h"
#include "wall/store/dos_text_store.h"

namespace {

constexpr double kLimitPercent = 10.0;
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
  namespace fs = std::filesystem;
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
  for (const fs::path& d : {with, without}) {
    fs::create_directory(d);
    std::ofstream wall(d / "wall.dat", std::ios::binary);
    for (int i = 0; i < kWallLinesKept; ++i) wall << "a line of the wall as it was, number " << i << "\r\n";
    std::ofstream(d / "user.log", std::ios::binary).close();
  }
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
  fs::remove_all(scratch);
  return over <= kLimitPercent ? 0 : 1;
}
