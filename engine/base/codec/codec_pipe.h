#pragma once

// Chaining codecs (CPipeCodec) and reading a codec's output as an input
// stream (CInStreamPipe).

#include <cstdint>

#include "base/codec/codec.h"
#include "base/io/stream.h"

/// Bytes of each link buffer between two pipe stages.
constexpr int32_t kPipeLinkSize = 2048;

/// One stage of buildCodecPipe: a codec type of getCodec and its direction.
struct SCodecStage {
  int32_t type;
  bool compress;
};

/// Several codecs run one after another; stage k's output feeds stage k + 1
/// through a 2048-byte link buffer. An empty pipe copies bytes.
class CPipeCodec : public CCodec {
 public:
  CPipeCodec() = default;
  ~CPipeCodec() override;

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;

  int32_t getStageCount() const { return m_stageCount; }
  CCodec* getStage(int32_t index) const { return m_stages[index]; }

 private:
  friend void buildCodecPipe(CPipeCodec* pipe, int32_t count, const SCodecStage* stages);

  /// Moves bytes through the links towards `output`; 0 failure, 1 nothing
  /// more to move (or every stage finished), 2 output full.
  int32_t pump(COutStream* output, bool finishing);
  void release(int32_t newCount);

  int32_t m_stageCount = 0;
  CCodec** m_stages = nullptr;
  uint8_t** m_links = nullptr;   ///< m_stageCount - 1 buffers of kPipeLinkSize bytes
  int32_t* m_linkFill = nullptr; ///< bytes held by each link
  int32_t m_finishedCount = 0;   ///< stages 0 .. m_finishedCount - 1 are finished
};

/// Releases what `pipe` holds and rebuilds it from `count` stages (in running
/// order). A count of 0 leaves it empty. Allocation failures are fatal
/// ("Out of codec memory", "Error allocating codec type %d").
void buildCodecPipe(CPipeCodec* pipe, int32_t count, const SCodecStage* stages);

/// An input stream that reads a codec's output over a source stream, e.g. an
/// archive entry decompressed on the fly. The owner gives it the logical
/// (decoded) size with setLogicalSize so that seeks from the end work.
/// Seeking backwards decodes again from the source's start. A codec failure
/// while reading is the fatal error "Codec failure in CInStreamPipe".
class CInStreamPipe : public CInStream {
 public:
  CInStreamPipe() = default;
  ~CInStreamPipe() override;

  bool close() override;
  int32_t getChar() override;
  int32_t getCharAt(int32_t position) override;
  bool ungetChar(int32_t byte) override;
  int32_t peekChar() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t seek(int32_t offset, int32_t whence) override;
  int32_t tell() override;
  bool isOpen() override;
  int32_t eof() override;
  int32_t getReadWindow(const uint8_t** data) override;
  void skipReadWindow(int32_t count) override;

  /// Closes, then reads through `codec` (reset here) from `source`, with a
  /// decoded-byte buffer of `bufferSize` bytes from the codec heap. With
  /// `owns` set, close destroys the codec (destroyCodec) and deletes the
  /// source. The logical size is -1 until setLogicalSize.
  void open(CCodec* codec, CInStream* source, bool owns, int32_t bufferSize);

  /// Decoded size of the whole stream; needed for seeks from the end.
  void setLogicalSize(int32_t size) { m_logicalSize = size; }
  int32_t getLogicalSize() const { return m_logicalSize; }

 private:
  /// Decodes the next buffer-full: 0 with bytes in the buffer, -1 at the end.
  int32_t refill();

  CCodec* m_codec = nullptr;
  CInStream* m_source = nullptr;
  bool m_owns = false;
  uint8_t* m_buffer = nullptr;
  int32_t m_bufferSize = 0;
  int32_t m_bufferFill = 0;      ///< decoded bytes in the buffer
  int32_t m_readPosition = 0;    ///< next byte in the buffer
  int32_t m_position = 0;        ///< logical position of the next byte
  bool m_finished = false;       ///< the codec has been finished
  int32_t m_logicalSize = -1;
};
