// Placeholder definitions until the drop-file unit lands; delete this file then.
#include "doorkit/dropfiles/readers.h"

bool FileExists(const ShortString&) { return false; }
void ReadDoorSys() {}
void ReadDorinfoDef() {}
void ReadCallinfoBbs() {}
void ReadSfdoorsDat() {}
void ReadPcboardSys() {}
void ReadChainTxt() {}
void ReadTribbsSys() {}
void TrimSpaces(ShortString&) {}
