#pragma once

// Writes developer-menu files (".dvm"): the property "version", then one
// multi-line text property of node paths, one a line. The damaged forms the
// reader must refuse are options of the same writer.

#include <cstdint>
#include <string>
#include <vector>

enum class EDvmDamage : int32_t {
  None,
  Version2,         ///< "version" 2
  NoVersion,        ///< the paths property comes first
  UnknownElement,   ///< a block in place of the paths property
};

struct SDvmFile {
  int32_t version = 1;
  std::string listName = "nodes";  ///< the paths property's tag (any name)
  std::vector<std::string> paths;
  EDvmDamage damage = EDvmDamage::None;
};

/// The file's text; false with error when the writer refuses.
bool writeDvmText(const SDvmFile& file, std::string& text, std::string& error);
/// Writes the text to a file by operating-system path.
bool writeDvmFile(const char* path, const SDvmFile& file, std::string& error);
