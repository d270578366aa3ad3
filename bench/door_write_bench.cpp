// DoorWrite to a caller on a socket, in 80-byte pieces: the whole output
// path (local ANSI interpreter, driver, emulated UART, backend) against the
// figure it is held to.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "doorkit/core/door_info.h"
#include "doorkit/output/output.h"
#include "doorkit/serial/com.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace {

constexpr double kLimitMBps = 100.0;
// A write that takes this long has waited on something: a stall.
constexpr double kStallMicros = 10'000.0;

// The figures of the latest run, for the summary row.
double g_mbps = 0;
double g_worst_us = 0;
long long g_slow = 0;

// The caller's side: takes everything and counts it, as a fast terminal would.
struct Drain {
  int fd;
  std::atomic<bool> stop{false};
  std::atomic<long long> bytes{0};
  std::thread thread;
  explicit Drain(int f) : fd(f), thread([this] {
    char buf[1 << 16];
    while (!stop.load()) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      bytes += n;
    }
  }) {}
  ~Drain() {
    stop = true;
    ::shutdown(fd, SHUT_RDWR);
    thread.join();
  }
};

void BM_DoorWriteToSocket(benchmark::State& state) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::string var = "fd:" + std::to_string(sv[0]);
  setenv("TAVREL_COM1", var.c_str(), 1);
  con_reset_headless();
  machine_reset();
  DoorInfo = {};
  DoorInfo.baudRate = 38400;
  DoorInfo.comPort = 1;
  ComOpen(1);
  ComSetParams(38400, 8, 0, 1);
  Drain drain(sv[1]);

  // A line as the door writes them: text with a colour change in it.
  ShortString piece("\x1B[0;1;33;40mThe wall: ");
  while (piece.size() < 80) piece.Append(static_cast<std::uint8_t>('a' + piece.size() % 26));

  double worst_us = 0;
  long long slow = 0, at = 0, worst_at = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    DoorWrite(piece);
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
    if (us > worst_us) {
      worst_us = us;
      worst_at = at;
    }
    if (us > 1000) ++slow;
    ++at;
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  g_mbps = static_cast<double>(at) * 80 / seconds / 1e6;
  g_worst_us = worst_us;
  g_slow = slow;
  state.counters["over_1ms"] = static_cast<double>(slow);
  state.counters["worst_at"] = static_cast<double>(worst_at);
  machine_flush();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 80);
  state.counters["worst_write_us"] = worst_us;
  ComClose();
  machine_shutdown();
  ::close(sv[0]);
}
BENCHMARK(BM_DoorWriteToSocket)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  bool fast = g_mbps >= kLimitMBps;
  bool smooth = g_worst_us < kStallMicros;
  std::printf("DoorWrite to a socketpair in 80-byte pieces:\n");
  std::printf("  %-44s %10.4g %-4s  target >= %.0f MB/s  %s\n", "throughput (MB = 10^6 bytes)", g_mbps, "MB/s",
              kLimitMBps, fast ? "ok" : "OVER");
  std::printf("  %-44s %10.4g %-4s  target < %.0f ms      %s  (%lld writes over 1 ms)\n", "slowest single write (a stall)",
              g_worst_us / 1000, "ms", kStallMicros / 1000, smooth ? "ok" : "OVER", g_slow);
  benchmark::Shutdown();
  return fast && smooth ? 0 : 2;
}
