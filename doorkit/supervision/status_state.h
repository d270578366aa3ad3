// The status line's state: which of its two faces is up.
#pragma once

struct StatusState {
  bool statusHelp = false;
};
