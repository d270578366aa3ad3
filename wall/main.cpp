// Tavrel Wall: an onliner wall door for BBS callers.
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "wall/wall_flow.h"

int main(int argc, char** argv) {
  dos_set_command_line(argc, argv);
  con_startup();
  WallMain();
}
