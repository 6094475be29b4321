#pragma once

// Reading file data while frames go on, in three layers:
// - the asynchronous I/O service: one worker thread, "asyncLoad", performs
//   raw reads of file regions for up to 15 requests (I/O slots) at a time;
// - CAsyncLoadManager: up to 512 prioritised load requests streamed into the
//   caller's buffers through 8 working slots, compressed entries decompressed
//   in place inside the caller's buffer; the game's update calls it once a
//   frame;
// - CInStreamFileAsync: an input stream that reads a file ahead through two
//   half-buffers and hands out bytes as they arrive.
//
// Threads: the I/O service may be called from any thread (one lock guards its
// slots); the destination of a read belongs to the worker from asyncRead until
// the caller has seen the slot done or released it. The load manager and the
// asynchronous stream belong to the main thread.

#include <cstdint>

#include "base/core/engine_string.h"
#include "base/io/file_system.h"
#include "base/core/qx_array.h"
#include "base/io/stream.h"

class CCodec;

// ---------------------------------------------------------------------------
// Asynchronous I/O service.

/// Number of I/O slots; slots are numbered 1 to kAsyncIOSlotCount, 0 names none.
constexpr int32_t kAsyncIOSlotCount = 15;

/// States of an I/O slot (asyncReadState).
enum : int32_t {
  kAsyncIOFailed = -1,  ///< the read failed (open, seek or short read)
  kAsyncIOFree = 0,
  kAsyncIOQueued = 1,   ///< waiting for the worker
  kAsyncIOReading = 2,  ///< the worker is reading it now
  kAsyncIODone = 3,     ///< every byte is in the destination
};

/// Sets the service up: slots free, the lock and events made, and (with
/// startWorker) the worker thread "asyncLoad" started; returns once it runs.
/// Without the worker nothing reads until asyncIOStep is called, which lets
/// tests and tools order the reads themselves. A second call without
/// shutdownAsyncIO in between does nothing.
void initAsyncIO(bool startWorker = true);

/// Releases every slot in use, stops the worker and returns once it has
/// stopped. Nothing when the service is not set up.
void shutdownAsyncIO();

/// Queues a read of count bytes from offset (bytes from the start of the
/// info's stored data) into destination, which must stay valid until the slot
/// is seen done or released. Returns the slot number, or 0 when offset +
/// count exceeds the info's stored size, offset or count is negative, the
/// destination is null, no slot is free or the service is not set up.
int32_t asyncRead(const SFileInfo& info, int32_t offset, int32_t count, void* destination);

/// The state of a slot (kAsyncIO*), -1 for a number outside 1 to 15.
int32_t asyncReadState(int32_t slot);

/// Frees a slot: a queued read is dropped, a read in progress is waited for
/// (so the destination is the caller's again when this returns). Numbers
/// outside 1 to 15 and free slots are ignored.
void asyncReleaseRead(int32_t slot);

/// Performs the oldest queued read on the calling thread; false when nothing
/// was queued. For a service set up without its worker only (with the worker
/// running it is the fatal error "asyncIOStep - the worker thread is running").
bool asyncIOStep();

// ---------------------------------------------------------------------------
// Asynchronous load manager.

struct SAsyncLoadRequest;

/// Called on the main thread, from CAsyncLoadManager::update, once every
/// requested byte is in the destination.
using AsyncLoadCompletion = void (*)(SAsyncLoadRequest* request);

/// Highest priority a request may have; the value above it is reserved for
/// requests being cancelled.
constexpr int32_t kAsyncLoadMaxPriority = 2147483646;

struct SAsyncLoadRequest {
  int32_t priority = 0;             ///< higher starts first; at most kAsyncLoadMaxPriority
  void* destination = nullptr;      ///< receives size bytes; the caller's
  FastString fileName;              ///< looked up with getFileInfo when the load starts
  int32_t offset = 0;               ///< first byte wanted, counted in the uncompressed data
  int32_t size = 0;                 ///< bytes wanted
  AsyncLoadCompletion completion = nullptr;  ///< null: the data is dropped
  void* userValue = nullptr;        ///< the caller's
  int32_t id = 0;                   ///< given by CAsyncLoadManager::request
};

/// Most requests pending at once.
constexpr int32_t kAsyncLoadMaxPending = 512;
/// Requests loading at the same time.
constexpr int32_t kAsyncLoadSlotCount = 8;
/// Reads of at most this many bytes go through a slot's staging buffer.
constexpr int32_t kAsyncLoadStagingSize = 128;
/// Most uncompressed bytes one service of a slot produces.
constexpr int32_t kAsyncLoadOutputPerService = 32768;

/// Queues load requests by priority and streams them into the callers'
/// buffers. A compressed entry is decompressed inside the destination: its
/// compressed bytes are read in chunks into the end of the buffer while the
/// output grows from the start, so no second buffer of the file's size is
/// needed. Decompressors come from the fixed codec heap: a compressed load
/// whose decompressor would not fit there stays pending until loads ahead of
/// it have finished. Main thread only.
class CAsyncLoadManager {
 public:
  CAsyncLoadManager();
  ~CAsyncLoadManager();
  CAsyncLoadManager(const CAsyncLoadManager&) = delete;
  CAsyncLoadManager& operator=(const CAsyncLoadManager&) = delete;

  /// Queues a copy of the record and returns its id (1 or more), or 0 when
  /// 512 requests are pending, the file name is empty, the destination null,
  /// the size below 1 or the offset negative. The priority is cut to
  /// kAsyncLoadMaxPriority.
  int32_t request(const SAsyncLoadRequest& record);

  /// Changes a pending request's priority: to value (absolute) or by value.
  /// Results outside the int32 range below kAsyncLoadMaxPriority are cut to
  /// it. 1 when the request was pending, else 0.
  int32_t setPriority(int32_t id, int32_t value, bool absolute);

  /// Removes a pending request: 1; 0 when it is not pending.
  int32_t cancelPending(int32_t id);

  /// cancelPending for a pending request (1). A request already loading is
  /// stopped at once (a read in progress is waited for) and its completion
  /// is never called (-1); its destination is the caller's again when this
  /// returns. 0 when the id is unknown.
  int32_t cancel(int32_t id);

  /// Once a frame: services one working slot and, when that slot is free
  /// afterwards, starts the highest-priority pending request in it; the next
  /// call takes the next slot. Not re-entrant (a nested call does nothing).
  void update();

  /// Stops every load (reads released, decompressors destroyed) and drops
  /// every pending request. No completion is called.
  void reset();

  /// Requests waiting to start.
  int32_t pendingCount() const { return m_pending.count(); }
  /// Entries the pending heap has room for (its allocation).
  int32_t pendingAllocated() const { return m_pending.getAllocated(); }
  /// True when a request is pending or loading.
  bool isBusy() const;
  /// Id of the request in a working slot (0 when the slot is empty).
  int32_t slotRequestId(int32_t slot) const { return m_slots[slot].busy ? m_slots[slot].request.id : 0; }

 private:
  struct SWorkingSlot {
    SAsyncLoadRequest request;
    bool busy = false;
    int32_t ioSlot = 0;           ///< I/O slot in flight, 0 none
    int32_t chunkSize = 0;        ///< bytes of the read in flight
    bool chunkStaged = false;     ///< the read in flight goes to the staging buffer
    CCodec* decompressor = nullptr;
    int32_t readPosition = 0;     ///< stored bytes fetched so far
    int64_t produced = 0;         ///< uncompressed bytes produced (skipped ones included)
    int32_t storedSize = 0;
    int32_t inputStart = 0;       ///< unread compressed bytes: [inputStart, inputEnd)
    int32_t inputEnd = 0;         ///< of the staging buffer or of the destination
    bool inputStaged = false;
    SFileInfo info;
    uint8_t staging[kAsyncLoadStagingSize];
  };

  int32_t findPending(int32_t id) const;
  int32_t siftUp(int32_t index);
  int32_t siftDown(int32_t index);
  void removeTop();
  void pushPending(const SAsyncLoadRequest& record);

  bool decompressorFits(int32_t compression) const;
  void startNext(SWorkingSlot& slot);
  bool issueChunk(SWorkingSlot& slot);
  void serviceSlot(SWorkingSlot& slot);
  void decompress(SWorkingSlot& slot);
  void complete(SWorkingSlot& slot);
  void empty(SWorkingSlot& slot);

  QXArray<SAsyncLoadRequest> m_pending;  ///< heap: highest priority at index 0
  SWorkingSlot m_slots[kAsyncLoadSlotCount];
  int32_t m_nextId = 1;
  bool m_inUpdate = false;
  int32_t m_nextSlot = 0;
};

/// The engine's one load manager.
extern CAsyncLoadManager g_asyncLoadManager;

// ---------------------------------------------------------------------------
// Asynchronous file stream.

/// Reads a file stored without compression ahead of the reader through two
/// half-buffers filled by the I/O service. A byte that has not arrived yet
/// reads as -1 (peekChar, getChar) or ends a read early; the caller tries
/// again later, calling fillBuffer while it waits. Main thread only.
class CInStreamFileAsync : public CInStream {
 public:
  CInStreamFileAsync();
  ~CInStreamFileAsync() override;
  CInStreamFileAsync(const CInStreamFileAsync&) = delete;
  CInStreamFileAsync& operator=(const CInStreamFileAsync&) = delete;

  /// Closes, then reads the info's file through a buffer of bufferSize bytes
  /// (the caller's when buffer is given, which must outlive the stream's use
  /// of it; allocated otherwise, failure being the fatal error "Out of
  /// memory"). A refill is started early once fewer than half a buffer minus
  /// threshold bytes are buffered ahead (threshold below half the buffer
  /// size). False, and the stream stays closed, for a compressed entry or a
  /// buffer size below 2.
  bool open(const SFileInfo& info, int32_t bufferSize, void* buffer, int32_t threshold);

  bool close() override;
  int32_t getChar() override;
  /// The fatal error "CInStreamFileAsync does not support getCharAt".
  int32_t getCharAt(int32_t position) override;
  int32_t peekChar() override;
  int32_t read(void* buffer, int32_t count) override;
  int32_t seek(int32_t offset, int32_t whence) override;
  int32_t tell() override;
  bool isOpen() override;
  int32_t eof() override;

  /// Completes a finished read and starts the next one when fewer than half
  /// a buffer of bytes are buffered ahead. A failed read is the fatal error
  /// "Error with async read request from '%s' in '%s'"; a refused one
  /// "Error issuing async read request from '%s' in '%s'".
  void fillBuffer();

  /// Bytes buffered contiguously from the position, as last counted.
  int32_t available() const { return m_buffered; }

  /// Inspection of the half-buffers (0 or 1) and the read in flight.
  int32_t halfStart(int32_t half) const { return m_halves[half].start; }
  int32_t halfLength(int32_t half) const { return m_halves[half].length; }
  int32_t readInFlight() const { return m_ioSlot; }

 private:
  struct SHalf {
    uint8_t* data = nullptr;
    int32_t length = 0;  ///< 0: empty
    int32_t start = 0;   ///< file position of data[0]
  };

  int32_t length() const { return m_info.uncompressedSize; }
  int32_t halfHolding(int32_t position) const;
  void recount();

  SFileInfo m_info;
  int32_t m_position = 0;
  int32_t m_halfSize = 0;
  int32_t m_threshold = 0;
  uint8_t* m_buffer = nullptr;
  bool m_ownsBuffer = false;
  SHalf m_halves[2];
  int32_t m_ioSlot = 0;
  int32_t m_filling = 0;
  int32_t m_requestedPosition = 0;
  int32_t m_requestedLength = 0;
  int32_t m_buffered = 0;
};
