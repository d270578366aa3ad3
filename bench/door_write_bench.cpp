// DoorWrite to a caller on a socket, in 80-byte pieces: the whole output
// path (local ANSI interpreter, driver, emulated UART, backend, the telnet
// and UTF-8 layers) against the figures it is held to.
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
#include "doorkit/kit_state.h"
#include "doorkit/output/output.h"
#include "doorkit/serial/com.h"
#include "platform/console/console.h"
#include "platform/pc/machine.h"

namespace {

constexpr double kLimitMBps = 100.0;
constexpr double kLayerCostLimit = 2.0;
// A write that takes this long has waited on something: a stall.
constexpr double kStallMicros = 10'000.0;

// The caller's side: takes everything and counts it, as a fast terminal would.
struct Drain {
  int fd;
  std::atomic<bool> stop{false};
  std::atomic<long long> bytes{0};
  std::thread thread;
  explicit Drain(int f)
      : fd(f), thread([this] {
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

// MB/s of the door's bytes, by line options and piece, for the comparison.
struct Figure {
  double raw = 0;
  double layered = 0;
};
Figure g_text, g_boxes;

// The slowest single write of the plain run and how many took over 1 ms.
double g_worst_us = 0;
long long g_slow = 0;

// A line as the door writes them: text with a colour change in it.
ShortString TextPiece() {
  ShortString piece("\x1B[0;1;33;40mThe wall: ");
  while (piece.size() < 80) piece.Append(static_cast<std::uint8_t>('a' + piece.size() % 26));
  return piece;
}

// A row of the banner: box drawing and blocks, each three bytes in UTF-8.
ShortString BoxPiece() {
  ShortString piece("\x1B[0;41m\xB3");
  while (piece.size() < 79) piece.Append(static_cast<std::uint8_t>(piece.size() % 3 == 0 ? 0xDB : 0xC4));
  piece.Append(0xB3);
  return piece;
}

// mbps: the throughput over the whole run, by the wall clock.
void DoorWriteToSocket(benchmark::State& state, const char* options, ShortString piece, double* mbps,
                       bool summarised = false) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  std::string var = "fd:" + std::to_string(sv[0]) + options;
  setenv("TAVREL_COM1", var.c_str(), 1);
  con_reset_headless();
  machine_reset();
  DoorInfo = {};
  DoorInfo.baudRate = 38400;
  DoorInfo.comPort = 1;
  ComOpen(1);
  ComSetParams(38400, 8, 0, 1);
  Drain drain(sv[1]);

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
  if (seconds > 0) *mbps = static_cast<double>(at) * piece.size() / seconds / 1e6;
  if (summarised) {
    g_worst_us = worst_us;
    g_slow = slow;
  }
  machine_flush();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(piece.size()));
  state.counters["worst_write_us"] = worst_us;
  state.counters["over_1ms"] = static_cast<double>(slow);
  state.counters["worst_at"] = static_cast<double>(worst_at);
  ComClose();
  machine_shutdown();
  ::close(sv[0]);
}

// The socket as a line without layers (",raw"), and as a telnet caller's
// line with the UTF-8 layer over it.
void BM_DoorWriteToSocket(benchmark::State& state) { DoorWriteToSocket(state, ",raw", TextPiece(), &g_text.raw, true); }
void BM_DoorWriteToTelnetUtf8Socket(benchmark::State& state) {
  DoorWriteToSocket(state, ",telnet,utf8", TextPiece(), &g_text.layered);
}
void BM_DoorWriteBoxesToSocket(benchmark::State& state) { DoorWriteToSocket(state, ",raw", BoxPiece(), &g_boxes.raw); }
void BM_DoorWriteBoxesToTelnetUtf8Socket(benchmark::State& state) {
  DoorWriteToSocket(state, ",telnet,utf8", BoxPiece(), &g_boxes.layered);
}
BENCHMARK(BM_DoorWriteToSocket)->MinTime(2.0);
BENCHMARK(BM_DoorWriteToTelnetUtf8Socket)->MinTime(2.0);
BENCHMARK(BM_DoorWriteBoxesToSocket)->MinTime(2.0);
BENCHMARK(BM_DoorWriteBoxesToTelnetUtf8Socket)->MinTime(2.0);

void PrintCost(const char* what, const Figure& f) {
  if (f.raw <= 0 || f.layered <= 0) return;
  std::printf("%s: raw %.1f MB/s, telnet+utf8 %.1f MB/s: the layers cost %.2fx   (limit < %.1fx)\n", what, f.raw,
              f.layered, f.raw / f.layered, kLayerCostLimit);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  bool fast = g_text.raw >= kLimitMBps;
  bool smooth = g_worst_us < kStallMicros;
  std::printf("DoorWrite to a socketpair in 80-byte pieces:\n");
  std::printf("  %-44s %10.4g %-4s  target >= %.0f MB/s  %s\n", "throughput (MB = 10^6 bytes)", g_text.raw, "MB/s",
              kLimitMBps, fast ? "ok" : "OVER");
  std::printf("  %-44s %10.4g %-4s  target < %.0f ms      %s  (%lld writes over 1 ms)\n",
              "slowest single write (a stall)", g_worst_us / 1000, "ms", kStallMicros / 1000, smooth ? "ok" : "OVER",
              g_slow);
  PrintCost("80-byte text writes", g_text);
  PrintCost("80-byte box-drawing writes", g_boxes);
  benchmark::Shutdown();
  return fast && smooth ? 0 : 2;
}
