/*
 * Builds sample drop files in memory and pairs each with the field values a reader should get from
 * it. The first group of builders varies the values to pin how single lines or bytes are read; the
 * second is marked door_run and keeps to calls the door can be started on. DropFileCases gathers
 * both groups, and a builder missing from its list is never used. DoorRunCase picks from that same
 * list by keyword, while ExpectFields turns a reader's record into ReaderFields through FieldsOf
 * and compares it with a case's expected values.
 */
#include "tests/support/dropfile_cases.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// The cases mix both line endings, so a reader that leaves a CR on a value, or that needs one to
// end a line, fails some of them.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

// ---- Every field of the record, as tavrel-dropinfo shows it ----------------------

DropFileCase DoorSysEveryField() {
  return {.label = "GAP DOOR.SYS, COM2 at 38400, locked at 115200",
          .keyword = "GAP",
          .files = {{"DOOR.SYS", NumberedLines(38,
                                               {{1, "COM2:"},
                                                {2, "38400"},
                                                {3, "N"},
                                                {4, "3"},
                                                {10, "Ada Lovelace"},
                                                {11, "London, UK"},
                                                {12, "555-0101"},
                                                {13, "555-0102"},
                                                {14, "secret"},
                                                {15, "110"},
                                                {19, "45"},
                                                {20, "GR"},
                                                {36, "Countess"},
                                                {38, "Y"}},
                                               kCrLf)}},
          .expected = {.userName = "Ada Lovelace",
                       .firstName = "Ada",
                       .userAlias = "Countess",
                       .userLocation = "London, UK",
                       .userPhone = "555-0101",
                       .ansiEnabled = true,
                       .securityLevel = 110,
                       .baudRate = 38400,
                       .minutesAllowed = 45,
                       .errorCorrected = true,
                       .nodeNumber = 3,
                       .comPort = 2},
          .locked_rate = "115200"};
}

DropFileCase DorinfoEveryField() {
  // The keyword is in small letters to show that its case does not matter to the reader.
  // DoorRunCase compares exactly, but it passes over this case anyway, as door_run stays false.
  return {.label = "RBBS dorinfo1.def, LF only, keyword in small letters",
          .keyword = "rbbs",
          .files = {{"dorinfo1.def", NumberedLines(12,
                                                   {{1, "TAVREL BBS"},
                                                    {2, "JO"},
                                                    {3, "SYSOP"},
                                                    {4, "COM1"},
                                                    {5, "19200 BAUD,N,8,1"},
                                                    {6, "0"},
                                                    {7, "GRACE"},
                                                    {8, "HOPPER"},
                                                    {9, "Arlington, VA"},
                                                    {10, "0"},
                                                    {11, "30"},
                                                    {12, "25"}},
                                                   kLf)}},
          .expected = {.userName = "GRACE HOPPER",
                       .firstName = "GRACE",
                       .userAlias = "GRACE HOPPER",
                       .userLocation = "Arlington, VA",
                       .userPhone = "",
                       .ansiEnabled = false,
                       .securityLevel = 30,
                       .baudRate = 19200,
                       .minutesAllowed = 25,
                       .errorCorrected = false,
                       .nodeNumber = 1,
                       .comPort = 1}};
}

DropFileCase CallinfoEveryField() {
  return {.label = "WC CALLINFO.BBS, COM3, an error-correcting connection",
          .keyword = "WC",
          .files = {{"CALLINFO.BBS", NumberedLines(35,
                                                   {{1, "Alan Turing"},
                                                    {2, "3"},
                                                    {3, "Wilmslow"},
                                                    {4, "70"},
                                                    {5, "50"},
                                                    {6, "COLOR"},
                                                    {17, "555-0303"},
                                                    {29, "COM3"},
                                                    {33, "MNP/V.42bis"},
                                                    {35, "4"}},
                                                   kCrLf)}},
          .expected = {.userName = "Alan Turing",
                       .firstName = "Alan",
                       .userAlias = "Alan Turing",
                       .userLocation = "Wilmslow",
                       .userPhone = "555-0303",
                       .ansiEnabled = true,
                       .securityLevel = 70,
                       .baudRate = 9600,
                       .minutesAllowed = 50,
                       .errorCorrected = true,
                       .nodeNumber = 4,
                       .comPort = 3}};
}

DropFileCase SfdoorsEveryField() {
  return {.label = "SF sfdoors.dat, LF only, COM2 at 2400",
          .keyword = "SF",
          .files = {{"sfdoors.dat", NumberedLines(24,
                                                  {{1, "17"},
                                                   {2, "Hedy Lamarr"},
                                                   {3, "HEDY"},
                                                   {5, "2400"},
                                                   {6, "2"},
                                                   {7, "33"},
                                                   {10, "FALSE"},
                                                   {11, "20"},
                                                   {21, "TRUE"},
                                                   {24, "2"}},
                                                  kLf)}},
          .expected = {.userName = "Hedy Lamarr",
                       .firstName = "Hedy",
                       .userAlias = "Hedy Lamarr",
                       .userLocation = "",
                       .userPhone = "",
                       .ansiEnabled = false,
                       .securityLevel = 20,
                       .baudRate = 2400,
                       .minutesAllowed = 33,
                       .errorCorrected = true,
                       .nodeNumber = 2,
                       .comPort = 2}};
}

// This format is binary with fixed offsets, and it takes two files: the name, rate, minutes and
// node come from PCBOARD.SYS, while location, phone and security level come from the caller's
// record in users. An offset that is off by one here changes the meaning of the case without any
// compile error.
DropFileCase PcboardEveryField() {
  // Blanks fill the record, and text is shorter than its field: the name has 15 characters in a
  // width of 25, and the reader is expected to return it without what follows.
  std::string pcboard(128, ' ');
  pcboard[10] = '1';
  pcboard[11] = 'Y';
  PutText(pcboard, 18, "14400", 5);
  // The 2 is the caller's record number in users and counts from one, so that record starts at (2
  // - 1) * 400 = 400. This is why the caller's writes below add 400 to each offset, and the number
  // has to change along with them.
  PutInt16(pcboard, 23, 2);
  PutText(pcboard, 84, "Charles Babbage", 25);
  PutInt16(pcboard, 109, 40);
  // The node is a raw byte of value 5, not the character '5', unlike the values at offsets 10, 11
  // and 125, which are characters.
  pcboard[111] = 5;
  pcboard[125] = '1';
  // The caller is the second record; the first is someone else.
  std::string users(800, ' ');
  // The first record gets a location, a phone number and a level that all differ from the
  // caller's, so a reader that ignores the record number fails on three fields. Neither record is
  // given a name, so the name cannot be used to find the caller.
  PutText(users, 25, "Somewhere Else", 24);
  PutText(users, 61, "555-9999", 13);
  users[107] = 10;
  // The two leading blanks are deliberate: the expected location is "London", so the reader has to
  // trim the front as well as the end.
  PutText(users, 400 + 25, "  London", 24);
  PutText(users, 400 + 61, "555-0404", 13);
  // A level above 127 shows that the byte is read as unsigned. Where char is signed, 200 is held
  // as -56, and a reader that widens it directly would report that instead of 200.
  users[400 + 107] = static_cast<char>(200);
  return {.label = "PCB PCBOARD.SYS and users, the caller the second user",
          .keyword = "PCB",
          .files = {{"PCBOARD.SYS", pcboard}, {"users", users}},
          .expected = {.userName = "Charles Babbage",
                       .firstName = "Charles",
                       .userAlias = "Charles Babbage",
                       .userLocation = "London",
                       .userPhone = "555-0404",
                       .ansiEnabled = true,
                       .securityLevel = 200,
                       .baudRate = 14400,
                       .minutesAllowed = 40,
                       .errorCorrected = true,
                       .nodeNumber = 5,
                       .comPort = 1}};
}

DropFileCase ChainEveryField() {
  return {.label = "WWIV chain.txt, seconds with a fraction",
          .keyword = "WWIV",
          .files = {{"chain.txt", NumberedLines(21,
                                                {{1, "5"},
                                                 {2, "Zuse"},
                                                 {3, "Konrad Zuse"},
                                                 {11, "80"},
                                                 {14, "1"},
                                                 {16, "1859.00"},
                                                 {20, "57600"},
                                                 {21, "1"}},
                                                kCrLf)}},
          .expected = {.userName = "Konrad Zuse",
                       .firstName = "Konrad",
                       .userAlias = "Zuse",
                       .userLocation = "",
                       .userPhone = "",
                       .ansiEnabled = true,
                       .securityLevel = 80,
                       .baudRate = 57600,
                       .minutesAllowed = 30,
                       .errorCorrected = false,
                       .nodeNumber = 1,
                       .comPort = 1}};
}

DropFileCase TribbsEveryField() {
  return {.label = "TRIBBS tribbs.sys, LF only, keyword in mixed case",
          .keyword = "TriBBS",
          .files = {{"tribbs.sys", NumberedLines(19,
                                                 {{1, "12"},
                                                  {2, "Ida Rhodes"},
                                                  {3, "secret"},
                                                  {4, "55"},
                                                  {5, "N"},
                                                  {6, "N"},
                                                  {7, "20"},
                                                  {8, "555-0606"},
                                                  {9, "Tulsa"},
                                                  {11, "6"},
                                                  {12, "3"},
                                                  {13, "4800"},
                                                  {16, "Y"},
                                                  {19, "IdaR"}},
                                                 kLf)}},
          .expected = {.userName = "Ida Rhodes",
                       .firstName = "Ida",
                       .userAlias = "IdaR",
                       .userLocation = "",
                       .userPhone = "",
                       .ansiEnabled = false,
                       .securityLevel = 55,
                       .baudRate = 4800,
                       .minutesAllowed = 20,
                       .errorCorrected = true,
                       .nodeNumber = 6,
                       .comPort = 3}};
}

// ---- Calls the door runs: COM1 at 19200, or local ----------------------------------

DropFileCase DoorSysRemote() {
  // The layout is that of DoorSysEveryField, with the line brought to COM1 at 19200 and the locked
  // rate left at its default "0". Both cases have the keyword GAP; only door_run makes DoorRunCase
  // pass over the earlier one and return this.
  return {.label = "GAP DOOR.SYS, CR LF, remote",
          .keyword = "GAP",
          .files = {{"DOOR.SYS", NumberedLines(38,
                                               {{1, "COM1:"},
                                                {2, "19200"},
                                                {3, "N"},
                                                {4, "1"},
                                                {10, "Ada Lovelace"},
                                                {11, "London"},
                                                {12, "555-0101"},
                                                {15, "110"},
                                                {19, "45"},
                                                {20, "GR"},
                                                {36, "Countess"},
                                                {38, "Y"}},
                                               kCrLf)}},
          .expected = {.userName = "Ada Lovelace",
                       .firstName = "Ada",
                       .userAlias = "Countess",
                       .userLocation = "London",
                       .userPhone = "555-0101",
                       .ansiEnabled = true,
                       .securityLevel = 110,
                       .baudRate = 19200,
                       .minutesAllowed = 45,
                       .errorCorrected = true,
                       .nodeNumber = 1,
                       .comPort = 1},
          .door_run = true};
}

DropFileCase DorinfoLocal() {
  return {.label = "RBBS dorinfo1.def, LF only, local",
          .keyword = "RBBS",
          .files = {{"dorinfo1.def", NumberedLines(12,
                                                   {{1, "TAVREL BBS"},
                                                    {2, "JO"},
                                                    {3, "SYSOP"},
                                                    {4, "COM0"},
                                                    {5, "0 BAUD,N,8,1"},
                                                    {6, "0"},
                                                    {7, "GRACE"},
                                                    {8, "HOPPER"},
                                                    {9, "Arlington"},
                                                    {10, "1"},
                                                    {11, "30"},
                                                    {12, "25"}},
                                                   kLf)}},
          .expected = {.userName = "GRACE HOPPER",
                       .firstName = "GRACE",
                       .userAlias = "GRACE HOPPER",
                       .userLocation = "Arlington",
                       .userPhone = "",
                       .ansiEnabled = true,
                       .securityLevel = 30,
                       .baudRate = 0,
                       .minutesAllowed = 25,
                       .errorCorrected = false,
                       .nodeNumber = 1,
                       .comPort = 0},
          .door_run = true};
}

DropFileCase CallinfoRemote() {
  return {.label = "WC CALLINFO.BBS, CR LF, remote",
          .keyword = "WC",
          .files = {{"CALLINFO.BBS", NumberedLines(35,
                                                   {{1, "Alan Turing"},
                                                    {2, "4"},
                                                    {3, "Wilmslow"},
                                                    {4, "70"},
                                                    {5, "50"},
                                                    {6, "COLOR"},
                                                    {17, "555-0303"},
                                                    {29, "COM1"},
                                                    {33, "Normal Connection"},
                                                    {35, "1"}},
                                                   kCrLf)}},
          .expected = {.userName = "Alan Turing",
                       .firstName = "Alan",
                       .userAlias = "Alan Turing",
                       .userLocation = "Wilmslow",
                       .userPhone = "555-0303",
                       .ansiEnabled = true,
                       .securityLevel = 70,
                       .baudRate = 19200,
                       .minutesAllowed = 50,
                       .errorCorrected = false,
                       .nodeNumber = 1,
                       .comPort = 1},
          .door_run = true};
}

DropFileCase SfdoorsLocal() {
  return {.label = "SF sfdoors.dat, LF only, local",
          .keyword = "SF",
          .files = {{"sfdoors.dat", NumberedLines(24,
                                                  {{1, "17"},
                                                   {2, "Hedy Lamarr"},
                                                   {3, "HEDY"},
                                                   {5, "0"},
                                                   {6, "0"},
                                                   {7, "33"},
                                                   {10, "TRUE"},
                                                   {11, "20"},
                                                   {21, "FALSE"},
                                                   {24, "1"}},
                                                  kLf)}},
          .expected = {.userName = "Hedy Lamarr",
                       .firstName = "Hedy",
                       .userAlias = "Hedy Lamarr",
                       .userLocation = "",
                       .userPhone = "",
                       .ansiEnabled = true,
                       .securityLevel = 20,
                       .baudRate = 0,
                       .minutesAllowed = 33,
                       .errorCorrected = false,
                       .nodeNumber = 1,
                       .comPort = 0},
          .door_run = true};
}

// The second file is named USERS here and "users" in PcboardEveryField, so both spellings of the
// name have to be found. The caller is again the second record, at offset 400, and the first has
// another location to expose a wrong choice.
DropFileCase PcboardRemote() {
  std::string pcboard(128, ' ');
  pcboard[10] = '1';
  pcboard[11] = 'Y';
  PutText(pcboard, 18, "19200", 5);
  PutInt16(pcboard, 23, 2);
  PutText(pcboard, 84, "Charles Babbage", 25);
  PutInt16(pcboard, 109, 40);
  pcboard[111] = 1;
  pcboard[125] = '1';
  std::string users(800, ' ');
  PutText(users, 25, "Somewhere Else", 24);
  PutText(users, 400 + 25, "London", 24);
  PutText(users, 400 + 61, "555-0404", 13);
  // This level fits in a signed char, so the test of the unsigned reading rests on the 200 in
  // PcboardEveryField.
  users[400 + 107] = static_cast<char>(90);
  return {.label = "PCB PCBOARD.SYS and USERS, remote",
          .keyword = "PCB",
          .files = {{"PCBOARD.SYS", pcboard}, {"USERS", users}},
          .expected = {.userName = "Charles Babbage",
                       .firstName = "Charles",
                       .userAlias = "Charles Babbage",
                       .userLocation = "London",
                       .userPhone = "555-0404",
                       .ansiEnabled = true,
                       .securityLevel = 90,
                       .baudRate = 19200,
                       .minutesAllowed = 40,
                       .errorCorrected = true,
                       .nodeNumber = 1,
                       .comPort = 1},
          .door_run = true};
}

DropFileCase ChainRemote() {
  return {.label = "WWIV chain.txt, CR LF, remote",
          .keyword = "WWIV",
          .files = {{"chain.txt", NumberedLines(21,
                                                {{1, "5"},
                                                 {2, "Zuse"},
                                                 {3, "Konrad Zuse"},
                                                 {11, "80"},
                                                 {14, "1"},
                                                 {16, "1800"},
                                                 {20, "19200"},
                                                 {21, "1"}},
                                                kCrLf)}},
          .expected = {.userName = "Konrad Zuse",
                       .firstName = "Konrad",
                       .userAlias = "Zuse",
                       .userLocation = "",
                       .userPhone = "",
                       .ansiEnabled = true,
                       .securityLevel = 80,
                       .baudRate = 19200,
                       .minutesAllowed = 30,
                       .errorCorrected = false,
                       .nodeNumber = 1,
                       .comPort = 1},
          .door_run = true};
}

DropFileCase TribbsLocal() {
  return {.label = "TRIBBS TRIBBS.SYS, LF only, local",
          .keyword = "TRIBBS",
          .files = {{"TRIBBS.SYS", NumberedLines(19,
                                                 {{1, "12"},
                                                  {2, "Ida Rhodes"},
                                                  {3, "secret"},
                                                  {4, "55"},
                                                  {5, "N"},
                                                  {6, "Y"},
                                                  {7, "20"},
                                                  {11, "1"},
                                                  {12, "0"},
                                                  {13, "0"},
                                                  {16, "N"},
                                                  {19, "IdaR"}},
                                                 kLf)}},
          .expected = {.userName = "Ida Rhodes",
                       .firstName = "Ida",
                       .userAlias = "IdaR",
                       .userLocation = "",
                       .userPhone = "",
                       .ansiEnabled = true,
                       .securityLevel = 55,
                       .baudRate = 0,
                       .minutesAllowed = 20,
                       .errorCorrected = false,
                       .nodeNumber = 1,
                       .comPort = 0},
          .door_run = true};
}

// A socket named by its handle; the door's own setting of COM1 wins over it
// when a test hands the socket over another way.
DropFileCase Door32Remote() {
  return {.label = "DOOR32 DOOR32.SYS, CR LF, a socket by its handle",
          .keyword = "DOOR32",
          .files = {{"DOOR32.SYS", NumberedLines(11,
                                                 {{1, "2"},
                                                  {2, "3"},
                                                  {3, "19200"},
                                                  {4, "Mystic BBS 1.12"},
                                                  {5, "1"},
                                                  {6, "Dana Door"},
                                                  {7, "Dana"},
                                                  {8, "50"},
                                                  {9, "40"},
                                                  {10, "1"},
                                                  {11, "2"}},
                                                 kCrLf)}},
          .expected = {.userName = "Dana Door",
                       .firstName = "Dana",
                       .userAlias = "Dana",
                       .userLocation = "",
                       .userPhone = "",
                       .ansiEnabled = true,
                       .securityLevel = 50,
                       .baudRate = 19200,
                       .minutesAllowed = 40,
                       .errorCorrected = false,
                       .nodeNumber = 2,
                       .comPort = 1},
          .door_run = true,
          .tool_extra = "door32CommType=2\ndoor32Handle=3\ndoor32Software=Mystic BBS 1.12\nline=fd:3\n"};
}

}  // namespace

// The texts are copied into strings of their own, so the result stays valid after the record is
// changed or gone. A field added to ReaderFields has to be copied here too, or it keeps its
// initial value whatever the record says.
ReaderFields FieldsOf(const DoorInfoRecord& d) {
  ReaderFields f;
  f.userName = std::string(d.userName.view());
  f.firstName = std::string(d.firstName.view());
  f.userAlias = std::string(d.userAlias.view());
  f.userLocation = std::string(d.userLocation.view());
  f.userPhone = std::string(d.userPhone.view());
  f.ansiEnabled = d.ansiEnabled;
  f.securityLevel = d.securityLevel;
  f.baudRate = d.baudRate;
  f.minutesAllowed = d.minutesAllowed;
  f.errorCorrected = d.errorCorrected;
  f.nodeNumber = d.nodeNumber;
  f.comPort = d.comPort;
  return f;
}

// The checks are EXPECT_EQ and not ASSERT_EQ, so one run reports each field that differs instead
// of stopping at the first. A new field needs its own line here; without it, a wrong value goes
// unnoticed.
void ExpectFields(const ReaderFields& e, const DoorInfoRecord& d) {
  ReaderFields a = FieldsOf(d);
  EXPECT_EQ(a.userName, e.userName);
  EXPECT_EQ(a.firstName, e.firstName);
  EXPECT_EQ(a.userAlias, e.userAlias);
  EXPECT_EQ(a.userLocation, e.userLocation);
  EXPECT_EQ(a.userPhone, e.userPhone);
  EXPECT_EQ(a.ansiEnabled, e.ansiEnabled);
  EXPECT_EQ(a.securityLevel, e.securityLevel);
  EXPECT_EQ(a.baudRate, e.baudRate);
  EXPECT_EQ(a.minutesAllowed, e.minutesAllowed);
  EXPECT_EQ(a.errorCorrected, e.errorCorrected);
  EXPECT_EQ(a.nodeNumber, e.nodeNumber);
  EXPECT_EQ(a.comPort, e.comPort);
}

// The list is built anew on each call, so callers may change their copy freely. Each of the eight
// keywords has one case with door_run set; if a second were added for a keyword, DoorRunCase would
// keep returning the earlier one, so the order here would then matter.
std::vector<DropFileCase> DropFileCases() {
  return {DoorSysEveryField(), DorinfoEveryField(), CallinfoEveryField(), SfdoorsEveryField(), PcboardEveryField(),
          ChainEveryField(),   TribbsEveryField(),  DoorSysRemote(),      DorinfoLocal(),      CallinfoRemote(),
          SfdoorsLocal(),      PcboardRemote(),     ChainRemote(),        TribbsLocal(),       Door32Remote()};
}

DropFileCase DoorRunCase(const std::string& keyword) {
  // The temporary vector lives until the loop ends, and the return copies the case out of it, so
  // the caller does not hold a reference into freed storage.
  for (DropFileCase& c : DropFileCases()) {
    // The comparison is exact, so "gap" finds nothing although "GAP" does.
    if (c.door_run && c.keyword == keyword) return c;
  }
  // FAIL() cannot be used in a function that returns a value, so the failure is recorded and the
  // function goes on. The test is marked as failed but still receives an empty case, with no
  // keyword and no files, and whatever it does next with that case may fail as well.
  ADD_FAILURE() << "no case the door runs for " << keyword;
  return {};
}
