/*
 * Plays long samples from disk by refilling a ring of three chunks in a device buffer. Opening a
 * stream reserves a record and makes the buffer; everything after that is driven by commands,
 * which any thread may queue and processQueue runs on the main thread. A finished read queues a
 * command that moves to the next chunk and reads again while a chunk is free, and a played chunk
 * queues one that frees it and restarts reading. The queue and the reserving of records are
 * guarded by one mutex. Since init supplies that mutex, it must come before the other calls.
 */
#include "sound/sample_stream.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "base/core/threads.h"
#include "platform/sound_device.h"
#include "sound/sample_cache.h"

CStreamManager g_streamManager;

namespace {

// Critical sections come from a fixed table and are never returned, so the
// queue mutex is made once per process and kept across init and shutdown.
SCriticalSection* g_queueMutex = nullptr;

// One block per stream record, matched by index. They are static because a read completes after
// issueRead has returned.
SSampleChunkCallbacks g_chunkCallbacks[kStreamRecordCount];

// Runs outside the main thread, so it leaves the record alone and just queues the news.
void onChunkRead(void* context) {
  g_streamManager.queueCommand(eStreamCommandChunkRead, static_cast<SStreamRecord*>(context));
}

void onChunkPlayed(void* context) {
  g_streamManager.queueCommand(eStreamCommandChunkPlayed, static_cast<SStreamRecord*>(context));
}

// Locks nest here: openStream, startStream and closeStream call queueCommand while holding the
// mutex, so the critical section must allow its owner to enter again.
class CQueueLock {
 public:
  explicit CQueueLock(SCriticalSection* mutex) : m_mutex(mutex) { enterCriticalSection(m_mutex); }
  ~CQueueLock() { leaveCriticalSection(m_mutex); }
  CQueueLock(const CQueueLock&) = delete;
  CQueueLock& operator=(const CQueueLock&) = delete;

 private:
  SCriticalSection* m_mutex;
};

// Zero flags mark the record as free. Releasing the handle lets a later cache flush free the
// entry. The device buffer is not touched, so a caller that owns one must destroy it first.
void clearRecord(SStreamRecord& record) {
  record.flags = 0;
  record.readPosition = 0;
  record.chunkOffset = 0;
  record.chunkIndex = 0;
  record.chunkSize = kStreamChunkSize;
  record.chunkCount = kStreamChunkCount;
  record.freeChunks = 0;
  record.lastReadSize = 0;
  record.sample.releaseReference();
  record.path[0] = '\0';
  record.loop = 0;
  record.lastRead = 0;
}

}  // namespace

void CStreamManager::init() {
  g_sampleCache.init();
  if (g_queueMutex == nullptr) {
    g_queueMutex = createCriticalSection();
    if (g_queueMutex == nullptr) FATAL_ERROR("[CStreamManager::init] Could not create queueMutex");
  }
  m_queueMutex = g_queueMutex;
  for (SStreamRecord& record : m_records) clearRecord(record);
  for (SCommand& command : m_queue) command = SCommand{};
  m_underruns = 0;
}

void CStreamManager::shutdown() {
  CQueueLock lock(m_queueMutex);
  for (SStreamRecord& record : m_records) clearRecord(record);
  for (SCommand& command : m_queue) command = SCommand{};
}

// The flags test matters because a released handle has index -1, which a lookup of -1 would
// otherwise match in a free record. Takes no lock; the callers here hold it.
SStreamRecord* CStreamManager::findRecord(int32_t sampleIndex) {
  for (SStreamRecord& record : m_records) {
    if (record.flags != 0 && record.sample.getIndex() == sampleIndex) return &record;
  }
  return nullptr;
}

int32_t CStreamManager::getQueuedCount() {
  CQueueLock lock(m_queueMutex);
  int32_t queued = 0;
  for (const SCommand& command : m_queue) queued += command.command != eStreamCommandNone ? 1 : 0;
  return queued;
}

// Takes the first empty slot. As processQueue empties all slots together, slot order is also the
// order of queueing, so an open runs before the start queued after it.
bool CStreamManager::queueCommand(int32_t command, SStreamRecord* record) {
  CQueueLock lock(m_queueMutex);
  for (SCommand& slot : m_queue) {
    if (slot.command == eStreamCommandNone) {
      slot.command = command;
      slot.record = record;
      return true;
    }
  }
  return false;
}

bool CStreamManager::openStream(const HSample& sample) {
  SSampleEntry* entry = sample.getSample();
  if (entry == nullptr || entry->streamed == 0 || g_soundDevice == nullptr) return false;
  CQueueLock lock(m_queueMutex);
  // A second stream of the same sample would replace entry->buffer while the first still uses it.
  if (findRecord(sample.getIndex()) != nullptr) return false;
  SStreamRecord* record = nullptr;
  for (SStreamRecord& candidate : m_records) {
    if (candidate.flags == 0) {
      record = &candidate;
      break;
    }
  }
  if (record == nullptr) return false;
  // The path must fit whole: a cut path would stream another file.
  const int32_t written = formatIntoTruncated(record->path, sizeof record->path, "%s\\%s", "sound", entry->name.c_str());
  if (written >= kStreamPathSize - 1) {
    record->path[0] = '\0';
    return false;
  }
  CSampleBuffer* buffer = g_soundDevice->createSampleBuffer(entry->format, kStreamChunkCount * kStreamChunkSize);
  if (buffer == nullptr) {
    record->path[0] = '\0';
    return false;
  }
  entry->buffer = buffer;
  record->sample.assign(sample);
  // Reserves the record right away, before the queued open has run, so the next openStream can
  // neither take it nor open this sample twice.
  record->flags |= kStreamOpening;
  // With no slot left the open would never run, so the buffer, the entry's pointer and the record
  // are all put back.
  if (!queueCommand(eStreamCommandOpen, record)) {
    g_soundDevice->destroySampleBuffer(buffer);
    entry->buffer = nullptr;
    clearRecord(*record);
    return false;
  }
  return true;
}

bool CStreamManager::startStream(const HSample& sample, bool loop) {
  CQueueLock lock(m_queueMutex);
  SStreamRecord* record = findRecord(sample.getIndex());
  if (record == nullptr) return false;
  record->loop = loop ? 1 : 0;
  return queueCommand(eStreamCommandStart, record);
}

// The record stays in use until processQueue runs the close; until then the sample can not be
// opened again.
bool CStreamManager::closeStream(const HSample& sample) {
  CQueueLock lock(m_queueMutex);
  SStreamRecord* record = findRecord(sample.getIndex());
  if (record == nullptr) return false;
  return queueCommand(eStreamCommandClose, record);
}

void CStreamManager::processQueue() {
  // The commands are taken under the mutex and run after it is left: closing
  // a stream destroys its device buffer, which waits for a chunk-played
  // callback in progress, and that callback needs the mutex to queue.
  SCommand taken[kStreamQueueSize];
  {
    CQueueLock lock(m_queueMutex);
    for (int32_t i = 0; i < kStreamQueueSize; ++i) {
      taken[i] = m_queue[i];
      m_queue[i] = SCommand{};
    }
  }
  for (const SCommand& command : taken) {
    // A close earlier in the same batch clears the flags, so later commands for that record are
    // skipped.
    if (command.command != eStreamCommandNone && command.record != nullptr && command.record->flags != 0) {
      runCommand(command.command, *command.record);
    }
  }
}

void CStreamManager::runCommand(int32_t command, SStreamRecord& record) {
  switch (command) {
    case eStreamCommandOpen: {
      const SSampleEntry* entry = record.sample.getSample();
      record.flags = (record.flags & ~kStreamOpening) | kStreamOpen;
      record.readPosition = entry != nullptr ? entry->dataOffset : 0;
      record.chunkOffset = 0;
      record.chunkIndex = 0;
      record.chunkSize = kStreamChunkSize;
      record.chunkCount = kStreamChunkCount;
      // The whole ring starts out free: each completed read takes one chunk and each played chunk
      // gives one back.
      record.freeChunks = kStreamChunkCount;
      break;
    }
    case eStreamCommandStart:
      record.flags |= kStreamReading;
      issueRead(record);
      break;
    case eStreamCommandChunkRead: {
      const SSampleEntry* entry = record.sample.getSample();
      const int32_t end = entry != nullptr ? entry->dataOffset + entry->dataSize : 0;
      record.flags &= ~kStreamReadPending;
      record.readPosition += record.lastReadSize;
      // With 200000 bytes of data the fourth read ends exactly at the end. A loop goes back to the
      // first data byte; otherwise reading stops, and chunks still to be played no longer count as
      // underruns.
      if (record.readPosition >= end) {
        if (record.loop != 0 && entry != nullptr) {
          record.readPosition = entry->dataOffset;
        } else {
          record.flags &= ~kStreamReading;
        }
      }
      record.chunkIndex = (record.chunkIndex + 1) % record.chunkCount;
      record.chunkOffset = 0;
      record.freeChunks -= 1;
      // When the ring is full the chain of reads pauses here with kStreamReading still set, and
      // the next played chunk resumes it.
      if ((record.flags & kStreamReading) != 0 && record.freeChunks >= 1) issueRead(record);
      break;
    }
    case eStreamCommandChunkPlayed:
      record.freeChunks += 1;
      // Every chunk played and none read yet: the voice has run dry.
      if ((record.flags & kStreamReading) != 0 && record.freeChunks >= record.chunkCount) ++m_underruns;
      // One read at a time per record, because lastReadSize and the callback block describe a
      // single read.
      if ((record.flags & kStreamReading) != 0 && (record.flags & kStreamReadPending) == 0) issueRead(record);
      break;
    case eStreamCommandClose: {
      SSampleEntry* entry = record.sample.getSample();
      // The buffer goes before clearRecord, which releases the handle needed to reach the entry.
      if (entry != nullptr && entry->buffer != nullptr && g_soundDevice != nullptr) {
        g_soundDevice->destroySampleBuffer(entry->buffer);
        entry->buffer = nullptr;
      }
      clearRecord(record);
      break;
    }
    default:
      break;
  }
}

void CStreamManager::issueRead(SStreamRecord& record) {
  const SSampleEntry* entry = record.sample.getSample();
  if (entry == nullptr || entry->buffer == nullptr || record.freeChunks < 1) {
    record.flags &= ~kStreamReading;
    return;
  }
  const int32_t end = entry->dataOffset + entry->dataSize;
  int32_t size = record.chunkSize - record.chunkOffset;
  record.lastRead = 0;
  // Clips the read to the data: after three chunks 196608 of 200000 bytes are read, so the last
  // read takes 3392.
  if (record.readPosition + size >= end) {
    size = end - record.readPosition;
    record.lastRead = 1;
  }
  const int32_t index = static_cast<int32_t>(&record - m_records);
  SSampleChunkCallbacks& callbacks = g_chunkCallbacks[index];
  callbacks.readDone = onChunkRead;
  callbacks.chunkPlayed = onChunkPlayed;
  callbacks.context = &record;
  // A looping stream has no end for the device, even when this read reaches the last byte.
  callbacks.endOfStream = record.lastRead != 0 && record.loop == 0;
  const int32_t destination = record.chunkIndex * record.chunkSize + record.chunkOffset;
  if (size > 0 && entry->buffer->loadFromFile(record.path, record.readPosition, size, destination, &callbacks) == 1) {
    record.flags |= kStreamReadPending;
    record.lastReadSize = size;
  } else {
    record.flags &= ~kStreamReading;
  }
}
