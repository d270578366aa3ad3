// The door writes a packet on its post path and reads packets on import,
// both after start-up, where the door kit touches no heap: the FTN layer's
// state is fixed buffers and views. No type of it owns memory (a type that
// did would not be trivially destructible), and, where the address
// sanitizer tells of every allocation, a post, an import, a visit to the
// point's mail and a packet sent allocate nothing.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <type_traits>

#include "tests/support/scratch_dir.h"
#include "tests/wall/net/ftn_test_util.h"
#include "wall/net/ftn_echo.h"
#include "wall/net/ftn_oneliner.h"
#include "wall/net/ftn_packet.h"
#include "wall/net/ftn_packet_reader.h"
#include "wall/net/ftn_transport.h"

// These checks run at compile time, so they also hold in a build without the sanitizer, where both
// tests below skip.
static_assert(std::is_trivially_destructible_v<FtnAddress>);
static_assert(std::is_trivially_destructible_v<FtnPacketWriter>);
static_assert(std::is_trivially_destructible_v<FtnTextBuilder>);
static_assert(std::is_trivially_destructible_v<FtnPacketReader>);
static_assert(std::is_trivially_destructible_v<FtnMemorySource>);
static_assert(std::is_trivially_destructible_v<FtnPacketInfo>);
static_assert(std::is_trivially_destructible_v<FtnMessage>);
static_assert(std::is_trivially_destructible_v<FtnEchoInfo>);
static_assert(std::is_trivially_destructible_v<FtnOneliner>);
static_assert(std::is_trivially_destructible_v<FtnOnelinerPost>);
static_assert(std::is_trivially_destructible_v<FtnPointMail>);
// With no destructor work of its own, a busy flag that goes out of scope releases nothing. Whoever
// takes it has to call FtnReleaseBusy, as the second test does.
static_assert(std::is_trivially_destructible_v<FtnBusyFlag>);

namespace {

// The hook sees the allocations of the whole process, gtest's included. This gate limits the count
// to the stretch between setting it true and setting it false.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

#if defined(__SANITIZE_ADDRESS__)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, std::size_t),
                                                         void (*on_free)(const volatile void*));
// The initialiser makes the call while static objects are set up, before a test body runs.
[[maybe_unused]] const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(
    [](const volatile void*, std::size_t) {
      // This runs inside the allocator, so it must not allocate itself. Loading a flag and
      // stepping an atomic counter do not.
      if (g_counting.load(std::memory_order_relaxed)) ++g_allocations;
    },
    [](const volatile void*) {});
constexpr bool kCounted = true;
#else
// Without the hooks the counter would stay 0 and both tests would pass having shown nothing, so
// they skip on this value.
constexpr bool kCounted = false;
#endif

// Static, as the door keeps them: the window and the packet buffer.
std::array<std::uint8_t, kFtnReaderWindow> g_window;
std::array<std::uint8_t, kOnelinerPacketMax> g_packet;
FtnPointMail g_mail;

TEST(FtnNoHeapTest, APostAndAnImportAllocateNothing) {
  if (!kCounted) GTEST_SKIP() << "allocations are counted in the sanitizer build (-DTAVREL_SANITIZE=ON)";
  FtnOnelinerPost post;
  post.author = "Alice";
  post.source = "Board A";
  // Seventy characters, more than one value of sixty holds, so the writer has to split it and the
  // reader has to join it again, both while allocations are counted.
  post.comment = "The quick brown fox jumps over the lazy dog and keeps running far away";
  post.point = ftn_test::Address("2:250/1.5");
  post.boss = ftn_test::Address("2:250/1");
  post.localTime = {2026, 12, 25, 13, 23, 51};
  post.area = "TAVRELWALL";
  post.password = "ppass";
  post.originText = "Board A";
  post.tear = "Tavrel Wall";

  g_allocations = 0;
  g_counting = true;
  std::size_t size = 0;
  const bool written = FtnWriteOnelinerPacket(post, g_packet, size);
  FtnMemorySource source(std::span<const std::uint8_t>(g_packet.data(), size), 7);
  FtnPacketReader reader(source, g_window);
  FtnPacketInfo info;
  const FtnHeaderResult header = reader.ReadHeader(info);
  FtnMessage message;
  FtnEchoInfo echo;
  FtnOneliner oneliner;
  int taken = 0;
  while (reader.Next(message) == FtnNext::kMessage) {
    FtnParseEcho(message, echo);
    if (FtnReadOneliner(message, echo, oneliner) == FtnOnelinerResult::kOk) ++taken;
  }
  // Counting stops before the checks, because a gtest assertion may allocate for its message.
  g_counting = false;

  ASSERT_TRUE(written);
  ASSERT_EQ(header, FtnHeaderResult::kOk);
  // A count of zero allocations means something only if the work was done, so the test also asks
  // that the one message was written, read back and taken.
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(g_allocations.load(), 0);
}

TEST(FtnNoHeapTest, AVisitToThePointsMailAndAPacketSentAllocateNothing) {
  if (!kCounted) GTEST_SKIP() << "allocations are counted in the sanitizer build (-DTAVREL_SANITIZE=ON)";
  ScratchDir dir;
  const std::string packet = dir.WriteFile("packets/00000001.pkt", std::string(200, 'x'));
  // The directory and file names spell 2:250/1.5 in hex: 00fa is net 250, 0001 the node, 00000005
  // the point. The second line names no packet, so the scan below counts one packet out of two
  // lines.
  dir.WriteFile("outbound/00fa0001.pnt/00000005.flo", "^" + packet + "\n#/elsewhere/bundle.su0\n");
  dir.MakeDir("inbound");
  const std::string outbound = dir.PathOf("outbound");
  const std::string inbound = dir.PathOf("inbound");
  // The paths are built before counting starts, since std::string allocates. Neither the queue nor
  // the missing directory is made here.
  const std::string queue = dir.PathOf("queue");
  const std::string missing = dir.PathOf("missing");
  const FtnAddress point = ftn_test::Address("2:250/1.5");
  std::array<std::uint8_t, 100> bytes{};
  dos_io_result();

  g_allocations = 0;
  g_counting = true;
  FtnPointOutbound where;
  const bool named = FtnPointOutboundOf(outbound, point, 2, where);
  FtnBusyFlag flag;
  // The order matters: the flag is taken before the scan, the scan is given it, and it is released
  // after Finish has changed the flow file.
  const FtnBusyResult taken = FtnTakeBusy(where, flag);
  const FtnFlowScan scan = g_mail.Scan(where, flag);
  std::size_t read = 0;
  for (std::size_t i = 0; i < g_mail.size(); ++i) {
    if (g_mail.entry(i).kind != FtnFlowKind::kPacket) continue;
    FtnFileSource source;
    if (source.Open(g_mail.entry(i).path) != 0) continue;
    read += source.Read(g_window.data(), g_window.size());
    // Marking records what became of the entry. The packet file and the flow file are dealt with
    // in Finish, which here deletes one packet and rewrites one flow.
    g_mail.Mark(i, FtnPacketFate::kTaken);
  }
  const FtnFlowFinish done = g_mail.Finish();
  const int released = FtnReleaseBusy(flag);
  // The inbound named here does not exist, so the packet lands in the queue. The next send finds
  // its inbound, and the flush then moves the one queued packet there.
  const FtnSent queued = FtnSendPacket(bytes, 7, missing, queue);
  const FtnSent sent = FtnSendPacket(bytes, 8, inbound, queue);
  const FtnFlushReport flushed = FtnFlushQueue(queue, inbound);
  g_counting = false;

  ASSERT_TRUE(named);
  EXPECT_EQ(taken, FtnBusyResult::kTaken);
  EXPECT_EQ(scan.packets, 1u);
  EXPECT_EQ(read, 200u);
  EXPECT_EQ(done.deleted, 1u);
  EXPECT_EQ(done.flowRewritten, 1u);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(queued.result, FtnSendResult::kQueued);
  EXPECT_EQ(sent.result, FtnSendResult::kInbound);
  EXPECT_EQ(flushed.moved, 1u);
  EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace
