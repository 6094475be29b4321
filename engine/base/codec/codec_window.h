#pragma once

// Shared driver of the decompressors' two forms. Each decompressor has a
// direct loop over two buffers (its "fast" loop: no call per byte) and a
// stream step that moves one unit (a control byte, an element, a code) with
// getChar and putChar. convert() runs the fast loop over the windows the
// streams lend (memory streams, file windows, pipe buffers) for as long as it
// makes progress, and a stream step wherever it cannot: at the end of a
// window, across a unit cut by a window's end, for streams without windows,
// and to give the protocol's answers (pushing a partial unit back, output
// full). Both forms keep the same state, so they can take turns at any unit.
// Internal to the codecs.

#include <cstdint>

#include "base/codec/codec.h"
#include "base/core/fatal_error.h"
#include "base/io/memory_stream.h"
#include "base/io/stream.h"

/// A stream step that made progress and wants the driver to go on.
constexpr int32_t kCodecStepDone = -1;

/// fast(in, inEnd, out, outEnd) -> false on a failure; it advances `in` and
/// `out` past what it took and wrote. step(input, output) -> kCodecStepDone,
/// or the result that ends the conversion.
template <class Fast, class Step>
int32_t convertThroughWindows(CInStream* input, COutStream* output, Fast fast, Step step) {
  for (;;) {
    for (;;) {
      const uint8_t* window = nullptr;
      const int32_t inSize = input->getReadWindow(&window);
      if (inSize <= 0) {
        break;
      }
      uint8_t* room = nullptr;
      const int32_t outSize = output->getWriteWindow(&room);
      if (outSize <= 0) {
        break;
      }
      const uint8_t* in = window;
      uint8_t* out = room;
      const bool ok = fast(in, window + inSize, out, room + outSize);
      input->skipReadWindow(static_cast<int32_t>(in - window));
      output->commitWriteWindow(static_cast<int32_t>(out - room));
      if (!ok) {
        return kCodecFailed;
      }
      if (in == window && out == room) {
        break;
      }
    }
    const int32_t result = step(input, output);
    if (result != kCodecStepDone) {
      return result;
    }
  }
}

/// Slot 7 of a decompressor: its fast loop straight over the two buffers,
/// then the stream form over what is left (the units cut by the buffers'
/// ends, and finish when asked). `tooMany` is the fatal text for output
/// beyond the buffer (a format with one %d, the excess), which the loops
/// never produce.
template <class Fast>
int32_t convertBuffersDirect(CCodec* codec, Fast fast, const uint8_t* input,
                             int32_t* inRemaining, uint8_t* output, int32_t* outRemaining,
                             bool finishToo, const char* tooMany) {
  static const uint8_t kNothing = 0;
  const uint8_t* inStart = input != nullptr ? input : &kNothing;
  const uint8_t* in = inStart;
  uint8_t* out = output;
  const int32_t room = *outRemaining;
  const bool ok = fast(in, inStart + *inRemaining, out, output + room);
  int32_t result = kCodecFailed;
  int32_t produced = static_cast<int32_t>(out - output);
  int32_t consumed = static_cast<int32_t>(in - inStart);
  if (ok) {
    // An empty CInStreamMemory must still be open: point it at a real byte.
    CInStreamMemory rest(consumed < *inRemaining ? in : &kNothing, *inRemaining - consumed);
    uint8_t spare = 0;
    COutStreamMemory more(produced < room ? out : &spare, room - produced);
    result = codec->convert(&rest, &more);
    if (result == kCodecInputUsed && finishToo) {
      result = codec->finish(&more);
    }
    consumed += rest.tell();
    produced += more.tell();
  }
  if (produced > room) {
    FATAL_ERROR(tooMany, produced - room);
  }
  *inRemaining -= consumed;
  *outRemaining -= produced;
  return result;
}

/// A decompressor's fast loop and stream step as member functions.
template <class Codec>
using TCodecFastLoop = bool (Codec::*)(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd);
template <class Codec>
using TCodecStep = int32_t (Codec::*)(CInStream* input, COutStream* output);

/// convertThroughWindows over a decompressor's own members.
template <class Codec>
int32_t convertThroughWindows(Codec* codec, CInStream* input, COutStream* output, TCodecFastLoop<Codec> fast,
                              TCodecStep<Codec> step) {
  return convertThroughWindows(
      input, output,
      [=](const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
        return (codec->*fast)(in, inEnd, out, outEnd);
      },
      [=](CInStream* in, COutStream* out) { return (codec->*step)(in, out); });
}

/// convertBuffersDirect over a decompressor's own fast loop.
template <class Codec>
int32_t convertBuffersDirect(Codec* codec, TCodecFastLoop<Codec> fast, const uint8_t* input, int32_t* inRemaining,
                             uint8_t* output, int32_t* outRemaining, bool finishToo, const char* tooMany) {
  return convertBuffersDirect(
      static_cast<CCodec*>(codec),
      [=](const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd) {
        return (codec->*fast)(in, inEnd, out, outEnd);
      },
      input, inRemaining, output, outRemaining, finishToo, tooMany);
}
