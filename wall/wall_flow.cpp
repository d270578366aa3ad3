#include "wall/wall_flow.h"

#include "platform/halt.h"

WallState wallState;
void WallMain() { Halt(0); }
void LoadWall() {}
void PostComment(const ShortString&) {}
