/*
 * Reads a TOML settings file into a flat list of entries, and a secret from the first line of a
 * plain file. Both readers check the path with stat, turn away what is not a regular file, note
 * whether others may read it, then load the content whole. Settings are parsed and the table tree
 * is walked, one entry per leaf. Failures come back as text inside the result.
 */
#include "platform/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

// Errors come back as values: the door reports them and goes on. The door
// never prints TOML, and reads the file itself: that keeps the C++ streams
// and their locale tables, relocated in every process of a shared link,
// out of the door.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#define TOML_FLOAT_CHARCONV 1
#include <toml++/toml.h>

namespace {

// The whole of a small file; 0 or the errno.
int ReadWholeFile(const char* path, std::string& content) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  char chunk[4096];
  for (;;) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got == 0) break;
    if (got < 0) {
      // A signal came before any byte was read, so nothing is lost by reading again.
      if (errno == EINTR) continue;
      // Saved first, since close may change errno.
      const int error = errno;
      ::close(fd);
      return error;
    }
    content.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return 0;
}

std::string Where(const std::string& path, const toml::source_region& at) {
  return path + ":" + std::to_string(at.begin.line);
}

// Flattens nested tables: key c in table b inside table a becomes section "a.b", key "c". An empty
// table leaves no entry.
void Collect(SettingsFile& file, const toml::table& table, const std::string& section) {
  for (const auto& [name, node] : table) {
    const std::string key(name.str());
    if (const toml::table* inner = node.as_table()) {
      Collect(file, *inner, section.empty() ? key : section + "." + key);
      continue;
    }
    SettingsEntry e;
    e.section = section;
    e.key = key;
    e.line = static_cast<int>(node.source().begin.line);
    // A float or a date matches none of these branches: it keeps the entry's initial kind and is
    // still recorded.
    if (const auto* s = node.as_string()) {
      e.kind = SettingsEntry::Kind::Text;
      e.text = s->get();
    } else if (const auto* i = node.as_integer()) {
      e.kind = SettingsEntry::Kind::Number;
      e.number = i->get();
    } else if (const auto* b = node.as_boolean()) {
      e.kind = SettingsEntry::Kind::YesNo;
      e.yes = b->get();
    } else if (const auto* a = node.as_array()) {
      e.kind = SettingsEntry::Kind::TextList;
      for (const toml::node& item : *a) {
        const auto* text = item.as_string();
        // One item that is not a string spoils the whole list: ["a", 1] ends as Other with no
        // items. An empty array stays a TextList.
        if (text == nullptr) {
          e.kind = SettingsEntry::Kind::Other;
          e.list.clear();
          break;
        }
        e.list.push_back(text->get());
      }
    }
    file.entries.push_back(std::move(e));
  }
}

}  // namespace

SettingsFile settings_file_read(const char* path, bool mustExist) {
  SettingsFile file;
  file.path = path;
  struct stat st;
  if (::stat(path, &st) != 0) {
    // Without mustExist only ENOENT passes in silence; a denied directory, say, is still a
    // problem.
    if (errno != ENOENT || mustExist) file.problems.push_back(file.path + ": " + std::strerror(errno));
    return file;
  }
  file.present = true;
  if (!S_ISREG(st.st_mode)) {
    file.problems.push_back(file.path + ": not a plain file");
    return file;
  }
  file.othersMayRead = (st.st_mode & S_IROTH) != 0;
  std::string content;
  if (int error = ReadWholeFile(path, content)) {
    file.problems.push_back(file.path + ": " + std::strerror(error));
    return file;
  }
  toml::parse_result result = toml::parse(content, file.path);
  if (!result) {
    const toml::parse_error& error = result.error();
    file.problems.push_back(Where(file.path, error.source()) + ": " + std::string(error.description()) +
                            "; no setting was read from the file");
    return file;
  }
  Collect(file, result.table(), "");
  return file;
}

SecretFile settings_secret_read(const char* path) {
  SecretFile file;
  struct stat st;
  if (::stat(path, &st) != 0) {
    file.problem = std::strerror(errno);
    return file;
  }
  if (!S_ISREG(st.st_mode)) {
    file.problem = "not a plain file";
    return file;
  }
  file.othersMayRead = (st.st_mode & S_IROTH) != 0;
  std::string content;
  if (int error = ReadWholeFile(path, content)) {
    file.problem = std::strerror(error);
    return file;
  }
  // Without a newline, find gives npos and substr takes everything; "key\r\nnote" yields "key".
  file.secret = content.substr(0, content.find('\n'));
  if (!file.secret.empty() && file.secret.back() == '\r') file.secret.pop_back();
  // Set for an empty first line too, so read tells that apart from a failure.
  file.read = true;
  return file;
}
