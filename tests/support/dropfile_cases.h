// One table of drop files as BBSes write them, at least one a format, with
// what the door reads from each: the unit suite runs every case through its
// reader, tavrel-dropinfo's end-to-end test prints every case, and the door
// runs end to end on the cases marked for it.
#pragma once

#include <string>
#include <vector>

#include "doorkit/core/door_info.h"
#include "tests/support/door_files.h"

// What the readers and start-up put in DoorInfo of the caller and the line,
// with the record's initial values.
struct ReaderFields {
  std::string userName;
  std::string firstName;  // start-up's, from userName
  std::string userAlias;
  std::string userLocation = "";
  std::string userPhone = "";
  bool ansiEnabled = true;
  int securityLevel = 0;
  int baudRate = 0;
  int minutesAllowed = 60;
  bool errorCorrected = false;
  int nodeNumber = 1;
  int comPort = 0;
};
ReaderFields FieldsOf(const DoorInfoRecord& info);
void ExpectFields(const ReaderFields& expected, const DoorInfoRecord& actual);

struct DropFileCase {
  std::string label;
  std::string keyword;  // line 1 of the configuration file, as the sysop wrote it
  std::vector<DropFile> files;
  ReaderFields expected;
  // A case the door runs end to end: a local call, or a remote one on COM1
  // at 19200 (the caller on a socket there).
  bool door_run = false;
  std::string locked_rate = "0";  // line 5
  // What tavrel-dropinfo prints after comPort for this file (DOOR32.SYS's
  // own fields and the line), before the settings.
  std::string tool_extra = "";
};

std::vector<DropFileCase> DropFileCases();
// The first case the door runs for the keyword (in capitals).
DropFileCase DoorRunCase(const std::string& keyword);
