/*
 * Stores each save as one file in the user's save folder, a 148-byte header and then the payload,
 * and lists, loads and copies those files again. Device operations first check the device id and
 * find the folder, and file names from callers pass one shared check before a path is built from
 * them. Writing puts header and payload into one memory block, enciphers the two separately and
 * hands the block over as a single atomic replacement. Listing deciphers headers only, and loading
 * reads payload bytes only. The one state kept between calls is the random word behind drawn names
 * and header bytes.
 */
#include "platform/save_storage.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/codec/cheesy_cipher.h"
#include "base/codec/codec.h"
#include "base/core/fatal_error.h"
#include "base/core/memory_size.h"
#include "base/io/atomic_file.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/math/random.h"
#include "platform/message_list.h"
#include "sys/win32/saved_games_folder.h"

namespace {

constexpr int32_t kNameOffset = 16;
// The name field fills bytes 16 to 143, so the tag starts right behind its 128 bytes and ends the
// header at 148.
constexpr int32_t kTagOffset = 144;
constexpr uint8_t kTag[4] = {'!', 'O', 'X', 'Q'};

// Saves run on the profile's save thread and on the main thread.
std::mutex s_saveRandomLock;

// The lock spans the whole read and update of the shared word, so two threads cannot draw from the
// same state.
uint32_t saveRandomStep() {
  std::lock_guard<std::mutex> hold(s_saveRandomLock);
  return randomStep(saveRandomWord());
}

bool getSaveFolder(char* out) { return getSavedGamesFolder(out, kMaxPath); }

// Mode 0 enciphers and mode 1 deciphers, in place. Each call starts a new cipher, so header and
// payload must each go through in one call of their own, on writing and on reading alike.
void transform(int32_t mode, void* buffer, int32_t length) {
  CCheesyCipher cipher(mode, getCipherKey());
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  for (int32_t i = 0; i < length; ++i) bytes[i] = cipher.transformByte(bytes[i]);
}

// A name the save system may hand us: a plain file name that stays inside
// the save folder and fits the record.
bool isPlainFileName(const char* name) {
  // The bounded length keeps the scan inside a 64-byte record field even when it has no
  // terminator. 63 characters pass and 64 are refused, and only then is it sound to use strpbrk
  // and strcmp, which need the NUL.
  const size_t length = strnlen(name, kSaveFileNameSize);
  if (length == 0 || length >= static_cast<size_t>(kSaveFileNameSize)) return false;
  if (strpbrk(name, "/\\:") != nullptr) return false;
  return strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

// Reads at most capacity - 1 bytes of the text and always terminates the result: "Hard disk" with
// capacity 5 becomes "Hard". With no capacity, nothing is written.
void copyCut(char* out, int32_t capacity, const char* text) {
  if (capacity <= 0) return;
  const size_t length = strnlen(text, static_cast<size_t>(capacity - 1));
  memcpy(out, text, length);
  out[length] = 0;
}

}  // namespace

void listStorageDevices(int32_t, SStorageDeviceList* list) {
  list->count = 1;
  list->devices[0] = {kSaveHardDiskDevice, -1, 2};
}

void getStorageDeviceName(int32_t, char* out, int32_t capacity) {
  copyCut(out, capacity, getMessage("Hard disk"));
}

int32_t storageDeviceAvailable() { return 1; }

bool decipherSaveHeader(uint8_t* header) {
  transform(1, header, kSaveHeaderSize);
  // Byte 143 is the last of the name field. Requiring zero there guarantees that the name ends
  // before the tag. The buffer stays deciphered even when the answer is false.
  return header[kTagOffset - 1] == 0 && memcmp(header + kTagOffset, kTag, sizeof kTag) == 0;
}

uint32_t& saveRandomWord() {
  static uint32_t word = 0;
  return word;
}

// The name must already be in place, because the last step enciphers it along with the rest.
// Clearing byte 143 gives decipherSaveHeader the terminator it insists on.
void buildSaveHeader(uint8_t* header) {
  for (int32_t i = 0; i < kNameOffset; ++i) header[i] = static_cast<uint8_t>(saveRandomStep() & 0xFF);
  header[kTagOffset - 1] = 0;
  memcpy(header + kTagOffset, kTag, sizeof kTag);
  transform(0, header, kSaveHeaderSize);
}

void encipherSaveData(void* buffer, int32_t length) { transform(0, buffer, length); }
void decipherSaveData(void* buffer, int32_t length) { transform(1, buffer, length); }

int32_t enumSaveFiles(int32_t device, SSaveRecord* records, int32_t maximum) {
  char folder[kMaxPath];
  if (device != kSaveHardDiskDevice || !getSaveFolder(folder)) return kStorageNoDevice;
  if (maximum <= 0) return 0;
  char pattern[kMaxPath];
  if (!makePath(pattern, folder, "*.sav")) return 0;

  int32_t filled = 0;
  CFileFinder finder;
  // Skipped files use up no record, so the limit counts valid saves and not the files looked at.
  for (bool found = finder.open(pattern); found && filled < maximum; found = finder.findNext()) {
    if ((finder.attributes() & kFileAttributeFolder) != 0) continue;
    // Only names the loader accepts are listed: a name with a drive mark or
    // a backslash (legal on this file system) could be listed but not loaded.
    if (!isPlainFileName(finder.name())) continue;
    // A file of exactly 148 bytes passes and is listed with a payload size of 0.
    if (finder.size() < kSaveHeaderSize) continue;
    // Straight from the disk: the archive and staging lookups never hold saves.
    SFileInfo info{};
    if (!makePath(info.name, folder, finder.name()) || !getDiskFileInfo(&info)) continue;
    uint8_t header[kSaveHeaderSize];
    CInStreamFile in;
    if (!in.openInfo(info, true)) continue;
    const int32_t got = in.read(header, kSaveHeaderSize);
    in.close();
    if (got != kSaveHeaderSize || !decipherSaveHeader(header)) continue;

    // The slot is claimed only after the last check, so the records filled stay contiguous from
    // index 0.
    SSaveRecord& record = records[filled++];
    memset(&record, 0, sizeof record);
    copyCut(record.fileName, kSaveFileNameSize, finder.name());
    copyCut(record.saveName, kSaveNameSize, reinterpret_cast<const char*>(header + kNameOffset));
    record.attributes = static_cast<uint32_t>(finder.attributes());
    record.payloadSize = finder.size() - kSaveHeaderSize;
    record.writeTime = finder.time();
  }
  return filled;
}

int32_t writeSaveFile(int32_t device, SSaveRecord* record, const void* data) {
  if (device != kSaveHardDiskDevice) return kStorageNoDevice;
  char folder[kMaxPath];
  if (!getSaveFolder(folder)) return kStorageNoDevice;
  // A save is built whole in memory before it replaces the old one; sizes
  // no save comes near are refused rather than attempted.
  constexpr int32_t kMaxPayload = 256 * 1024 * 1024;
  // Checked before a name is drawn, so a refused size leaves an empty file name empty.
  if (record->payloadSize < 0 || record->payloadSize > kMaxPayload) return kStorageFileError;

  if (record->fileName[0] == 0) {
    // Drawn names are checked against the save folder itself, so a new save
    // never lands on an existing one.
    do {
      // Only the low 16 bits of the draw are used: 0x1234ABCD gives "GAMEABCD.SAV". The name goes
      // into the record, so the caller can write to the same file again.
      snprintf(record->fileName, kSaveFileNameSize, "GAME%04X.SAV", saveRandomStep() & 0xFFFFu);
    } while (getFileAttributes(folder, record->fileName) >= 0);
  }
  if (!isPlainFileName(record->fileName)) return kStorageFileError;
  char path[kMaxPath];
  if (!makePath(path, folder, record->fileName)) return kStorageFileError;

  // The vector starts zero-filled, which pads the name field behind a short name and supplies the
  // payload when data is null.
  std::vector<uint8_t> bytes(static_cast<size_t>(kSaveHeaderSize) +
                             static_cast<size_t>(record->payloadSize));
  uint8_t* header = bytes.data();
  // Has to come before buildSaveHeader, which enciphers the header where it lies.
  copyCut(reinterpret_cast<char*>(header + kNameOffset), kSaveNameSize, record->saveName);
  buildSaveHeader(header);
  if (data != nullptr && record->payloadSize > 0) {
    memcpy(bytes.data() + kSaveHeaderSize, data, static_cast<size_t>(record->payloadSize));
  }
  encipherSaveData(bytes.data() + kSaveHeaderSize, record->payloadSize);

  if (getFileAttributes(nullptr, folder) < 0) {
    makeDirs(folder);
  } else {
    removeStaleTemporaries(folder);
  }
  return writeFileAtomic(path, bytes.data(), static_cast<int64_t>(bytes.size())) ? kStorageOk
                                                                                  : kStorageFileError;
}

// Reads payload bytes without looking at the header, so a file whose header is damaged is not
// refused for that here.
int32_t loadSaveFile(int32_t device, const char* fileName, void* buffer, int32_t offset,
                     int32_t length) {
  char folder[kMaxPath];
  if (device != kSaveHardDiskDevice || !getSaveFolder(folder)) return kStorageNoDevice;
  // The limit on offset keeps offset + 148 within int32_t; the largest one accepted is 2147483499.
  if (fileName == nullptr || !isPlainFileName(fileName) || offset < 0 || length < 0 ||
      offset > 0x7FFFFFFF - kSaveHeaderSize) {
    return kStorageFileError;
  }
  SFileInfo info{};
  if (!makePath(info.name, folder, fileName) || !getDiskFileInfo(&info)) return kStorageFileError;
  CInStreamFile in;
  if (!in.openInfo(info, true)) return kStorageFileError;
  // A short read counts as failure: asking for 300 bytes when 299 remain gives kStorageFileError.
  // The buffer may then hold bytes that were never deciphered.
  const bool ok = in.seek(offset + kSaveHeaderSize, 0) != 0 &&
                  in.read(buffer, length) == length;
  in.close();
  if (!ok) return kStorageFileError;
  decipherSaveData(buffer, length);
  return kStorageOk;
}

bool saveFileExists(int32_t device, const char* fileName) {
  char folder[kMaxPath];
  if (device != kSaveHardDiskDevice || !getSaveFolder(folder)) return false;
  if (fileName == nullptr || !isPlainFileName(fileName)) return false;
  const int32_t attributes = getFileAttributes(folder, fileName);
  // The sign is tested first because a negative answer means no such file, and its bits must not
  // be read as attributes.
  return attributes >= 0 && (attributes & kFileAttributeFolder) == 0;
}

int32_t keepDamagedSaveFile(int32_t device, const char* fileName, char* keptPath, int32_t capacity) {
  // Emptied before any check, so each failure below leaves the caller a valid empty string.
  if (capacity > 0) keptPath[0] = 0;
  char folder[kMaxPath];
  if (device != kSaveHardDiskDevice || !getSaveFolder(folder)) return kStorageNoDevice;
  if (fileName == nullptr || !isPlainFileName(fileName)) return kStorageFileError;
  char copyName[kMaxPath];
  // The suffix follows the full name, extension included: "slot1.sav" becomes "slot1.sav.damaged".
  snprintf(copyName, sizeof copyName, "%s%s", fileName, kDamagedSaveSuffix);
  SFileInfo info{};
  char copyPath[kMaxPath];
  if (!makePath(info.name, folder, fileName) || !makePath(copyPath, folder, copyName) ||
      !getDiskFileInfo(&info) || info.size < 0) {
    return kStorageFileError;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(info.size));
  CInStreamFile in;
  if (!in.openInfo(info, true)) return kStorageFileError;
  // An empty file needs no read and is kept as an empty copy. The bytes are not deciphered, so the
  // copy matches the original exactly.
  const bool read = info.size == 0 || in.read(bytes.data(), info.size) == info.size;
  in.close();
  if (!read || !writeFileAtomic(copyPath, bytes.data(), static_cast<int64_t>(bytes.size()))) {
    return kStorageFileError;
  }
  char diskPath[kMaxPath];
  // When the path cannot be resolved, the caller gets the path the copy was written under instead.
  copyCut(keptPath, capacity, resolveDiskPath(copyPath, diskPath, kMaxPath) ? diskPath : copyPath);
  return kStorageOk;
}

const char* getStorageStatusText(int32_t operation) {
  switch (operation) {
    case 0:
      return getMessage("Loading");
    case 1:
      return getMessage("Saving");
    case 7:
      return getMessage("");
    default:
      return "???";
  }
}

// kStorageNoDevice has no text of its own and falls to the default.
const char* getStorageErrorText(int32_t code) {
  switch (code) {
    case kStorageCannotLoad:
      return getMessage("Unable to load.");
    case kStorageFileError:
      return getMessage("Error reading hard disk.");
    case kStorageDiskFull:
      return getMessage("Not enough free disk space.");
    default:
      return getMessage("Unknown error");
  }
}

void crc32Reset(uint32_t* state) { *state = CCrc32().get(); }

// Resumes from the stored state, so "12345" followed by "6789" gives the same value as "123456789"
// in one call. The state is the finished CRC after each call; no closing step is needed.
void crc32Update(uint32_t* state, const void* bytes, int32_t count) {
  CCrc32 crc(*state);
  crc.addBuffer(bytes, count);
  *state = crc.get();
}

void storageLoadFinished() {}
void storageSaveBegin() {}
void storageSaveSetIcon() {}
void storageSaveEnd() {}
int32_t storageSaveIdentity(int32_t value) { return value; }

int32_t getStorageFreeBytes(int32_t device) {
  if (device != kSaveHardDiskDevice) return kStorageNoDevice;
  char folder[kMaxPath];
  if (!getSaveFolder(folder)) return kStorageNoDevice;
  // Before the first save the folder may not exist yet; its parent then
  // tells the free space of the same disk.
  int32_t kb = getDiskFreeKB(folder);
  if (kb < 0) {
    char* slash = strrchr(folder, '/');
    // Cuts off the last folder only, so one level up is tried. A slash at the very start is kept,
    // since cutting there would leave an empty path.
    if (slash != nullptr && slash != folder) *slash = 0;
    kb = getDiskFreeKB(folder);
  }
  if (kb < 0) return kStorageFileError;
  // 2097152 KB would be 2^31 bytes, one more than int32_t holds, so values from 2097151 KB up are
  // answered with the maximum before the multiplication.
  if (kb >= 2097151) return 2147483647;
  return kb * 1024;
}

int32_t getSaveFileSize(int32_t device, int32_t payloadSize) {
  if (device != kSaveHardDiskDevice) return kStorageNoDevice;
  // Unsigned arithmetic lets the sum wrap without overflow. A payload of 10 gives 157, and 65535
  // gives 65682, which the mask reduces to 146.
  return static_cast<int32_t>((static_cast<uint32_t>(payloadSize) + 147u) & 0xFFFFu);
}

void getSaveSizeText(int32_t, int32_t size, char* out) { formatMemorySize(size, out); }

void saveStorageDeviceFileBegin() {
  FATAL_ERROR("saveStorageDeviceFileBegin - write me!");
}

int32_t saveStorageDeviceFileWrite() { return kStorageFileError; }
