/*
 * Loads a package by walking its chunks and passing each to the handler registered for its tag.
 * Subsystems fill a fixed table first; loadPackage then opens the file and runs the chunk loop,
 * which works on any input stream. The loop reports bad data as text, and loadPackage turns that
 * into a fatal error, whereas a package that can't be opened only gives false.
 */
#include "base/io/package.h"

#include <cstring>

#include "base/io/content_name.h"
#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "base/core/message_hooks.h"
#include "base/core/string_utils.h"

namespace {

struct SPackageHandler {
  uint32_t tag;
  PackageLoadHandler handler;
};

// Only the first s_handlerCount entries are valid.
SPackageHandler s_handlers[kMaxPackageHandlers];
int32_t s_handlerCount = 0;

// The first match wins, so if a tag is registered twice the earlier handler stays in force.
PackageLoadHandler findHandler(uint32_t tag) {
  for (int32_t i = 0; i < s_handlerCount; ++i) {
    if (s_handlers[i].tag == tag) return s_handlers[i].handler;
  }
  return nullptr;
}

// Built byte by byte, so the result depends on neither the host's byte order nor the alignment of
// bytes.
uint32_t readLE32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Highest byte first: 0x5F736D66 gives "_smf". text needs room for 5 characters.
void tagText(uint32_t tag, char* text) {
  for (int32_t i = 0; i < 4; ++i) text[i] = static_cast<char>(tag >> (24 - 8 * i));
  text[4] = 0;
}

// A null error is allowed, for callers that want only the true or false result.
void setError(String* error, const char* text) {
  if (error) *error = text;
}

}  // namespace

void addPackageLoadHandler(const char* tag, PackageLoadHandler handler) {
  if (s_handlerCount >= kMaxPackageHandlers) FATAL_ERROR("addPackageLoadHandler - too many!");
  if (tag == nullptr || strlen(tag) != 4)
    FATAL_ERROR("addPackageLoadHandler - Invalid tag name '%s'", tag ? tag : "");
  s_handlers[s_handlerCount].tag = packPackageTag(tag);
  s_handlers[s_handlerCount].handler = handler;
  ++s_handlerCount;
}

void freePackageHandlers() { s_handlerCount = 0; }

int32_t getPackageHandlerCount() { return s_handlerCount; }

void makePackageName(const char* name, char* out, size_t outSize) {
  formatInto(out, outSize, "%s.pkg", name);
}

void makeLanguagePackageName(const char* name, char* out, size_t outSize) {
  formatInto(out, outSize, "%s_%s.pkg", currentLanguageCode(), name);
}

bool readPackageChunks(CInStream* stream, String* error) {
  char message[256];
  for (;;) {
    // Kept for the whole round: the next header is computed from it, not from where the handler
    // stops reading.
    const int32_t position = stream->tell();
    if (position < 0) {
      setError(error, "I/O error or file is corrupt");
      return false;
    }
    if (position % kPackageChunkAlignment != 0)
      FATAL_ERROR("Unaligned file position while reading from package.");

    uint8_t header[kPackageChunkHeaderSize];
    if (stream->read(header, kPackageChunkHeaderSize) != kPackageChunkHeaderSize) {
      setError(error, "I/O error or file is corrupt");
      return false;
    }
    if (readLE32(header) != kPackageChunkMagic) {
      setError(error, "File is corrupt - magic value mismatch in chunk head");
      return false;
    }
    // Ends a name that fills all 84 bytes, so that it can be used as a C string.
    header[kPackageChunkHeaderSize - 1] = 0;
    const char* name = reinterpret_cast<const char*>(header + kPackageNameOffset);
    const uint32_t tag = readLE32(header + 4);
    const int32_t size = static_cast<int32_t>(readLE32(header + 8));
    char tagName[5];
    tagText(tag, tagName);

    // Tested before the handler lookup, so the end tag needs no handler and nothing after its
    // header is read.
    if (tag == kPackageEndTag) return true;

    PackageLoadHandler handler = findHandler(tag);
    if (!handler) {
      formatIntoTruncated(message, sizeof message, "Unknown tag '%s', name '%s'", tagName, name);
      setError(error, message);
      return false;
    }
    // name points into the local header, so it is valid only during this call.
    handler(tag, name, stream);

    // A negative size would lead back to this chunk or before it and loop
    // for ever; a size beyond 2 GB can't be reached by a seek.
    const int64_t next =
        (static_cast<int64_t>(position) + kPackageChunkHeaderSize + size + kPackageChunkAlignment - 1) /
        kPackageChunkAlignment * kPackageChunkAlignment;
    // For a chunk at 0 with 10 data bytes, (0 + 96 + 10 + 31) / 32 * 32 = 128. The seek is
    // absolute, so it doesn't matter how much the handler read.
    if (size < 0 || next > INT32_MAX || !stream->seek(static_cast<int32_t>(next), 0)) {
      formatIntoTruncated(message, sizeof message, "I/O error or file is corrupt, at tag '%s', name '%s'",
                          tagName, name);
      setError(error, message);
      return false;
    }
  }
}

bool loadPackage(const char* fileName) {
  if (!isContentRelativeName(fileName)) return false;
  CInStreamFile stream;
  if (!stream.openInFolder(kPackageFolder, fileName, true)) return false;
  String error;
  if (!readPackageChunks(&stream, &error)) FATAL_ERROR("Error loading %s: %s", fileName, error.c_str());
  stream.close();
  return true;
}
