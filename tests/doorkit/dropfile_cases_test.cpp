// The drop-file cases the end-to-end suites run, each read here by the
// reader its keyword names, with start-up's first name: what the door and
// tavrel-dropinfo are then expected to show rests on what the readers give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "doorkit/core/startup.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "tests/doorkit/dropfile_fixture.h"
#include "tests/support/dropfile_cases.h"

namespace {

class DropFileCaseRead : public DropFileTest, public ::testing::WithParamInterface<DropFileCase> {};

TEST_P(DropFileCaseRead, GivesTheFieldsTheCaseExpects) {
  const DropFileCase& c = GetParam();
  const DropFileFormat* format = FindDropFileFormat(UpperCase(ShortString(c.keyword)));
  ASSERT_NE(format, nullptr) << c.keyword << " names no format";
  for (const DropFile& file : c.files) WriteDropFile(file.name, file.bytes);
  ExpectReads(format->read);
  SetFirstName();
  ExpectFields(c.expected, DoorInfo);
}

INSTANTIATE_TEST_SUITE_P(DropFileCases, DropFileCaseRead, ::testing::ValuesIn(DropFileCases()),
                         [](const ::testing::TestParamInfo<DropFileCase>& info) {
                           std::string name;
                           for (char ch : info.param.label) {
                             if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                           }
                           return name;
                         });

// A format added to the table runs in the end-to-end suites too.
TEST(DropFileCases, EveryFormatHasACaseTheDoorRuns) {
  const std::vector<DropFileCase> cases = DropFileCases();
  for (const DropFileFormat& format : kDropFileFormats) {
    const bool covered = std::any_of(cases.begin(), cases.end(), [&](const DropFileCase& c) {
      return c.door_run && UpperCase(ShortString(c.keyword)) == format.keyword;
    });
    EXPECT_TRUE(covered) << "tests/support/dropfile_cases.cpp has no case the door runs for " << format.keyword;
  }
}

}  // namespace
