// Placeholder definitions until the console unit lands; delete this file then.
#include "platform/console.h"

void con_startup() {}
void con_shutdown() {}
void con_reset_headless() {}
ConsoleKind con_kind() { return ConsoleKind::Headless; }
int con_start_video_mode() { return 3; }
void con_copy_messages(bool) {}
void con_suspend() {}
void con_resume() {}
void con_window(int, int, int, int) {}
// Columns and rows count from 1, so this is the top left corner, whatever con_goto_xy was given
// before.
int con_where_x() { return 1; }
int con_where_y() { return 1; }
void con_goto_xy(int, int) {}
std::uint8_t con_text_attr() { return 7; }
void con_set_text_attr(std::uint8_t) {}
void con_clear_window() {}
void con_clear_eol() {}
void con_write_char(std::uint8_t) {}
void con_write(const ShortString&) {}
void con_write_number(std::int32_t, int) {}
// Leaves the caller's text untouched, so after false there is no line in it to use.
bool con_read_line(ShortString&, int) { return false; }
void con_set_retrace_wait(bool) {}
static std::uint8_t g_video[4000];
// Ignores the segment: every caller gets the same buffer, zero at start, and sees what others
// wrote there.
std::uint8_t* video_memory(std::uint16_t) { return g_video; }
std::uint16_t video_segment_in_use() { return 0xB800; }
std::uint16_t bios_get_cursor_shape() { return 0x0607; }
void bios_set_cursor_shape(std::uint16_t) {}
// No key is ever reported, so a loop waiting for one would not end on this.
bool kbd_key_pressed() { return false; }
std::uint8_t kbd_read_key() { return 0; }
void kbd_script(const std::uint8_t*, int) {}
void kbd_script(const char*) {}
void kbd_script_at(std::int64_t, const std::uint8_t*, int) {}
int con_key_fd() { return -1; }
void con_render() {}
char32_t cp437_to_unicode(std::uint8_t c) { return c; }
// 0x41 gives 65; from 0x80 up the answer is -1, which no character code can be.
int unicode_to_cp437(char32_t u) { return u < 128 ? static_cast<int>(u) : -1; }
