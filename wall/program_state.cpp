#include "wall/program_state.h"

WallProgramState wallProgram;
