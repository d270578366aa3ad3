#include "platform/line/line_stack.h"

LineBackend* LineStack::Open(const LineSetting& setting, bool ansi_caller, char* why, std::size_t why_size) {
  Release();
  FdLine& line = line_.emplace();
  if (!line.Open(setting, why, why_size)) {
    line_.reset();
    return nullptr;
  }
  LineBackend* top = &line;
  if (line_setting_wants_telnet(setting, line.Socket())) {
    telnet_.emplace();
    telnet_->Wrap(top, setting.telnet == LineTelnet::On);
    top = &*telnet_;
  }
  LineUtf8 utf8 = line_setting_utf8(setting, line.Socket());
  // The question is ANSI: a terminal said to take none is not asked.
  if (utf8 == LineUtf8::Auto && setting.utf8 == LineUtf8::Default && !ansi_caller) utf8 = LineUtf8::Off;
  // On every line: what the caller types in UTF-8 is read as UTF-8,
  // whatever goes out.
  utf8_.emplace();
  utf8_->Wrap(top, utf8 != LineUtf8::Off);
  top = &*utf8_;
  if (utf8 == LineUtf8::Auto) utf8_->Probe();
  top_ = top;
  return top_;
}

void LineStack::Release() {
  if (top_ != nullptr) top_->Release();
  top_ = nullptr;
  utf8_.reset();
  telnet_.reset();
  line_.reset();
}
