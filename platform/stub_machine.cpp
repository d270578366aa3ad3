// Placeholder definitions until the machine unit lands; delete this file then.
#include "platform/clock.h"
#include "platform/machine.h"

std::int64_t RealClock::NowMicros() { return 0; }
TimeOfDay RealClock::TimeOfDayNow() { return {}; }
// Returns at once without waiting, and leaves the descriptors unexamined.
int RealClock::Block(std::int64_t, pollfd*, int) { return 0; }
TimeOfDay ManualClock::TimeOfDayNow() { return {}; }
// d is a point in time, not a length, and time never runs back: with now_ at 500, 800 moves it to
// 800 and 300 leaves it.
int ManualClock::Block(std::int64_t d, pollfd*, int) { if (d > now_) now_ = d; return 0; }
void ManualClock::SetTimeOfDay(int, int, int, int) {}
void ManualClock::WakeAt(std::int64_t) {}
static RealClock g_real;
static Clock* g_clock = &g_real;
Clock& clock_get() { return *g_clock; }
// Null puts the real clock back, so clock_get has an object to refer to. Only the pointer is kept:
// an installed clock must outlive its use.
void clock_install(Clock* c) { g_clock = c ? c : &g_real; }
std::uint8_t inb(std::uint16_t) { return 0xFF; }
void outb(std::uint16_t, std::uint8_t) {}
void cpu_disable_interrupts() {}
void cpu_enable_interrupts() {}
bool cpu_interrupts_enabled() { return true; }
// Callers must test for null before calling the result.
InterruptHandler ivt_get(std::uint8_t) { return nullptr; }
void ivt_set(std::uint8_t, InterruptHandler) {}
std::uint16_t bios_tick_word() { return 0; }
void machine_poll() {}
void machine_activity() {}
void machine_delay_ms(std::uint32_t) {}
void machine_flush() {}
bool machine_line_is_stdio() { return false; }
void machine_shutdown() {}
void machine_reset() {}
void machine_attach_line(int, LineBackend*) {}
