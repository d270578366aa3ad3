// The table of drop-file formats against every place that spells the list
// again for a reader: the README's and the sysop guide's configuration
// tables, both man pages, one example configuration a format, CI's check of
// the installed examples, and one fuzz target (with seeds and a dictionary)
// a reader. A format added in one place and missing in another fails here,
// naming what is missing where.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "doorkit/dropfiles/formats.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = TAVREL_SOURCE_DIR;

std::string SourceFile(const std::string& name) {
  std::ifstream in(kSource / name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The files of a format as the documents pair them with the keyword.
std::string FilesOf(const DropFileFormat& format) {
  std::string files = format.files[0];
  if (format.files[1] != nullptr) files += std::string(" and ") + format.files[1];
  return files;
}

// Keyword to its files as one document lists them ("" where the document
// names the keyword alone).
using Listed = std::map<std::string, std::string>;

// The text from the first line that holds start up to the first holding end
// after it (or the end of text); empty when start is not there.
std::string Span(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  if (from == std::string::npos) return "";
  const size_t line = text.rfind('\n', from);
  const size_t begin = line == std::string::npos ? 0 : line + 1;
  const size_t to = end.empty() ? std::string::npos : text.find(end, from + start.size());
  return text.substr(begin, to == std::string::npos ? std::string::npos : to - begin);
}

bool KeywordByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// The run of capitals and digits at text[at], or "" for none.
std::string KeywordAt(const std::string& text, size_t at) {
  size_t end = at;
  while (end < text.size() && KeywordByte(text[end])) ++end;
  return text.substr(at, end - at);
}

// Markdown: the row of line 1, "`GAP` (DOOR.SYS)" a type.
Listed MarkdownRow(const std::string& file, const std::string& row_start) {
  const std::string row = Span(SourceFile(file), row_start, "\n");
  Listed listed;
  for (size_t at = row.find('`'); at != std::string::npos; at = row.find('`', at + 1)) {
    const std::string keyword = KeywordAt(row, at + 1);
    const size_t after = at + 1 + keyword.size();
    if (keyword.empty() || row.compare(after, 3, "` (") != 0) continue;
    const size_t close = row.find(')', after + 3);
    if (close == std::string::npos) break;
    listed[keyword] = row.substr(after + 3, close - after - 3);
    at = close;
  }
  return listed;
}

// The door's page: a tagged paragraph list, ".B GAP" over "DOOR.SYS".
Listed WallManPage() {
  const std::string list =
      Span(SourceFile("docs/man/tavrel-wall.1"), "The BBS type, which names the drop file", "\n.RE");
  Listed listed;
  for (size_t at = list.find("\n.B "); at != std::string::npos; at = list.find("\n.B ", at + 1)) {
    const std::string keyword = KeywordAt(list, at + 4);
    const size_t line_end = at + 4 + keyword.size();
    if (keyword.empty() || line_end >= list.size() || list[line_end] != '\n' || list[line_end + 1] == '.') continue;
    const size_t next_end = list.find('\n', line_end + 1);
    listed[keyword] =
        list.substr(line_end + 1, next_end == std::string::npos ? std::string::npos : next_end - line_end - 1);
  }
  return listed;
}

// The tool's page: the keywords in one sentence of bold words, the macros
// at the starts of its lines left out.
Listed DropinfoManPage() {
  const std::string start = "Five lines: the BBS type";
  std::string sentence = Span(SourceFile("docs/man/tavrel-dropinfo.1"), start, "the directory of the drop file");
  sentence = sentence.substr(std::min(sentence.size(), sentence.find(start) + start.size()));
  Listed listed;
  bool line_start = false;
  for (size_t at = 0; at < sentence.size(); ++at) {
    if (sentence[at] == '\n') {
      line_start = true;
      continue;
    }
    const bool macro = line_start && sentence[at] == '.';
    line_start = false;
    const std::string word = KeywordAt(sentence, macro ? at + 1 : at);
    const bool bounded = at == 0 || !std::isalnum(static_cast<unsigned char>(sentence[at - 1]));
    if (!macro && bounded && word.size() >= 2 && word[0] >= 'A' && word[0] <= 'Z') listed[word] = "";
    at += (macro ? 1 : 0) + (word.empty() ? 0 : word.size() - 1);
  }
  return listed;
}

struct DocumentCase {
  const char* name;
  const char* where;  // for the failure messages
  Listed (*listed)();
  bool pairs_files;
  friend void PrintTo(const DocumentCase& c, std::ostream* os) { *os << c.name; }
};

const DocumentCase kDocuments[] = {
    {"Readme", "README.md, the configuration table's line 1",
     [] { return MarkdownRow("README.md", "| 1 | The BBS type"); }, true},
    {"SysopGuide", "docs/SYSOP.md, the configuration table's line 1",
     [] { return MarkdownRow("docs/SYSOP.md", "| 1 | The BBS type"); }, true},
    {"WallManPage", "docs/man/tavrel-wall.1, the list under line 1", WallManPage, true},
    {"DropinfoManPage", "docs/man/tavrel-dropinfo.1, CONFIGURATION FILE", DropinfoManPage, false},
};

class DocumentLists : public ::testing::TestWithParam<DocumentCase> {};

TEST_P(DocumentLists, NameEveryFormatAndNoOther) {
  const DocumentCase& c = GetParam();
  const Listed listed = c.listed();
  ASSERT_FALSE(listed.empty()) << c.where << ": the list of BBS types is not where this test looks for it";
  for (const DropFileFormat& format : kDropFileFormats) {
    const auto it = listed.find(format.keyword);
    if (it == listed.end()) {
      ADD_FAILURE() << c.where << " does not list " << format.keyword << " (" << FilesOf(format) << ", "
                    << format.description << ")";
    } else if (c.pairs_files) {
      EXPECT_EQ(it->second, FilesOf(format)) << c.where << " gives " << format.keyword << " other files";
    }
  }
  for (const auto& [keyword, files] : listed) {
    EXPECT_NE(FindDropFileFormat(keyword.c_str()), nullptr)
        << c.where << " lists " << keyword << ", which doorkit/dropfiles/formats.h does not have";
  }
}

INSTANTIATE_TEST_SUITE_P(DropFileFormats, DocumentLists, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) { return info.param.name; });

// ---- Examples, CI, fuzz targets -----------------------------------------------------

// The first line of a text file, without its line end.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// The local logon's sample, which names no BBS.
constexpr const char* kLocalLogonSample = "tavrel.cfg";

TEST(DropFileFormats, EachHasAnExampleConfiguration) {
  for (const DropFileFormat& format : kDropFileFormats) {
    const std::string name = "examples/" + Lower(format.keyword) + ".cfg";
    const std::string text = SourceFile(name);
    if (text.empty()) {
      ADD_FAILURE() << name << " is missing: every format has its example configuration";
      continue;
    }
    EXPECT_EQ(FirstLine(text), format.keyword) << name << " names another BBS type in line 1";
  }
}

TEST(DropFileFormats, EveryExampleConfigurationIsAFormats) {
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "examples")) {
    const fs::path& path = entry.path();
    if (path.extension() != ".cfg" || path.filename() == kLocalLogonSample) continue;
    const std::string keyword = FirstLine(SourceFile("examples/" + path.filename().string()));
    const DropFileFormat* format = FindDropFileFormat(keyword.c_str());
    EXPECT_NE(format, nullptr) << "examples/" << path.filename().string() << " names " << keyword
                               << ", which doorkit/dropfiles/formats.h does not have";
    if (format != nullptr) {
      EXPECT_EQ(path.stem().string(), Lower(format->keyword)) << path;
    }
  }
}

// CI checks that the package installs every example; it takes their names
// from examples/, so a new format's example is checked without a line there.
TEST(DropFileFormats, CiChecksEveryExampleInstalled) {
  const std::string ci = SourceFile(".ci/run");
  ASSERT_FALSE(ci.empty()) << ".ci/run is missing";
  EXPECT_NE(ci.find("for cfg in examples/*.cfg; do"), std::string::npos)
      << ".ci/run no longer takes the installed examples from examples/*.cfg: then it must name each of "
      << DropFileKeywords().view();
}

TEST(DropFileFormats, EachReaderHasItsUnitAndAFuzzTargetWithSeedsAndADictionary) {
  const std::string cmake = SourceFile("fuzz/CMakeLists.txt");
  const bool builds_every_target = cmake.find("${CMAKE_CURRENT_SOURCE_DIR}/fuzz_*.cpp") != std::string::npos;
  for (const DropFileFormat& format : kDropFileFormats) {
    SCOPED_TRACE(format.keyword);
    const std::string unit = format.unit;
    EXPECT_TRUE(fs::is_regular_file(kSource / "doorkit/dropfiles" / (unit + ".cpp")))
        << "doorkit/dropfiles/" << unit << ".cpp, the reader of " << format.keyword << ", is missing";
    const std::string target = SourceFile("fuzz/fuzz_" + unit + ".cpp");
    if (target.empty()) {
      ADD_FAILURE() << "fuzz/fuzz_" << unit << ".cpp, the fuzz target of " << format.keyword << ", is missing";
    } else {
      EXPECT_NE(Lower(target).find(Lower(format.files[0])), std::string::npos)
          << "fuzz/fuzz_" << unit << ".cpp does not write " << format.files[0];
    }
    EXPECT_TRUE(builds_every_target || cmake.find(" " + unit + " ") != std::string::npos)
        << "fuzz/CMakeLists.txt does not build fuzz_" << unit;
    EXPECT_TRUE(fs::is_regular_file(kSource / "fuzz" / ("fuzz_" + unit + ".dict")))
        << "fuzz/fuzz_" << unit << ".dict is missing";
    const fs::path seeds = kSource / "fuzz/corpus" / unit;
    EXPECT_TRUE(fs::is_directory(seeds) && !fs::is_empty(seeds)) << "fuzz/corpus/" << unit << "/ has no seeds";
  }
}

TEST(DropFileFormats, EveryDropFileFuzzTargetIsAFormats) {
  for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "fuzz")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("fuzz_") || entry.path().extension() != ".cpp") continue;
    if (SourceFile("fuzz/" + name).find("RunDropFileReader(") == std::string::npos) continue;
    const std::string unit = entry.path().stem().string().substr(5);
    const bool known = std::any_of(std::begin(kDropFileFormats), std::end(kDropFileFormats),
                                   [&](const DropFileFormat& f) { return unit == f.unit; });
    EXPECT_TRUE(known) << "fuzz/" << name << " runs a drop-file reader that doorkit/dropfiles/formats.h does not list";
  }
}

// ---- The table itself ---------------------------------------------------------------

TEST(DropFileFormats, KeywordsAreCapitalsAndEachFindsItsOwnFormat) {
  std::set<std::string> units;
  for (const DropFileFormat& format : kDropFileFormats) {
    const std::string keyword = format.keyword;
    EXPECT_TRUE(std::all_of(keyword.begin(), keyword.end(), [](char c) { return std::isupper(c) || std::isdigit(c); }))
        << keyword << ": start-up compares line 1 in capitals";
    EXPECT_EQ(FindDropFileFormat(format.keyword), &format) << keyword << " is found as another format";
    EXPECT_NE(format.read, nullptr) << keyword;
    EXPECT_NE(format.files[0], nullptr) << keyword;
    EXPECT_TRUE(units.insert(format.unit).second) << format.unit << " is the unit of two formats";
  }
  EXPECT_EQ(FindDropFileFormat("gap"), nullptr) << "the table compares capitals; start-up converts";
  EXPECT_EQ(FindDropFileFormat(""), nullptr);
}

// What the --help texts say: every keyword in the table's order, commas
// between them and "or" before the last.
TEST(DropFileFormats, KeywordsReadAsASentence) {
  std::string sentence;
  for (std::size_t i = 0; i < kDropFileFormatCount; ++i) {
    if (i > 0) sentence += i + 1 < kDropFileFormatCount ? ", " : " or ";
    sentence += kDropFileFormats[i].keyword;
  }
  ASSERT_GE(kDropFileFormatCount, 2u);
  EXPECT_EQ(DropFileKeywords(), sentence);
}

}  // namespace
