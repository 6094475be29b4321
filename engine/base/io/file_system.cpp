/*
 * Takes path strings apart and puts them together, and finds where a named file's data lies by
 * asking a table of hooks. The string functions build their results through PathBuilder, which
 * stops at kMaxPath - 1 characters and remembers the cut, so joinPathChecked and makePath can
 * report it. getFileInfo asks the hooks from index 0 until one answers, and goes straight to the
 * disk lookup when the table is empty. setStagingMode puts the staging or the archive lookup first
 * in that table, so the archive hook must be registered before archive mode is chosen.
 */
#include "base/io/file_system.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "base/io/file_stream.h"
#include "base/core/string_utils.h"

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The first test keeps an empty string from being read past its end.
bool hasDrive(const char* path) { return path[0] != '\0' && path[1] == ':'; }

// Bounded append into a kMaxPath buffer; false once something had to be cut.
struct PathBuilder {
  char* out;
  int32_t length = 0;
  bool cut = false;

  explicit PathBuilder(char* target) : out(target) { out[0] = '\0'; }

  // Copies what still fits and keeps the result terminated. With 250 characters held there is room
  // for 9, so adding 20 keeps 9 and sets cut. After that the room is 0, so the result is always a
  // plain prefix of the full path.
  void add(const char* text, int32_t count) {
    const int32_t room = kMaxPath - 1 - length;
    if (count > room) {
      count = room;
      cut = true;
    }
    memcpy(out + length, text, count);
    length += count;
    out[length] = '\0';
  }
  void add(const char* text) { add(text, static_cast<int32_t>(strlen(text))); }
  void add(char c) { add(&c, 1); }
  char last() const { return length > 0 ? out[length - 1] : '\0'; }
};

void copyPart(char* out, const char* text, int32_t count) {
  if (out == nullptr) return;
  PathBuilder builder(out);
  builder.add(text, count);
}

FileInfoHook s_hooks[kMaxFileInfoHooks];
int32_t s_hookCount = 0;
FileInfoHook s_archiveHook = nullptr;
bool s_archivesInUse = false;

// Shifts entries from the top down so that none is overwritten before it has been moved.
void insertHookFirst(FileInfoHook hook) {
  if (s_hookCount >= kMaxFileInfoHooks) FATAL_ERROR("addGetFileInfoHook - too many!");
  for (int32_t i = s_hookCount; i > 0; --i) s_hooks[i] = s_hooks[i - 1];
  s_hooks[0] = hook;
  ++s_hookCount;
}

// Joins folder and name for the staging lookup and folds the result to lower
// case; false when it does not fit.
bool joinPathChecked(const char* folder, const char* name, char* out);

bool makeStagingName(const char* folder, const char* name, char* out) {
  if (!joinPathChecked(folder, name, out)) return false;
  strToLower(out);
  return true;
}

}  // namespace

// "C:data\a.b.txt" gives "C:", "data\", "a.b" and ".txt". The dot is searched for only after the
// last separator, so a dot in a folder name never counts as an extension.
void splitPath(const char* path, char* drive, char* folder, char* name, char* extension) {
  if (path == nullptr) path = "";
  const char* rest = path;
  if (hasDrive(path)) {
    copyPart(drive, path, 2);
    rest = path + 2;
  } else {
    copyPart(drive, "", 0);
  }
  const char* nameStart = rest;
  for (const char* p = rest; *p != '\0'; ++p) {
    if (isSeparator(*p)) nameStart = p + 1;
  }
  copyPart(folder, rest, static_cast<int32_t>(nameStart - rest));
  const char* dot = strrchr(nameStart, '.');
  const char* end = nameStart + strlen(nameStart);
  if (dot == nullptr) dot = end;
  copyPart(name, nameStart, static_cast<int32_t>(dot - nameStart));
  copyPart(extension, dot, static_cast<int32_t>(end - dot));
}

void makePathFromParts(char* out, const char* drive, const char* folder, const char* name,
                       const char* extension) {
  PathBuilder builder(out);
  if (drive != nullptr && drive[0] != '\0') {
    builder.add(drive);
    if (builder.last() != ':') builder.add(':');
  }
  if (folder != nullptr && folder[0] != '\0') {
    builder.add(folder);
    if (!isSeparator(builder.last())) builder.add('\\');
  }
  if (name != nullptr && name[0] != '\0') builder.add(name);
  if (extension != nullptr && extension[0] != '\0') {
    if (extension[0] != '.') builder.add('.');
    builder.add(extension);
  }
}

namespace {

// With folder "C:\base", the name "x.txt" gives "C:\base\x.txt", "\x.txt" gives "C:\x.txt", and
// "D:x.txt" stays as it is.
bool joinPathChecked(const char* folder, const char* name, char* out) {
  if (folder == nullptr) folder = "";
  if (name == nullptr) name = "";
  PathBuilder builder(out);
  if (hasDrive(name) || (isSeparator(name[0]) && isSeparator(name[1]))) {
    builder.add(name);
  } else if (isSeparator(name[0])) {
    if (hasDrive(folder)) builder.add(folder, 2);
    builder.add(name);
  } else {
    if (folder[0] != '\0') {
      builder.add(folder);
      if (!isSeparator(builder.last())) builder.add('\\');
    }
    builder.add(name);
  }
  return !builder.cut;
}

}  // namespace

void joinPath(const char* folder, const char* name, char* out) { joinPathChecked(folder, name, out); }

bool makePath(char* out, const char* folder, const char* name) {
  if (name == nullptr) name = "";
  PathBuilder builder(out);
  if (folder != nullptr && folder[0] != '\0') {
    builder.add(folder);
    // Added even when the folder already ends in a separator, unlike in makePathFromParts.
    builder.add('\\');
  }
  builder.add(name);
  return !builder.cut;
}

void replaceExtension(char* path, const char* extension) {
  char drive[kMaxPath], folder[kMaxPath], name[kMaxPath];
  // The parts go to local buffers first, because the rebuilt path overwrites the string they come
  // from.
  splitPath(path, drive, folder, name, nullptr);
  makePathFromParts(path, drive, folder, name, extension);
}

void removeExtension(char* path) { replaceExtension(path, nullptr); }

int32_t compareExtensions(const char* a, const char* b) {
  if (a != nullptr && a[0] == '.') ++a;
  if (b != nullptr && b[0] == '.') ++b;
  return strcmpNoCase(a, b);
}

bool stripPathPrefix(char* path, const char* prefix) {
  if (path == nullptr || prefix == nullptr) return false;
  size_t length = strlen(prefix);
  // Dropping the trailing separator lets the checks after the loop treat "data" and "data\" alike.
  // Either one turns "Data/maps" into "maps", while "database" fails because 'b' follows the
  // prefix.
  if (length > 0 && isSeparator(prefix[length - 1])) --length;
  for (size_t i = 0; i < length; ++i) {
    const char a = path[i];
    const char b = prefix[i];
    if (a == '\0') return false;
    if (isSeparator(a) && isSeparator(b)) continue;
    if (foldChar(a) != foldChar(b)) return false;
  }
  if (path[length] == '\0') {
    path[0] = '\0';
    return true;
  }
  if (!isSeparator(path[length])) return false;
  // The two ranges overlap, hence memmove; the + 1 in the length carries the terminator along.
  memmove(path, path + length + 1, strlen(path + length + 1) + 1);
  return true;
}

// A list ending in a separator yields a pointer to an empty rest rather than null, so callers must
// be ready for an empty item.
const char* nextPathListItem(const char* list, char* item) {
  item[0] = '\0';
  if (list == nullptr) return nullptr;
  const char* p = skipWhitespace(list);
  const char* start = p;
  while (*p != '\0' && *p != ';' && *p != ',') ++p;
  const char* end = p;
  while (end > start && isWhitespaceChar(end[-1])) --end;
  copyPart(item, start, static_cast<int32_t>(end - start));
  return *p != '\0' ? p + 1 : nullptr;
}

// For "data\a.txt,b.txt;c.txt", index 1 gives "data\b.txt" and index 2 gives "c.txt". The walk
// must start at the beginning of the list, because an item after ',' depends on the folder of its
// group's first item.
bool getPathListItem(const char* list, int32_t index, char* out) {
  out[0] = '\0';
  if (list == nullptr || index < 0) return false;
  char item[kMaxPath];
  char groupFolder[kMaxPath] = "";
  char separatorBefore = ';';
  const char* p = list;
  int32_t found = 0;
  while (p != nullptr) {
    const char* next = nextPathListItem(p, item);
    if (item[0] != '\0') {
      // Runs for items before the wanted one too, so that groupFolder is ready when a later ','
      // item needs it.
      if (separatorBefore == ';') {
        char drive[kMaxPath], folder[kMaxPath];
        splitPath(item, drive, folder, nullptr, nullptr);
        makePathFromParts(groupFolder, drive, folder, nullptr, nullptr);
        if (found == index) {
          copyPart(out, item, static_cast<int32_t>(strlen(item)));
          return true;
        }
      } else if (found == index) {
        joinPath(groupFolder, item, out);
        return true;
      }
      ++found;
    }
    // The character just before the returned rest is the separator that ended this item, and it
    // decides how the next one is read.
    if (next != nullptr) separatorBefore = next[-1];
    p = next;
  }
  return false;
}

void addGetFileInfoHook(FileInfoHook hook) {
  if (s_hookCount >= kMaxFileInfoHooks) FATAL_ERROR("addGetFileInfoHook - too many!");
  s_hooks[s_hookCount++] = hook;
}

// Removes the first match only, and closes the gap so that the remaining hooks keep their order.
void removeGetFileInfoHook(FileInfoHook hook) {
  for (int32_t i = 0; i < s_hookCount; ++i) {
    if (s_hooks[i] != hook) continue;
    for (int32_t j = i + 1; j < s_hookCount; ++j) s_hooks[j - 1] = s_hooks[j];
    s_hooks[--s_hookCount] = nullptr;
    return;
  }
}

int32_t getFileInfoHookCount() { return s_hookCount; }

FileInfoHook getFileInfoHookAt(int32_t index) {
  return index >= 0 && index < s_hookCount ? s_hooks[index] : nullptr;
}

void setArchiveFileInfoHook(FileInfoHook hook) { s_archiveHook = hook; }

// The lambda reads s_archiveHook each time it is called, so a hook set after static initialization
// is seen.
const CSeamRegistration kArchiveInfoSeam("the archives' file info", [] { return s_archiveHook != nullptr; });

void setStagingMode(bool staging) {
  // Both hooks are taken out before one goes in, so repeated calls neither add duplicates nor use
  // up slots.
  removeGetFileInfoHook(stagingFileInfoHook);
  if (s_archiveHook != nullptr) removeGetFileInfoHook(s_archiveHook);
  if (staging) {
    insertHookFirst(stagingFileInfoHook);
  } else if (s_archiveHook != nullptr) {
    insertHookFirst(s_archiveHook);
  }
  s_archivesInUse = !staging;
}

bool archivesInUse() { return s_archivesInUse; }

bool getFileInfo(SFileInfo* info) {
  // Cleared up front so that a hook which leaves the field alone describes uncompressed data.
  info->compression = 0;
  bool found = false;
  if (s_hookCount == 0) {
    found = getDiskFileInfo(info);
  } else {
    for (int32_t i = 0; i < s_hookCount && !found; ++i) found = s_hooks[i](info);
  }
  if (found && info->compression == 0) info->uncompressedSize = info->size;
  return found;
}

bool stagingFileInfoHook(SFileInfo* info) {
  char kept[kMaxPath];
  // The lookups below read the name from info->name, so it is overwritten with each candidate path
  // and the requested name is put back at the end, found or not.
  memcpy(kept, info->name, sizeof kept);
  const uint8_t guard = g_syncOpenGuard;
  g_syncOpenGuard = 0;

  bool found = false;
  char platformFolder[kMaxPath];
  joinPath("editData\\staging", "W32", platformFolder);
  if (makeStagingName(platformFolder, kept, info->name)) found = getDiskFileInfo(info);
  // The common folder is tried only when the W32 folder had no such file, so a W32 version takes
  // precedence. A candidate path that does not fit counts as not found.
  if (!found && makeStagingName("editData\\staging\\common", kept, info->name)) {
    found = getDiskFileInfo(info);
  }

  // Restores the saved value rather than a fixed one, so the caller's guard state survives. A new
  // early return above would have to restore it as well.
  g_syncOpenGuard = guard;
  memcpy(info->name, kept, sizeof kept);
  return found;
}

int32_t getFileSize(const char* folder, const char* name) {
  SFileInfo info;
  memset(&info, 0, sizeof info);
  // A cut path could name a different file, so it is reported as missing instead of being looked
  // up.
  if (!makePath(info.name, folder, name)) return -1;
  if (!getFileInfo(&info)) return -1;
  return info.uncompressedSize;
}
