#pragma once

// The editor tools' ways to name a file or a folder: the file-name prompt,
// the drawn file browser (files, folders, the parent and a path entry) over
// CPickList, the game-file chooser that also looks into the mounted archives,
// and collectors that fill string lists with file names.
//
// The browser keeps the folder it shows as its own text and never changes
// the process's working folder, so other threads resolving relative paths
// meanwhile are not disturbed. Rows are TAB-separated for the pick list's
// aligned columns; a name's own TAB and control bytes are shown as blanks,
// and the real name is kept beside the row.
//
// Threads: main thread only.

#include <cstdint>
#include <string>
#include <vector>

class CStrList;
class CPickList;

/// One row of the game-file chooser with what it stands for.
struct SFileRow {
  std::string name;       ///< file name without extension, as stored
  std::string extension;  ///< without its dot
  int32_t size = 0;
  int32_t time = 0;       ///< seconds since 1970 UTC; 0 unknown
  std::string archive;    ///< file name of the holding archive; empty for loose files
};

/// "%m/%d/%y %I:%M:%S %p" of a time in local time (empty for 0).
std::string formatFileTime(int32_t time);

/// The chooser's rows for folder\pattern (the pattern alone for an empty
/// folder): archive entries first, then loose files and folders, sorted and
/// unique by name plus extension without regard to case, so an archived file
/// hides a loose one of the same name.
std::vector<SFileRow> collectFileRows(const char* folder, const char* pattern);
/// Fills a pick list with "%s\t%s\t%d\t%s\t%s" rows of collectFileRows,
/// upper-cased.
void gatherFileRows(CPickList* list, const char* folder, const char* pattern);

/// Names with extensions of matching archive entries, then of files in the
/// staging folders (only while the program reads staging folders), later
/// duplicates removed.
void gatherFileNames(CStrList* list, const char* folder, const char* pattern);
/// Paths relative to root of every file below it matching pattern, depth first.
void addFilesRecursive(CStrList* list, const char* root, const char* pattern);
/// Full paths of the files (not folders) a wildcard path finds.
void addMatchingFiles(CStrList* list, const char* wildcardPath);
void addFilesIn(CStrList* list, const char* folder, const char* pattern);

/// The dialog callback that ignores its arguments and answers 1.
int32_t editorDialogAlwaysOne(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam);

/// The folder-browser listing for one folder: file rows, then folder rows,
/// then "(Change Path)" (or, when choosing a folder, a first row choosing
/// the folder shown). Kept separate from the dialog for tests and tools.
struct SBrowseEntry {
  int32_t kind;       ///< 0 file, 1 folder, 2 parent, 3 change path, 4 this folder
  std::string name;   ///< the real name (files and folders)
};
void listBrowseFolder(const std::string& folder, const char* pattern, bool foldersOnly,
                      std::vector<std::string>* rows, std::vector<SBrowseEntry>* entries);
