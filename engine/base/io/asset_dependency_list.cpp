#include "base/io/asset_dependency_list.h"

#include "base/core/fatal_error.h"
#include "base/io/stream.h"

void skipAssetDependencyList(CInStream* stream) {
  for (int32_t i = 0; i < 16; ++i) {
    if (stream->getChar() < 0) FATAL_ERROR("Corrupt skipping asset build dependency list");
  }
  int32_t c = stream->getChar();
  while (c != 0) {
    if (c < 0) FATAL_ERROR("Corrupt skipping asset build dependency list");
    do {
      c = stream->getChar();
      if (c < 0) FATAL_ERROR("Corrupt skipping asset build dependency list");
    } while (c != 0);
    for (int32_t i = 0; i < 16; ++i) {
      if (stream->getChar() < 0) FATAL_ERROR("Corrupt skipping asset build dependency list");
    }
    c = stream->getChar();
  }
  while ((stream->tell() & 3) != 0) {
    if (stream->getChar() < 0) FATAL_ERROR("Corrupt skipping asset build dependency list");
  }
}
