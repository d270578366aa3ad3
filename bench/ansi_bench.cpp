// LocalAnsiWrite on a banner screen: every byte the door shows passes
// through the interpreter on its way to the console, so this is the local
// side's share of the output path. Headless, so only the interpreter and the
// console's cell writes are measured.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "doorkit/kit_state.h"
#include "doorkit/output/ansi_color.h"
#include "doorkit/output/local_ansi.h"
#include "platform/console/console.h"

namespace {

constexpr std::size_t kPieceBytes = 255;

void AppendColour(std::string& s, std::uint8_t attr) {
  ShortString code = AnsiColorCode(attr);
  s.append(code.view());
}

void AppendCup(std::string& s, int row, int col) {
  s += "\x1B[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// A screen as a door's banner draws it: a framed box of CP437 lines, a title
// in bright colours, text lines in colour runs, and cursor moves to place it.
std::string BannerScreen() {
  std::string s = "\x1B[2J";
  AppendColour(s, 0x09);
  AppendCup(s, 1, 1);
  s += '\xDA';
  s.append(78, '\xC4');
  s += '\xBF';
  for (int row = 2; row <= 21; ++row) {
    AppendCup(s, row, 1);
    AppendColour(s, 0x09);
    s += '\xB3';
    AppendColour(s, static_cast<std::uint8_t>(0x02 + row % 6));
    std::string line = "  Line " + std::to_string(row) + ": the wall shows what callers said today, ";
    AppendColour(line, 0x0E);
    line += "in colour";
    AppendColour(line, 0x07);
    line += " and in order.";
    s += line;
    AppendCup(s, row, 80);
    AppendColour(s, 0x09);
    s += '\xB3';
  }
  AppendCup(s, 22, 1);
  s += '\xC0';
  s.append(78, '\xC4');
  s += '\xD9';
  AppendCup(s, 10, 30);
  AppendColour(s, 0x1F);
  s += " T A V R E L   W A L L ";
  AppendColour(s, 0x07);
  AppendCup(s, 23, 1);
  return s;
}

void BM_LocalAnsiWriteBanner(benchmark::State& state) {
  con_reset_headless();
  con_window(1, 1, 80, 23);
  localAnsi = {};

  const std::string screen = BannerScreen();
  std::vector<ShortString> pieces;
  for (std::size_t at = 0; at < screen.size(); at += kPieceBytes) {
    pieces.emplace_back(std::string_view(screen).substr(at, kPieceBytes));
  }

  for (auto _ : state) {
    for (const ShortString& piece : pieces) LocalAnsiWrite(piece);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(screen.size()));
  state.counters["screen_bytes"] = static_cast<double>(screen.size());
}
BENCHMARK(BM_LocalAnsiWriteBanner)->MinTime(1.0);

// Plain text alone: the Idle path, a printable byte straight to the console.
void BM_LocalAnsiWritePlainText(benchmark::State& state) {
  con_reset_headless();
  con_window(1, 1, 80, 23);
  localAnsi = {};
  std::string text;
  while (text.size() < kPieceBytes) text += "The quick brown fox jumps over the lazy dog. ";
  ShortString piece(std::string_view(text).substr(0, kPieceBytes));
  for (auto _ : state) {
    LocalAnsiWrite(piece);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(piece.size()));
}
BENCHMARK(BM_LocalAnsiWritePlainText)->MinTime(1.0);

// The 80-byte piece of door_write_bench, whole screen as there: the local
// side's share of that figure (a piece fills a row, so each one scrolls).
void BM_LocalAnsiWriteDoorLine(benchmark::State& state) {
  con_reset_headless();
  localAnsi = {};
  ShortString piece("\x1B[0;1;33;40mThe wall: ");
  while (piece.size() < 80) piece.Append(static_cast<std::uint8_t>('a' + piece.size() % 26));
  for (auto _ : state) {
    LocalAnsiWrite(piece);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(piece.size()));
}
BENCHMARK(BM_LocalAnsiWriteDoorLine)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf(
      "figure: LocalAnsiWrite throughput (bytes_per_second above, in MB/s); "
      "no limit is set for it beyond being on the hot path of every byte shown; "
      "DoorLine is the local share of door_write_bench, whose 100 MB/s leave 800 ns for each 80-byte piece\n");
  benchmark::Shutdown();
  return 0;
}
