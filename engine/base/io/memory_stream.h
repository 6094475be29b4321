#pragma once

// Streams over memory: CInStreamMemory reads a block (archive entries held in
// memory, property values, decompressed data); COutStreamMemory writes into a
// growable buffer of its own or into a caller's fixed buffer (property values
// being formatted, files rebuilt before they are written, the fatal-error
// report). Both report through result codes only, never fatally.

#include <cstdint>

#include "base/io/stream.h"

class CInStreamMemory : public CInStream {
 public:
  CInStreamMemory() = default;
  /// Open on block (not owned); the block must outlive the stream.
  CInStreamMemory(const void* block, int32_t size);
  ~CInStreamMemory() override;
  CInStreamMemory(const CInStreamMemory&) = delete;
  CInStreamMemory& operator=(const CInStreamMemory&) = delete;

  /// Frees an owned block; clears every field; returns true.
  bool close() override;
  int32_t getChar() override;
  /// -2 when not open; -1 when position is outside 0 to size - 1.
  int32_t getCharAt(int32_t position) override;
  /// Steps back one byte (the byte is not compared or written); false when
  /// not open, when byte is above 255 or at position 0.
  bool ungetChar(int32_t byte) override;
  int32_t peekChar() override;
  /// -2 when not open; -1 at or past the end; else min(count, left) bytes.
  int32_t read(void* buffer, int32_t count) override;
  /// 1 on success; 0 for an unknown whence, a target outside 0 to size, or a
  /// stream that is not open.
  int32_t seek(int32_t offset, int32_t whence) override;
  /// The position; -1 when not open.
  int32_t tell() override;
  bool isOpen() override;
  int32_t eof() override;
  int32_t getReadWindow(const uint8_t** data) override;
  void skipReadWindow(int32_t count) override;

  /// Closes, then reads block (size bytes, not owned) from position 0. A null
  /// block leaves the stream closed; a negative size counts as 0.
  virtual void open(const void* block, int32_t size);
  /// The same, but the stream owns block and frees it with free() on close;
  /// block must come from malloc/realloc.
  virtual void openOwned(void* block, int32_t size);

  const uint8_t* getData() const { return m_data; }
  int32_t getSize() const { return m_size; }

 private:
  const uint8_t* m_data = nullptr;
  int32_t m_size = 0;
  int32_t m_position = 0;
  int32_t m_owned = 0;
};

class COutStreamMemory : public COutStream {
 public:
  /// An empty growable buffer (nothing allocated until the first write).
  COutStreamMemory() = default;
  /// Writes into the caller's fixed buffer of size bytes; the buffer must
  /// outlive the stream.
  COutStreamMemory(void* buffer, int32_t size);
  ~COutStreamMemory() override;
  COutStreamMemory(const COutStreamMemory&) = delete;
  COutStreamMemory& operator=(const COutStreamMemory&) = delete;

  /// 0; -1 when a fixed buffer is full; -2 when a growable buffer can't grow.
  /// Growth: by capacity * 3 / 2, at least 16384 and at most 1048576 bytes.
  int32_t putChar(int32_t byte) override;
  /// Bytes taken: a growable buffer takes all (-2 when it can't grow); a
  /// fixed one takes what fits, -1 when it has no room left at all.
  int32_t write(const void* buffer, int32_t count) override;
  /// whence 0, 1, 2 from 0, the position, the capacity. A negative target,
  /// or one beyond the capacity of a fixed buffer, gives false. The length
  /// is not changed. A growable buffer may be placed beyond its capacity;
  /// bytes skipped over that way read as 0.
  bool seek(int32_t offset, int32_t whence) override;
  int32_t tell() override;
  /// A growable buffer grows (as putChar does) when it has no room left.
  int32_t getWriteWindow(uint8_t** data) override;
  void commitWriteWindow(int32_t count) override;

  /// Frees a growable buffer; the stream becomes an empty growable buffer.
  virtual void close();
  /// Closes, then writes into the caller's fixed buffer from position 0.
  virtual void open(void* buffer, int32_t size);

  /// Hands the written bytes (length bytes) to input and closes this stream.
  /// A growable buffer becomes owned by input; a fixed buffer is opened not
  /// owned (it stays the caller's). With nothing to hand over, input is
  /// closed.
  void transferTo(CInStreamMemory& input);

  uint8_t* getData() const { return m_data; }
  /// The content length: the highest position written so far.
  int32_t getLength() const { return m_length; }
  int32_t getCapacity() const { return m_capacity; }
  bool isGrowable() const { return m_growable != 0; }

 private:
  bool growTo(int64_t capacity);
  /// Grows by the putChar step; false when the memory cannot be had.
  bool growForPut();

  uint8_t* m_data = nullptr;
  int32_t m_capacity = 0;
  int32_t m_position = 0;
  int32_t m_length = 0;
  int32_t m_growable = 1;
};
