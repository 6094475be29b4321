/*
 * Keeps loaded sound samples in a fixed table of slots, found by name and handed out as slot
 * indices, with -1 for failure. A request first searches the table and loads only on a miss,
 * either from a file on disk or from a stream the caller has open. A static sample gets a device
 * buffer holding its data; a streamed one keeps only its header and the position of its data.
 * Slots are filled with a reference count of 0 and stay until flush finds them unreferenced or the
 * cache shuts down. init must run before anything can be loaded.
 */
#include "sound/sample_cache.h"

#include <cstring>
#include <new>

#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "sound/sample_stream.h"
#include "sound/sound_binary_load.h"

CSampleCache g_sampleCache;
// Optional: when null, nothing is reported. loadFile calls it for requests that are not streamed.
void (*g_soundDiskAccessLog)(const char* kind, const char* name) = nullptr;

float SSampleEntry::getSeconds() const {
  // A rate of 0 or less answers 0 instead of dividing by it. Otherwise a length of 22050 at a rate
  // of 44100 gives 0.5 seconds.
  if (format.sampleRate <= 0) return 0.0f;
  return static_cast<float>(length) / static_cast<float>(format.sampleRate);
}

namespace {

// The cache's own spelling of a sample name: the extension becomes ".smp".
// False when the name does not fit a path.
bool makeSampleName(const char* name, char* out) {
  if (name == nullptr || name[0] == '\0') return false;
  // Five is the room for ".smp" and the NUL, as a name without an extension grows by four
  // characters. The longest name accepted has kMaxPath - 6.
  if (strlen(name) + 5 >= static_cast<size_t>(kMaxPath)) return false;
  strcpy(out, name);
  // "hello.wav" and "hello.snd" both become "hello.smp" and so share one slot.
  replaceExtension(out, ".smp");
  return true;
}

struct SSampleHeader {
  int32_t length = 0;
  int32_t dataOffset = 0;
  int32_t dataSize = 0;
  SSampleFormat format = {};
};

// Reads the header of a sample file. Formats that would make the block
// arithmetic meaningless (no channels, no bits, no rate, an unknown kind)
// are refused here rather than dividing by zero later.
bool readSampleHeader(CInStream* stream, const char* name, SSampleHeader& header, String& error) {
  const char* extension = strrchr(name, '.');
  if (extension == nullptr || strcmpNoCase(extension, ".smp") != 0) {
    error.sprintf("Unknown file extension '%s'", name);
    return false;
  }
  int32_t version = 0;
  readSoundInt32(stream, version);
  if (version != kSampleFileVersion) {
    error.sprintf("Wrong sample binary version %d, should be %d", version, kSampleFileVersion);
    return false;
  }
  // The dependency list lies between the version and the header fields, so it must be passed over
  // before they are read.
  skipAssetDependencyList(stream);
  // The reads follow the layout of the file, so their order is fixed. After one fails, ok keeps
  // the remaining ones from running.
  bool ok = readSoundInt32(stream, header.length);
  ok = ok && readSoundInt32(stream, header.dataOffset);
  ok = ok && readSoundInt32(stream, header.dataSize);
  ok = ok && readSoundInt32(stream, header.format.kind);
  ok = ok && readSoundInt32(stream, header.format.channels);
  ok = ok && readSoundInt32(stream, header.format.bitsPerSample);
  ok = ok && readSoundInt32(stream, header.format.sampleRate);
  ok = ok && stream->read(header.format.extension, kSampleFormatExtensionBytes) == kSampleFormatExtensionBytes;
  int32_t blockFrames = 0;
  int32_t blockBytes = 0;
  // getSampleBlockSize comes last so that it sees only positive channel, bit and rate values.
  if (!ok || header.length < 0 || header.dataOffset < 0 || header.dataSize < 0 || header.format.channels <= 0 ||
      header.format.bitsPerSample <= 0 || header.format.sampleRate <= 0 ||
      !getSampleBlockSize(header.format, blockFrames, blockBytes)) {
    error.sprintf("Could not load sample '%s'", name);
    return false;
  }
  return true;
}

// Only forgets the buffer pointer; the caller must destroy the buffer first, as flush does.
void clearEntry(SSampleEntry& entry) {
  entry.name.clear();
  entry.referenceCount = 0;
  entry.streamed = 0;
  entry.length = 0;
  entry.dataOffset = 0;
  entry.dataSize = 0;
  entry.format = SSampleFormat{};
  entry.buffer = nullptr;
}

// The load functions call this as their last step, so a load that fails leaves its slot free. The
// count starts at 0: until a handle takes a reference, flush may drop the entry.
void storeEntry(SSampleEntry& entry, const char* name, const SSampleHeader& header, int32_t streamed,
                CSampleBuffer* buffer) {
  entry.name = name;
  entry.referenceCount = 0;
  entry.streamed = streamed;
  entry.length = header.length;
  entry.dataOffset = header.dataOffset;
  entry.dataSize = header.dataSize;
  entry.format = header.format;
  entry.buffer = buffer;
}

}  // namespace

void CSampleCache::init() {
  // A second init releases the old table and its buffers first; indices handed out earlier no
  // longer mean anything.
  if (m_entries != nullptr) shutdown();
  m_entries = new (std::nothrow) SSampleEntry[kSampleCacheSize];
  if (m_entries == nullptr) FATAL_ERROR("[CSampleCache::init] Out of memory for %d samples", kSampleCacheSize);
}

// Reference counts are not looked at. Buffers are given back only while g_soundDevice exists, so
// the cache has to be shut down before the device goes away.
void CSampleCache::shutdown() {
  if (m_entries == nullptr) return;
  for (int32_t i = 0; i < kSampleCacheSize; ++i) {
    if (m_entries[i].buffer != nullptr && g_soundDevice != nullptr) g_soundDevice->destroySampleBuffer(m_entries[i].buffer);
    m_entries[i].buffer = nullptr;
  }
  delete[] m_entries;
  m_entries = nullptr;
}

// Reads the table without a null check; get and getFromStream make that check before they reach
// it.
int32_t CSampleCache::firstFree() const {
  for (int32_t i = 0; i < kSampleCacheSize; ++i) {
    if (m_entries[i].isFree()) return i;
  }
  return -1;
}

int32_t CSampleCache::usedCount() const {
  int32_t used = 0;
  if (m_entries == nullptr) return 0;
  for (int32_t i = 0; i < kSampleCacheSize; ++i) used += m_entries[i].isFree() ? 0 : 1;
  return used;
}

// Converts the name itself, so callers may pass any extension; converting a name that already ends
// in ".smp" changes nothing. Case is ignored.
int32_t CSampleCache::find(const char* name) const {
  char sampleName[kMaxPath];
  if (m_entries == nullptr || !makeSampleName(name, sampleName)) return -1;
  for (int32_t i = 0; i < kSampleCacheSize; ++i) {
    if (!m_entries[i].isFree() && strcmpNoCase(m_entries[i].name.c_str(), sampleName) == 0) return i;
  }
  return -1;
}

int32_t CSampleCache::get(const char* name, int32_t streamed, String& error, CStrList* notes) {
  char sampleName[kMaxPath];
  // An empty name or a cache without a table answers -1 and leaves error untouched, unlike the
  // failures below.
  if (name == nullptr || name[0] == '\0' || m_entries == nullptr) return -1;
  if (!makeSampleName(name, sampleName)) {
    error.sprintf("Could not find file '%s'", name);
    return -1;
  }
  const int32_t existing = find(sampleName);
  // An entry already present is returned however it was loaded; streamed matters only on a miss.
  if (existing >= 0) return existing;
  return loadFile(sampleName, streamed, error, notes);
}

int32_t CSampleCache::getFromStream(CInStream* stream, const char* name, int32_t streamed, String& error,
                                    CStrList* notes) {
  char sampleName[kMaxPath];
  if (name == nullptr || name[0] == '\0' || m_entries == nullptr) return -1;
  if (!makeSampleName(name, sampleName)) {
    error.sprintf("Could not find file '%s'", name);
    return -1;
  }
  const int32_t existing = find(sampleName);
  // On a hit nothing is read, so the stream stays where it was.
  if (existing >= 0) return existing;
  // A streamed entry keeps no data, only the place in its file from which to fetch it later, which
  // a passing stream cannot provide.
  if (streamed != 0) {
    error.sprintf("Can not load streaming sample '%s' directly from a stream", sampleName);
    return -1;
  }
  return load(stream, sampleName, error, notes);
}

int32_t CSampleCache::loadFile(const char* name, int32_t streamed, String& error, CStrList* notes) {
  // While the guarded flag is true, a miss fails instead of reading the disk. Samples already
  // cached are still found, because get searches before coming here.
  if (g_soundDiskGuard != nullptr && *g_soundDiskGuard) {
    error.sprintf("Can not read header for sample '%s', not ok to hit the disk", name);
    return -1;
  }
  if (streamed == 0 && g_soundDiskAccessLog != nullptr) g_soundDiskAccessLog("sound", name);
  const int32_t index = firstFree();
  if (index < 0) {
    error.sprintf("%s: %s", "CSampleCache::load", "Could not allocate sample, no free slots\n");
    return -1;
  }
  SFileInfo info;
  // Zeroing leaves info.name an empty string, so the message below has valid text even if makePath
  // writes nothing.
  memset(&info, 0, sizeof info);
  if (!makePath(info.name, "sound", name) || !getFileInfo(&info)) {
    error.sprintf("Could not find file '%s'", info.name);
    return -1;
  }
  CInStreamFile file;
  if (!file.openInfo(info, true)) {
    error.sprintf("Can't open file '%s'", info.name);
    return -1;
  }
  SSampleHeader header;
  const bool headerOk = readSampleHeader(&file, name, header, error);
  // Only the header is needed from this stream; a static sample's data is loaded by file name
  // further down.
  file.close();
  if (!headerOk) return -1;
  // Streamed data is fetched later, in pieces, by the background loader, which
  // treats a read past the end as a broken invariant: refuse such a header now.
  if (static_cast<int64_t>(header.dataOffset) + header.dataSize > info.uncompressedSize) {
    error.sprintf("Could not load sample '%s'", name);
    return -1;
  }

  // Large streamed samples stop here with no buffer. Smaller ones fall through and are loaded
  // whole, with a note if the caller passed a list.
  if (streamed != 0 && header.dataSize >= kMinStreamedSampleBytes) {
    storeEntry(m_entries[index], name, header, 1, nullptr);
    return index;
  }
  if (streamed != 0 && notes != nullptr) {
    notes->addf("Setting sample '%s' with size %d bytes to be static rather than streamed", name, header.dataSize);
  }
  // Without a sound device the buffer is null, so a static load fails with the same message as a
  // failed allocation.
  CSampleBuffer* buffer = g_soundDevice != nullptr ? g_soundDevice->createSampleBuffer(header.format, header.dataSize)
                                                   : nullptr;
  if (buffer == nullptr) {
    error.sprintf("Could not allocate %d bytes for sample '%s'", header.dataSize, name);
    return -1;
  }
  if (buffer->loadFromFile(info.name, header.dataOffset, header.dataSize, 0, nullptr) != 0) {
    // The buffer is not in the table yet, so flush and shutdown would never find it; it has to be
    // destroyed here.
    g_soundDevice->destroySampleBuffer(buffer);
    error.sprintf("Could not load sample '%s'", name);
    return -1;
  }
  storeEntry(m_entries[index], name, header, 0, buffer);
  return index;
}

// The data is read from where the header ended, with no seek to dataOffset, so it must follow the
// header directly in the stream. The result is a static sample.
int32_t CSampleCache::load(CInStream* stream, const char* name, String& error, CStrList* notes) {
  const int32_t index = firstFree();
  if (index < 0) {
    error.sprintf("%s: %s", "CSampleCache::load", "Could not allocate sample, no free slots\n");
    return -1;
  }
  SSampleHeader header;
  if (!readSampleHeader(stream, name, header, error)) return -1;
  CSampleBuffer* buffer = g_soundDevice != nullptr ? g_soundDevice->createSampleBuffer(header.format, header.dataSize)
                                                   : nullptr;
  if (buffer == nullptr) {
    error.sprintf("Could not allocate %d bytes for sample '%s'", header.dataSize, name);
    return -1;
  }
  if (buffer->readFromStream(stream, header.dataSize) != 0) {
    g_soundDevice->destroySampleBuffer(buffer);
    error.sprintf("Could not load sample '%s'", name);
    return -1;
  }
  storeEntry(m_entries[index], name, header, 0, buffer);
  return index;
}

void CSampleCache::flush() {
  // The stream manager's queue is processed before any entry is dropped, and also when the cache
  // has no table.
  g_streamManager.processQueue();
  if (m_entries == nullptr) return;
  for (int32_t i = 0; i < kSampleCacheSize; ++i) {
    SSampleEntry& entry = m_entries[i];
    // Entries that a handle still refers to are kept, so their indices stay valid across a flush.
    if (entry.isFree() || entry.referenceCount >= 1) continue;
    if (entry.buffer != nullptr && g_soundDevice != nullptr) g_soundDevice->destroySampleBuffer(entry.buffer);
    clearEntry(entry);
  }
}

void CSampleCache::printReport(COutStream* stream, bool detailed) const {
  if (detailed) {
    COutStream::printf(stream, "-- Sample Cache -----------------------------------\n");
    COutStream::printf(stream, "Name                                          Bytes\n");
    COutStream::printf(stream, "----                                          -----\n");
  }
  int32_t count = 0;
  double totalKB = 0.0;
  for (int32_t i = 0; m_entries != nullptr && i < kSampleCacheSize; ++i) {
    const SSampleEntry& entry = m_entries[i];
    if (entry.isFree()) continue;
    // Streamed samples hold no data in the cache, so they count as files but add 0 to the size. A
    // static sample of 4096 bytes shows as 4.00k.
    const double kb = entry.streamed != 0 ? 0.0 : static_cast<double>(entry.dataSize) / 1024.0;
    if (detailed) {
      COutStream::printf(stream, "%-40s  %8.2fk%s\n", entry.name.c_str(), kb,
                         entry.streamed != 0 ? " (streaming)" : "");
    }
    ++count;
    totalKB += kb;
  }
  if (detailed) COutStream::printf(stream, "--------------\n");
  COutStream::printf(stream, "Total for %4d sample (.smp) files        %8.2fk\n", count, totalKB);
}

// Puts a static sample into the cache ahead of its use. A failed load assigns -1, which shows as
// an invalid handle; the error text is dropped and only the result is returned.
bool loadSampleFromPackage(CInStream* stream, const char* name, int32_t size) {
  String error;
  HSample sample;
  sample.assignIndex(g_sampleCache.getFromStream(stream, name, 0, error, nullptr));
  const bool ok = sample.isValid();
  // The handle served only to test the result. Once it is let go, this function holds no
  // reference, so a flush may drop the sample unless another handle has taken one.
  sample.releaseReference();
  return ok;
}
