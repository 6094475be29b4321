#include "base/io/asset_dependency_list.h"

#include "base/core/fatal_error.h"
#include "base/io/stream.h"

namespace {

bool skipBytes(CInStream* stream, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (stream->getChar() < 0) return false;
  return true;
}

}  // namespace

bool trySkipAssetDependencyList(CInStream* stream) {
  if (!skipBytes(stream, 16)) return false;
  int32_t c = stream->getChar();
  while (c != 0) {
    if (c < 0) return false;
    do {
      c = stream->getChar();
      if (c < 0) return false;
    } while (c != 0);
    if (!skipBytes(stream, 16)) return false;
    c = stream->getChar();
  }
  while ((stream->tell() & 3) != 0) {
    if (stream->getChar() < 0) return false;
  }
  return true;
}

void skipAssetDependencyList(CInStream* stream) {
  if (!trySkipAssetDependencyList(stream)) FATAL_ERROR("Corrupt skipping asset build dependency list");
}
