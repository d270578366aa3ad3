// What start-up leaves behind: the pages its deep calls touched of the
// stack, given back once the program only waits.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"

using namespace machine_internal;

namespace {

constexpr std::uintptr_t kPage = 4096;

// The low end of the mapping that holds address, from /proc/self/maps
// ("lo-hi perms ..." a line); 0 when it cannot be told. Its frame (a
// buffer of a page) is among the pages given back after it returns.
[[gnu::noinline]] std::uintptr_t MappingStart(std::uintptr_t address) {
  const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char buffer[4096];
  std::size_t held = 0;
  std::uintptr_t found = 0;
  while (found == 0) {
    const ssize_t got = ::read(fd, buffer + held, sizeof buffer - 1 - held);
    if (got <= 0) break;
    held += static_cast<std::size_t>(got);
    buffer[held] = '\0';
    // Whole lines only; a line cut by the buffer waits for the next read.
    char* line = buffer;
    for (char* end; (end = static_cast<char*>(std::memchr(line, '\n', held - (line - buffer)))) != nullptr;
         line = end + 1) {
      char* after = nullptr;
      const std::uintptr_t lo = std::strtoull(line, &after, 16);
      const std::uintptr_t hi = *after == '-' ? std::strtoull(after + 1, nullptr, 16) : 0;
      if (address >= lo && address < hi) found = lo;
    }
    held -= static_cast<std::size_t>(line - buffer);
    std::memmove(buffer, line, held);
  }
  ::close(fd);
  return found;
}

// Gives back the stack from low up to a page below this frame. The frame
// holds nothing, so the call to madvise and its return address sit within
// that page below, which stays; a frame with a buffer in it would reach
// into the pages given back (and return to nothing). The frame's own
// address, not a local's: a sanitizer may keep locals elsewhere.
[[gnu::noinline]] void GiveBackBelow(std::uintptr_t low) {
  const std::uintptr_t depth = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) & ~(kPage - 1);
  if (depth - kPage > low) ::madvise(reinterpret_cast<void*>(low), depth - kPage - low, MADV_DONTNEED);
}

}  // namespace

void machine_start_up_over() {
  if (g.start_up_over) return;
  g.start_up_over = true;
  const std::uintptr_t low = MappingStart(reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)));
  if (low != 0) GiveBackBelow(low);
}
