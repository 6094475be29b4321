/*
 * Gathers file names and rows from the pod archive and from disk, and runs the editor's dialogs
 * for choosing a file, a folder or a save name. collectFileRows merges both sources into one
 * sorted set, which chooseGameFile offers in a pick list. The disk dialogs go through runBrowser,
 * which lists a folder with listBrowseFolder, lets the user pick a row, and either moves to
 * another folder or returns a full path. Rows are display text only, so a choice is mapped back by
 * its index to the real name. Results reach the caller's buffer through copyResult, and the
 * dialogs return 1 for a choice and 0 for a cancel or a failure.
 */
#include "tools/file_browser.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/core/str_list.h"
#include "base/core/message_hooks.h"
#include "base/io/file_system.h"
#include "base/io/pod_archive.h"
#include "platform/key_state.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "tools/editor_field.h"
#include "tools/editor_tools.h"
#include "tools/pick_list.h"

namespace {

SKeyReader g_keys;

// The bytes go through unsigned char because tolower is undefined for negative values. When one
// text begins the other, the shorter comes first: "map" sorts before "MAP2".
int32_t compareNoCase(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int32_t ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int32_t cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Size, time and archive take no part, so an archive member and a disk file with the same name and
// extension count as the same row.
int32_t compareRows(const SFileRow& a, const SFileRow& b) {
  const int32_t c = compareNoCase(a.name, b.name);
  return c != 0 ? c : compareNoCase(a.extension, b.extension);
}

// Splits a file name (no folder) at its last dot.
void splitName(const char* file, std::string* name, std::string* extension) {
  const char* slash = std::strrchr(file, '\\');
  const char* slash2 = std::strrchr(file, '/');
  if (slash2 != nullptr && (slash == nullptr || slash2 > slash)) slash = slash2;
  if (slash != nullptr) file = slash + 1;
  const char* dot = std::strrchr(file, '.');
  // A leading dot does not start an extension: ".cfg" stays a whole name with an empty extension,
  // while "a.b.txt" gives "a.b" and "txt".
  if (dot == nullptr || dot == file) {
    *name = file;
    extension->clear();
  } else {
    name->assign(file, static_cast<size_t>(dot - file));
    *extension = dot + 1;
  }
}

// Control bytes of a name would split or break a row: shown as blanks.
std::string shown(const std::string& text) {
  std::string s = text;
  for (char& c : s) {
    if (static_cast<unsigned char>(c) < 32) c = ' ';
  }
  return s;
}

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Inserts at the place a binary search finds; an equal name is kept out.
void insertRow(std::vector<SFileRow>* rows, SFileRow row) {
  // The search needs rows already sorted by compareRows, so a vector filled here must not be
  // reordered or appended to by other means. The row that came first survives an equal one, which
  // makes the order of the callers' scans matter.
  auto at = std::lower_bound(rows->begin(), rows->end(), row,
                             [](const SFileRow& a, const SFileRow& b) { return compareRows(a, b) < 0; });
  if (at != rows->end() && compareRows(*at, row) == 0) return;
  rows->insert(at, std::move(row));
}

// Staging counts as on when its hook is among the registered file info hooks; there is no separate
// flag to keep in step.
bool stagingInUse() {
  for (int32_t i = 0; i < getFileInfoHookCount(); ++i) {
    if (getFileInfoHookAt(i) == stagingFileInfoHook) return true;
  }
  return false;
}

std::string joinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // A root already ends in a separator, so "\" and "maps" give "\maps" and not a doubled
  // separator.
  if (folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

}  // namespace

std::string formatFileTime(int32_t time) {
  // Zero stands for an unknown time and gives an empty text, which callers show as a blank column
  // or leave out.
  if (time == 0) return std::string();
  const time_t t = static_cast<time_t>(time);
  struct tm local = {};
  if (localtime_r(&t, &local) == nullptr) return std::string();
  char text[30];
  if (std::strftime(text, sizeof(text), "%m/%d/%y %I:%M:%S %p", &local) == 0) return std::string();
  return text;
}

std::vector<SFileRow> collectFileRows(const char* folder, const char* pattern) {
  char wildcard[kMaxPath];
  // A folder and pattern that makePath can't join give an empty result, the same as a search that
  // finds nothing.
  if (!makePath(wildcard, folder, pattern)) return {};
  std::vector<SFileRow> rows;
  // The archive is scanned before the disk. Since insertRow keeps the first of two equal rows, an
  // archive member hides a disk file of the same name; swapping the two scans would reverse that.
  if (g_pod != nullptr && g_pod->count() > 0) {
    SPodSearch search;
    for (bool more = g_pod->findFirst(wildcard, &search); more; more = g_pod->findNext(&search)) {
      SFileRow row;
      splitName(search.info.name, &row.name, &row.extension);
      row.size = search.info.uncompressedSize;
      // A member without a time of its own takes the time of its container.
      row.time = search.info.time != 0 ? search.info.time : search.info.containerTime;
      std::string ignored;
      std::string archiveName, archiveExt;
      splitName(search.info.file, &archiveName, &archiveExt);
      row.archive = archiveExt.empty() ? archiveName : archiveName + "." + archiveExt;
      insertRow(&rows, std::move(row));
    }
  }
  CFileFinder finder;
  for (bool more = finder.open(wildcard); more; more = finder.findNext()) {
    if (std::strcmp(finder.name(), ".") == 0 || std::strcmp(finder.name(), "..") == 0) continue;
    SFileRow row;
    splitName(finder.name(), &row.name, &row.extension);
    row.size = finder.size();
    row.time = finder.time();
    insertRow(&rows, std::move(row));
  }
  return rows;
}

void gatherFileRows(CPickList* list, const char* folder, const char* pattern) {
  for (const SFileRow& row : collectFileRows(folder, pattern)) {
    char text[1024];
    // The five columns are parted by tabs, which is why shown() blanks control bytes in the names
    // first. A row longer than 1023 characters is cut.
    std::snprintf(text, sizeof(text), "%s\t%s\t%d\t%s\t%s", shown(row.name).c_str(),
                  shown(row.extension).c_str(), row.size, formatFileTime(row.time).c_str(),
                  shown(row.archive).c_str());
    list->add(upper(text).c_str());
  }
}

// Unlike collectFileRows, this looks on disk only below the staging roots, and only while the
// staging hook is registered. It adds plain names without a folder, so the caller has to remember
// which folder they belong to.
void gatherFileNames(CStrList* list, const char* folder, const char* pattern) {
  char wildcard[kMaxPath];
  if (!makePath(wildcard, folder, pattern)) return;
  if (g_pod != nullptr && g_pod->count() > 0) {
    SPodSearch search;
    for (bool more = g_pod->findFirst(wildcard, &search); more; more = g_pod->findNext(&search)) {
      std::string name, ext;
      splitName(search.info.name, &name, &ext);
      const std::string full = ext.empty() ? name : name + "." + ext;
      if (list->find(full.c_str()) < 0) list->add(full.c_str());
    }
  }
  if (stagingInUse()) {
    const char* kStaging[] = {"editData\\staging\\common", "editData\\staging\\language",
                              "editData\\staging\\w32"};
    for (const char* root : kStaging) {
      char inRoot[kMaxPath];
      char stagingSpec[kMaxPath];
      // The requested folder is looked up below each staging root, for example
      // "editData\staging\common\maps". A root whose path can't be built is skipped and the others
      // are still searched.
      if (!makePath(inRoot, root, folder) || !makePath(stagingSpec, inRoot, pattern)) continue;
      CFileFinder finder;
      for (bool more = finder.open(stagingSpec); more; more = finder.findNext()) {
        if ((finder.attributes() & kFileAttributeFolder) != 0) continue;
        list->add(finder.name());
      }
    }
  }
  // Staging names are added without the find() test used for archive names, so the same file in
  // two roots, or in a root and the archive, is only merged here.
  list->removeDuplicates(false);
}

namespace {

// Matches the whole name, ignoring case. A star tries each remaining tail of the name, the empty
// one included: "*.txt" against "a.txt" fails at "a.txt" and succeeds at ".txt". Each star adds a
// further level of such trials, so patterns with many stars get costly.
bool matchesWildcard(const char* pattern, const char* name) {
  if (*pattern == 0) return *name == 0;
  if (*pattern == '*') {
    for (const char* n = name;; ++n) {
      if (matchesWildcard(pattern + 1, n)) return true;
      if (*n == 0) return false;
    }
  }
  // A question mark needs a character to stand for, so "a?" does not match "a". A dot is an
  // ordinary character here.
  if (*name == 0) return false;
  if (*pattern != '?' && std::tolower(static_cast<unsigned char>(*pattern)) !=
                             std::tolower(static_cast<unsigned char>(*name))) {
    return false;
  }
  return matchesWildcard(pattern + 1, name + 1);
}

void addRecursive(CStrList* list, const std::string& root, const std::string& relative,
                  const char* pattern) {
  const std::string here = relative.empty() ? root : joinFolder(root, relative);
  char wildcard[kMaxPath];
  // The scan asks for "*.*" and not for the caller's pattern, because subfolders have to be
  // entered even when their own names don't match. The pattern is applied to files afterwards.
  if (!makePath(wildcard, here.c_str(), "*.*")) return;
  CFileFinder finder;
  std::vector<std::string> folders;
  for (bool more = finder.open(wildcard); more; more = finder.findNext()) {
    const std::string name = finder.name();
    // Following these two entries would make the recursion run in circles.
    if (name == "." || name == "..") continue;
    const std::string path = relative.empty() ? name : relative + "\\" + name;
    if ((finder.attributes() & kFileAttributeFolder) != 0) {
      folders.push_back(path);
    } else if (matchesWildcard(pattern, name.c_str())) {
      list->add(path.c_str());
    }
  }
  // Subfolders were only collected during the scan and are entered after this close, so nested
  // levels don't hold their searches open together. It also puts a folder's own files ahead of
  // those in its subfolders.
  finder.close();
  for (const std::string& f : folders) addRecursive(list, root, f, pattern);
}

}  // namespace

// The paths added are relative to root, such as "sub\a.txt", so the caller must put root in front
// to open them. A null root is taken as empty.
void addFilesRecursive(CStrList* list, const char* root, const char* pattern) {
  addRecursive(list, root != nullptr ? root : "", "", pattern);
}

void addMatchingFiles(CStrList* list, const char* wildcardPath) {
  CFileFinder finder;
  for (bool more = finder.open(wildcardPath); more; more = finder.findNext()) {
    if ((finder.attributes() & kFileAttributeFolder) != 0) continue;
    char path[kMaxPath];
    // The finder's folder is joined in front of each name, so these entries carry their path,
    // unlike those of gatherFileNames.
    if (makePath(path, finder.folder(), finder.name())) list->add(path);
  }
}

void addFilesIn(CStrList* list, const char* folder, const char* pattern) {
  char wildcard[kMaxPath];
  if (makePath(wildcard, folder, pattern)) addMatchingFiles(list, wildcard);
}

int32_t editorDialogAlwaysOne(void*, uint32_t, uintptr_t, intptr_t) { return 1; }

// Fills two vectors in step: rows[i] is the text shown and entries[i] says what choosing it does.
// The kinds are 0 for a file, 1 for a subfolder, 2 for the parent, 3 for typing a path and 4 for
// taking this folder. Any row added or moved needs the same change in entries, or runBrowser acts
// on the wrong item.
void listBrowseFolder(const std::string& folder, const char* pattern, bool foldersOnly,
                      std::vector<std::string>* rows, std::vector<SBrowseEntry>* entries) {
  rows->clear();
  entries->clear();
  if (foldersOnly) {
    rows->push_back("(This Folder)");
    entries->push_back({4, std::string()});
  }
  // The row is upper case with control bytes blanked and can't be turned back into a file name, so
  // the real name travels with it through the sort.
  struct SItem {
    std::string name;
    std::string row;
  };
  std::vector<SItem> files;
  std::vector<SItem> folders;
  bool parent = false;
  char wildcard[kMaxPath];
  if (!foldersOnly && makePath(wildcard, folder.c_str(), pattern != nullptr && pattern[0] != 0 ? pattern : "*.*")) {
    CFileFinder finder;
    for (bool more = finder.open(wildcard); more; more = finder.findNext()) {
      if ((finder.attributes() & kFileAttributeFolder) != 0) continue;
      std::string name, ext;
      splitName(finder.name(), &name, &ext);
      std::string time = formatFileTime(finder.time());
      char row[1024];
      // The time column is dropped together with its tab when there is no time, so such a row has
      // three columns and not four.
      std::snprintf(row, sizeof(row), "%s\t%s\t%d%s%s", shown(name).c_str(), shown(ext).c_str(),
                    finder.size(), time.empty() ? "" : "\t", time.c_str());
      files.push_back({finder.name(), upper(row)});
    }
  }
  // Folders need a second scan with "*.*", since a pattern such as "*.txt" would hide most of
  // them.
  if (makePath(wildcard, folder.c_str(), "*.*")) {
    CFileFinder finder;
    for (bool more = finder.open(wildcard); more; more = finder.findNext()) {
      if ((finder.attributes() & kFileAttributeFolder) == 0) continue;
      const std::string real = finder.name();
      if (real == ".") continue;
      // The parent is only noted here, so that it gets a fixed place between files and folders
      // instead of being sorted among them.
      if (real == "..") {
        parent = true;
        continue;
      }
      std::string name, ext;
      splitName(real.c_str(), &name, &ext);
      folders.push_back({real, upper(shown(name) + "\t" + shown(ext) + "\t(DIR)")});
    }
  }
  // The root has no ".." entry of its own on every system: offer it anyway.
  if (!parent && folder.size() > 1) parent = true;
  // The sort runs over the whole row, tabs included. A tab is lower than any printable character,
  // so "MAP" comes before "MAP2", and equal names are ordered by extension.
  auto byRow = [](const SItem& a, const SItem& b) { return compareNoCase(a.row, b.row) < 0; };
  std::sort(files.begin(), files.end(), byRow);
  std::sort(folders.begin(), folders.end(), byRow);
  for (const SItem& f : files) {
    rows->push_back(f.row);
    entries->push_back({0, f.name});
  }
  if (parent) {
    rows->push_back("..\t\t(DIR)");
    entries->push_back({2, ".."});
  }
  for (const SItem& f : folders) {
    rows->push_back(f.row);
    entries->push_back({1, f.name});
  }
  if (!foldersOnly) {
    rows->push_back("(Change Path)");
    entries->push_back({3, std::string()});
  }
}

namespace {

// The working folder as a logical path; false when it can't be read.
bool workingFolder(std::string* folder) {
  char raw[4096];
  if (getcwd(raw, sizeof(raw)) == nullptr) return false;
  char full[kMaxPath];
  if (!getFullPath(full, raw)) return false;
  *folder = full;
  return true;
}

// Works on the text alone: "\maps\a" gives "\maps", and "\maps" gives "\". The root gives itself
// again, so going up from there is harmless, and a name without any separator is also returned as
// it is.
std::string parentOf(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && (f.back() == '\\' || f.back() == '/')) f.pop_back();
  const size_t cut = f.find_last_of("\\/");
  if (cut == std::string::npos) return f;
  if (cut == 0) return f.substr(0, 1);
  return f.substr(0, cut);
}

// The folder a typed path names, seen from base; false when it is no folder.
bool resolveFolder(const std::string& base, const char* typed, std::string* out) {
  // The typed text is joined to base first, so a relative path counts from the folder being shown.
  // What is handed back is the logical path; the disk path serves only for the folder test. On
  // failure *out is left alone.
  char joined[kMaxPath];
  joinPath(base.c_str(), typed, joined);
  char full[kMaxPath];
  if (!getFullPath(full, joined)) return false;
  char disk[4096];
  if (!resolveDiskPath(full, disk, sizeof(disk))) return false;
  if (!std::filesystem::is_directory(disk)) return false;
  *out = full;
  return true;
}

bool copyResult(const std::string& result, char* buffer, int32_t size) {
  // The closing zero needs a byte too: a buffer of 260 takes at most 259 characters. A longer
  // result is refused with a message and the buffer stays as it was, so no name is ever cut short.
  if (static_cast<int32_t>(result.size()) >= size) {
    CEditorTools::showError("The name is too long (%d characters, room for %d).",
                            static_cast<int32_t>(result.size()), size - 1);
    return false;
  }
  std::memcpy(buffer, result.c_str(), result.size() + 1);
  return true;
}

// The drawn browser. foldersOnly: choose a folder (its first row picks the
// folder shown). *chosen receives the full path.
int32_t runBrowser(const char* title, const char* pattern, const std::string& startFolder,
                   const std::string& preselect, bool foldersOnly, std::string* chosen) {
  std::string folder = startFolder;
  // Used for the first listing only and then cleared, so moving to another folder starts at the
  // top row again.
  std::string pending = preselect;
  for (;;) {
    std::vector<std::string> rows;
    std::vector<SBrowseEntry> entries;
    listBrowseFolder(folder, pattern, foldersOnly, &rows, &entries);
    CPickList list;
    for (const std::string& row : rows) list.add(row.c_str());
    int32_t cursor = 0;
    if (!pending.empty()) {
      for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].kind == 0 && compareNoCase(entries[i].name, pending) == 0) {
          cursor = static_cast<int32_t>(i);
        }
      }
      pending.clear();
    }
    const std::string heading = std::string(title != nullptr ? title : "") + "\n" + folder;
    const int32_t choice = list.run(heading.c_str(), cursor, 0);
    if (choice < 0) return 0;
    // The list was filled from rows in order, so the index of the choice is also the index of its
    // entry.
    const SBrowseEntry& entry = entries[static_cast<size_t>(choice)];
    switch (entry.kind) {
      case 0:
        *chosen = joinFolder(folder, entry.name);
        return 1;
      case 4:
        *chosen = folder;
        return 1;
      case 2:
        folder = parentOf(folder);
        break;
      case 1:
        folder = joinFolder(folder, entry.name);
        break;
      // Kind 3, the typed path. A path that is no folder brings up an error and asks again; a
      // cancel leaves the folder unchanged. Both ways out lead back to the outer loop, which lists
      // the folder anew.
      default: {
        char typed[261] = {};
        for (;;) {
          if (CEditorTools::inputString("Enter new path", typed, 260, 1, false) == 0) break;
          std::string next;
          if (resolveFolder(folder, typed, &next)) {
            folder = next;
            break;
          }
          CEditorTools::showError("Can't change to %s", typed);
        }
        break;
      }
    }
  }
}

}  // namespace

// Asks for a name by one of two routes: inputString when the editor is not full screen, otherwise
// a window with its own frame loop. Bit 0 of flags makes the buffer's present content the starting
// text, so with it set the buffer must hold a terminated string.
int32_t CEditorTools::enterFileName(const char* title, const char* folder, const char* extension,
                                    char* buffer, int32_t bufferSize, uint32_t flags) {
  if (extension == nullptr) extension = "";
  if (!editorFullScreen()) {
    char typed[65] = {};
    if ((flags & 1) != 0) std::snprintf(typed, sizeof(typed), "%s", buffer);
    if (inputString(title, typed, 64, flags, false) == 0) return 0;
    std::string result = typed;
    // An extension is added only when no dot was typed, and may be passed with or without its own:
    // "level" with "txt" or ".txt" becomes "level.txt", while "level.bak" is kept.
    if (extension[0] != 0 && std::strchr(typed, '.') == nullptr) {
      std::string name, ignored;
      splitName(typed, &name, &ignored);
      result = name + (extension[0] == '.' ? "" : ".") + extension;
    }
    return copyResult(result, buffer, bufferSize) ? 1 : 0;
  }
  refreshFontMetrics();
  CInputString field;
  field.init((flags & 1) != 0 ? buffer : nullptr, 32, false);
  openCenteredWindow(30 * g_editorMetrics.charWidth, 2 * g_editorMetrics.textHeight, title, 0);
  // Opening the window sets the viewport to its client area, so the text origin can only be read
  // after that call.
  float v[4];
  CMini3D::getViewport(&v[0], &v[1], &v[2], &v[3]);
  const int32_t x = static_cast<int32_t>(v[0]);
  const int32_t y = static_cast<int32_t>(v[1]);
  int32_t result = -1;
  bool accepted = false;
  {
    CEditorInputScope scope;
    for (int32_t frame = 0; result < 0; ++frame) {
      // Runs at the start of each frame, so text changed by edit keys or by an added extension is
      // upper case before it is drawn or returned: "level" with "txt" comes back as "LEVEL.TXT".
      for (int32_t i = 0; i < field.length; ++i) {
        field.text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(field.text[i])));
      }
      beginEditorFrame();
      paintWindow();
      if (folder != nullptr) {
        const std::string line = std::string(lookupMessage("Directory: ")) + folder;
        editorPrint(line.c_str(), x, y, g_editorPalette[kEdPromptText]);
      }
      const char* label = lookupMessage("Filename: ");
      const int32_t lineY = y + g_editorMetrics.textHeight;
      editorPrint(label, x, lineY, g_editorPalette[accepted ? kEdPromptAccepted : kEdPromptText]);
      field.draw(x + editorTextWidth(label), lineY);
      endEditorFrame();
      // Enter only sets accepted. One more frame is then drawn, with the finished name and the
      // label in the accepted colour, before the loop ends here.
      if (accepted) {
        result = 1;
        break;
      }
      if (!editorPumpInput(frame)) {
        result = 0;
        break;
      }
      // Stops reading as soon as the name is accepted or cancelled, so characters typed after
      // Enter can't alter the result.
      while (result < 0 && !accepted && hasTypedChar()) {
        const char c = readChar();
        if (c == 27) {
          result = 0;
        } else if (c == 13) {
          // Enter on an empty field is ignored, so an accepted name has at least one character.
          if (field.length == 0) continue;
          if (std::strchr(field.text, '.') == nullptr) {
            // The extension goes in at the cursor, which may stand in the middle of the name, so
            // it is moved to the end first.
            field.cursor = field.length;
            if (extension[0] != '.') field.insertChar('.', true);
            for (const char* e = extension; *e != 0; ++e) field.insertChar(*e, true);
          }
          field.anchor = 0;
          field.cursor = field.length;
          accepted = true;
        } else if (c == 8) {
          if (field.hasSelection()) field.deleteSelection();
          else field.backspace();
        } else if (c != '\\' && c != ':' && static_cast<unsigned char>(c) > 32 &&
                   static_cast<unsigned char>(c) < 127) {
          // Reached only by printable ASCII other than space, backslash and colon. The selection
          // is deleted first, so a typed character replaces it.
          field.deleteSelection();
          field.insertChar(c, true);
          field.collapseSelection();
        }
      }
      if (result < 0 && !accepted) field.handleEditKeys();
    }
  }
  closeWindow();
  if (result != 1) {
    // A cancel on this route empties the buffer. On the inputString route above it leaves the
    // caller's text untouched, so callers should go by the return value and not by the buffer.
    if (bufferSize > 0) buffer[0] = 0;
    return 0;
  }
  return copyResult(field.text, buffer, bufferSize) ? 1 : 0;
}

int32_t CEditorTools::browseFile(const char* title, const char* pattern, char* path,
                                 int32_t pathSize, uint32_t flags) {
  std::string folder;
  if (!workingFolder(&folder)) {
    showError("Error getting current directory.");
    return 0;
  }
  refreshFontMetrics();
  std::string preselect;
  if ((flags & 1) != 0 && path != nullptr && path[0] != 0) {
    char full[kMaxPath];
    char joined[kMaxPath];
    joinPath(folder.c_str(), path, joined);
    if (getFullPath(full, joined)) {
      std::string into;
      // A path that names a folder opens the browser there. Any other path opens its parent with
      // the last part preselected: "\maps\a.lev" shows "\maps" with the cursor on "a.lev". If no
      // such file is listed, the cursor stays on the first row.
      if (resolveFolder(folder, full, &into)) {
        folder = into;
      } else {
        folder = parentOf(full);
        const char* slash = std::strrchr(full, '\\');
        preselect = slash != nullptr ? slash + 1 : full;
      }
    }
  }
  std::string chosen;
  if (runBrowser(title, pattern != nullptr && pattern[0] != 0 ? pattern : "*.*", folder, preselect,
                 false, &chosen) == 0) {
    return 0;
  }
  return copyResult(chosen, path, pathSize) ? 1 : 0;
}

int32_t CEditorTools::chooseGameFile(const char* title, const char* folder, const char* pattern,
                                     char* fileName, int32_t fileNameSize, uint32_t flags) {
  // The wait cursor covers only the scan. It is popped before the empty check, so the early return
  // leaves the count balanced and no dialog opens under it.
  pushBusyCursor();
  std::vector<SFileRow> rows = collectFileRows(folder != nullptr ? folder : "", pattern);
  popBusyCursor();
  if (rows.empty()) {
    showError("%s", lookupMessage("No files found"));
    return 0;
  }
  CPickList list;
  int32_t cursor = -1;
  for (size_t i = 0; i < rows.size(); ++i) {
    const SFileRow& row = rows[i];
    char text[1024];
    std::snprintf(text, sizeof(text), "%s\t%s\t%d\t%s\t%s", shown(row.name).c_str(),
                  shown(row.extension).c_str(), row.size, formatFileTime(row.time).c_str(),
                  shown(row.archive).c_str());
    list.add(upper(text).c_str());
    // Only the first match sets the cursor. Without bit 0, or without a match, it stays at -1.
    if ((flags & 1) != 0 && cursor < 0 && fileName != nullptr &&
        compareNoCase(row.name + "." + row.extension, fileName) == 0) {
      cursor = static_cast<int32_t>(i);
    }
  }
  const int32_t choice = list.run(title, cursor, 0);
  if (choice < 0) return 0;
  // The name is taken from the row record, not from the upper-case list text, so its original case
  // is kept.
  const SFileRow& row = rows[static_cast<size_t>(choice)];
  return copyResult(row.name + "." + row.extension, fileName, fileNameSize) ? 1 : 0;
}

// Takes two steps, first a folder from the browser and then a name from enterFileName. A cancel in
// either, or declining to replace a file, returns 0 with path untouched.
int32_t CEditorTools::chooseSaveFile(const char* title, const char* extension, char* path,
                                     int32_t pathSize, uint32_t flags) {
  std::string folder;
  if (!workingFolder(&folder)) {
    showError("Error getting current directory.");
    return 0;
  }
  // The dot is skipped so that ".txt" and "txt" both give the pattern "*.txt"; a null extension
  // gives "*.*".
  if (extension != nullptr && extension[0] == '.') ++extension;
  std::string chosenFolder;
  const std::string pattern = std::string("*.") + (extension != nullptr ? extension : "*");
  (void)flags;
  if (runBrowser(title, pattern.c_str(), folder, std::string(), true, &chosenFolder) == 0) return 0;
  char name[kMaxPath] = {};
  if (enterFileName(title, chosenFolder.c_str(), extension, name, sizeof(name), 0) == 0) return 0;
  const std::string result = joinFolder(chosenFolder, name);
  char disk[4096];
  // The question appears only when the path resolves to something already on disk. A path that
  // doesn't resolve goes straight to the caller.
  if (resolveDiskPath(result.c_str(), disk, sizeof(disk)) && std::filesystem::exists(disk) &&
      !confirm("%s already exists.\nDo you want to replace it?", result.c_str())) {
    return 0;
  }
  return copyResult(result, path, pathSize) ? 1 : 0;
}

int32_t CEditorTools::chooseOpenFiles(const char* title, const char* pattern, CStrList* list,
                                      uint32_t flags) {
  char path[kMaxPath] = {};
  if ((flags & 1) != 0 && list != nullptr && list->getCount() > 0) {
    std::snprintf(path, sizeof(path), "%s", list->get(0));
  }
  if (browseFile(title, pattern, path, sizeof(path), flags) == 0) return 0;
  // The old content is dropped only once a file has been chosen, so a cancel keeps the list.
  // Afterwards it holds exactly one path.
  list->clear();
  list->add(path);
  return 1;
}

int32_t CEditorTools::browseForFolder(const char* startFolder, char* path, int32_t pathSize,
                                      const char* title) {
  std::string folder;
  if (!workingFolder(&folder)) {
    showError("Error getting current directory.");
    return 0;
  }
  std::string start;
  // A relative start is seen from the working folder. One that is empty or names no folder is
  // ignored, and the browser opens in the working folder.
  if (startFolder != nullptr && startFolder[0] != 0 && resolveFolder(folder, startFolder, &start)) {
    folder = start;
  }
  std::string chosen;
  if (runBrowser(title, "*.*", folder, std::string(), true, &chosen) == 0) return 0;
  return copyResult(chosen, path, pathSize) ? 1 : 0;
}
