#pragma once

// POD archives: files holding many named entries, each stored plainly or
// compressed. The one global archive set (g_pod) mounts the game's archives at
// start-up, and podFileInfoHook answers the file layer's lookups from them
// before the disk is asked. An entry is read by CInStreamFile from the archive
// file at the entry's offset, through a decompressing pipe when its
// compression number is not 0.
//
// Archive file (little-endian 32-bit numbers):
//   header: magic "POD3"/"POD4"/"POD5"; text fields; entry count; kept
//           values; priority; directory offset; names size; 288 bytes for
//           versions 3 and 4, 368 for version 5, which adds the name of a
//           further archive to mount after it.
//   directory at the directory offset: per entry name offset, stored size,
//           data offset, [uncompressed size, compression number: versions 4
//           and 5], 8 unused bytes (20 or 28 bytes).
//   names block directly after the directory: NUL-terminated names.
//
// Everything read from an archive is checked before it is used: the directory
// and the names block must fit in the file before they are allocated, every
// name must end inside the names block, every entry's data must lie inside
// the file, and text fields are cut at their fixed size.
//
// Error texts pass through the message list (lookupMessage) before they are
// stored, so that a translation can replace them.
//
// Threads: the archive set belongs to the main thread (the file layer asks it
// from there).

#include <cstdint>

#include "base/io/file_system.h"

class COutStream;
class String;

constexpr int32_t kMaxPods = 100;            ///< archives mounted at the same time
constexpr int32_t kPodMaxEntries = 9999999;  ///< entries one archive may hold
constexpr int32_t kPodHeaderSize = 288;      ///< header of versions 3 and 4
constexpr int32_t kPodHeaderSizeV5 = 368;    ///< header of version 5
constexpr int32_t kPodTextSize = 80;         ///< each fixed text field, NUL included
constexpr int32_t kPodEntrySizeV3 = 20;      ///< directory entry of version 3
constexpr int32_t kPodEntrySize = 28;        ///< directory entry of versions 4 and 5
constexpr int32_t kPodDefaultPriority = 1000;
constexpr int32_t kPodMaxNameBytesPerEntry = 256;  ///< names size limit per entry
/// Memory an entry is reported to take by CPod::report (the stored entry record).
constexpr int32_t kPodReportBytesPerEntry = 20;

/// Header field offsets.
constexpr int32_t kPodOffsetText1 = 8;
constexpr int32_t kPodOffsetEntryCount = 88;
constexpr int32_t kPodOffsetKeptValue1 = 92;
constexpr int32_t kPodOffsetKeptValue2 = 96;
constexpr int32_t kPodOffsetPriority = 100;
constexpr int32_t kPodOffsetText2 = 104;
constexpr int32_t kPodOffsetText3 = 184;
constexpr int32_t kPodOffsetDirectory = 264;
constexpr int32_t kPodOffsetNamesSize = 272;
constexpr int32_t kPodOffsetRecordCount = 276;
constexpr int32_t kPodOffsetNextArchive = 288;

/// One directory entry of a mounted archive.
struct SPodEntry {
  const char* name;          ///< inside the archive's names block
  int32_t size;              ///< stored bytes
  int32_t offset;            ///< where the data begins in the archive file
  int32_t uncompressedSize;  ///< bytes after decompression
  int32_t compression;       ///< stored compression number; 0 = stored plainly
  int8_t decodedCheck;       ///< compressed entries: 0 not yet decoded, 1 whole, -1 refused
};

/// One mounted archive: its header values and its directory, sorted by name
/// without regard to case.
class CPodFile {
 public:
  CPodFile();
  ~CPodFile();
  CPodFile(const CPodFile&) = delete;
  CPodFile& operator=(const CPodFile&) = delete;

  /// Reads the header and directory of the archive file (looked up on disk
  /// by name, relative to the working folder). On failure the archive is
  /// empty, *error holds the reason ("File not found", "Unable to open file
  /// '<path>'", "File is corrupt", "I/O Error accessing file, or file is
  /// corrupt", "Out of memory") and false is returned.
  bool open(const char* file, String* error);
  /// Frees the directory and names and returns to the empty state.
  void clear();

  /// The entry of a name (case ignored, separators as written), or null.
  const SPodEntry* findName(const char* name) const;
  /// Whether an entry's data holds every byte its directory promises. A
  /// stored entry was checked when the archive mounted; a compressed one is
  /// decoded once, when first asked (main thread), and the answer kept: data
  /// that fails to decode or decodes to fewer bytes is refused.
  bool holdsWholeEntry(const SPodEntry& entry);
  /// Describes an entry for the file streams: the archive file, the entry's
  /// offset, sizes and compression, time 0, the archive's time as container
  /// time, location 1.
  void fillInfo(const SPodEntry& entry, SFileInfo* info) const;

  const char* path() const { return m_path; }  ///< absolute path of the archive file
  int32_t fileTime() const { return m_fileTime; }
  int32_t version() const { return m_version; }                    ///< 300, 400 or 500; 0 when empty
  const char* text(int32_t index) const { return m_text[index]; }  ///< text fields 0-2
  const char* nextArchive() const { return m_nextArchive; }        ///< empty: none
  int32_t priority() const { return m_priority; }
  int32_t keptValue1() const { return m_keptValue1; }
  int32_t keptValue2() const { return m_keptValue2; }
  int32_t entryCount() const { return m_entryCount; }
  const SPodEntry& entry(int32_t index) const { return m_directory[index]; }
  int32_t namesSize() const { return m_namesSize; }
  int32_t namesEnd() const { return m_namesEnd; }  ///< file position after the names block

 private:
  bool fail(String* error, const char* message);

  char m_path[kMaxPath];
  int32_t m_fileTime;
  int32_t m_version;
  char m_text[3][kPodTextSize];
  char m_nextArchive[kPodTextSize];
  int32_t m_priority;
  int32_t m_keptValue1;
  int32_t m_keptValue2;
  int32_t m_entryCount;
  SPodEntry* m_directory;
  char* m_names;
  int32_t m_namesSize;
  int32_t m_namesEnd;
};

/// State of a wildcard search over the mounted archives; kept by the caller
/// between CPod::findFirst and CPod::findNext.
struct SPodSearch {
  SFileInfo info;          ///< the current match; info.name is empty when the search has ended
  char patternList[1040];  ///< the list as passed (cut to 1039 characters)
  char pattern[kMaxPath];  ///< the current item of the list
  int32_t itemIndex;
  int32_t podIndex;
  int32_t entryIndex;
};

/// The archive set: at most kMaxPods archives, asked in table order.
class CPod {
 public:
  constexpr CPod() : m_count(0), m_pods{} {}
  virtual ~CPod();
  CPod(const CPod&) = delete;
  CPod& operator=(const CPod&) = delete;

  /// Start-up of the global set: without g_pod the fatal error
  /// "CPod::init - No .POD to init!"; dismounts everything and, when nothing
  /// is mounted then, mounts the default set.
  static void init();

  /// Mounts the default set, where P is the platform code and L the current
  /// language code, each name upper-cased: "TEST.POD" (optional);
  /// "<P><L>SND.POD", else "<P>enSND.POD" (optional); "<P>MUSND.POD"
  /// (optional); "<P>SET.POD", "<P>ART.POD", "<P>MODEL.POD", "<P>SOUND.POD",
  /// "LANGUAGE.POD", "COMMON.POD" (each required: else the fatal error
  /// "Can't mount %s: %s"); then orders the set by priority.
  virtual void mountDefaults();
  /// Orders the table by priority, smallest first; equal priorities keep
  /// their order.
  virtual void sortByPriority();

  /// Mounts an archive file (relative to the working folder, or absolute) at
  /// the end of the table, replacing any mount of the same file, then the
  /// further archives that it names, one after the other. A further name that
  /// is not a relative content path fails ("Invalid archive name '<name>'");
  /// one that names an archive already mounted by this call ends the chain.
  /// Errors: "Out of memory", "Too many PODs already mounted" and those of
  /// CPodFile::open; archives mounted before the failing one stay mounted.
  bool mount(const char* file, String* error);
  /// Deletes the archive at index and closes the gap; a bad index is the
  /// fatal error "CPod::dismountPod - invalid index".
  void dismount(int32_t index);
  /// When the file exists on disk, dismounts every archive of that file.
  void dismountByPath(const char* file);
  void dismountAll();

  /// Fills info from the first archive in table order holding info->name;
  /// false when none does or when that entry is refused (holdsWholeEntry).
  bool findEntry(SFileInfo* info) const;

  /// Wildcard search over every entry of every archive, item by item of the
  /// pattern list (see getPathListItem), in table and directory order, case
  /// ignored. Each match fills state->info; false (and an empty name) at the
  /// end.
  bool findFirst(const char* patternList, SPodSearch* state) const;
  bool findNext(SPodSearch* state) const;

  /// Writes the memory the archives take: detailed, one line per archive and
  /// a "TOTAL" line ("%-20s %6d files %7.1fK\n"); otherwise one line
  /// "%d PODs, %d files, %.1fK\n".
  void report(COutStream* stream, bool detailed) const;

  int32_t count() const { return m_count; }
  const CPodFile* pod(int32_t index) const { return m_pods[index]; }

 private:
  void dismountPath(const char* absolutePath);

  int32_t m_count;
  CPodFile* m_pods[kMaxPods];
};

/// The global archive set that podFileInfoHook asks (points at the one
/// built-in instance; tests may point it elsewhere).
extern CPod* g_pod;

/// File-information hook: CPod::findEntry of g_pod; false without a set.
bool podFileInfoHook(SFileInfo* info);
