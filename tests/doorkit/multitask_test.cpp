// Host detection from the probes' answers, and the calls each kind's
// release makes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/kit_state.h"
#include "doorkit/multitask/multitask.h"
#include "platform/dos/dos.h"

namespace {

// Fixture for the tests that script a DOS host and then look at what the kit made of it. Both
// SetUp and TearDown install a default script, so one test's answers don't reach the next, and
// multitask is zeroed so that a kind found earlier can't pass for a new result.
class MultitaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    multitask = {};
    dos_script_host(DosHostScript{});
  }
  void TearDown() override { dos_script_host(DosHostScript{}); }

  // Copies the log into strings so that it compares by content, not by pointer. Reading does not
  // empty the log: CallsMade reads it twice and expects the first release's calls to be there
  // still. At most 64 entries are fetched.
  static std::vector<std::string> HostCalls() {
    const char* calls[64];
    int n = dos_host_calls(calls, 64);
    return std::vector<std::string>(calls, calls + n);
  }
};

// Builds a script from the DOS version, the AL answered to the set-date probe and the AL answered
// to INT 2Fh function 1600h. Other fields keep their defaults. In these tests a set-date answer of
// 0xFF stands for no DESQview.
DosHostScript Host(std::uint8_t major, std::uint8_t minor, std::uint8_t setDateAl, std::uint8_t int2fAl) {
  DosHostScript script;
  script.version = DosVersion{major, minor};
  script.set_date_al = setDateAl;
  script.int2f_1600_al = int2fAl;
  return script;
}

TEST_F(MultitaskTest, PlainDosFindsNoHostAndReleasesNothing) {
  dos_script_host(Host(5, 0, 0xFF, 0x00));
  EXPECT_EQ(DetectMultitasker(), 0);
  EXPECT_EQ(multitask.multitaskerKind, 0);
  ReleaseTimeSlice();
  // The log is read after detection as well as release, so the probes must leave no entry in it
  // either.
  EXPECT_TRUE(HostCalls().empty());
}

TEST_F(MultitaskTest, DesqviewWinsWhateverTheLaterTestsSay) {
  // All three probes match here: 0x00 alone would give 1, 0x03 would give 2 and version 20.30
  // would give 4. The result 1 fixes the order of the tests.
  dos_script_host(Host(20, 30, 0x00, 0x03));
  EXPECT_EQ(DetectMultitasker(), 1);
  EXPECT_EQ(multitask.multitaskerKind, 1);
}

TEST_F(MultitaskTest, NoHostLeavesAnEarlierKindAlone) {
  // Detection sets the kind only when a host is found.
  multitask.multitaskerKind = 0;
  dos_script_host(Host(10, 0, 0xFF, 0x80));
  EXPECT_EQ(DetectMultitasker(), 0);
  EXPECT_EQ(multitask.multitaskerKind, 0);
}

struct DetectCase {
  const char* name;
  DosHostScript host;
  std::int16_t kind;
};

// The base fixture's SetUp runs for every row, so no row sees the kind found by another.
class MultitaskDetectTable : public MultitaskTest, public ::testing::WithParamInterface<DetectCase> {};

TEST_P(MultitaskDetectTable, KindFound) {
  const DetectCase& c = GetParam();
  dos_script_host(c.host);
  EXPECT_EQ(DetectMultitasker(), c.kind) << c.name;
  EXPECT_EQ(multitask.multitaskerKind, c.kind) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    MultitaskHosts, MultitaskDetectTable,
    ::testing::Values(
        DetectCase{"Int2f00", Host(5, 0, 0xFF, 0x00), 0}, DetectCase{"Int2f01", Host(5, 0, 0xFF, 0x01), 0},
        DetectCase{"Int2f02", Host(5, 0, 0xFF, 0x02), 0}, DetectCase{"Int2f80", Host(5, 0, 0xFF, 0x80), 0},
        DetectCase{"Int2fFF", Host(5, 0, 0xFF, 0xFF), 0}, DetectCase{"Int2f03", Host(5, 0, 0xFF, 0x03), 2},
        DetectCase{"Int2f04", Host(5, 0, 0xFF, 0x04), 2}, DetectCase{"WindowsBeforeOs2", Host(20, 0, 0xFF, 0x04), 2},
        DetectCase{"Version2000", Host(20, 0, 0xFF, 0x00), 3}, DetectCase{"Version2009", Host(20, 9, 0xFF, 0x00), 3},
        DetectCase{"Version2010", Host(20, 10, 0xFF, 0x00), 4}, DetectCase{"Version2030", Host(20, 30, 0xFF, 0x00), 4},
        DetectCase{"Version1000", Host(10, 0, 0xFF, 0x00), 0}, DetectCase{"Version1030", Host(10, 30, 0xFF, 0x00), 0},
        DetectCase{"Desqview", Host(5, 0, 0x00, 0x00), 1}, DetectCase{"DesqviewOverWindows", Host(5, 0, 0x01, 0x04), 1},
        DetectCase{"DesqviewOverOs2", Host(20, 10, 0x02, 0x00), 1}),
    [](const ::testing::TestParamInfo<DetectCase>& info) { return std::string(info.param.name); });

struct ReleaseCase {
  const char* name;
  std::int16_t kind;
  std::vector<std::string> calls;
};

class MultitaskReleaseTable : public MultitaskTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(MultitaskReleaseTable, CallsMade) {
  const ReleaseCase& c = GetParam();
  // The kind is set directly, without detection, which lets the table try 7, a value no detection
  // row yields.
  multitask.multitaskerKind = c.kind;
  ReleaseTimeSlice();
  EXPECT_EQ(HostCalls(), c.calls) << c.name;
  // Each release is the same again, nothing carried from the one before.
  ReleaseTimeSlice();
  // For DESQview this makes six entries, the same three calls twice in the same order.
  std::vector<std::string> twice = c.calls;
  twice.insert(twice.end(), c.calls.begin(), c.calls.end());
  EXPECT_EQ(HostCalls(), twice) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    MultitaskKinds, MultitaskReleaseTable,
    ::testing::Values(ReleaseCase{"None", 0, {}}, ReleaseCase{"Desqview", 1, {"15:101A", "15:1000", "15:1025"}},
                      ReleaseCase{"Windows", 2, {"2F:1680"}}, ReleaseCase{"Os2v20", 3, {"2F:1680"}},
                      ReleaseCase{"Os2v21", 4, {"OS2"}}, ReleaseCase{"OutOfRange", 7, {}}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

}  // namespace
