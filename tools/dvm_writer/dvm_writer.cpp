/*
 * Turns an SDvmFile into developer-menu text, built in memory and then optionally saved to disk.
 * The damage option decides which version is written and whether the paths stand alone, after it
 * or inside a block. The disk file is opened only once the text is complete, so a refusal by the
 * writer leaves an existing file untouched.
 */
#include "dvm_writer.h"

#include <cstdio>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "base/io/stream.h"
#include "base/text/property_writer.h"

namespace {

// Newlines go between paths, not after the last: "A" and "B" give "A\nB", and an empty list gives
// an empty value.
bool writePaths(CWriter& writer, const SDvmFile& file, String& error) {
  COutStream* out = writer.beginProperty(file.listName.c_str(), error);
  if (out == nullptr) return false;
  for (size_t i = 0; i < file.paths.size(); ++i) {
    if (i > 0) out->putChar('\n');
    out->write(file.paths[i].data(), static_cast<int32_t>(file.paths[i].size()));
  }
  return writer.endProperty(error);
}

}  // namespace

bool writeDvmText(const SDvmFile& file, std::string& text, std::string& error) {
  COutStreamMemory memory;
  String failure;
  bool ok = true;
  {
    // The inner block destroys the writer before memory is read below.
    CWriter writer(&memory);
    switch (file.damage) {
      case EDvmDamage::None:
        ok = writer.writeInt("version", file.version, failure) && writePaths(writer, file, failure);
        break;
      case EDvmDamage::Version2:
        // The fixed 2 overrides file.version.
        ok = writer.writeInt("version", 2, failure) && writePaths(writer, file, failure);
        break;
      case EDvmDamage::NoVersion:
        ok = writePaths(writer, file, failure);
        break;
      case EDvmDamage::UnknownElement:
        ok = writer.writeInt("version", file.version, failure) && writer.beginBlock("unknown", failure) &&
             writePaths(writer, file, failure) && writer.endBlock(failure);
        break;
    }
  }
  if (!ok) {
    error = failure.c_str();
    return false;
  }
  text.assign(reinterpret_cast<const char*>(memory.getData()), static_cast<size_t>(memory.getLength()));
  return true;
}

bool writeDvmFile(const char* path, const SDvmFile& file, std::string& error) {
  std::string text;
  if (!writeDvmText(file, text, error)) return false;
  FILE* out = fopen(path, "wb");
  if (out == nullptr) {
    error = std::string("cannot create ") + path;
    return false;
  }
  const bool written = fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose runs even after a short write, and its own result catches buffered bytes that fail to
  // reach the disk.
  if (fclose(out) != 0 || !written) {
    error = std::string("cannot write ") + path;
    return false;
  }
  return true;
}
