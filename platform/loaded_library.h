// A library the shared link loads only when its calls are first needed (the
// terminal libraries, libtelnet): a door that never needs it then maps none
// of it and pays none of the pages that loading it dirties.
#pragma once

#include <dlfcn.h>

// The library by its soname, loaded for this program alone; nullptr when it
// cannot be had. A library once loaded stays loaded.
inline void* library_load(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// One of its names, taken into out; false when the library has no such name.
template <class T>
bool library_find(void* library, const char* name, T& out) {
  void* address = dlsym(library, name);
  out = reinterpret_cast<T>(address);
  return address != nullptr;
}

// The table of calls that load fills, loaded once (the first call tries,
// every later one gets the same answer); nullptr when they cannot be had.
template <class Calls, bool (*load)(Calls&)>
const Calls* library_calls() {
  static Calls calls{};
  static int state = 0;  // 0: not tried, 1: loaded, -1: failed
  if (state == 0) state = load(calls) ? 1 : -1;
  return state == 1 ? &calls : nullptr;
}
