// A temporary directory for one test: the door's working directory, its
// configuration and drop files. Removed with everything in it at the end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Without a trailing slash.
  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const;

  // name may hold subdirectories; they are created. Returns the full path.
  std::string WriteFile(std::string_view name, std::string_view bytes) const;
  // The file's bytes, or nothing when it cannot be read.
  std::optional<std::string> ReadFile(std::string_view name) const;
  bool Exists(std::string_view name) const;
  std::string MakeDir(std::string_view name) const;
  // Every file of the source tree's examples folder, into the top of the
  // scratch directory (or into the subdirectory named).
  void CopyExamples(std::string_view into = "") const;

 private:
  std::string path_;
};
