// The reports kept for the sysop: a line that cannot wait goes to standard
// error at once on a headless console; while the sysop's terminal is up it is
// kept and written after the terminal is given back.
#include <cstdio>

#include "platform/console/console.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"

using namespace machine_internal;

void machine_internal::write_kept_reports() {
  if (g.report_count > 0) {
    // The reports were kept for after the sysop's terminal is back.
    con_shutdown();
    for (int i = 0; i < g.report_count; ++i) std::fprintf(stderr, "%s\n", g.reports[i]);
    g.report_count = 0;
  }
}

void machine_report(const char* line) {
  if (con_kind() == ConsoleKind::Terminal) {
    if (g.report_count < kMaxReports) {
      std::snprintf(g.reports[g.report_count], kReportSize, "%s", line);
      ++g.report_count;
    }
    return;
  }
  std::fprintf(stderr, "%s\n", line);
}
