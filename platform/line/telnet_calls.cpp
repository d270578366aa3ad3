#include "platform/line/telnet_calls.h"

#ifdef TAVREL_LOAD_TELNET
#include "platform/loaded_library.h"
#endif

namespace {

#ifndef TAVREL_LOAD_TELNET

constexpr TelnetCalls kBuiltIn = {::telnet_init, ::telnet_free, ::telnet_recv, ::telnet_negotiate, ::telnet_ttype_send};

#else

bool load(TelnetCalls& c) {
  void* library = library_load(TAVREL_TELNET_SONAME);
  if (library == nullptr) return false;
  // A library without every call is not used at all.
  return library_find(library, "telnet_init", c.init) && library_find(library, "telnet_free", c.free) &&
         library_find(library, "telnet_recv", c.recv) && library_find(library, "telnet_negotiate", c.negotiate) &&
         library_find(library, "telnet_ttype_send", c.ttype_send);
}

#endif

}  // namespace

const TelnetCalls* telnet_calls() {
#ifndef TAVREL_LOAD_TELNET
  return &kBuiltIn;
#else
  return library_calls<TelnetCalls, load>();
#endif
}
