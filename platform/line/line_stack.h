// One caller's line as the machine wires it to a UART: the backend a
// setting names, and the layers over it, each built only for a line that
// uses it. Telnet sits right on the wire and UTF-8 over it, so that the
// characters are recoded before telnet escapes what goes out. A new layer
// is its unit and one entry in Open; a new kind of line, its prefix in the
// setting's parser and its open here.
#pragma once

#include <cstddef>
#include <new>

#include "platform/line/line.h"
#include "platform/line/line_fd.h"
#include "platform/line/line_setting.h"
#include "platform/line/line_telnet.h"
#include "platform/line/line_utf8.h"

// A layer, or the line itself, built in place only for a line that uses
// it. Its flag stands in front of it (std::optional keeps its own behind
// the value, 64 KiB on), so a layer built writes only the pages it uses and
// one not built none: not even the pointer to its vtable, which a
// position-independent door would otherwise have relocated at load on every
// COM port's page.
template <class Layer>
class LineStackLayer {
 public:
  constexpr LineStackLayer() : none_() {}
  ~LineStackLayer() { reset(); }
  LineStackLayer(const LineStackLayer&) = delete;
  LineStackLayer& operator=(const LineStackLayer&) = delete;

  Layer& emplace() {
    reset();
    new (&layer_) Layer();
    built_ = true;
    return layer_;
  }
  void reset() {
    if (!built_) return;
    layer_.~Layer();
    built_ = false;
  }
  explicit operator bool() const { return built_; }
  Layer* operator->() { return &layer_; }
  const Layer* operator->() const { return &layer_; }
  Layer& operator*() { return layer_; }

 private:
  bool built_ = false;
  // A member to begin with, as a constant needs one (std::optional's way).
  union {
    char none_;
    Layer layer_;
  };
};

class LineStack {
 public:
  // Opens the line and stacks its layers; the top, which the UART talks
  // to, or nullptr with the reason in why. ansi_caller: the caller's
  // terminal is said to take ANSI, which the question for UTF-8 is asked in.
  LineBackend* Open(const LineSetting& setting, bool ansi_caller, char* why, std::size_t why_size);
  LineBackend* Top() { return top_; }
  // Gives the line back (what is queued goes first) and lets every layer go.
  void Release();
  // The caller's window width as telnet's NAWS told it, or 0.
  int Columns() const { return telnet_ ? telnet_->Columns() : 0; }

 private:
  LineBackend* top_ = nullptr;
  LineStackLayer<FdLine> line_;
  // In static storage these stay untouched pages until a line uses them.
  LineStackLayer<TelnetLine> telnet_;
  LineStackLayer<Utf8Line> utf8_;
};
