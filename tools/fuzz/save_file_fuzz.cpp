// Fuzz target: save files as the save listing and the loader meet them.
// The first byte picks how the rest becomes a file in the save folder:
//   bit 0 clear: the bytes are the file as stored;
//   bit 0 set:   the bytes are the plain header and data, enciphered the way
//                a save is written (so that valid headers are easy to reach);
//   bit 1 set:   a second file is made whose name is taken from the bytes
//                (names longer than the record's field must be skipped).
// Every listed save is then loaded whole and at an offset and length taken
// from the input. A finding is a crash, a sanitizer report, any fatal error,
// or a listed record that breaks what the listing promises.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/codec/cheesy_cipher.h"
#include "base/io/file_system.h"
#include "fuzz_support.h"
#include "platform/save_storage.h"

namespace {

const char* const kExpected[] = {nullptr};
std::string g_folder;

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "save storage broke its promise: %s\n", what);
  std::abort();
}

void setUp() {
  if (!g_folder.empty()) return;
  char pattern[] = "/tmp/fuzz_saves_XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  setenv("XDG_DATA_HOME", pattern, 1);
  g_folder = std::string(pattern) + "/KWD Vellicor";
  mkdir(g_folder.c_str(), 0700);
}

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen((g_folder + "/" + name).c_str(), "wb");
  if (file == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

std::vector<uint8_t> encipherLikeASave(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  CCheesyCipher header(0, getCipherKey());
  CCheesyCipher body(0, getCipherKey());
  for (size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = i < static_cast<size_t>(kSaveHeaderSize) ? header.transformByte(bytes[i]) : body.transformByte(bytes[i]);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 18) return 0;
  fuzz::g_expectedFatals = kExpected;
  setUp();
  const uint8_t mode = data[0];
  const uint8_t* payload = data + 1;
  const size_t payloadSize = size - 1;

  writeFile("fuzz.sav", (mode & 1) != 0 ? encipherLikeASave(payload, payloadSize)
                                        : std::vector<uint8_t>(payload, payload + payloadSize));
  std::string second;
  if ((mode & 2) != 0) {
    for (size_t i = 0; i < payloadSize && i < 90; ++i) {
      const char c = static_cast<char>(payload[i]);
      if (c != 0 && c != '/') second += c;
    }
    second += ".sav";
    if (second == "fuzz.sav" || second.size() > 250) second.clear();
    if (!second.empty()) writeFile(second, encipherLikeASave(payload, payloadSize));
  }
  invalidateDiskPathCache();

  SSaveRecord records[4];
  std::memset(records, 0x5A, sizeof records);
  const int32_t listed = enumSaveFiles(kSaveHardDiskDevice, records, 4);
  if (listed < 0 || listed > 2) broken("listing count");
  for (int32_t i = 0; i < listed; ++i) {
    const SSaveRecord& record = records[i];
    if (memchr(record.fileName, 0, sizeof record.fileName) == nullptr) broken("file name not terminated");
    if (memchr(record.saveName, 0, sizeof record.saveName) == nullptr) broken("save name not terminated");
    if (record.payloadSize < 0) broken("negative payload");
    const int32_t length = record.payloadSize < (1 << 18) ? record.payloadSize : (1 << 18);
    std::vector<uint8_t> buffer(static_cast<size_t>(length) + 1);
    if (loadSaveFile(kSaveHardDiskDevice, record.fileName, buffer.data(), 0, length) != kStorageOk) {
      broken("a listed save does not load");
    }
    int32_t offset = 0, count = 0;
    if (payloadSize >= 9) {
      std::memcpy(&offset, payload + 1, 4);
      std::memcpy(&count, payload + 5, 4);
    }
    count = count < 0 ? count : count % (length + 2);
    if (count >= 0) buffer.resize(static_cast<size_t>(count) + 1);
    const int32_t result = loadSaveFile(kSaveHardDiskDevice, record.fileName, buffer.data(), offset, count);
    if (result != kStorageOk && result != kStorageFileError) broken("load answer");
  }
  unlink((g_folder + "/fuzz.sav").c_str());
  if (!second.empty()) unlink((g_folder + "/" + second).c_str());
  return 0;
}
