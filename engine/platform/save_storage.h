#pragma once

// Save storage: the platform layer under the game's save system. It keeps the
// shape of a console storage layer (device ids, status and error texts by
// code, hooks that do nothing here), but on this platform there is one device,
// the hard disk with id 1, and saves are files in the user's save folder
// (see sys/win32/saved_games_folder.h).
//
// A save file is a 148-byte header followed by the save data, each enciphered
// as one run with a fresh save cipher (base/codec/cheesy_cipher.h, key from
// getCipherKey). The header holds 16 random bytes, the save name (at most 127
// bytes, zero-filled) and the tag "!OXQ" at byte 144.
//
// Every write replaces the file atomically (base/io/atomic_file.h): a save
// interrupted at any point leaves the previous save whole.
//
// Main thread only (the random generator and the file layer's finder are).

#include <cstdint>

constexpr int32_t kSaveHeaderSize = 148;
constexpr int32_t kSaveFileNameSize = 64;   ///< record field, NUL included
constexpr int32_t kSaveNameSize = 128;      ///< record and header field, NUL included
constexpr int32_t kSaveHardDiskDevice = 1;  ///< the one device of this platform

/// Result codes of the device operations.
enum : int32_t {
  kStorageOk = 1,
  kStorageNoDevice = -2,    ///< a device other than 1, or no save folder
  kStorageDiskFull = -3,    ///< known to the error texts; never returned here
  kStorageFileError = -6,   ///< opening, reading or writing a file failed
  kStorageCannotLoad = -7,  ///< known to the error texts; never returned here
};

/// One save, as the save system and save storage exchange it.
struct SSaveRecord {
  char fileName[kSaveFileNameSize];  ///< "GAME%04X.SAV" when save storage chose it
  char saveName[kSaveNameSize];
  uint32_t attributes;  ///< kFileAttribute* bits as the finder reports them
  int32_t payloadSize;  ///< bytes of data behind the header
  int32_t writeTime;    ///< last write, seconds since 1970-01-01 UTC
};

struct SStorageDevice {
  int32_t id;
  int32_t unused0;  ///< -1; passed to the device menu only
  int32_t unused1;  ///< 2; passed to the device menu only
};

struct SStorageDeviceList {
  int32_t count;
  SStorageDevice devices[1];
};

/// Fills the list with the one device, id 1. The player index is not used.
void listStorageDevices(int32_t player, SStorageDeviceList* list);
/// The localised "Hard disk" for any id, cut to capacity - 1 characters.
void getStorageDeviceName(int32_t device, char* out, int32_t capacity);
int32_t storageDeviceAvailable();

/// Fills up to `maximum` records with the valid saves of the device's folder
/// ("*.sav"); answers the number filled or kStorageNoDevice. Files shorter
/// than the header, with a header that does not decipher to a valid one, or
/// with names too long for the record are skipped.
int32_t enumSaveFiles(int32_t device, SSaveRecord* records, int32_t maximum);
/// Writes one save: the record's file name (drawn as "GAME%04X.SAV" and stored
/// in the record when empty), its save name and payloadSize bytes of `data`
/// (zero bytes when data is null). Answers kStorageOk, kStorageNoDevice or
/// kStorageFileError. A file name with a path separator, a drive or "..", or
/// one that does not fit the record, is kStorageFileError, and so is a
/// payload above 256 MB. Creates the save folder when it is missing.
int32_t writeSaveFile(int32_t device, SSaveRecord* record, const void* data);

/// The word of the saves' own random generator: a drawn file name and a
/// header's random bytes step it, never the game's randomSeed, since a save
/// is written on a thread of its own at a moment the game's frames do not
/// fix, and a draw from the game's sequence there would change the seeded
/// game. Tests set it to repeat a draw.
uint32_t& saveRandomWord();
/// Reads `length` bytes of a save's data from `offset` into `buffer` and
/// deciphers them as a run started at that byte (correct for offset 0).
int32_t loadSaveFile(int32_t device, const char* fileName, void* buffer, int32_t offset,
                     int32_t length);

/// What keepDamagedSaveFile adds to a save's file name for its copy. The copy
/// does not end in ".sav", so it is never listed as a save.
constexpr const char* kDamagedSaveSuffix = ".damaged";

/// True when the device's save folder holds a file of that name, whether or
/// not it is a valid save (enumSaveFiles leaves out a file whose header is
/// damaged; this still finds it).
bool saveFileExists(int32_t device, const char* fileName);
/// Keeps a save that could not be read before anything writes over it: its
/// bytes, as they are on the disk, become the file `fileName` + ".damaged"
/// beside it, replacing an older copy (the newest one is kept). The copy's
/// operating-system path goes to keptPath, cut to capacity - 1 characters. Answers kStorageOk,
/// kStorageNoDevice or kStorageFileError (nothing to copy, or the copy could
/// not be written).
int32_t keepDamagedSaveFile(int32_t device, const char* fileName, char* keptPath, int32_t capacity);

/// "Loading" (0), "Saving" (1), "" (7), else "???"; localised.
const char* getStorageStatusText(int32_t operation);
/// "Unable to load." (-7), "Error reading hard disk." (-6), "Not enough free
/// disk space." (-3), else "Unknown error"; localised.
const char* getStorageErrorText(int32_t code);

/// CRC-32 over byte runs for the checkpoint code (see CCrc32).
void crc32Reset(uint32_t* state);
void crc32Update(uint32_t* state, const void* bytes, int32_t count);

/// Hooks of the console storage layer; nothing to do on this platform.
void storageLoadFinished();
void storageSaveBegin();
void storageSaveSetIcon();
void storageSaveEnd();
int32_t storageSaveIdentity(int32_t value);

/// Deciphers a header in place; true when it is valid (byte 143 zero, tag).
bool decipherSaveHeader(uint8_t* header);
/// Fills the random bytes (from saveRandomWord) and the tag of a header
/// holding the save name at byte 16, then enciphers all 148 bytes.
void buildSaveHeader(uint8_t* header);
void encipherSaveData(void* buffer, int32_t length);
void decipherSaveData(void* buffer, int32_t length);

/// Free bytes for saves (capped at 2147483647), kStorageNoDevice or
/// kStorageFileError.
int32_t getStorageFreeBytes(int32_t device);
/// (payload size + 147) & 0xFFFF for device 1, kStorageNoDevice otherwise;
/// kept as the console layer defined it (no caller relies on it).
int32_t getSaveFileSize(int32_t device, int32_t payloadSize);
/// The size as a memory-size text (formatMemorySize); out holds 16 characters.
void getSaveSizeText(int32_t device, int32_t size, char* out);

/// Not provided on this platform: a fatal error (nothing calls it).
void saveStorageDeviceFileBegin();
/// The console layer's file-level save step: kStorageFileError here.
int32_t saveStorageDeviceFileWrite();
