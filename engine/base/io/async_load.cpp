// The asynchronous load manager.
//
// Design note: decompression in place. A compressed entry's bytes are read in
// chunks into the end of the caller's buffer while the decompressor writes
// its output forward from the start. The output may never reach the unread
// input: the output stream below refuses bytes closer than kPushBackMargin to
// the decompressor's read position, so that bytes a codec pushes back are
// still intact. Chunks are sized from the entry's average ratio so that
// evenly compressed data never meets its input. When uneven data does, the
// first kAsyncLoadStagingSize unread bytes move to the slot's staging buffer
// and the rest is read again from the file later; the load therefore always
// finishes, at the price of some repeated reading.

#include "base/io/async_load.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "base/codec/codec.h"
#include "base/core/fatal_error.h"
#include "base/io/file_stream.h"
#include "base/io/memory_stream.h"

CAsyncLoadManager g_asyncLoadManager;

namespace {

// Bytes kept between the output and the compressed input still to be read;
// more than any codec pushes back.
constexpr int32_t kPushBackMargin = 16;
// A pending heap whose allocation is above this shrinks when less than half used.
constexpr int32_t kPendingShrinkFloor = 32;

// Compressed input lying in a buffer. A pushed-back byte must be the one
// still stored there, so a byte overwritten by output is refused rather than
// read twice as something else.
class CCheckedInput : public CInStreamMemory {
 public:
  CCheckedInput(const uint8_t* data, int32_t size) : CInStreamMemory(data, size) {}
  bool ungetChar(int32_t byte) override {
    const int32_t position = tell();
    if (position <= 0 || getData()[position - 1] != byte) return false;
    return CInStreamMemory::ungetChar(byte);
  }
};

// Decompressed output into the destination: drops the bytes before the
// request's offset, stops at the request's end, after the per-service budget,
// and short of the unread input when that lies in the same buffer.
class CLoadOutput : public COutStream {
 public:
  CLoadOutput(uint8_t* destination, int32_t position, int32_t end, int64_t skip, int32_t budget)
      : m_destination(destination), m_position(position), m_end(end), m_skip(skip), m_budget(budget) {}

  /// Input whose read position (plus base) the output may not come within
  /// kPushBackMargin bytes of.
  void guard(CInStream* input, int32_t base) {
    m_guardInput = input;
    m_guardBase = base;
  }

  int32_t putChar(int32_t byte) override {
    if (m_produced >= m_budget) return -1;
    if (m_skip > 0) {
      --m_skip;
      ++m_produced;
      return 0;
    }
    if (m_position >= m_end) return -1;
    if (m_guardInput != nullptr && m_position >= m_guardBase + m_guardInput->tell() - kPushBackMargin) return -1;
    m_destination[m_position++] = static_cast<uint8_t>(byte);
    ++m_produced;
    return 0;
  }

  int32_t write(const void* buffer, int32_t count) override {
    const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count && putChar(bytes[done]) == 0) ++done;
    return done == 0 && count > 0 ? -1 : done;
  }

  int32_t produced() const { return m_produced; }
  bool budgetUsed() const { return m_produced >= m_budget; }

 private:
  uint8_t* m_destination;
  int32_t m_position;
  int32_t m_end;
  int64_t m_skip;
  int32_t m_budget;
  int32_t m_produced = 0;
  CInStream* m_guardInput = nullptr;
  int32_t m_guardBase = 0;
};

// Codec-heap bytes a decompressor of each compression number took when it was
// made, learned the first time (0: not known yet). The codec heap is one fixed
// area, so a load whose decompressor would not fit waits rather than fails.
int32_t g_decompressorFootprint[kCompressionCount] = {};
// Room kept beyond the footprint for codecs that grow their work buffers.
constexpr int32_t kCodecHeapHeadroom = 16384;

int32_t clampPriority(int64_t priority) {
  if (priority > kAsyncLoadMaxPriority) return kAsyncLoadMaxPriority;
  if (priority < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(priority);
}

}  // namespace

CAsyncLoadManager::CAsyncLoadManager() = default;

CAsyncLoadManager::~CAsyncLoadManager() { reset(); }

// ---------------------------------------------------------------- pending heap

int32_t CAsyncLoadManager::findPending(int32_t id) const {
  for (int32_t i = 0; i < m_pending.count(); ++i) {
    if (m_pending[i].id == id) return i;
  }
  return -1;
}

int32_t CAsyncLoadManager::siftUp(int32_t index) {
  while (index > 0) {
    const int32_t parent = (index - 1) / 2;
    if (m_pending[parent].priority >= m_pending[index].priority) break;
    std::swap(m_pending[parent], m_pending[index]);
    index = parent;
  }
  return index;
}

int32_t CAsyncLoadManager::siftDown(int32_t index) {
  const int32_t count = m_pending.count();
  for (;;) {
    const int32_t left = 2 * index + 1;
    if (left >= count) break;
    int32_t child = left;
    if (left + 1 < count && m_pending[left + 1].priority > m_pending[left].priority) child = left + 1;
    if (m_pending[index].priority >= m_pending[child].priority) break;
    std::swap(m_pending[index], m_pending[child]);
    index = child;
  }
  return index;
}

void CAsyncLoadManager::removeTop() {
  const int32_t last = m_pending.count() - 1;
  if (last > 0) std::swap(m_pending[0], m_pending[last]);
  m_pending.removeLast();
  siftDown(0);
  if (m_pending.getAllocated() > kPendingShrinkFloor && 2 * m_pending.count() < m_pending.getAllocated()) {
    m_pending.shrink();
  }
}

void CAsyncLoadManager::pushPending(const SAsyncLoadRequest& record) {
  m_pending.add(record);
  siftUp(m_pending.count() - 1);
}

int32_t CAsyncLoadManager::request(const SAsyncLoadRequest& record) {
  if (m_pending.count() >= kAsyncLoadMaxPending) return 0;
  if (record.fileName.isEmpty() || record.destination == nullptr || record.size < 1 || record.offset < 0) return 0;
  SAsyncLoadRequest copy = record;
  copy.priority = clampPriority(record.priority);
  copy.id = m_nextId;
  m_nextId = m_nextId == INT32_MAX ? 1 : m_nextId + 1;
  pushPending(copy);
  return copy.id;
}

int32_t CAsyncLoadManager::setPriority(int32_t id, int32_t value, bool absolute) {
  const int32_t index = findPending(id);
  if (index < 0) return 0;
  const int32_t old = m_pending[index].priority;
  const int32_t priority = clampPriority(absolute ? int64_t{value} : int64_t{old} + value);
  m_pending[index].priority = priority;
  const int32_t at = priority > old ? siftUp(index) : siftDown(index);
  if (m_pending[at].id != id || m_pending[at].priority != priority) FATAL_ERROR("Hell froze.");
  return 1;
}

int32_t CAsyncLoadManager::cancelPending(int32_t id) {
  const int32_t index = findPending(id);
  if (index < 0) return 0;
  m_pending[index].priority = INT32_MAX;
  if (siftUp(index) != 0) FATAL_ERROR("Apparently 0x7fffffff isn't the largest signed integer around.");
  removeTop();
  return 1;
}

int32_t CAsyncLoadManager::cancel(int32_t id) {
  if (cancelPending(id)) return 1;
  for (SWorkingSlot& slot : m_slots) {
    if (slot.busy && slot.request.id == id) {
      // The read is released here rather than when it finishes, so the
      // caller may free the destination as soon as this returns.
      empty(slot);
      return -1;
    }
  }
  return 0;
}

bool CAsyncLoadManager::isBusy() const {
  if (m_pending.count() > 0) return true;
  for (const SWorkingSlot& slot : m_slots) {
    if (slot.busy) return true;
  }
  return false;
}

// ---------------------------------------------------------------- working slots

void CAsyncLoadManager::update() {
  if (m_inUpdate) return;
  m_inUpdate = true;
  const uint8_t savedGuard = g_syncOpenGuard;
  g_syncOpenGuard = 0;
  SWorkingSlot& slot = m_slots[m_nextSlot];
  if (slot.busy) serviceSlot(slot);
  if (!slot.busy && m_pending.count() > 0) startNext(slot);
  m_nextSlot = (m_nextSlot + 1) % kAsyncLoadSlotCount;
  g_syncOpenGuard = savedGuard;
  m_inUpdate = false;
}

void CAsyncLoadManager::reset() {
  for (SWorkingSlot& slot : m_slots) {
    if (slot.busy) empty(slot);
  }
  m_pending.reset();
}

void CAsyncLoadManager::empty(SWorkingSlot& slot) {
  if (slot.ioSlot != 0) asyncReleaseRead(slot.ioSlot);
  destroyCodec(slot.decompressor);
  slot.decompressor = nullptr;
  slot.ioSlot = 0;
  slot.busy = false;
  slot.request = SAsyncLoadRequest();
}

void CAsyncLoadManager::complete(SWorkingSlot& slot) {
  // The slot is free before the completion runs, so the completion may queue
  // or cancel requests.
  SAsyncLoadRequest finished = slot.request;
  empty(slot);
  if (finished.completion != nullptr) finished.completion(&finished);
}

// The request stays at the top of the heap until its first read has been
// accepted; when every I/O slot is taken the working slot stays empty and the
// start is tried again on the slot's next turn.
void CAsyncLoadManager::startNext(SWorkingSlot& slot) {
  const SAsyncLoadRequest& top = m_pending[0];
  slot.request = top;
  slot.busy = true;
  slot.ioSlot = 0;
  slot.chunkSize = 0;
  slot.chunkStaged = false;
  slot.readPosition = 0;
  slot.produced = 0;
  slot.inputStart = slot.inputEnd = 0;
  slot.inputStaged = true;
  std::memset(&slot.info, 0, sizeof slot.info);
  const char* name = slot.request.fileName.c_str();
  const size_t length = strnlen(name, kMaxPath - 1);
  std::memcpy(slot.info.name, name, length);
  if (name[length] != '\0' || !getFileInfo(&slot.info)) {
    FATAL_ERROR("Couldn't get file info for %s", name);
    empty(slot);
    return;
  }
  // A region beyond the data could never be read, and would keep every request
  // behind it waiting.
  if (int64_t{slot.request.offset} + slot.request.size > slot.info.uncompressedSize) {
    FATAL_ERROR("CAsyncLoadManager::startNext - %d bytes at %d asked of '%s', which holds %d", slot.request.size,
                slot.request.offset, name, slot.info.uncompressedSize);
    empty(slot);
    return;
  }
  slot.storedSize = slot.info.size;

  if (slot.info.compression == kCompressionNone) {
    slot.chunkStaged = slot.request.size <= kAsyncLoadStagingSize;
    void* target = slot.chunkStaged ? static_cast<void*>(slot.staging) : slot.request.destination;
    slot.chunkSize = slot.request.size;
    slot.ioSlot = asyncRead(slot.info, slot.request.offset, slot.request.size, target);
  } else {
    if (!decompressorFits(slot.info.compression)) {
      empty(slot);
      return;
    }
    const int32_t freeBefore = getCodecHeapFreeBytes();
    slot.decompressor = getCompressor(slot.info.compression, false);
    slot.decompressor->reset();
    if (slot.info.compression > 0 && slot.info.compression < kCompressionCount) {
      int32_t& footprint = g_decompressorFootprint[slot.info.compression];
      footprint = std::max({footprint, freeBefore - getCodecHeapFreeBytes(), 1});
    }
    issueChunk(slot);
  }
  if (slot.ioSlot == 0) {
    empty(slot);
    return;
  }
  removeTop();
}

// A decompressor whose size is not known yet is only made while this manager
// holds no other, so that it meets the emptiest heap this manager can offer.
bool CAsyncLoadManager::decompressorFits(int32_t compression) const {
  if (compression <= 0 || compression >= kCompressionCount) return true;  // getCompressor reports it
  initCodecHeap();
  const int32_t footprint = g_decompressorFootprint[compression];
  if (footprint > 0) return footprint + kCodecHeapHeadroom <= getCodecHeapFreeBytes();
  for (const SWorkingSlot& other : m_slots) {
    if (other.decompressor != nullptr) return false;
  }
  return true;
}

// Asks for the next chunk of compressed input: into the end of the room the
// output has not reached, sized so that evenly compressed data fills that room
// without meeting its input; small chunks go to the staging buffer.
bool CAsyncLoadManager::issueChunk(SWorkingSlot& slot) {
  const int32_t left = slot.storedSize - slot.readPosition;
  const int32_t size = slot.request.size;
  const int64_t written = std::clamp<int64_t>(slot.produced - slot.request.offset, 0, size);
  const int64_t room = size - written - kPushBackMargin;
  int64_t chunk = room * slot.storedSize / std::max(1, slot.info.uncompressedSize);
  chunk = std::min<int64_t>({chunk, room, left});
  uint8_t* destination = static_cast<uint8_t*>(slot.request.destination);
  void* target;
  if (chunk <= kAsyncLoadStagingSize) {
    chunk = std::min(left, kAsyncLoadStagingSize);
    target = slot.staging;
    slot.chunkStaged = true;
  } else {
    target = destination + (size - chunk);
    slot.chunkStaged = false;
  }
  const int32_t io = asyncRead(slot.info, slot.readPosition, static_cast<int32_t>(chunk), target);
  if (io == 0) return false;
  slot.ioSlot = io;
  slot.chunkSize = static_cast<int32_t>(chunk);
  return true;
}

void CAsyncLoadManager::serviceSlot(SWorkingSlot& slot) {
  if (slot.ioSlot != 0) {
    const int32_t state = asyncReadState(slot.ioSlot);
    switch (state) {
      case kAsyncIOQueued:
      case kAsyncIOReading:
        return;
      case kAsyncIOFailed: {
        // Tried again from the start; the request keeps its id and priority.
        SAsyncLoadRequest retry = slot.request;
        empty(slot);
        if (retry.completion != nullptr) pushPending(retry);
        return;
      }
      case kAsyncIOFree:
        FATAL_ERROR("Why is the async load we requested inactive? That makes no sense.");
        return;
      case kAsyncIODone:
        break;
      default:
        FATAL_ERROR("Invalid async IO status %d", state);
        return;
    }
    asyncReleaseRead(slot.ioSlot);
    slot.ioSlot = 0;
    if (slot.request.completion == nullptr) {
      empty(slot);
      return;
    }
    if (slot.decompressor == nullptr) {
      if (slot.chunkStaged) std::memcpy(slot.request.destination, slot.staging, static_cast<size_t>(slot.chunkSize));
      complete(slot);
      return;
    }
    slot.readPosition += slot.chunkSize;
    slot.inputStaged = slot.chunkStaged;
    slot.inputStart = slot.chunkStaged ? 0 : slot.request.size - slot.chunkSize;
    slot.inputEnd = slot.chunkStaged ? slot.chunkSize : slot.request.size;
  } else if (slot.request.completion == nullptr) {
    empty(slot);
    return;
  }
  decompress(slot);
}

void CAsyncLoadManager::decompress(SWorkingSlot& slot) {
  uint8_t* destination = static_cast<uint8_t*>(slot.request.destination);
  const int32_t size = slot.request.size;
  const int64_t end = int64_t{slot.request.offset} + size;
  int32_t budget = kAsyncLoadOutputPerService;
  for (;;) {
    const int64_t written = std::clamp<int64_t>(slot.produced - slot.request.offset, 0, size);
    const int64_t skip = std::max<int64_t>(slot.request.offset - slot.produced, 0);
    CLoadOutput output(destination, static_cast<int32_t>(written), size, skip, budget);
    const uint8_t* base = slot.inputStaged ? slot.staging : destination;
    CCheckedInput input(base + slot.inputStart, slot.inputEnd - slot.inputStart);
    if (!slot.inputStaged && slot.inputEnd > slot.inputStart) output.guard(&input, slot.inputStart);

    const bool inputLeft = slot.inputEnd > slot.inputStart || slot.readPosition < slot.storedSize;
    const int32_t result = inputLeft ? slot.decompressor->convert(&input, &output)
                                     : slot.decompressor->finish(&output);
    slot.inputStart += input.tell();
    slot.produced += output.produced();
    budget -= output.produced();
    if (result == kCodecFailed) FATAL_ERROR("Decompression error in asynchronous load manager");
    if (slot.produced >= end) {
      complete(slot);
      return;
    }
    if (result == kCodecOutputFull) {
      if (output.budgetUsed()) return;
      if (!inputLeft) FATAL_ERROR("Don't have enough output space, even with all input gone!");
      if (slot.inputStaged) FATAL_ERROR("No output space, even when using the temp buffer!");
      // The output has met the unread input: keep what fits in the staging
      // buffer and read the rest again later.
      const int32_t unread = slot.inputEnd - slot.inputStart;
      const int32_t kept = std::min(unread, kAsyncLoadStagingSize);
      std::memcpy(slot.staging, destination + slot.inputStart, static_cast<size_t>(kept));
      slot.readPosition -= unread - kept;
      slot.inputStaged = true;
      slot.inputStart = 0;
      slot.inputEnd = kept;
      continue;
    }
    if (!inputLeft) FATAL_ERROR("Out of physical file input without reaching desired output length.");
    if (slot.readPosition < slot.storedSize) {
      // A partial unit the codec pushed back (a block header, an element) is
      // read again at the start of the next chunk. When no I/O slot is free
      // the next service asks again.
      slot.readPosition -= slot.inputEnd - slot.inputStart;
      slot.inputStart = slot.inputEnd = 0;
      slot.inputStaged = true;
      issueChunk(slot);
      return;
    }
    // No more input comes: a partial unit left over is no data, and the
    // next round finishes the codec.
    slot.inputStart = slot.inputEnd;
  }
}
