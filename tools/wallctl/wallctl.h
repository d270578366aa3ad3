// tavrel-wallctl's exports of the wall as the sysop's tool reads it: each
// line with what is known of it, the poster from user.log where wall.meta
// does not know it.
#pragma once

#include <string>

#include "platform/short_string.h"
#include "wall/store/wall_store.h"

// The exports, each as the bytes of the whole file. pipeColours: the
// lines' pipe codes are colours ([wall] pipe_codes = "colour"), which the
// ANSI screen shows as the door does and the others take out.
std::string ExportAnsi(const WallContent& wall, bool pipeColours);  // CP437 with colour, for a BBS screen
std::string ExportText(const WallContent& wall, bool pipeColours);  // UTF-8, one comment a line
std::string ExportJson(const WallContent& wall, bool pipeColours);  // UTF-8: line, text, poster, time, node, origin
std::string ExportHtml(const WallContent& wall, bool pipeColours);  // UTF-8, comments escaped, poster and day
