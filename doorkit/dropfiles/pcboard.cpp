// PCBOARD.SYS and USERS, the files of PCBoard: fixed-size records, not
// lines. The call's record names the caller's record in the user file, which
// holds the location, the telephone number and the security level.
#include "doorkit/core/door_info.h"
#include "doorkit/dropfiles/conventions.h"
#include "doorkit/dropfiles/formats.h"
#include "doorkit/kit_state.h"
#include "platform/dos/dos.h"

namespace {

constexpr char kPcboardNotFound[] = "PCBOARD.SYS not found!";
constexpr char kUsersNotFound[] = "USERS not found!";
constexpr char kPcboardOpen[] = "PCBOARD.SYS!";
constexpr char kPcboardRead[] = "PCBOARD.SYS!";
constexpr char kUsersOpen[] = "USERS!";
constexpr char kUsersRead[] = "USERS!";

constexpr std::size_t kPcboardRecordSize = 128;
constexpr std::size_t kUsersRecordSize = 400;

struct Field {
  std::size_t offset;
  std::size_t width;
};

// PCBOARD.SYS
constexpr std::size_t kErrorCorrectedAt = 10;  // "1" for an error-correcting connection
constexpr std::size_t kAnsiAt = 11;            // "Y" for graphics
constexpr Field kRateField = {18, 5};          // the rate, or the word Local
constexpr std::size_t kUserRecordAt = 23;      // 16-bit, counted from 1
constexpr Field kNameField = {84, 25};
constexpr std::size_t kMinutesAt = 109;  // 16-bit
constexpr std::size_t kNodeAt = 111;
constexpr std::size_t kPortDigitAt = 125;

// USERS
constexpr Field kCityField = {25, 24};
constexpr Field kPhoneField = {61, 13};
constexpr std::size_t kSecurityAt = 107;

ShortString TrimmedText(const std::uint8_t* record, Field field) {
  ShortString text(record + field.offset, field.width);
  TrimSpaces(text);
  return text;
}

std::int16_t Word(const std::uint8_t* record, std::size_t at) {
  return static_cast<std::int16_t>(record[at] | (record[at + 1] << 8));
}

}  // namespace

void ReadPcboardSys() {
  if (!FileExists(DropFilePath("pcboard.sys"))) DropFileFail(kNotFoundPrefix, kPcboardNotFound);
  if (!FileExists(DropFilePath("USERS"))) DropFileFail(kNotFoundPrefix, kUsersNotFound);

  std::uint8_t call[kPcboardRecordSize];
  DosRecordFile file;
  dos_record_open(file, DropFilePath("pcboard.sys"), kPcboardRecordSize);
  if (dos_io_result() != 0) DropFileFail(kOpenFailPrefix, kPcboardOpen);
  dos_record_read(file, call);
  dos_record_close(file);
  if (dos_io_result() != 0) DropFileFail(kReadingFromFilePrefix, kPcboardRead);

  std::uint8_t user[kUsersRecordSize];
  dos_record_open(file, DropFilePath("users"), kUsersRecordSize);
  if (dos_io_result() != 0) DropFileFail(kOpenFailPrefix, kUsersOpen);
  // Record 0, or one past the end, has no whole record to read.
  dos_record_seek(file, Word(call, kUserRecordAt) - 1);
  dos_record_read(file, user);
  dos_record_close(file);
  if (dos_io_result() != 0) DropFileFail(kReadingFromFilePrefix, kUsersRead);

  // Nothing is stored before both records are in, so a failure leaves
  // DoorInfo as it was.
  DoorInfoRecord& d = DoorInfo;
  d.comPort = static_cast<std::int16_t>(call[kPortDigitAt] - '0');
  d.errorCorrected = call[kErrorCorrectedAt] == '1';
  d.nodeNumber = call[kNodeAt];
  d.baudRate = NumberOrZero(TrimmedText(call, kRateField));
  d.userName = TrimmedText(call, kNameField);
  d.userAlias = d.userName;
  d.userLocation = TrimmedText(user, kCityField);
  d.ansiEnabled = call[kAnsiAt] == 'Y';
  d.securityLevel = user[kSecurityAt];
  d.minutesAllowed = Word(call, kMinutesAt);
  d.userPhone = TrimmedText(user, kPhoneField);
}
