#include "wall/program_state.h"

// Every member has a constant default, so the program's state is zeroed
// pages that no code writes at start. constinit holds that where the
// compiler can tell (clang cannot yet make a std::string a constant).
#if defined(__clang__)
WallProgramState wallProgram;
#else
constinit WallProgramState wallProgram;
#endif
