// The release of Tavrel Wall, one place for every program's --version.
#pragma once

#define TAVREL_VERSION "1.0.0"
