#pragma once

// Streaming of long samples: four stream records read a streamed sample's
// data in 64 KB chunks into a ring of three chunks in the sample's device
// buffer, through the asynchronous loader, while its voice plays them.
//
// Commands come from three threads: the main thread (open, start, close),
// read completions (chunk read) and the audio thread (chunk played). They
// pass through a queue of 16 commands guarded by the queue mutex and run on
// the main thread in processQueue, once per sound update.

#include <cstdint>

#include "sound/sound_handle.h"

struct SCriticalSection;

constexpr int32_t kStreamRecordCount = 4;
constexpr int32_t kStreamChunkSize = 65536;
constexpr int32_t kStreamChunkCount = 3;
constexpr int32_t kStreamQueueSize = 16;
/// Capacity of a stream record's path, its NUL included.
constexpr int32_t kStreamPathSize = 544;

/// Flags of SStreamRecord::flags.
enum : uint32_t {
  kStreamOpening = 1,
  kStreamOpen = 2,
  kStreamReading = 4,
  kStreamReadPending = 8,
};

/// Stream commands (0 marks an empty queue slot).
enum EStreamCommand : int32_t {
  eStreamCommandNone = 0,
  eStreamCommandOpen = 1,
  eStreamCommandStart = 2,
  eStreamCommandChunkRead = 3,
  eStreamCommandChunkPlayed = 4,
  eStreamCommandClose = 5,
};

struct SStreamRecord {
  uint32_t flags = 0;
  int32_t readPosition = 0;  ///< bytes from the start of the file
  int32_t chunkOffset = 0;   ///< bytes filled in the current chunk
  int32_t chunkIndex = 0;
  int32_t chunkSize = kStreamChunkSize;
  int32_t chunkCount = kStreamChunkCount;
  int32_t freeChunks = 0;
  int32_t lastReadSize = 0;
  HSample sample;
  char path[kStreamPathSize] = {};
  uint8_t loop = 0;
  uint8_t lastRead = 0;  ///< the read in flight ends the data
};

class CStreamManager {
 public:
  /// Creates the sample table (CSampleCache::init) and, once per process,
  /// the queue mutex ("[CStreamManager::init] Could not create queueMutex").
  void init();
  /// Clears every record and the queue (device buffers are the cache's).
  void shutdown();

  /// Takes a stream record for a streamed sample, creates its chunk ring
  /// and queues the open. False when the sample already streams, no record
  /// is free, the path does not fit, the buffer cannot be made or the queue
  /// is full.
  bool openStream(const HSample& sample);
  /// Queues the start of reading with the loop flag.
  bool startStream(const HSample& sample, bool loop);
  /// Queues the close.
  bool closeStream(const HSample& sample);
  /// Runs and empties the queued commands, in slot order. Main thread.
  void processQueue();

  /// Queues a command for a record; false when the queue is full. Any thread.
  bool queueCommand(int32_t command, SStreamRecord* record);

  SStreamRecord& record(int32_t index) { return m_records[index]; }
  /// The record streaming a sample entry, or null.
  SStreamRecord* findRecord(int32_t sampleIndex);
  /// Counters for tests and the benchmark.
  int32_t getUnderrunCount() const { return m_underruns; }
  int32_t getQueuedCount();

 private:
  struct SCommand {
    int32_t command = eStreamCommandNone;
    SStreamRecord* record = nullptr;
  };

  void runCommand(int32_t command, SStreamRecord& record);
  void issueRead(SStreamRecord& record);

  SStreamRecord m_records[kStreamRecordCount];
  SCommand m_queue[kStreamQueueSize];
  SCriticalSection* m_queueMutex = nullptr;
  int32_t m_underruns = 0;
};

extern CStreamManager g_streamManager;
