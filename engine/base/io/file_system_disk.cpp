// The operating-system side of the file system layer: turning logical
// (Windows-style, case-blind) paths into POSIX paths, the disk lookup, the
// wildcard finder and the file operations.
//
// Resolution: a path that exists exactly as written is used as is (one
// lstat). Otherwise it is walked component by component; each folder's
// listing is read once and cached, sorted by name, with a second index sorted
// by the case-folded name so that a case-blind match is a binary search. An
// exact match wins; among several names that fold alike, the first in byte
// order is taken. A cached listing is re-read when the folder's modification
// time or inode changes, and the whole cache is dropped whenever this layer
// creates, renames or deletes something. The cache has its own lock because
// the asynchronous loader resolves names on its own thread.

#include "base/io/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "base/core/string_utils.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string foldString(const std::string& text) {
  std::string folded(text);
  for (char& c : folded) c = foldChar(c);
  return folded;
}

struct DirListing {
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified = {};
  std::vector<std::string> names;  ///< sorted by strcmp; no "." or ".."
  /// (folded name, index into names), sorted; ties keep byte order.
  std::vector<std::pair<std::string, uint32_t>> folded;
};

// Folders whose listings are kept at most; the cache starts over beyond it.
constexpr size_t kMaxCachedListings = 512;

std::mutex s_cacheLock;
std::unordered_map<std::string, DirListing> s_listings;

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The listing of an operating-system folder path ("" is the working folder);
// null when it cannot be read. Call with s_cacheLock held.
const DirListing* getListing(const std::string& folder) {
  const char* osFolder = folder.empty() ? "." : folder.c_str();
  struct stat status;
  if (stat(osFolder, &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
  auto found = s_listings.find(folder);
  if (found != s_listings.end() && found->second.device == status.st_dev &&
      found->second.inode == status.st_ino && sameTime(found->second.modified, status.st_mtim)) {
    return &found->second;
  }
  DIR* dir = opendir(osFolder);
  if (dir == nullptr) return nullptr;
  DirListing listing;
  listing.device = status.st_dev;
  listing.inode = status.st_ino;
  listing.modified = status.st_mtim;
  while (struct dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
    listing.names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(listing.names.begin(), listing.names.end());
  listing.folded.reserve(listing.names.size());
  for (uint32_t i = 0; i < listing.names.size(); ++i) {
    listing.folded.emplace_back(foldString(listing.names[i]), i);
  }
  std::sort(listing.folded.begin(), listing.folded.end());
  if (s_listings.size() >= kMaxCachedListings) s_listings.clear();
  return &(s_listings[folder] = std::move(listing));
}

// The on-disk name that component stands for in a listing, or null.
const std::string* matchName(const DirListing& listing, const std::string& component) {
  auto exact = std::lower_bound(listing.names.begin(), listing.names.end(), component);
  if (exact != listing.names.end() && *exact == component) return &*exact;
  const std::string folded = foldString(component);
  auto it = std::lower_bound(listing.folded.begin(), listing.folded.end(),
                             std::make_pair(folded, uint32_t{0}));
  if (it == listing.folded.end() || it->first != folded) return nullptr;
  return &listing.names[it->second];
}

void appendComponent(std::string& path, const std::string& component) {
  if (!path.empty() && path.back() != '/') path += '/';
  path += component;
}

// Splits a logical path into its components; absolute when it begins with a
// separator (after an optional drive, which the disk has no use for).
bool splitComponents(const char* path, std::vector<std::string>& components) {
  if (path[0] != '\0' && path[1] == ':') path += 2;
  const bool absolute = isSeparator(path[0]);
  const char* p = path;
  while (*p != '\0') {
    while (isSeparator(*p)) ++p;
    const char* start = p;
    while (*p != '\0' && !isSeparator(*p)) ++p;
    if (p > start) components.emplace_back(start, p - start);
  }
  return absolute;
}

std::string resolve(const char* path) {
  std::vector<std::string> components;
  const bool absolute = splitComponents(path, components);
  std::string literal = absolute ? "/" : "";
  for (const std::string& component : components) appendComponent(literal, component);
  if (literal.empty()) return ".";
  struct stat status;
  if (lstat(literal.c_str(), &status) == 0) return literal;

  std::lock_guard<std::mutex> lock(s_cacheLock);
  std::string current = absolute ? "/" : "";
  bool resolving = true;
  for (const std::string& component : components) {
    const std::string* name = &component;
    if (resolving && component != "." && component != "..") {
      const DirListing* listing = getListing(current);
      const std::string* match = listing != nullptr ? matchName(*listing, component) : nullptr;
      if (match != nullptr) {
        name = match;
      } else {
        resolving = false;
      }
    }
    appendComponent(current, *name);
  }
  return current;
}

// Logical form of an operating-system path: '/' becomes '\'.
void toLogical(const std::string& osPath, char* out) {
  size_t length = std::min(osPath.size(), static_cast<size_t>(kMaxPath - 1));
  for (size_t i = 0; i < length; ++i) out[i] = osPath[i] == '/' ? '\\' : osPath[i];
  out[length] = '\0';
}

int32_t clampTime(time_t seconds) {
  if (seconds > INT32_MAX) return INT32_MAX;
  if (seconds < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(seconds);
}

void convertStruct(const char* name, const struct stat& status, SFindRecord* record) {
  if (status.st_size >= (int64_t{1} << 32)) FATAL_ERROR("CFileFinder::convertStruct - file too big!");
  const size_t length = std::min(strlen(name), static_cast<size_t>(kMaxPath - 1));
  memcpy(record->name, name, length);
  record->name[length] = '\0';
  int32_t attributes = S_ISDIR(status.st_mode) ? kFileAttributeFolder : kFileAttributeArchive;
  if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
    attributes |= kFileAttributeHidden;
  }
  if ((status.st_mode & S_IWUSR) == 0) attributes |= kFileAttributeReadOnly;
  record->attributes = attributes;
  if (S_ISDIR(status.st_mode)) {
    record->size = 0;
  } else {
    record->size = status.st_size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(status.st_size);
  }
  record->time = clampTime(status.st_mtim.tv_sec);
}

bool hasWildcard(const char* text) { return strpbrk(text, "*?") != nullptr; }

}  // namespace

// Matches of one pattern: the operating-system folder and the matching names
// in byte order.
struct CFileFinder::Search {
  std::string folder;
  std::vector<std::string> names;
  size_t next = 0;

  bool start(const char* pattern) {
    char drive[kMaxPath], folderPart[kMaxPath], name[kMaxPath], extension[kMaxPath];
    splitPath(pattern, drive, folderPart, name, extension);
    std::string namePart = std::string(name) + extension;
    names.clear();
    next = 0;
    if (namePart.empty()) return false;
    char logicalFolder[kMaxPath];
    makePathFromParts(logicalFolder, drive, folderPart, nullptr, nullptr);
    folder = logicalFolder[0] != '\0' ? resolve(logicalFolder) : std::string();

    std::lock_guard<std::mutex> lock(s_cacheLock);
    const DirListing* listing = getListing(folder);
    if (listing == nullptr) return false;
    if (!hasWildcard(namePart.c_str())) {
      if (namePart == "." || namePart == "..") {
        names.push_back(namePart);
      } else if (const std::string* match = matchName(*listing, namePart)) {
        names.push_back(*match);
      }
      return !names.empty();
    }
    if (namePart == "*.*") namePart = "*";
    for (const char* special : {".", ".."}) {
      if (simplePatternMatch(namePart.c_str(), special, false)) names.emplace_back(special);
    }
    for (const std::string& candidate : listing->names) {
      if (simplePatternMatch(namePart.c_str(), candidate.c_str(), false)) names.push_back(candidate);
    }
    return !names.empty();
  }

  // Fills the record with the next match that still exists.
  bool nextMatch(SFindRecord* record, std::string* osPath) {
    while (next < names.size()) {
      const std::string& name = names[next++];
      std::string path = folder;
      appendComponent(path, name);
      struct stat status;
      if (stat(path.empty() ? "." : path.c_str(), &status) != 0) continue;
      convertStruct(name.c_str(), status, record);
      if (osPath != nullptr) *osPath = path;
      return true;
    }
    return false;
  }
};

namespace {

// First match of one pattern (no pattern-list parsing: ',' and ';' are part
// of the name).
bool findFirstMatch(const char* pattern, SFindRecord* record, std::string* osPath) {
  CFileFinder::Search search;
  return search.start(pattern) && search.nextMatch(record, osPath);
}

}  // namespace

bool resolveDiskPath(const char* path, char* out, int32_t size) {
  if (path == nullptr || size < 1) return false;
  const std::string resolved = resolve(path);
  if (resolved.size() >= static_cast<size_t>(size)) {
    out[0] = '\0';
    return false;
  }
  memcpy(out, resolved.c_str(), resolved.size() + 1);
  return true;
}

void invalidateDiskPathCache() {
  std::lock_guard<std::mutex> lock(s_cacheLock);
  s_listings.clear();
}

bool getFullPath(char* out, const char* name) {
  auto fail = [&]() {
    const size_t length = name != nullptr ? std::min(strlen(name), static_cast<size_t>(kMaxPath - 1)) : 0;
    if (length > 0) memmove(out, name, length);
    out[length] = '\0';
    return false;
  };
  if (name == nullptr || name[0] == '\0') return fail();
  std::vector<std::string> parts;
  std::vector<std::string> components;
  if (!splitComponents(name, components)) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return fail();
    splitComponents(cwd, parts);
  }
  for (const std::string& component : components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(component);
  }
  std::string full;
  for (const std::string& part : parts) full += "\\" + part;
  if (full.empty()) full = "\\";
  if (full.size() >= static_cast<size_t>(kMaxPath)) return fail();
  memcpy(out, full.c_str(), full.size() + 1);
  return true;
}

bool getDiskFileInfo(SFileInfo* info) {
  if (info->name[0] == '\0') return false;
  char full[kMaxPath];
  if (!getFullPath(full, info->name)) return false;
  SFindRecord record;
  std::string osPath;
  if (!findFirstMatch(full, &record, &osPath)) return false;
  // A folder holds no data to read; Windows would fail the later open.
  if (record.attributes & kFileAttributeFolder) return false;
  if (osPath.size() >= static_cast<size_t>(kMaxPath)) return false;
  toLogical(osPath, info->file);
  info->offset = 0;
  info->size = record.size;
  info->uncompressedSize = record.size;
  info->compression = 0;
  info->location = kFileLocationDisk;
  info->time = record.time;
  info->containerTime = record.time;
  return true;
}

CFileFinder::CFileFinder()
    : m_record{}, m_patternList{}, m_pattern{}, m_folder{}, m_namePart{}, m_itemIndex(-1),
      m_searchOpen(false), m_search(nullptr) {}

CFileFinder::~CFileFinder() { close(); }

void CFileFinder::close() {
  delete m_search;
  m_search = nullptr;
  m_searchOpen = false;
  m_itemIndex = -1;
  m_record.name[0] = '\0';
}

bool CFileFinder::open(const char* patternList) {
  close();
  if (patternList == nullptr) patternList = "";
  const size_t length = std::min(strlen(patternList), sizeof m_patternList - 1);
  memcpy(m_patternList, patternList, length);
  m_patternList[length] = '\0';
  m_search = new Search;
  m_searchOpen = true;
  return openItem();
}

// Moves to the next item of the list that has a match.
bool CFileFinder::openItem() {
  for (;;) {
    ++m_itemIndex;
    if (!getPathListItem(m_patternList, m_itemIndex, m_pattern)) {
      m_itemIndex = -1;
      m_record.name[0] = '\0';
      return false;
    }
    char drive[kMaxPath], folder[kMaxPath], name[kMaxPath], extension[kMaxPath];
    splitPath(m_pattern, drive, folder, name, extension);
    makePathFromParts(m_folder, drive, folder, nullptr, nullptr);
    makePathFromParts(m_namePart, nullptr, nullptr, name, extension);
    if (m_search->start(m_pattern) && nextInItem()) return true;
  }
}

bool CFileFinder::nextInItem() { return m_search->nextMatch(&m_record, nullptr); }

bool CFileFinder::findNext() {
  if (!m_searchOpen) FATAL_ERROR("CFileFinder::open - search not opened!");
  if (m_itemIndex < 0) return false;
  if (nextInItem()) return true;
  return openItem();
}

void makeParentDirs(const char* path) {
  if (path == nullptr) return;
  const size_t length = strlen(path);
  std::string prefix;
  for (size_t i = 0; i < length; ++i) {
    if (isSeparator(path[i]) && i > 0 && !(i == 2 && path[1] == ':')) {
      prefix.assign(path, i);
      if (mkdir(resolve(prefix.c_str()).c_str(), 0777) == 0) invalidateDiskPathCache();
    }
  }
}

bool makeDirs(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  makeParentDirs(path);
  const bool created = mkdir(resolve(path).c_str(), 0777) == 0;
  if (created) invalidateDiskPathCache();
  return created;
}

bool deleteFile(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  closeFileHandleCache(path);
  const bool deleted = unlink(resolve(path).c_str()) == 0;
  if (deleted) invalidateDiskPathCache();
  return deleted;
}

bool renameFile(const char* oldPath, const char* newPath) {
  if (oldPath == nullptr || newPath == nullptr || oldPath[0] == '\0' || newPath[0] == '\0') {
    return false;
  }
  closeFileHandleCache(oldPath);
  closeFileHandleCache(newPath);
  const std::string from = resolve(oldPath);
  std::string to = resolve(newPath);
  struct stat source, target;
  if (lstat(from.c_str(), &source) != 0) return false;
  if (lstat(to.c_str(), &target) == 0) {
    // The target resolved to the source itself: a change of letter case only,
    // which keeps the new spelling of the last component.
    if (source.st_dev != target.st_dev || source.st_ino != target.st_ino) return false;
    std::vector<std::string> components;
    splitComponents(newPath, components);
    const size_t cut = to.find_last_of('/');
    to = (cut == std::string::npos ? std::string() : to.substr(0, cut + 1)) + components.back();
    if (to == from) return true;
  }
  int result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  if (result != 0 && (errno == EINVAL || errno == ENOSYS) && !S_ISDIR(source.st_mode)) {
    // File systems without RENAME_NOREPLACE: link fails when the target exists.
    result = link(from.c_str(), to.c_str());
    if (result == 0 && unlink(from.c_str()) != 0) {
      unlink(to.c_str());
      result = -1;
    }
  }
  invalidateDiskPathCache();
  return result == 0;
}

int32_t getFileAttributes(const char* folder, const char* name) {
  char path[kMaxPath];
  if (!makePath(path, folder, name)) return -1;
  SFindRecord record;
  if (!findFirstMatch(path, &record, nullptr)) return -1;
  return record.attributes;
}

int32_t getDiskFreeKB(const char* path) {
  if (path == nullptr) return -1;
  struct statvfs status;
  if (statvfs(resolve(path).c_str(), &status) != 0) return -1;
  const uint64_t kilobytes = static_cast<uint64_t>(status.f_bavail) * status.f_frsize / 1024;
  return kilobytes > INT32_MAX ? INT32_MAX : static_cast<int32_t>(kilobytes);
}
