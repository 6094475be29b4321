#pragma once

// The sample cache: up to 1024 samples from ".smp" files under the folder
// "sound", each in a device sample buffer, handed out as HSample references.
// Short samples are loaded whole; long ones marked as streamed keep only
// their header here and play through the stream manager (sample_stream.h).
// Entries are freed only by flush (level changes), so a sample whose last
// handle went stays loaded and is found again by name.
//
// Sample file ".smp", 32-bit little-endian words: version (5); the asset
// build dependency list (skipped); length in frames; data offset (bytes from
// the start of the file); data size (bytes); format kind, channels, bits per
// sample, sample rate; 108 bytes of format extension; the sample data.
//
// Threads: main thread only.

#include <cstdint>

#include "base/core/engine_string.h"
#include "platform/sound_device.h"

class CInStream;
class COutStream;
class CStrList;

constexpr int32_t kSampleCacheSize = 1024;
constexpr int32_t kSampleFileVersion = 5;
/// Streamed samples smaller than this are loaded whole (3 chunks of 64 KB).
constexpr int32_t kMinStreamedSampleBytes = 3 * 65536;

struct SSampleEntry {
  String name;                 ///< with the extension ".smp"; empty when free
  int32_t referenceCount = 0;  ///< HSample handles holding the entry
  int32_t streamed = 0;        ///< 1 streamed from disk, 0 loaded whole
  int32_t length = 0;          ///< frames
  int32_t dataOffset = 0;      ///< bytes from the start of the file
  int32_t dataSize = 0;        ///< bytes
  SSampleFormat format = {};
  CSampleBuffer* buffer = nullptr;  ///< whole sample, or the stream's chunk ring

  bool isFree() const { return name.isEmpty(); }
  /// Length in seconds (frames / rate).
  float getSeconds() const;
};

/// The game's disk-access log ("sound", sample name), called before a
/// sample that is not streamed is read from disk; null: nothing logged.
extern void (*g_soundDiskAccessLog)(const char* kind, const char* name);

class CSampleCache {
 public:
  /// Creates the table, all entries free (called by CStreamManager::init).
  void init();
  /// Destroys every buffer and frees the table.
  void shutdown();

  /// The entry of name with the extension ".smp" (case ignored), loaded when
  /// new; -1 (message in error) on failure or for an empty name.
  int32_t get(const char* name, int32_t streamed, String& error, CStrList* notes);
  /// The same, loading a new entry from an open stream (samples in packages).
  int32_t getFromStream(CInStream* stream, const char* name, int32_t streamed, String& error, CStrList* notes);
  /// Index of the entry of that name (extension ".smp", case ignored), or -1.
  int32_t find(const char* name) const;
  /// Runs the stream queue, then frees every entry held by no handle.
  void flush();
  /// The report of the loaded samples (detailed: one line per sample).
  void printReport(COutStream* stream, bool detailed) const;

  bool isReady() const { return m_entries != nullptr; }
  SSampleEntry& entry(int32_t index) { return m_entries[index]; }
  /// Entries in use (for tests and reports).
  int32_t usedCount() const;

 private:
  int32_t loadFile(const char* name, int32_t streamed, String& error, CStrList* notes);
  int32_t load(CInStream* stream, const char* name, String& error, CStrList* notes);
  int32_t firstFree() const;

  SSampleEntry* m_entries = nullptr;
};

extern CSampleCache g_sampleCache;

/// Package-chunk handler: loads the sample from the stream and drops the
/// handle at once (the entry stays until the next flush).
bool loadSampleFromPackage(CInStream* stream, const char* name, int32_t size);
