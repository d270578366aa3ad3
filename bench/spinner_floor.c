/* The floor under the door's animated prompt: the least a process can do to
 * send the spinner's frames on its schedule over the same line. It sends the
 * door's eight writes of one cycle byte for byte, each followed by the
 * door's pause, and in each pause it watches the line as the door does, so a
 * key or a hang-up ends it. The pause's deadline is taken before the write,
 * as the door's delay takes it before its flush. Nothing else: no screen, no
 * watchdogs, no telnet state, no UART. scale_bench checks that a cycle of
 * these bytes and pauses is the door's and runs the two side by side.
 *
 * The line is the one the door is given: TAVREL_COM1=fd:N. */
#define _GNU_SOURCE /* ppoll */
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

struct frame {
  const char *bytes;
  unsigned pause_ms;
};

/* One cycle as the door writes it to a caller whose drop file says ANSI:
 * the colour set at the cycle's start rides with the first frame; each
 * frame is the cursor move to row 22, the glyph and the door's line end
 * (colour reset, CR LF, colour back). The left frames pause 30, 30, 50 and
 * 50 ms, the right ones 30 ms. */
#define FRAME_END "\x1b[0;37;40m\r\n\x1b[0;1;34;40m"
static const struct frame cycle[] = {
    {"\x1b[0;1;34;40m\x1b[22;2H|" FRAME_END, 30},
    {"\x1b[22;78H|" FRAME_END, 30},
    {"\x1b[22;2H/" FRAME_END, 30},
    {"\x1b[22;78H/" FRAME_END, 30},
    {"\x1b[22;2H-" FRAME_END, 50},
    {"\x1b[22;78H-" FRAME_END, 30},
    {"\x1b[22;2H\\" FRAME_END, 50},
    {"\x1b[22;78H\\" FRAME_END, 30},
};

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int line_fd(void) {
  const char *setting = getenv("TAVREL_COM1");
  if (setting == NULL || strncmp(setting, "fd:", 3) != 0) return -1;
  char *end = NULL;
  long fd = strtol(setting + 3, &end, 10);
  if (end == setting + 3 || *end != '\0' || fd < 0 || fd > 65535) return -1;
  return (int)fd;
}

/* 0 when the deadline came; -1 when the caller hung up or pressed a key. */
static int pause_until(int fd, long long deadline) {
  for (;;) {
    long long left = deadline - now_ns();
    if (left <= 0) return 0;
    struct timespec timeout = {(time_t)(left / 1000000000LL), (long)(left % 1000000000LL)};
    struct pollfd p = {fd, POLLIN, 0};
    int ready = ppoll(&p, 1, &timeout, NULL);
    if (ready < 0 && errno != EINTR) return -1;
    /* The bench sends nothing: whatever comes is a caller's answer or the
     * hang-up, and either ends the prompt. */
    if (ready > 0) return -1;
  }
}

int main(void) {
  int fd = line_fd();
  if (fd < 0) return 2;
  signal(SIGPIPE, SIG_IGN);
  size_t lengths[sizeof cycle / sizeof cycle[0]];
  for (size_t i = 0; i < sizeof cycle / sizeof cycle[0]; ++i) lengths[i] = strlen(cycle[i].bytes);
  for (;;) {
    for (size_t i = 0; i < sizeof cycle / sizeof cycle[0]; ++i) {
      long long deadline = now_ns() + (long long)cycle[i].pause_ms * 1000000LL;
      if (write(fd, cycle[i].bytes, lengths[i]) < 0) return 1;
      if (pause_until(fd, deadline) < 0) return 0;
    }
  }
}
