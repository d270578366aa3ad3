// The drop-file formats the door reads: one table of them, and their
// readers. Start-up finds the reader by line 1 of the configuration file,
// tavrel-dropinfo and every --help text take the keywords from here, and a
// test holds the documents, the examples and the fuzz targets to it. Each
// reader fills the caller and line fields of DoorInfo from the file in
// dropFilePath and returns, or reports its failure on the local console and
// ends the program with exit code 0.
#pragma once

#include <cstddef>

#include "platform/short_string.h"

void ReadDoorSys();
void ReadPcboardSys();
void ReadSfdoorsDat();
void ReadDorinfoDef();
void ReadCallinfoBbs();
void ReadTribbsSys();
void ReadChainTxt();
void ReadDoor32Sys();

struct DropFileFormat {
  const char* keyword;  // line 1 of the configuration file, in capitals
  void (*read)();
  // The files it reads, as the BBS spells them; the second one or nullptr.
  const char* files[2];
  // The reader's unit: doorkit/dropfiles/<unit>.cpp, whose fuzz target is
  // fuzz/fuzz_<unit>.cpp.
  const char* unit;
  const char* description;
};

// Tested in this order; the first keyword equal to line 1 wins.
inline constexpr DropFileFormat kDropFileFormats[] = {
    {"GAP", ReadDoorSys, {"DOOR.SYS", nullptr}, "doorsys", "the drop file of GAP and of many others since"},
    {"PCB", ReadPcboardSys, {"PCBOARD.SYS", "USERS"}, "pcboard", "PCBoard's call record and the user record it names"},
    {"SF", ReadSfdoorsDat, {"SFDOORS.DAT", nullptr}, "sfdoors", "the drop file of Spitfire"},
    {"RBBS", ReadDorinfoDef, {"DORINFO1.DEF", nullptr}, "dorinfo", "the drop file of RBBS-PC"},
    {"WC", ReadCallinfoBbs, {"CALLINFO.BBS", nullptr}, "callinfo", "the drop file of Wildcat!"},
    {"TRIBBS", ReadTribbsSys, {"TRIBBS.SYS", nullptr}, "tribbs", "the drop file of TriBBS"},
    {"WWIV", ReadChainTxt, {"CHAIN.TXT", nullptr}, "chain", "the drop file of WWIV"},
    {"DOOR32", ReadDoor32Sys, {"DOOR32.SYS", nullptr}, "door32", "native doors' file: the line as a kind and a handle"},
};
inline constexpr std::size_t kDropFileFormatCount = sizeof kDropFileFormats / sizeof kDropFileFormats[0];

// The format whose keyword is the text exactly (start-up puts line 1 in
// capitals first), or nullptr.
const DropFileFormat* FindDropFileFormat(const ShortString& keyword);

// The keywords as a sentence lists them: "GAP, PCB, ... or DOOR32".
ShortString DropFileKeywords();
