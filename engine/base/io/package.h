#pragma once

// Packages: files of assets that load together. A package is a sequence of
// chunks, each a 96-byte header on a 32-byte boundary followed by the chunk's
// data, handed by its four-character tag to the loader that the asset's
// subsystem registered. The chunk tagged "NoMo" ends the package.
//
// Chunk header (little-endian):
//   0  magic 0x596F6461
//   4  tag, four characters packed first character highest ("_smf" is
//      0x5F736D66), so the file holds them in reverse order
//   8  size of the data that follows the header
//   12 name, NUL-terminated (84 bytes; byte 95 always ends it)
// The next header starts at (header offset + 96 + data size) rounded up to 32.
//
// Threads: the handler table and loading belong to the main thread.

#include <cstddef>
#include <cstdint>

class CInStream;
class String;

constexpr uint32_t kPackageChunkMagic = 0x596F6461;
constexpr uint32_t kPackageEndTag = 0x4E6F4D6F;  ///< "NoMo"
constexpr int32_t kPackageChunkHeaderSize = 96;
constexpr int32_t kPackageChunkAlignment = 32;
constexpr int32_t kPackageNameOffset = 12;
constexpr int32_t kMaxPackageHandlers = 20;
/// Folder the packages are loaded from.
constexpr const char* kPackageFolder = "editdata\\package";

/// A chunk loader: receives the packed tag, the chunk name and the stream
/// positioned at the chunk's data. It reads what it needs; the rest of the
/// chunk is skipped.
using PackageLoadHandler = void (*)(uint32_t tag, const char* name, CInStream* stream);

/// Packs a four-character tag, first character in the most significant byte.
constexpr uint32_t packPackageTag(const char* tag) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[3]));
}

/// Registers a handler. A 21st is the fatal error "addPackageLoadHandler - too
/// many!"; a tag that is not exactly 4 characters is the fatal error
/// "addPackageLoadHandler - Invalid tag name '%s'".
void addPackageLoadHandler(const char* tag, PackageLoadHandler handler);
/// Empties the handler table (shutdown; the table itself is fixed).
void freePackageHandlers();
/// Number of registered handlers.
int32_t getPackageHandlerCount();

/// "<name>.pkg" into out (cut to outSize - 1 characters).
void makePackageName(const char* name, char* out, size_t outSize);
/// "<language code>_<name>.pkg" of the current language into out.
void makeLanguagePackageName(const char* name, char* out, size_t outSize);

/// Loads the package of that file name from kPackageFolder. False when it
/// can't be opened (a missing package is normal) or when the name is not a
/// relative content path; a corrupt package or an unregistered tag is the
/// fatal error "Error loading %s: %s" (file name, reason).
bool loadPackage(const char* fileName);

/// The chunk loop over a stream positioned at its first chunk: true at the
/// end chunk; false with the reason in *error ("I/O error or file is
/// corrupt", "File is corrupt - magic value mismatch in chunk head",
/// "Unknown tag '%s', name '%s'", "I/O error or file is corrupt, at tag '%s',
/// name '%s'"). A start position that is not a multiple of 32 is the fatal
/// error "Unaligned file position while reading from package.".
bool readPackageChunks(CInStream* stream, String* error);
