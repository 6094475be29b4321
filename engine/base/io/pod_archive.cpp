/*
 * Mounts archive files into a table and answers name lookups, wildcard searches and memory reports
 * from it. Opening an archive checks its header, directory and names, then sorts the directory
 * without regard to case, which the later binary search relies on. The set asks its archives in
 * table order and takes the first hit, so both mount order and the priority sort decide which of
 * two equal names wins. A hit is turned into a file description that points into the archive file;
 * no entry data is kept in memory. Entry and name pointers belong to their archive and die when it
 * is dismounted.
 */
#include "base/io/pod_archive.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

#include "base/codec/codec.h"
#include "base/io/content_name.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "base/core/message_hooks.h"
#include "base/core/string_utils.h"

namespace {

constexpr const char* kErrorUnknown = "(Unknown error)";
constexpr const char* kErrorNotFound = "File not found";
constexpr const char* kErrorUnableToOpen = "Unable to open file";
constexpr const char* kErrorCorrupt = "File is corrupt";
constexpr const char* kErrorIo = "I/O Error accessing file, or file is corrupt";
constexpr const char* kErrorOutOfMemory = "Out of memory";
constexpr const char* kErrorTooMany = "Too many PODs already mounted";
constexpr const char* kErrorInvalidName = "Invalid archive name";

// The bytes are joined as unsigned numbers, so a top byte of 0x80 or more doesn't shift into a
// sign bit. For example 10 01 00 00 gives 0x110 = 272, while FF FF FF FF gives -1, which is why
// callers test sizes and offsets for negative values.
int32_t readLE32(const uint8_t* bytes) {
  return static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                              static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

// A fixed text field is copied with its last byte forced to NUL, so a field
// that fills all its bytes can't run into the next one.
void copyTextField(char* out, const uint8_t* field) {
  memcpy(out, field, kPodTextSize);
  out[kPodTextSize - 1] = 0;
}

// A count of 0 succeeds without touching the stream, as happens for the names block of an archive
// without entries. A short read counts as failure.
bool readExact(CInStream* stream, void* buffer, int32_t count) {
  return count == 0 || stream->read(buffer, count) == count;
}

// Callers that don't want the reason may pass null.
void setError(String* error, const char* text) {
  if (error) *error = lookupMessage(text);
}

// The message is built in a fixed buffer, so a very long name is cut rather than overrunning it.
void setErrorWithName(String* error, const char* text, const char* name) {
  if (!error) return;
  char message[kMaxPath + 128];
  formatIntoTruncated(message, sizeof message, "%s '%s'", lookupMessage(text), name);
  *error = message;
}

// Constant-initialised, so it is usable from any static initialiser.
constinit CPod s_podSet;

}  // namespace

CPod* g_pod = &s_podSet;

// ---------------------------------------------------------------------------
// CPodFile

CPodFile::CPodFile() : m_directory(nullptr), m_names(nullptr) { clear(); }

CPodFile::~CPodFile() { clear(); }

// Also serves the constructor, which must null both pointers first because they are deleted here.
// Entry names point into the names block, so directory and names are always released together.
void CPodFile::clear() {
  delete[] m_directory;
  delete[] m_names;
  m_directory = nullptr;
  m_names = nullptr;
  m_path[0] = 0;
  m_fileTime = 0;
  m_version = 0;
  for (char* text : m_text) text[0] = 0;
  m_nextArchive[0] = 0;
  m_priority = kPodDefaultPriority;
  m_keptValue1 = 0;
  m_keptValue2 = kPodDefaultPriority;
  m_entryCount = 0;
  m_namesSize = 0;
  m_namesEnd = 0;
}

// Returns false so that open can leave with one statement. Clearing first means that a half-read
// archive never keeps its buffers or header values.
bool CPodFile::fail(String* error, const char* message) {
  clear();
  setError(error, message);
  return false;
}

// The work is ordered so that each value is checked before something depends on it: magic, header,
// limits, directory, names, and the sort last. The error text set at the start is still there
// after success, so callers must go by the returned value.
bool CPodFile::open(const char* file, String* error) {
  setError(error, kErrorUnknown);
  clear();

  SFileInfo info{};
  if (!makePath(info.name, nullptr, file) || !getDiskFileInfo(&info)) {
    return fail(error, kErrorNotFound);
  }
  // This resolved path is the archive's identity: mount and dismountPath compare it to recognise
  // the same file, and fillInfo hands it to the streams.
  strncpy(m_path, info.file, sizeof m_path - 1);
  m_path[sizeof m_path - 1] = 0;
  m_fileTime = info.time;
  const int64_t fileSize = info.size;

  // Read the archive itself, never an archive entry of the same name.
  CInStreamFile stream;
  if (!stream.openInfo(info, true)) {
    // The message can still use the path after this, since info is a local copy and not the
    // cleared member.
    clear();
    setErrorWithName(error, kErrorUnableToOpen, info.file);
    return false;
  }

  // Sized for the largest header and zeroed. Versions 3 and 4 fill only the first 288 bytes, so
  // the next-archive field at 288 stays empty for them and no chain starts.
  uint8_t header[kPodHeaderSizeV5] = {};
  // The magic is read alone because the version in it decides the header size; the stream then
  // goes back so that the field offsets count from the start of the file.
  if (!readExact(&stream, header, 4) || !stream.seek(0, 0)) return fail(error, kErrorIo);
  if (header[0] != 'P' || header[1] != 'O' || header[2] != 'D' || header[3] < '3' || header[3] > '5') {
    return fail(error, kErrorCorrupt);
  }
  // The digit becomes the version in hundreds: '4' - '0' = 4, giving 400.
  m_version = (header[3] - '0') * 100;
  const int32_t headerSize = m_version == 500 ? kPodHeaderSizeV5 : kPodHeaderSize;
  if (!readExact(&stream, header, headerSize)) return fail(error, kErrorIo);

  copyTextField(m_text[0], header + kPodOffsetText1);
  copyTextField(m_text[1], header + kPodOffsetText2);
  copyTextField(m_text[2], header + kPodOffsetText3);
  copyTextField(m_nextArchive, header + kPodOffsetNextArchive);
  m_keptValue1 = readLE32(header + kPodOffsetKeptValue1);
  m_keptValue2 = readLE32(header + kPodOffsetKeptValue2);
  m_priority = readLE32(header + kPodOffsetPriority);
  const int32_t entryCount = readLE32(header + kPodOffsetEntryCount);
  const int32_t directoryOffset = readLE32(header + kPodOffsetDirectory);
  const int32_t namesSize = readLE32(header + kPodOffsetNamesSize);
  if (entryCount < 0 || entryCount > kPodMaxEntries) return fail(error, kErrorCorrupt);
  // The names block must hold at least one byte and at most 256 bytes per entry, so 10 entries
  // allow 10 to 2560 bytes and 0 entries allow only 0. The product is taken in 64 bits because
  // 9999999 * 256 doesn't fit in 32.
  if (namesSize < entryCount ||
      static_cast<int64_t>(namesSize) > static_cast<int64_t>(entryCount) * kPodMaxNameBytesPerEntry) {
    return fail(error, kErrorCorrupt);
  }

  // The directory and the names block must both lie inside the file before
  // any memory is given to them.
  const int32_t entrySize = m_version == 300 ? kPodEntrySizeV3 : kPodEntrySize;
  // Computed in 64 bits so that a large offset can't wrap round and pass the check. With offset
  // 1000, 10 entries of version 4 and 200 name bytes, the directory ends at 1280 and the file must
  // be at least 1480 bytes long.
  const int64_t directoryEnd =
      static_cast<int64_t>(directoryOffset) + static_cast<int64_t>(entryCount) * entrySize;
  if (directoryOffset < 0 || directoryEnd + namesSize > fileSize) return fail(error, kErrorCorrupt);

  // At least one element is asked for, even for an empty archive. The entry count stays 0 until
  // the names are resolved, so unfinished entries aren't reachable through the count.
  m_directory = new (std::nothrow) SPodEntry[entryCount > 0 ? entryCount : 1];
  m_names = new (std::nothrow) char[namesSize > 0 ? namesSize : 1];
  if (!m_directory || !m_names) return fail(error, kErrorOutOfMemory);

  if (!stream.seek(directoryOffset, 0)) return fail(error, kErrorIo);
  // Name offsets are held aside because the names block follows the directory and can't be checked
  // or pointed into yet.
  std::unique_ptr<int32_t[]> offsets(new (std::nothrow) int32_t[entryCount > 0 ? entryCount : 1]);
  if (!offsets) return fail(error, kErrorOutOfMemory);
  for (int32_t i = 0; i < entryCount; ++i) {
    uint8_t record[kPodEntrySize];
    if (!readExact(&stream, record, entrySize)) return fail(error, kErrorIo);
    SPodEntry& entry = m_directory[i];
    offsets[i] = readLE32(record);
    entry.size = readLE32(record + 4);
    entry.offset = readLE32(record + 8);
    // Version 3 records are 20 bytes and end before these two fields, so its entries count as
    // stored plainly, with both sizes equal.
    if (m_version == 300) {
      entry.uncompressedSize = entry.size;
      entry.compression = kCompressionNone;
    } else {
      entry.uncompressedSize = readLE32(record + 12);
      entry.compression = readLE32(record + 16);
    }
    entry.decodedCheck = 0;
    // An entry's data must lie inside the archive, and its compression must
    // be one the codecs know, so that reading it later can't fail fatally.
    // A stored entry must hold every byte its directory promises: a shorter
    // one would end a later load with a fatal error instead of this answer.
    if (entry.size < 0 || entry.offset < 0 || entry.uncompressedSize < 0 ||
        static_cast<int64_t>(entry.offset) + entry.size > fileSize || entry.compression < 0 ||
        entry.compression >= kCompressionCount ||
        (entry.compression == kCompressionNone && entry.uncompressedSize > entry.size)) {
      return fail(error, kErrorCorrupt);
    }
  }

  // No seek is needed: the last directory record leaves the stream at the start of the names
  // block.
  if (!readExact(&stream, m_names, namesSize)) return fail(error, kErrorIo);
  m_namesEnd = stream.tell();
  m_namesSize = namesSize;

  // A name is usable only when a NUL follows it inside the block: every
  // offset up to the last NUL qualifies.
  int32_t lastNul = namesSize - 1;
  while (lastNul >= 0 && m_names[lastNul] != 0) --lastNul;
  // For the block "a", NUL, "b", "c" the last NUL is at 1, so offsets 0 and 1 pass and 2 is
  // refused. Without a NUL the limit is -1 and every offset is refused.
  for (int32_t i = 0; i < entryCount; ++i) {
    if (offsets[i] < 0 || offsets[i] > lastNul) return fail(error, kErrorCorrupt);
    m_directory[i].name = m_names + offsets[i];
  }
  m_entryCount = entryCount;

  stream.close();
  // The sort must use the same comparison as findName, or the binary search would miss entries.
  // Being stable, it leaves names that differ only in case in directory order. Entries carry their
  // name pointers along, so the names block itself doesn't move.
  std::stable_sort(m_directory, m_directory + m_entryCount,
                   [](const SPodEntry& a, const SPodEntry& b) { return strcmpNoCase(a.name, b.name) < 0; });
  return true;
}

// Binary search over the sorted directory; an empty archive starts with high = -1 and returns null
// at once. With three entries the first probe is index 1. Among names equal without regard to
// case, the one probed first is returned, not necessarily the first in the directory.
const SPodEntry* CPodFile::findName(const char* name) const {
  int32_t low = 0;
  int32_t high = m_entryCount - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t order = strcmpNoCase(name, m_directory[middle].name);
    if (order == 0) return &m_directory[middle];
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return nullptr;
}

// The entry must be an element of this archive's own directory, because its index is found by
// pointer subtraction. That index gives a writable reference in which the answer is kept.
bool CPodFile::holdsWholeEntry(const SPodEntry& entry) {
  if (entry.compression == kCompressionNone) return true;
  SPodEntry& kept = m_directory[&entry - m_directory];
  if (kept.decodedCheck == 0) {
    // The formats carry no length of their own, so only decoding tells; a
    // short entry would otherwise end a later load (an asynchronous one with
    // a fatal error) instead of failing its open. Decoding may run on into
    // the padding of the last byte, so more bytes than promised are fine.
    SFileInfo info{};
    fillInfo(entry, &info);
    // The guard is zeroed just for the decoding and put back below, so the caller's value survives
    // whichever way the check ends.
    const uint8_t guard = g_syncOpenGuard;
    g_syncOpenGuard = 0;
    bool whole = false;
    CInStreamRawFile raw;
    if (raw.open(info)) {
      CCodec* codec = getCompressor(entry.compression, false);
      if (codec != nullptr) {
        codec->reset();
        whole = codec->outputSize(&raw, entry.uncompressedSize, true) == entry.uncompressedSize;
        destroyCodec(codec);
      }
    }
    g_syncOpenGuard = guard;
    // An archive that can't be opened or a codec that can't be had is also kept as -1, so the
    // entry stays refused until the archive is mounted anew.
    kept.decodedCheck = whole ? 1 : -1;
  }
  return kept.decodedCheck > 0;
}

// The name field is left alone: findEntry's caller has already set it, and findNext has to fill it
// itself.
void CPodFile::fillInfo(const SPodEntry& entry, SFileInfo* info) const {
  memcpy(info->file, m_path, sizeof info->file);
  info->offset = entry.offset;
  info->size = entry.size;
  info->uncompressedSize = entry.uncompressedSize;
  info->compression = entry.compression;
  info->time = 0;
  info->containerTime = m_fileTime;
  info->location = kFileLocationArchive;
}

// ---------------------------------------------------------------------------
// CPod

CPod::~CPod() { dismountAll(); }

// mountDefaults is virtual, so the set that g_pod points at decides what its defaults are.
void CPod::init() {
  if (!g_pod) FATAL_ERROR("CPod::init - No .POD to init!");
  g_pod->dismountAll();
  if (g_pod->count() == 0) g_pod->mountDefaults();
}

// All names are built in one buffer, which the helper upper-cases in place before mounting. The
// order of the calls matters beyond the final sort, since archives of equal priority stay in mount
// order and the earlier one answers first.
void CPod::mountDefaults() {
  const char* platform = platformCode(kPlatformWin32);
  char name[kMaxPath];
  String error;

  // Mounts the upper-cased name; fatal when required and it can't be mounted.
  auto mountName = [&](bool required) {
    strToUpper(name);
    const bool mounted = mount(name, &error);
    if (!mounted && required) FATAL_ERROR("Can't mount %s: %s", name, error.c_str());
    return mounted;
  };

  formatInto(name, sizeof name, "TEST.POD");
  mountName(false);
  formatInto(name, sizeof name, "%s%sSND.POD", platform, currentLanguageCode());
  // The English sound archive is tried only when the one for the current language fails, and
  // failing both is allowed.
  if (!mountName(false)) {
    formatInto(name, sizeof name, "%s%sSND.POD", platform, languageCode(kLanguageEnglish));
    mountName(false);
  }
  formatInto(name, sizeof name, "%sMUSND.POD", platform);
  mountName(false);

  for (const char* kind : {"SET", "ART", "MODEL", "SOUND"}) {
    formatInto(name, sizeof name, "%s%s.POD", platform, kind);
    mountName(true);
  }
  formatInto(name, sizeof name, "LANGUAGE.POD");
  mountName(true);
  formatInto(name, sizeof name, "COMMON.POD");
  mountName(true);
  sortByPriority();
}

// Bubble sort: each pass moves the largest remaining priority to the end, so the next pass can
// stop one place earlier. Only a strictly greater priority is swapped, which keeps ties in order:
// 1000, 500, 1000 becomes 500, 1000, 1000. As lookups take the first hit, the smaller number wins.
void CPod::sortByPriority() {
  for (int32_t pass = 0; pass + 1 < m_count; ++pass) {
    for (int32_t i = 0; i + 1 < m_count - pass; ++i) {
      if (m_pods[i]->priority() > m_pods[i + 1]->priority()) std::swap(m_pods[i], m_pods[i + 1]);
    }
  }
}

// Follows the chain in a loop, opening each archive before the table is changed. New archives go
// to the end and aren't sorted by priority here, so a caller that wants that order must call
// sortByPriority afterwards.
bool CPod::mount(const char* file, String* error) {
  // Paths of the archives this call has added; a further archive that names
  // one of them again ends the chain instead of looping for ever.
  const char* chain[kMaxPods];
  int32_t chainLength = 0;
  char nextName[kPodTextSize];
  const char* name = file;

  for (;;) {
    CPodFile* pod = new (std::nothrow) CPodFile;
    if (!pod) {
      setError(error, kErrorOutOfMemory);
      return false;
    }
    if (!pod->open(name, error)) {
      delete pod;
      return false;
    }
    // This test must come before dismountPath: it keeps archives added by this call from being
    // deleted, so the path pointers in the chain stay valid.
    for (int32_t i = 0; i < chainLength; ++i) {
      if (strcmpNoCase(chain[i], pod->path()) == 0) {
        delete pod;
        return true;
      }
    }
    // An earlier mount is dropped only once the new one has opened, so a failed open leaves it in
    // place. Dropping it before the limit test also lets a full table remount one of its own
    // archives.
    dismountPath(pod->path());
    if (m_count >= kMaxPods) {
      delete pod;
      setError(error, kErrorTooMany);
      return false;
    }
    m_pods[m_count++] = pod;
    chain[chainLength++] = pod->path();

    if (pod->nextArchive()[0] == 0) return true;
    // On a refused name the archive just added remains mounted, although the call returns false.
    if (!isContentRelativeName(pod->nextArchive())) {
      setErrorWithName(error, kErrorInvalidName, pod->nextArchive());
      return false;
    }
    memcpy(nextName, pod->nextArchive(), sizeof nextName);
    name = nextName;
  }
}

// With four archives, dismounting index 1 moves 2 to 1 and 3 to 2 and nulls slot 3. Entry pointers
// taken from the deleted archive become invalid, and a wildcard search in progress would hold
// shifted positions.
void CPod::dismount(int32_t index) {
  if (index < 0 || index >= m_count) FATAL_ERROR("CPod::dismountPod - invalid index");
  delete m_pods[index];
  for (int32_t i = index; i + 1 < m_count; ++i) m_pods[i] = m_pods[i + 1];
  m_pods[--m_count] = nullptr;
}

void CPod::dismountPath(const char* absolutePath) {
  // Runs from the end because dismount moves later archives down; going forward would skip the one
  // that slides into the freed slot.
  for (int32_t i = m_count - 1; i >= 0; --i) {
    if (strcmpNoCase(m_pods[i]->path(), absolutePath) == 0) dismount(i);
  }
}

void CPod::dismountByPath(const char* file) {
  SFileInfo info{};
  // The name is resolved in the same way as in CPodFile::open, so that the two paths can be
  // compared.
  if (!makePath(info.name, nullptr, file) || !getDiskFileInfo(&info)) return;
  dismountPath(info.file);
}

void CPod::dismountAll() {
  while (m_count > 0) dismount(m_count - 1);
}

bool CPod::findEntry(SFileInfo* info) const {
  for (int32_t i = 0; i < m_count; ++i) {
    const SPodEntry* entry = m_pods[i]->findName(info->name);
    if (entry) {
      // A refused entry ends the lookup; an entry of the same name in a later archive isn't tried.
      if (!m_pods[i]->holdsWholeEntry(*entry)) return false;
      m_pods[i]->fillInfo(*entry, info);
      return true;
    }
  }
  return false;
}

bool CPod::findFirst(const char* patternList, SPodSearch* state) const {
  // Zeroing the state also ends the pattern list with a NUL, since the copy below leaves the last
  // byte untouched. A null list stays empty.
  memset(state, 0, sizeof *state);
  if (patternList) {
    strncpy(state->patternList, patternList, sizeof state->patternList - 1);
  }
  // -1 tells findNext that no pattern has been fetched yet. The entry index starts at -1 too,
  // because findNext steps forward before it looks.
  state->itemIndex = -1;
  state->podIndex = 0;
  state->entryIndex = -1;
  return findNext(state);
}

// Resumes from the three indices in the state: after a match at entry 5 the next call starts at
// entry 6 of the same archive. Archives must not be mounted, dismounted or reordered between
// calls, as the indices would then mean something else. An entry that matches two patterns of the
// list is reported once for each.
bool CPod::findNext(SPodSearch* state) const {
  for (;;) {
    if (state->itemIndex < 0) {
      state->itemIndex = 0;
      if (!getPathListItem(state->patternList, 0, state->pattern)) break;
    }
    ++state->entryIndex;
    while (state->podIndex < m_count) {
      const CPodFile* pod = m_pods[state->podIndex];
      for (; state->entryIndex < pod->entryCount(); ++state->entryIndex) {
        const SPodEntry& entry = pod->entry(state->entryIndex);
        if (simplePatternMatch(state->pattern, entry.name, false)) {
          // Matches aren't checked with holdsWholeEntry, so a listed compressed entry can still be
          // refused by findEntry.
          pod->fillInfo(entry, &state->info);
          strncpy(state->info.name, entry.name, sizeof state->info.name - 1);
          state->info.name[sizeof state->info.name - 1] = 0;
          return true;
        }
      }
      // The next archive starts at entry 0 directly, because the step forward above is outside
      // this loop; only a new pattern goes back to -1.
      ++state->podIndex;
      state->entryIndex = 0;
    }
    ++state->itemIndex;
    state->podIndex = 0;
    state->entryIndex = -1;
    if (!getPathListItem(state->patternList, state->itemIndex, state->pattern)) break;
  }
  state->info.name[0] = 0;
  return false;
}

void CPod::report(COutStream* stream, bool detailed) const {
  int64_t totalBytes = 0;
  int32_t totalEntries = 0;
  for (int32_t i = 0; i < m_count; ++i) {
    const CPodFile* pod = m_pods[i];
    // An estimate per archive: the object, 20 bytes per entry, and each name with its NUL. Two
    // entries named "a.x" and "bc.x" add 40 + 4 + 5 = 49 bytes to the object's size.
    int64_t bytes = static_cast<int64_t>(sizeof(CPodFile)) +
                    static_cast<int64_t>(kPodReportBytesPerEntry) * pod->entryCount();
    for (int32_t e = 0; e < pod->entryCount(); ++e)
      bytes += static_cast<int64_t>(strlen(pod->entry(e).name)) + 1;
    if (detailed) {
      COutStream::printf(stream, "%-20s %6d files %7.1fK\n", pod->path(), pod->entryCount(),
                         static_cast<double>(bytes) / 1024.0);
    }
    totalBytes += bytes;
    totalEntries += pod->entryCount();
  }
  if (detailed) {
    COutStream::printf(stream, "%-20s %6d files %7.1fK\n", "TOTAL", totalEntries,
                       static_cast<double>(totalBytes) / 1024.0);
  } else {
    COutStream::printf(stream, "%d PODs, %d files, %.1fK\n", m_count, totalEntries,
                       static_cast<double>(totalBytes) / 1024.0);
  }
}

bool podFileInfoHook(SFileInfo* info) { return g_pod != nullptr && g_pod->findEntry(info); }
