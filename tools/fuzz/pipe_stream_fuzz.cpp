// Fuzz target for CInStreamPipe over the decompressor of each stored
// compression number: reads, peeks, push-backs and seeks (forwards, backwards,
// from the end) on corrupt and valid compressed data.
//
// Input layout: byte 0 picks the compression number, byte 1 the pipe's
// buffer size, byte 2 the number n of operation bytes that follow, then the n
// operation bytes, then the compressed data.
//
// The data are first decoded straight through the codec for reference. The
// pipe must hand out exactly the reference bytes at each position; when the
// reference decoding succeeds the pipe gets the decoded length as its logical
// size and must never fail; when it fails, "Codec failure in CInStreamPipe" is
// the pipe's specified answer and ends the run.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/codec/codec.h"
#include "base/codec/codec_pipe.h"
#include "base/io/memory_stream.h"
#include "fuzz_support.h"

namespace {

const char* const kPipeFatals[] = {"Codec failure in CInStreamPipe", nullptr};
constexpr int32_t kBufferSizes[8] = {1, 2, 3, 5, 64, 500, 2048, 4096};

struct SModel {
  const fuzz::Bytes* reference;
  bool complete;  ///< the reference decoded without failing: its length is the logical size
};

[[noreturn]] void fail(int32_t number, const char* what, int32_t position) {
  std::fprintf(stderr, "pipe over compression %d: %s at position %d\n", number, what, position);
  std::abort();
}

// The byte the reference says lies at position: 0-255, -1 past a complete
// reference, -3 when the reference does not know (it failed before there).
int32_t expectedAt(const SModel& model, int32_t position) {
  const int32_t size = static_cast<int32_t>(model.reference->size());
  if (position < size) {
    return (*model.reference)[static_cast<size_t>(position)];
  }
  return model.complete ? -1 : -3;
}

void checkByte(int32_t number, const SModel& model, int32_t position, int32_t got) {
  int32_t expected = expectedAt(model, position);
  if (expected == -3) {
    if (got >= 0) {
      fail(number, "byte beyond where the reference decoding failed", position);
    }
    return;
  }
  if (got != expected) {
    std::fprintf(stderr, "got %d, expected %d\n", got, expected);
    fail(number, "wrong byte", position);
  }
}

void runOperations(int32_t number, CInStreamPipe* pipe, const SModel& model, const uint8_t* ops,
                   int32_t opCount) {
  const int32_t size = static_cast<int32_t>(model.reference->size());
  uint8_t scratch[5000];
  for (int32_t i = 0; i < opCount; ++i) {
    const int32_t op = ops[i] & 7;
    const int32_t param = ops[i] >> 3;
    const int32_t before = pipe->tell();
    switch (op) {
      case 0: {
        int32_t got = pipe->getChar();
        checkByte(number, model, before, got);
        if (pipe->tell() != (got >= 0 ? before + 1 : before)) {
          fail(number, "getChar moved the position wrongly", before);
        }
        break;
      }
      case 1: {
        checkByte(number, model, before, pipe->peekChar());
        if (pipe->tell() != before) {
          fail(number, "peekChar moved the position", before);
        }
        break;
      }
      case 2: {
        bool stepped = pipe->ungetChar(0);
        if (pipe->tell() != (stepped ? before - 1 : before) || (stepped && before == 0)) {
          fail(number, "ungetChar moved the position wrongly", before);
        }
        break;
      }
      case 3: {
        int32_t count = (param * 157) % 5000;
        int32_t got = pipe->read(scratch, count);
        if (got > count || got < -2 || (got == 0 && count > 0)) {
          fail(number, "read returned an impossible count", before);
        }
        for (int32_t k = 0; k < got; ++k) {
          checkByte(number, model, before + k, scratch[k]);
        }
        if (model.complete) {
          int32_t left = size - before;
          int32_t expected = count == 0 ? 0 : (left > 0 ? (left < count ? left : count) : -1);
          if (got != expected) {
            fail(number, "read returned the wrong count", before);
          }
        }
        if (pipe->tell() != before + (got > 0 ? got : 0)) {
          fail(number, "read moved the position wrongly", before);
        }
        break;
      }
      case 4:
      case 5:
      case 6: {
        int32_t whence = op - 4;
        if (whence == 2 && !model.complete) {
          whence = 0;
        }
        int32_t offset;
        if (whence == 0) {
          offset = size > 0 ? static_cast<int32_t>((static_cast<int64_t>(param) * (size + 2)) / 31)
                            : param - 1;
        } else if (whence == 1) {
          offset = param - 16;
        } else {
          offset = 1 - param;
        }
        int32_t target = whence == 0 ? offset : whence == 1 ? before + offset : size + offset;
        if (target > static_cast<int32_t>(fuzz::kOutputCap)) {
          break;
        }
        int32_t result = pipe->seek(offset, whence);
        if (model.complete) {
          bool inside = target >= 0 && target <= size;
          if ((result == 1) != inside) {
            fail(number, "seek succeeded or failed wrongly", target);
          }
          if (pipe->tell() != (inside ? target : before)) {
            fail(number, "seek left the wrong position", target);
          }
        } else if (result == 1 && pipe->tell() != target) {
          fail(number, "seek left the wrong position", target);
        }
        break;
      }
      case 7: {
        int32_t position = size > 0 ? (param * (size + 1)) / 31 : param;
        int32_t got = pipe->getCharAt(position);
        if (model.complete || got >= 0) {
          checkByte(number, model, position, got);
        }
        if (model.complete && pipe->tell() != before) {
          fail(number, "getCharAt moved the position", before);
        }
        break;
      }
    }
    pipe->eof();
    pipe->isOpen();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) {
    return 0;
  }
  const int32_t number = data[0] % kCompressionCount;
  const int32_t bufferSize = kBufferSizes[data[1] & 7];
  int32_t opCount = data[2] % 64;
  if (static_cast<size_t>(opCount) > size - 3) {
    opCount = static_cast<int32_t>(size - 3);
  }
  const uint8_t* ops = data + 3;
  const uint8_t* payload = ops + opCount;
  const size_t payloadSize = size - 3 - static_cast<size_t>(opCount);

  initCodecHeap();
  const int32_t freeBefore = getCodecHeapFreeBytes();

  CCodec* referenceCodec = getCompressor(number, false);
  fuzz::SDriveResult reference = fuzz::driveStream(referenceCodec, payload, payloadSize, nullptr);
  destroyCodec(referenceCodec);
  if (reference.capped) {
    return 0;
  }
  SModel model{&reference.output, reference.ok};

  fuzz::g_expectedFatals = model.complete ? nullptr : kPipeFatals;
  {
    CInStreamPipe pipe;
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(payloadSize > 0 ? payloadSize : 1));
    std::memcpy(copy, payload, payloadSize);
    CInStreamMemory* source = new CInStreamMemory();
    source->openOwned(copy, static_cast<int32_t>(payloadSize));
    pipe.open(getCompressor(number, false), source, true, bufferSize);
    if (model.complete) {
      pipe.setLogicalSize(static_cast<int32_t>(reference.output.size()));
    }
    try {
      runOperations(number, &pipe, model, ops, opCount);
      // Then read everything that is left, as a loader would.
      uint8_t scratch[2048];
      int32_t position = pipe.tell();
      for (;;) {
        int32_t got = pipe.read(scratch, static_cast<int32_t>(sizeof(scratch)));
        if (got <= 0) {
          break;
        }
        for (int32_t k = 0; k < got; ++k) {
          checkByte(number, model, position + k, scratch[k]);
        }
        position += got;
        if (position > static_cast<int32_t>(fuzz::kOutputCap)) {
          break;
        }
      }
      if (model.complete && position != static_cast<int32_t>(reference.output.size())) {
        fail(number, "reading to the end stopped early", position);
      }
    } catch (const fuzz::SExpectedFatal&) {
      // The pipe's answer to data its codec cannot decode.
    }
  }
  fuzz::g_expectedFatals = nullptr;
  if (getCodecHeapFreeBytes() != freeBefore) {
    std::fprintf(stderr, "pipe over compression %d: codec-heap memory not given back\n", number);
    std::abort();
  }
  return 0;
}
