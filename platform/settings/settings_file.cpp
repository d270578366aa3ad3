#include "platform/settings/settings_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

// Errors come back as values: the door reports them and goes on.
#define TOML_EXCEPTIONS 0
#include <toml++/toml.h>

namespace {

std::string Where(const std::string& path, const toml::source_region& at) {
  return path + ":" + std::to_string(at.begin.line);
}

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
    if (errno != ENOENT || mustExist) file.problems.push_back(file.path + ": " + std::strerror(errno));
    return file;
  }
  file.present = true;
  if (!S_ISREG(st.st_mode)) {
    file.problems.push_back(file.path + ": not a plain file");
    return file;
  }
  file.othersMayRead = (st.st_mode & S_IROTH) != 0;
  toml::parse_result result = toml::parse_file(path);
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
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    file.problem = std::strerror(errno);
    return file;
  }
  std::getline(in, file.secret);
  if (!file.secret.empty() && file.secret.back() == '\r') file.secret.pop_back();
  file.read = true;
  return file;
}
