/*
 * Holds what the codecs share: the fixed memory area they live in, the base class with plain
 * copying and its buffer and file helpers, the factories for codec types and compression numbers,
 * the choice of the smallest compression, and a CRC-32. Codecs made by getCodec or getCompressor
 * take their memory from the codec heap through CCodec's operator new and return it through
 * destroyCodec. A conversion runs reset, then convert until the input is used, then finish. The
 * heap is global state, so codecs must be destroyed before shutdownCodecHeap releases the area.
 */
#include "base/codec/codec.h"

#include <cstdlib>
#include <cstring>

#include "base/codec/armour_codec.h"
#include "base/codec/burrows_wheeler_codec.h"
#include "base/codec/cheesy_cipher.h"
#include "base/codec/codec_pipe.h"
#include "base/codec/dbc_codec.h"
#include "base/core/fatal_error.h"
#include "base/codec/fibonacci_codec.h"
#include "base/io/file_stream.h"
#include "base/codec/huffman_codec.h"
#include "base/codec/lzw_codec.h"
#include "base/io/memory_stream.h"
#include "base/codec/move_to_front_codec.h"
#include "base/core/rem_heap.h"
#include "base/codec/rle_codec.h"
#include "base/core/string_utils.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature and GCC by defining __SANITIZE_ADDRESS__,
// so both are asked.
#define CODEC_HEAP_POISONING 1
#endif
#endif
#if !defined(CODEC_HEAP_POISONING) && defined(__SANITIZE_ADDRESS__)
#define CODEC_HEAP_POISONING 1
#endif
#if defined(CODEC_HEAP_POISONING)
#include <sanitizer/asan_interface.h>
#endif

// The codec heap. CRemHeap deals in 32-bit addresses with 0 meaning failure,
// so the area is managed as offsets starting at kCodecHeapBase and turned into
// pointers here. Blocks are 16-byte aligned (the area comes from malloc, which
// aligns to 16) so that any codec object can live in one.
//
// Under AddressSanitizer the whole area is poisoned and each block is
// unpoisoned for exactly the bytes asked for, so that a codec overrunning its
// buffer into a neighbouring block is reported like a heap overflow.
namespace {

#if defined(CODEC_HEAP_POISONING)
void poisonCodecMemory(const void* memory, size_t size) {
  ASAN_POISON_MEMORY_REGION(memory, size);
}
void unpoisonCodecMemory(const void* memory, size_t size) {
  ASAN_UNPOISON_MEMORY_REGION(memory, size);
}
#else
// Empty forms, so that the heap functions need no conditions of their own.
void poisonCodecMemory(const void*, size_t) {}
void unpoisonCodecMemory(const void*, size_t) {}
#endif

// A multiple of the alignment, so an aligned address is also an aligned offset into the area.
constexpr uint32_t kCodecHeapBase = 16;
constexpr int32_t kCodecHeapAlignment = 16;

uint8_t* g_codecArea = nullptr;
CRemHeap g_codecHeap;

// Runs at the first allocation and does nothing after that. If malloc fails, the pointer stays
// null and the next allocation tries again.
bool setUpCodecHeap() {
  if (g_codecArea != nullptr) {
    return true;
  }
  g_codecArea = static_cast<uint8_t*>(std::malloc(kCodecHeapSize));
  if (g_codecArea == nullptr) {
    return false;
  }
  g_codecHeap.init(kCodecHeapBase, kCodecHeapSize, kCodecHeapAlignment, kCodecHeapMaxBlocks);
  poisonCodecMemory(g_codecArea, kCodecHeapSize);
  return true;
}

// The index is the compression number, so the order must not change. The pipes, 8 to 10, have no
// name here.
const char* const kCompressionNames[8] = {"None",    "LZW",       "RLE",  "DBC",
                                          "Huffman", "Fibonacci", "RLE2", "RLE4"};

}  // namespace

// Returns null for a size of zero or less and when the heap is full, and leaves the reaction to
// the caller. Address 48, for example, becomes the pointer 32 bytes into the area.
void* codecAlloc(int32_t size) {
  if (size <= 0 || !setUpCodecHeap()) {
    return nullptr;
  }
  uint32_t address = g_codecHeap.alloc(size);
  if (address == 0) {
    return nullptr;
  }
  uint8_t* block = g_codecArea + (address - kCodecHeapBase);
  unpoisonCodecMemory(block, static_cast<size_t>(size));
  return block;
}

void codecFree(void* pointer) {
  if (pointer == nullptr || g_codecArea == nullptr) {
    return;
  }
  uint8_t* bytes = static_cast<uint8_t*>(pointer);
  // Pointers from elsewhere are ignored, as their distance from the area would not be a valid heap
  // address.
  if (bytes < g_codecArea || bytes >= g_codecArea + kCodecHeapSize) {
    return;
  }
  uint32_t address = static_cast<uint32_t>(bytes - g_codecArea) + kCodecHeapBase;
  // Taken before the block is released, since the size is still needed to poison it.
  int32_t size = g_codecHeap.getBlockSize(address);
  g_codecHeap.free(address);
  if (size > 0) {
    poisonCodecMemory(bytes, static_cast<size_t>(size));
  }
}

void initCodecHeap() {
  // Any allocation sets up the area; this one is given back at once.
  codecFree(codecAlloc(4));
}

// Makes every pointer into the area invalid. A later codecAlloc sets up a new area.
void shutdownCodecHeap() {
  g_codecHeap.reset();
  if (g_codecArea != nullptr) {
    // The memory goes back to malloc, whose next user must not find it poisoned.
    unpoisonCodecMemory(g_codecArea, kCodecHeapSize);
  }
  std::free(g_codecArea);
  g_codecArea = nullptr;
}

// Gives 0 also before the first allocation, when the area does not exist yet.
int32_t getCodecHeapFreeBytes() {
  return g_codecArea != nullptr ? g_codecHeap.getFreeBytes() : 0;
}

void* CCodec::operator new(size_t size) {
  void* memory = codecAlloc(static_cast<int32_t>(size));
  if (memory == nullptr) {
    FATAL_ERROR("Out of memory allocating codec");
  }
  return memory;
}

// As this form is noexcept, a null result makes the whole new expression null and no constructor
// runs. The factories use it and report the failure themselves. Buffers that a constructor
// allocates are a separate matter and are checked there.
void* CCodec::operator new(size_t size, const std::nothrow_t&) noexcept {
  return codecAlloc(static_cast<int32_t>(size));
}

void CCodec::operator delete(void* pointer) noexcept {
  codecFree(pointer);
}

// The destructor is virtual, so the buffers of the actual class are freed too. Null is allowed and
// does nothing.
void destroyCodec(CCodec* codec) {
  delete codec;
}

// Measures by really converting, so it uses up the input and moves the codec's state. Rewind the
// input and reset the codec before converting for good. Reaching the limit is not an error: the
// size counted so far is returned, and -1 is kept for failure.
int32_t CCodec::outputSize(CInStream* input, int32_t limit, bool finishToo) {
  COutStreamCount counter(limit);
  int32_t result = convert(input, &counter);
  if (result == kCodecFailed) {
    return -1;
  }
  if (finishToo && result == kCodecInputUsed && finish(&counter) == kCodecFailed) {
    return -1;
  }
  return counter.tell();
}

// Plain copying, used for kCodecCopy and by any codec that does not override it.
int32_t CCodec::convert(CInStream* input, COutStream* output) {
  // Whole windows where both streams lend them, byte by byte where not.
  for (;;) {
    const uint8_t* window = nullptr;
    const int32_t available = input->getReadWindow(&window);
    // No window can mean the end, an error or a stream that lends none; the loop below tells them
    // apart.
    if (available <= 0) {
      break;
    }
    uint8_t* room = nullptr;
    const int32_t space = output->getWriteWindow(&room);
    if (space <= 0) {
      break;  // the byte-by-byte form gives the answer
    }
    // With 100 bytes waiting and room for 30, 30 are copied and both windows are asked for again.
    const int32_t count = available < space ? available : space;
    std::memcpy(room, window, static_cast<size_t>(count));
    input->skipReadWindow(count);
    output->commitWriteWindow(count);
  }
  for (;;) {
    int32_t byte = input->getChar();
    if (byte < 0) {
      return byte == -1 ? kCodecInputUsed : kCodecFailed;
    }
    int32_t put = output->putChar(byte);
    if (put != 0) {
      // The byte has already left the input, so it must be put back before the output can be
      // called full; otherwise it would be missing when the caller continues. If it cannot be put
      // back, the conversion has failed.
      if (put == -1 && input->ungetChar(byte)) {
        return kCodecOutputFull;
      }
      return kCodecFailed;
    }
  }
}

// Copying holds nothing back, so there is nothing left to write.
int32_t CCodec::finish(COutStream* output) {
  return kCodecDone;
}

// On entry *remaining is the room in the buffer, on return the room still free: 100 becomes 60
// after 40 bytes. The codec is not reset, so its state carries on from the last call. finish runs
// only when the input was used up.
int32_t CCodec::streamToBuffer(CInStream* input, uint8_t* buffer, int32_t* remaining,
                               bool finishToo) {
  COutStreamMemory output(buffer, *remaining);
  int32_t result = convert(input, &output);
  if (result == kCodecInputUsed && finishToo) {
    result = finish(&output);
  }
  *remaining -= output.tell();
  return result == 1 ? 1 : 0;
}

// Here *remaining counts input bytes, and afterwards those not yet read. Returns 1 only if all
// were used, and never calls finish, so the caller must do that after the last buffer.
int32_t CCodec::bufferToStream(const uint8_t* buffer, int32_t* remaining, COutStream* output) {
  CInStreamMemory input(buffer, *remaining);
  int32_t result = convert(&input, output);
  *remaining -= input.tell();
  return result == kCodecInputUsed ? 1 : 0;
}

// Lowers both counts by what was read and written, and returns the codec's own result, so the
// caller can tell a full output from a failure. After a full output, call again with fresh room
// and the unread part of the input.
int32_t CCodec::convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining, uint8_t* output,
                                      int32_t* outRemaining, bool finishToo) {
  CInStreamMemory in(input, *inRemaining);
  COutStreamMemory out(output, *outRemaining);
  int32_t result = convert(&in, &out);
  if (result == kCodecInputUsed && finishToo) {
    result = finish(&out);
  }
  *inRemaining -= in.tell();
  *outRemaining -= out.tell();
  return result;
}

// Returns 1 for success and 0 for any failure. The output is opened before converting starts, so a
// failure later on can leave an incomplete file behind.
int32_t CCodec::convertFileToFile(const char* inputName, const char* outputName) {
  CInStreamFile input;
  if (!input.open(inputName, true)) {
    return 0;
  }
  COutStreamFile output;
  if (!output.open(outputName, "wb")) {
    return 0;
  }
  reset();
  if (convert(&input, &output) != kCodecInputUsed) {
    return 0;
  }
  if (finish(&output) != kCodecDone) {
    return 0;
  }
  // Closing counts towards the result, because buffered data may be written only then.
  return output.close() ? 1 : 0;
}

// A result of 0 covers both a full buffer and a failure; *remaining tells how much was written
// either way.
int32_t CCodec::finishToBuffer(uint8_t* buffer, int32_t* remaining) {
  COutStreamMemory output(buffer, *remaining);
  int32_t result = finish(&output);
  *remaining -= output.tell();
  return result == kCodecDone ? 1 : 0;
}

// The caller owns the result and returns it through destroyCodec. The direction makes no
// difference for plain copying and for the pipe.
CCodec* getCodec(int32_t type, bool compress) {
  CCodec* codec = nullptr;
  switch (type) {
    case kCodecCopy:
      codec = new (std::nothrow) CCodec();
      break;
    case kCodecLZW:
      // The cast gives both branches a common type; pointers to two sibling classes would not
      // convert to each other.
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CLZWCompress())
                       : new (std::nothrow) CLZWDecompress();
      break;
    case kCodecRLE:
      // Elements of one byte; the sizes 2 and 4 are reached through getCompressor.
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CRLECompress(1))
                       : new (std::nothrow) CRLEDecompress(1);
      break;
    case kCodecBurrowsWheeler:
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CBurrowsWheeler())
                       : new (std::nothrow) CUnBurrowsWheeler();
      break;
    case kCodecMoveToFront:
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CMoveToFront())
                       : new (std::nothrow) CUnMoveToFront();
      break;
    case kCodecArmour:
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CAsciiArmor())
                       : new (std::nothrow) CAsciiUnarmor();
      break;
    case kCodecPipe:
      // Comes without stages, unlike the ready pipes of makePipe, so it still has to be built with
      // buildCodecPipe.
      codec = new (std::nothrow) CPipeCodec();
      break;
    case kCodecCipher:
      // Mode 0 enciphers and mode 1 deciphers. The key setting is read now, so set it before this
      // call.
      codec = new (std::nothrow) CCheesyCipher(compress ? 0 : 1, getCipherKey());
      if (codec == nullptr) {
        FATAL_ERROR("Out of memory allocating cheesy cipher");
      }
      return codec;
    case kCodecFibonacci:
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CFiboCompress())
                       : new (std::nothrow) CFiboDecompress();
      break;
    case kCodecDBC:
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CDBCCompress())
                       : new (std::nothrow) CDBCDecompress();
      break;
    case kCodecHuffman:
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CHuffmanCompress())
                       : new (std::nothrow) CHuffmanDecompress();
      break;
    default:
      FATAL_ERROR("Invalid codec type specified for getCodec");
      return nullptr;
  }
  if (codec == nullptr) {
    FATAL_ERROR("Out of memory allocating codec");
  }
  return codec;
}

namespace {

// The pipes of compression numbers 8 to 10, in compressing order.
constexpr SCodecStage kPipe8[5] = {{kCodecRLE, true},
                                   {kCodecBurrowsWheeler, true},
                                   {kCodecMoveToFront, true},
                                   {kCodecRLE, true},
                                   {kCodecHuffman, true}};
constexpr SCodecStage kPipe9[3] = {
    {kCodecBurrowsWheeler, true}, {kCodecMoveToFront, true}, {kCodecLZW, true}};
constexpr SCodecStage kPipe10[5] = {{kCodecRLE, true},
                                    {kCodecBurrowsWheeler, true},
                                    {kCodecMoveToFront, true},
                                    {kCodecRLE, true},
                                    {kCodecFibonacci, true}};

// Decompressing kPipe9 gives LZW, move-to-front and Burrows-Wheeler, all in their inverse form:
// what was applied last is undone first.
CCodec* makePipe(const SCodecStage* stages, int32_t count, bool compress) {
  CPipeCodec* pipe = new (std::nothrow) CPipeCodec();
  if (pipe == nullptr) {
    FATAL_ERROR("Out of memory allocating codec");
    return nullptr;
  }
  // Room for the longest table, so a pipe with more than five stages needs a larger array.
  SCodecStage ordered[5];
  for (int32_t i = 0; i < count; ++i) {
    // The decompressing pipe runs the inverse stages in the reverse order.
    ordered[i] = compress ? stages[i] : SCodecStage{stages[count - 1 - i].type, false};
  }
  buildCodecPipe(pipe, count, ordered);
  return pipe;
}

}  // namespace

CCodec* getCompressor(int32_t number, bool compress) {
  CCodec* codec = nullptr;
  switch (number) {
    case kCompressionNone:
      return getCodec(kCodecCopy, compress);
    case kCompressionLZW:
      return getCodec(kCodecLZW, compress);
    case kCompressionRLE:
      return getCodec(kCodecRLE, compress);
    case kCompressionDBC:
      return getCodec(kCodecDBC, compress);
    case kCompressionHuffman:
      return getCodec(kCodecHuffman, compress);
    case kCompressionFibonacci:
      return getCodec(kCodecFibonacci, compress);
    case kCompressionRLE2:
    case kCompressionRLE4: {
      // Both numbers use the same run-length classes and differ only in the element size.
      int32_t elementSize = number == kCompressionRLE2 ? 2 : 4;
      codec = compress ? static_cast<CCodec*>(new (std::nothrow) CRLECompress(elementSize))
                       : new (std::nothrow) CRLEDecompress(elementSize);
      break;
    }
    case kCompressionPipeHuffman:
      return makePipe(kPipe8, 5, compress);
    case kCompressionPipeLZW:
      return makePipe(kPipe9, 3, compress);
    case kCompressionPipeFibonacci:
      return makePipe(kPipe10, 5, compress);
    default:
      FATAL_ERROR("Invalid compression type specified for getCompressor");
      return nullptr;
  }
  if (codec == nullptr) {
    FATAL_ERROR("Out of memory allocating codec");
  }
  return codec;
}

// Gives null for numbers outside 0 to 7, so also for the pipes that getCompressor accepts.
const char* getCompressionName(int32_t number) {
  return number >= 0 && number < 8 ? kCompressionNames[number] : nullptr;
}

// Ignores case. Null and unknown names give 0, the same as "None", so the result does not show
// whether the name was found.
int32_t getCompressionNumber(const char* name) {
  if (name == nullptr) {
    return 0;
  }
  for (int32_t number = 0; number < 8; ++number) {
    if (strcmpNoCase(kCompressionNames[number], name) == 0) {
      return number;
    }
  }
  return 0;
}

// Runs the whole input through each listed compressor and keeps the number with the smallest
// output. The size of the input is the first mark to beat, so 0 is returned when nothing makes it
// smaller. The input has to be seekable and is not rewound at the end.
int32_t chooseBestCompression(CInStream* input, const int32_t* numbers, int32_t* outSize) {
  // Goes to the end, where the position equals the size.
  input->seek(0, 2);
  int32_t bestSize = input->tell();
  *outSize = bestSize;
  if (numbers == nullptr || bestSize <= 0) {
    return 0;
  }
  int32_t best = 0;
  // kCompressionPipeHuffman ends the list and is not tried itself; a list without it would be read
  // past its end.
  for (const int32_t* number = numbers; *number != kCompressionPipeHuffman; ++number) {
    if (*number == kCompressionNone) {
      continue;
    }
    CCodec* codec = getCompressor(*number, true);
    if (codec == nullptr) {
      FATAL_ERROR("Out of memory");
      return 0;
    }
    input->seek(0, 0);
    codec->reset();
    // Only the size matters, so the output is counted and not kept.
    COutStreamCount counter(-1);
    int32_t result = codec->convert(input, &counter);
    if (result == kCodecInputUsed) {
      result = codec->finish(&counter);
    }
    destroyCodec(codec);
    // A failed trial is left out. An equal size does not replace the earlier choice, so with two
    // results of 600 bytes the one listed first wins.
    if (result == 1 && counter.tell() < bestSize) {
      best = *number;
      bestSize = counter.tell();
    }
  }
  *outSize = bestSize;
  return best;
}

namespace {

// The usual CRC-32 polynomial with the highest bit first; its x^32 term is implied by the bit
// shifted out.
constexpr uint32_t kCrcPolynomial = 0x04C11DB7u;

struct SCrcTable {
  uint32_t entry[256];
};

// Each entry is what eight single-bit steps make of that byte. For byte 1 the bit reaches the top
// after seven shifts and the eighth drops it and leaves the polynomial, so entry 1 is 0x04C11DB7.
constexpr SCrcTable makeCrcTable() {
  SCrcTable table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t state = byte << 24;
    for (int bit = 0; bit < 8; ++bit) {
      state = (state & 0x80000000u) != 0 ? (state << 1) ^ kCrcPolynomial : state << 1;
    }
    table.entry[byte] = state;
  }
  return table;
}

constexpr SCrcTable kCrcTable = makeCrcTable();

}  // namespace

// Handles eight bits at once: the top byte of the state, combined with the new byte, selects the
// entry that replaces it.
void CCrc32::addByte(uint8_t byte) {
  m_state = (m_state << 8) ^ kCrcTable.entry[(m_state >> 24) ^ byte];
}

// The closing zero is added too, so "ab" followed by "c" differs from "a" followed by "bc". The
// text must not be null.
void CCrc32::addString(const char* text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  do {
    addByte(*bytes);
  } while (*bytes++ != 0);
}

void CCrc32::addStringNoCase(const char* text) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text);
  do {
    // The folded byte goes into the sum, but the loop ends on the original one.
    addByte(g_foldTable[*bytes]);
  } while (*bytes++ != 0);
}

// A negative count reads to the end of the stream, which then is success. With a fixed count an
// early end returns false, and the bytes read until then are already in the sum.
bool CCrc32::addStream(CInStream* input, int32_t count) {
  for (int32_t i = 0; count < 0 || i < count; ++i) {
    int32_t byte = input->getChar();
    if (byte < 0) {
      return count < 0 && byte == -1;
    }
    addByte(static_cast<uint8_t>(byte));
  }
  return true;
}

void CCrc32::addBuffer(const void* data, int32_t count) {
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (int32_t i = 0; i < count; ++i) {
    addByte(bytes[i]);
  }
}

// Adds the low byte first on any machine: 0x00636261 adds the same four bytes as the string "abc"
// with its closing zero.
void CCrc32::addWord(uint32_t value) {
  for (int32_t i = 0; i < 4; ++i) {
    addByte(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// Works on the bit pattern, so 0.0 and -0.0 give different sums although they compare equal.
void CCrc32::addWord(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  addWord(bits);
}

// Gives the same sum as adding the low 32 bits and then the high 32 bits.
void CCrc32::addWord(uint64_t value) {
  for (int32_t i = 0; i < 8; ++i) {
    addByte(static_cast<uint8_t>(value >> (8 * i)));
  }
}

// If the file cannot be opened the sum is unchanged; after a read error it already contains part
// of the file.
bool CCrc32::addFile(const char* folder, const char* name) {
  CInStreamFile file;
  if (!file.openInFolder(folder, name, true)) {
    return false;
  }
  return addStream(&file, -1);
}
