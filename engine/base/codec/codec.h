#pragma once

// Codecs convert one byte stream into another: compressors, decompressors,
// the text armour and the save-data cipher. Every codec is driven through the
// same operations so that a file reader can decompress an archive entry
// through a CInStreamPipe without knowing the method, and codecs can be
// chained into a CPipeCodec.
//
// Driving protocol: reset(), then convert() while it returns
// kCodecOutputFull (drain or replace the output in between) and again
// whenever more input is available, then finish() until it returns
// kCodecDone. A codec that needs more bytes than the input holds (a partial
// element, header or code) pushes them back and returns kCodecInputUsed, so
// the next call, with more input appended, continues.
//
// Memory: every codec object and work buffer comes from the codec heap, one
// fixed 512 KB area set up on first use. getCodec and getCompressor build
// codecs there; destroyCodec (or delete, which CCodec routes to the same
// heap) releases them. Codecs and the codec heap have no locks: a codec is
// created, driven and destroyed by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <new>

class CInStream;
class COutStream;

/// Results of CCodec::convert and CCodec::finish.
enum : int32_t {
  kCodecFailed = 0,      ///< impossible input or a failing output
  kCodecInputUsed = 1,   ///< convert: took all it could from the input
  kCodecDone = 1,        ///< finish: everything held has been written
  kCodecOutputFull = 2,  ///< the output refused a byte; call again with room
};

/// Stored compression numbers (archive entries, save data).
enum : int32_t {
  kCompressionNone = 0,
  kCompressionLZW = 1,
  kCompressionRLE = 2,
  kCompressionDBC = 3,
  kCompressionHuffman = 4,
  kCompressionFibonacci = 5,
  kCompressionRLE2 = 6,
  kCompressionRLE4 = 7,
  kCompressionPipeHuffman = 8,    ///< RLE, Burrows-Wheeler, move-to-front, RLE, Huffman
  kCompressionPipeLZW = 9,        ///< Burrows-Wheeler, move-to-front, LZW
  kCompressionPipeFibonacci = 10, ///< RLE, Burrows-Wheeler, move-to-front, RLE, Fibonacci
  kCompressionCount = 11,
};

/// Codec types of getCodec.
enum : int32_t {
  kCodecCopy = 0,
  kCodecLZW = 1,
  kCodecRLE = 2,
  kCodecBurrowsWheeler = 3,
  kCodecMoveToFront = 4,
  kCodecArmour = 5,
  kCodecPipe = 6,
  kCodecCipher = 7,
  kCodecFibonacci = 8,
  kCodecDBC = 9,
  kCodecHuffman = 10,
  kCodecTypeCount = 11,
};

/// Size of the codec heap in bytes.
constexpr int32_t kCodecHeapSize = 0x80000;
/// Most blocks the codec heap hands out at the same time.
constexpr int32_t kCodecHeapMaxBlocks = 1024;

/// Base of every codec. The base class itself is the copy codec (codec type 0,
/// compression number 0): convert copies bytes unchanged.
///
/// When a codec's output refuses a byte with -1 (full), the codec pushes the
/// input byte it was holding back onto the input with ungetChar and returns
/// kCodecOutputFull; any other negative put result, or a failed push-back, is
/// kCodecFailed.
class CCodec {
 public:
  CCodec() = default;
  CCodec(const CCodec&) = delete;
  CCodec& operator=(const CCodec&) = delete;
  virtual ~CCodec() = default;

  /// Returns the codec to its initial state.
  virtual void reset() {}

  /// Number of bytes converting `input` produces, counted by an output that
  /// accepts at most `limit` bytes (negative: no limit), including finish()
  /// when `finishToo` is set; -1 on failure. Consumes the input.
  virtual int32_t outputSize(CInStream* input, int32_t limit, bool finishToo);

  /// kCodecFailed, kCodecInputUsed or kCodecOutputFull.
  virtual int32_t convert(CInStream* input, COutStream* output);

  /// Writes what the codec still holds: kCodecFailed, kCodecDone or
  /// kCodecOutputFull (call again).
  virtual int32_t finish(COutStream* output);

  /// Converts from a stream into `buffer`. `remaining` holds the buffer's
  /// free bytes and is reduced by the bytes written. 1 when convert (and
  /// finish, when `finishToo` is set) returned 1, else 0.
  virtual int32_t streamToBuffer(CInStream* input, uint8_t* buffer, int32_t* remaining,
                                 bool finishToo);

  /// Converts `*remaining` bytes of `buffer` into a stream; `remaining` is
  /// reduced by the bytes consumed. 1 when convert returned 1, else 0.
  virtual int32_t bufferToStream(const uint8_t* buffer, int32_t* remaining, COutStream* output);

  /// Buffer to buffer. Returns what convert returned (2 when the output
  /// buffer filled up), or 0 when finish was asked for and did not complete;
  /// never writes beyond `*outRemaining` bytes. Both counters are reduced by
  /// the bytes consumed and written.
  virtual int32_t convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining,
                                        uint8_t* output, int32_t* outRemaining, bool finishToo);

  /// Converts a whole file into another ("wb"). 1 on success, 0 when a file
  /// cannot be opened or a step fails.
  virtual int32_t convertFileToFile(const char* inputName, const char* outputName);

  /// finish() into a buffer; `remaining` is reduced by the bytes written.
  /// 1 on success.
  virtual int32_t finishToBuffer(uint8_t* buffer, int32_t* remaining);

  /// Codec objects live in the codec heap. A failed allocation is the fatal
  /// error "Out of memory allocating codec"; the nothrow form returns null.
  static void* operator new(size_t size);
  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* pointer) noexcept;
};

/// Codec of a codec type (table above) and direction. A type out of range is
/// the fatal error "Invalid codec type specified for getCodec". The result is
/// in the codec heap; release it with destroyCodec.
CCodec* getCodec(int32_t type, bool compress);

/// Codec of a stored compression number 0-10 and direction; numbers 8-10 are
/// pipes. Any other number is the fatal error
/// "Invalid compression type specified for getCompressor".
CCodec* getCompressor(int32_t number, bool compress);

/// Runs the codec's destructor and returns its memory; nothing for null.
void destroyCodec(CCodec* codec);

/// Name of compression numbers 0-7 ("None", "LZW", "RLE", "DBC", "Huffman",
/// "Fibonacci", "RLE2", "RLE4"); null for any other number.
const char* getCompressionName(int32_t number);

/// First number 0-7 whose name equals `name` without regard to case; 0 when
/// none does.
int32_t getCompressionNumber(const char* name);

/// The number from `numbers` (ended by 8; 0 entries skipped) that compresses
/// the seekable stream to the fewest bytes; 0 when none beats the stream's own
/// length or `numbers` is null. `*outSize` receives the winning size (the
/// stream's length for 0). Ties keep the earlier number.
int32_t chooseBestCompression(CInStream* input, const int32_t* numbers, int32_t* outSize);

/// Codec-heap allocation; null when the heap cannot satisfy it. Blocks are
/// aligned for any codec object.
void* codecAlloc(int32_t size);
/// Returns a codecAlloc block; nothing for null.
void codecFree(void* pointer);
/// Sets the codec heap up ahead of use (when it is not set up yet).
void initCodecHeap();
/// Releases the codec heap area. Every codec must have been destroyed.
void shutdownCodecHeap();
/// Free bytes of the codec heap (0 before it is set up); for tests and reports.
int32_t getCodecHeapFreeBytes();

/// CRC-32, polynomial 0x04C11DB7, most significant bit first, no final XOR.
/// Used as a hash by the interface lookup and the shader constant tables.
class CCrc32 {
 public:
  CCrc32() = default;
  explicit CCrc32(uint32_t start) : m_state(start) {}

  void addByte(uint8_t byte);
  /// Every byte of a NUL-terminated string, then the terminating 0.
  void addString(const char* text);
  /// As addString with each byte first folded to lower case.
  void addStringNoCase(const char* text);
  /// `count` bytes read with getChar (all remaining when negative); true when
  /// it got them all (or reached the end for a negative count).
  bool addStream(CInStream* input, int32_t count);
  void addBuffer(const void* data, int32_t count);
  /// Four bytes, least significant first.
  void addWord(uint32_t value);
  void addWord(int32_t value) { addWord(static_cast<uint32_t>(value)); }
  void addWord(float value);
  /// Eight bytes, least significant first.
  void addWord(uint64_t value);
  void addWord(int64_t value) { addWord(static_cast<uint64_t>(value)); }
  /// Every byte of a binary file opened by folder and name; false when it
  /// cannot be opened or a read fails.
  bool addFile(const char* folder, const char* name);

  uint32_t get() const { return m_state; }
  void set(uint32_t state) { m_state = state; }

 private:
  uint32_t m_state = 0;
};
