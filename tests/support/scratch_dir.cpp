/*
 * Makes a uniquely named directory below the system's temporary path, and writes, reads and copies
 * files under it through names that PathOf joins to the root. Trouble in creating, writing or
 * copying becomes a non-fatal gtest failure, so the test runs on after it, while ReadFile and
 * Exists answer with nothing or false. path_ stays empty when the directory could not be made, and
 * the destructor then has nothing to remove.
 */
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) base = "/tmp";
  // mkdtemp replaces the six X's in place, so templ has to be writable and holds the real name
  // afterwards.
  std::string templ = (base / "tavrel-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed in " << base;
    return;
  }
  path_ = templ;
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  // A test may have taken permissions away; removal needs them back.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
  }
  // The walk yields what lies below path_ but not path_ itself, which needs its own permissions
  // back before entries can be deleted from it.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

std::string ScratchDir::PathOf(std::string_view name) const {
  if (name.empty()) return path_;
  return path_ + "/" + std::string(name);
}

std::string ScratchDir::WriteFile(std::string_view name, std::string_view bytes) const {
  const std::string full = PathOf(name);
  std::error_code ec;
  // An error here is not reported by itself; without the parent directory the open below fails,
  // and the stream check tells of it.
  fs::create_directories(fs::path(full).parent_path(), ec);
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a write that fails late still shows in the check that follows.
  out.close();
  if (!out) ADD_FAILURE() << "could not write " << full;
  return full;
}

std::optional<std::string> ScratchDir::ReadFile(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool ScratchDir::Exists(std::string_view name) const {
  std::error_code ec;
  return fs::exists(PathOf(name), ec);
}

std::string ScratchDir::MakeDir(std::string_view name) const {
  const std::string full = PathOf(name);
  std::error_code ec;
  fs::create_directories(full, ec);
  if (ec) ADD_FAILURE() << "could not create " << full << ": " << ec.message();
  return full;
}

void ScratchDir::CopyExamples(std::string_view into) const {
  const fs::path from = fs::path(TAVREL_SOURCE_DIR) / "examples";
  const fs::path to = PathOf(into);
  std::error_code ec;
  fs::create_directories(to, ec);
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) ADD_FAILURE() << "could not copy " << from << " to " << to << ": " << ec.message();
}
