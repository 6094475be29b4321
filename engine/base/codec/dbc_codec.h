#pragma once

// DBC (codec type 9, compression number 3): the input is cut into blocks of
// up to 8192 bytes and each block is stored with whichever of the compression
// numbers 0, 1, 2, 4, 5, 6 and 7 gives the fewest bytes. Each block is a
// 12-byte header of three little-endian 32-bit words (compression number,
// stored bytes A, decoded bytes B) followed by its A bytes. Blocks are
// independent of each other.

#include <cstdint>

#include "base/codec/codec.h"

constexpr int32_t kDBCBlockSize = 8192;
constexpr int32_t kDBCHeaderSize = 12;

/// The fields of one block header.
struct SDBCBlockHeader {
  uint32_t compression;
  uint32_t storedSize;   ///< A
  uint32_t decodedSize;  ///< B
};

/// Writes the header's three words, least significant byte first.
void writeDBCHeader(const SDBCBlockHeader& header, uint8_t* bytes);
/// Reads them back.
SDBCBlockHeader readDBCHeader(const uint8_t* bytes);
/// Whether a decoder accepts the header: compression 0-7 but not 3 (DBC is
/// never nested), A <= B <= 8192, and A == B for stored blocks.
bool isValidDBCHeader(const SDBCBlockHeader& header);

/// Gathers 8192 input bytes (fewer only for the last block, at finish) and
/// writes each block before it reads the next.
class CDBCCompress : public CCodec {
 public:
  CDBCCompress();
  ~CDBCCompress() override;

  void reset() override;
  int32_t convert(CInStream* input, COutStream* output) override;
  int32_t finish(COutStream* output) override;

 private:
  /// Writes the rest of the chosen block; kCodecInputUsed when all of it went.
  int32_t writePending(COutStream* output);
  /// Compresses the gathered block with every candidate and makes the
  /// smallest result (header filled in) the pending block.
  void chooseBlock();

  uint8_t* m_block = nullptr;            ///< kDBCBlockSize bytes
  int32_t m_blockLength = 0;             ///< bytes gathered into m_block
  CCodec* m_compressors[8] = {};         ///< by compression number; none for 3
  uint8_t* m_outputs[8] = {};            ///< header + kDBCBlockSize bytes each
  const uint8_t* m_pending = nullptr;    ///< the chosen block being written
  int32_t m_pendingSize = 0;
  int32_t m_pendingWritten = 0;
};

class CDBCDecompress : public CCodec {
 public:
  CDBCDecompress();
  ~CDBCDecompress() override;

  void reset() override;
  /// Skips whole blocks that end within the limit by seeking over their data
  /// (when the input can seek), then decodes the rest.
  int32_t outputSize(CInStream* input, int32_t limit, bool finishToo) override;
  /// A header cut short by the end of the input is pushed back (the
  /// conversion returns kCodecInputUsed), so the input's position always
  /// stands at a header or inside a block's data.
  int32_t convert(CInStream* input, COutStream* output) override;
  /// Writes what is left of a decoded block; a block cut short by the end of
  /// the input is dropped.
  int32_t finish(COutStream* output) override;
  /// The direct loop over the two buffers: blocks whose data are all in the
  /// input and whose decoded bytes fit the output are decoded in place.
  int32_t convertBufferToBuffer(const uint8_t* input, int32_t* inRemaining, uint8_t* output,
                                int32_t* outRemaining, bool finishToo) override;

 private:
  /// Decodes `stored` bytes of block data as the current header says into
  /// `target` (room for the decoded size); false when they do not decode to
  /// exactly that many bytes.
  bool decodeInto(const uint8_t* data, uint8_t* target);
  /// Decodes the block whose data is complete into m_output.
  bool decodeBlock();
  int32_t writePending(COutStream* output);
  /// Reads and checks a header; kCodecStepDone with m_haveHeader set, or the
  /// result that ends the conversion.
  int32_t readHeader(CInStream* input);
  bool decodeBuffers(const uint8_t*& in, const uint8_t* inEnd, uint8_t*& out, uint8_t* outEnd);

  bool m_haveHeader = false;     ///< m_current is read; its data follow
  SDBCBlockHeader m_current = {};
  uint8_t* m_work = nullptr;     ///< the block's stored bytes
  int32_t m_workCapacity = 0;
  int32_t m_workRead = 0;
  uint8_t* m_output = nullptr;   ///< kDBCBlockSize decoded bytes
  const uint8_t* m_pending = nullptr;
  int32_t m_pendingSize = 0;
  int32_t m_pendingWritten = 0;
  CCodec* m_decoder = nullptr;   ///< kept for consecutive blocks of one number
  int32_t m_decoderNumber = -1;
};
