#pragma once

// The file system layer: path strings, the file-information lookup chain,
// wildcard searches and the few file operations the engine needs.
//
// Content names are Windows paths: '\' and '/' both separate components and
// letter case does not matter. Inside the engine names stay in that logical
// form; only this layer (and the file streams through it) turns them into
// operating-system paths. At that boundary every component is looked up
// without regard to case against a cached listing of its folder. When one
// folder holds several names that differ only by case, an exact match wins;
// otherwise the first in byte order (strcmp of the on-disk names) is taken.
// The layer drops the listing cache whenever it creates, renames or deletes
// something, and re-reads a folder whose modification time has changed.
//
// A leading separator makes a path absolute ("\tmp\x" is /tmp/x); a drive
// prefix "X:" is accepted and ignored at the operating-system boundary.
//
// Threads: the path-string functions are pure. The listing cache has its own
// lock, so resolving names is safe from any thread. The hook table and the
// finder belong to the main thread.

#include <cstdint>

/// Capacity of every path buffer the layer fills (characters including the NUL).
constexpr int32_t kMaxPath = 260;

/// Where a file's data lies: filled by getFileInfo and its hooks, consumed by
/// the file streams, archives, packages and the asynchronous loader.
struct SFileInfo {
  char name[kMaxPath];   ///< the path asked for (folder and name joined by makePath)
  char file[kMaxPath];   ///< the file holding the data: absolute path of a loose file, or the archive
  int32_t offset;        ///< bytes from the start of file to the data
  int32_t size;          ///< stored bytes
  int32_t uncompressedSize;  ///< bytes after decompression; equal to size when not compressed
  int32_t compression;   ///< stored compression number (getCompressor); 0 = none
  int32_t location;      ///< 0 loose file on disk, 1 archive entry, 2 embedded in memory
  int32_t time;          ///< modification time, seconds since 1970-01-01 UTC (0 for an archive entry)
  int32_t containerTime; ///< modification time of the file holding the data
};

/// Location codes of SFileInfo::location.
enum : int32_t {
  kFileLocationDisk = 0,
  kFileLocationArchive = 1,
  kFileLocationEmbedded = 2,
};

// ---------------------------------------------------------------------------
// Path strings. Inputs accept '\' and '/'; results use '\'. Every output
// buffer must hold kMaxPath characters; a null output is skipped. Results
// that do not fit are cut to kMaxPath - 1 characters.

/// drive "X:" when the second character is ':'; folder up to and including the
/// last separator; extension from the last '.' after the folder ('.' included);
/// name is the rest.
void splitPath(const char* path, char* drive, char* folder, char* name, char* extension);
/// drive (':' added when missing), folder ('\' added when missing), name,
/// extension ('.' added when missing); null or empty parts are skipped.
void makePathFromParts(char* out, const char* drive, const char* folder, const char* name,
                       const char* extension);
/// A name with a drive or beginning with two separators is returned unchanged;
/// a name beginning with one separator keeps only the folder's drive; otherwise
/// folder + '\' + name. out may not alias folder or name.
void joinPath(const char* folder, const char* name, char* out);
/// "%s\\%s" of folder and name, or the name alone for a null or empty folder.
/// Returns false when the result had to be cut (callers treat that as not found).
bool makePath(char* out, const char* folder, const char* name);
/// Rebuilds the path (in place, kMaxPath capacity) with another extension.
void replaceExtension(char* path, const char* extension);
/// Rebuilds the path (in place) without its extension.
void removeExtension(char* path);
/// strcmpNoCase of the two with one leading '.' ignored on each.
int32_t compareExtensions(const char* a, const char* b);
/// When path begins with prefix (a trailing separator of the prefix ignored,
/// case ignored, '/' equal to '\') followed by a separator or the end, removes
/// prefix and separator in place and returns true.
bool stripPathPrefix(char* path, const char* prefix);
/// Skips leading whitespace, copies up to the next ';' or ',' into item
/// (trailing whitespace removed, kMaxPath capacity) and returns the text after
/// the separator, or null when no separator followed.
const char* nextPathListItem(const char* list, char* item);
/// The index-th non-empty item of a pattern list. An item after ';' (or the
/// first) starts a group whose folder is its own; an item after ',' takes the
/// folder of its group. False when the list has fewer items.
bool getPathListItem(const char* list, int32_t index, char* out);
/// The absolute logical path ('\' separators, "." and ".." folded away). On
/// failure copies the name and returns false.
bool getFullPath(char* out, const char* name);

// ---------------------------------------------------------------------------
// File information.

/// A lookup hook: info->name is set; returns true when it filled the rest.
using FileInfoHook = bool (*)(SFileInfo* info);

constexpr int32_t kMaxFileInfoHooks = 5;

/// Appends a hook; a sixth is the fatal error "addGetFileInfoHook - too many!".
void addGetFileInfoHook(FileInfoHook hook);
/// Removes the hook when present (later ones move up); unknown hooks are ignored.
void removeGetFileInfoHook(FileInfoHook hook);
/// Number of hooks installed and the hook at an index (0 = asked first).
int32_t getFileInfoHookCount();
FileInfoHook getFileInfoHookAt(int32_t index);
/// Resolves info->name: the hooks in order until one answers (getDiskFileInfo
/// alone when there are none). Sets compression 0 first; on success with no
/// compression the uncompressed size equals the size.
bool getFileInfo(SFileInfo* info);
/// The disk lookup: a loose file found by name (case ignored). file receives
/// its absolute logical path in the on-disk letter case.
bool getDiskFileInfo(SFileInfo* info);
/// The staging lookup: editData\staging\W32\<name>, then
/// editData\staging\common\<name> (both folded to lower case). Keeps the name
/// asked for; clears the synchronous-open guard while it looks.
bool stagingFileInfoHook(SFileInfo* info);
/// Uncompressed size of makePath(folder, name) through getFileInfo, or -1.
int32_t getFileSize(const char* folder, const char* name);

/// The archive lookup that setStagingMode(false) installs (the archive layer
/// registers its hook here before start-up chooses the mode).
void setArchiveFileInfoHook(FileInfoHook hook);
/// Removes the staging and the archive hook and puts the chosen one first in
/// the table (before the disk hook, also when that is already installed).
/// Archives are in use exactly when staging is off.
void setStagingMode(bool staging);
/// True after setStagingMode(false): content comes from the archives.
bool archivesInUse();

// ---------------------------------------------------------------------------
// Wildcard searches.

/// Attribute bits of a find record and of getFileAttributes.
enum : int32_t {
  kFileAttributeArchive = 1,   ///< a regular file
  kFileAttributeHidden = 2,    ///< a name beginning with '.' (not "." or "..")
  kFileAttributeFolder = 4,
  kFileAttributeReadOnly = 8,  ///< the owner may not write it
};

struct SFindRecord {
  char name[kMaxPath];   ///< name as stored on disk, without folder
  int32_t attributes;    ///< kFileAttribute* bits
  int32_t size;          ///< bytes; sizes from 2 GB up to 4 GB read as 2147483647
  int32_t time;          ///< modification time, seconds since 1970-01-01 UTC
};

/// Walks the matches of a pattern list (see getPathListItem), item by item.
/// '*' matches any run of characters, '?' one character; case is ignored;
/// "*.*" matches every name. "." and ".." are reported like any other match.
class CFileFinder {
 public:
  CFileFinder();
  ~CFileFinder();
  CFileFinder(const CFileFinder&) = delete;
  CFileFinder& operator=(const CFileFinder&) = delete;

  /// Ends any search, keeps the list and moves to the first match of the
  /// first item that has one; true when a match is in the find record.
  bool open(const char* patternList);
  /// The next match; without an open search it is the fatal error
  /// "CFileFinder::open - search not opened!".
  bool findNext();
  void close();

  const SFindRecord& record() const { return m_record; }
  const char* name() const { return m_record.name; }
  int32_t attributes() const { return m_record.attributes; }
  int32_t size() const { return m_record.size; }
  int32_t time() const { return m_record.time; }
  /// Folder of the current pattern as given (logical form, may be empty).
  const char* folder() const { return m_folder; }

  struct Search;  ///< one pattern's matches (internal to the layer)

 private:
  bool openItem();
  bool nextInItem();

  SFindRecord m_record;
  char m_patternList[1040];
  char m_pattern[kMaxPath];
  char m_folder[kMaxPath];
  char m_namePart[kMaxPath];
  int32_t m_itemIndex;
  bool m_searchOpen;
  Search* m_search;  ///< listing of the current folder while a search is open
};

// ---------------------------------------------------------------------------
// File operations. All take logical paths.

/// Creates every folder along the path, then the path itself; true when that
/// last creation succeeded (false when it already existed).
bool makeDirs(const char* path);
/// Creates every folder along the path up to its last separator (the folders
/// a file of that name needs); the name itself is not created.
void makeParentDirs(const char* path);
/// Closes cached read handles of the file and deletes it; true on success.
bool deleteFile(const char* path);
/// Closes cached read handles of both names and renames; fails when the
/// target already exists (a change of letter case alone is allowed).
bool renameFile(const char* oldPath, const char* newPath);
/// Attribute bits of the first match of makePath(folder, name), or -1.
int32_t getFileAttributes(const char* folder, const char* name);
/// Free kilobytes available to the caller on the path's file system, at most
/// 2147483647; -1 on failure.
int32_t getDiskFreeKB(const char* path);

/// Turns a logical path into the operating-system path, resolving each
/// component without regard to case. Components that do not exist are kept
/// as written, so the result also names files about to be created. False when
/// the result does not fit in size bytes.
bool resolveDiskPath(const char* path, char* out, int32_t size);
/// Forgets every cached folder listing (the layer calls it itself after
/// creating, renaming or deleting; other writers to the disk may call it).
void invalidateDiskPathCache();
