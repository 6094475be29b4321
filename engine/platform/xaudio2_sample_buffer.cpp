/*
 * Fills a sample buffer's data block and passes finished reads to the mixer. Without callbacks,
 * loadFromFile reads at once and returns 0; with them it queues an asynchronous request, returns
 * 1, and onReadComplete later submits the loaded range to the owning voice. The m_request fields
 * carry that range between the two, and a nonzero m_requestId makes a second asynchronous load
 * fail until the first completes.
 */
#include <cstdio>

#include "base/io/async_load.h"
#include "base/io/file_stream.h"
#include "base/io/stream.h"
#include "platform/xaudio2_device.h"

uint32_t CXAudio2SampleBuffer::getLengthFrames() const {
  SSampleFormat format;
  format.kind = m_kind;
  format.channels = m_channels;
  format.bitsPerSample = m_bits;
  format.sampleRate = m_rate;
  int32_t frames = 0;
  int32_t bytes = 0;
  if (!getSampleBlockSize(format, frames, bytes)) return 0;
  // Integer division drops an incomplete last block: 10 bytes in 4-byte blocks of 1 frame give 2
  // frames.
  return static_cast<uint32_t>(m_dataSize / bytes) * static_cast<uint32_t>(frames);
}

int32_t CXAudio2SampleBuffer::readFromStream(CInStream* stream, int32_t size) {
  if (m_data == nullptr || stream == nullptr || size < 0 || size > m_dataSize) return -1;
  return stream->read(m_data, size) == size ? 0 : -1;
}

int32_t CXAudio2SampleBuffer::loadFromFile(const char* path, int32_t fileOffset, int32_t size,
                                           int32_t bufferOffset,
                                           const SSampleChunkCallbacks* callbacks) {
  // The read must land inside the data block.
  if (m_data == nullptr || path == nullptr || size <= 0 || fileOffset < 0 || bufferOffset < 0 ||
      bufferOffset > m_dataSize - size)
    return -1;

  if (callbacks == nullptr) {
    if (g_soundDiskGuard != nullptr && *g_soundDiskGuard) return -1;
    CInStreamFile file;
    if (!file.open(path, true)) return -1;
    // A short read counts as failure, though the bytes that did arrive stay in the block.
    const bool ok = file.seek(fileOffset, 0) != 0 && file.tell() == fileOffset &&
                    file.read(m_data + bufferOffset, size) == size;
    file.close();
    return ok ? 0 : -1;
  }

  if (m_requestId != 0) return -1;
  SAsyncLoadRequest request;
  request.destination = m_data + bufferOffset;
  request.fileName = path;
  request.offset = fileOffset;
  request.size = size;
  request.completion = &CXAudio2SampleBuffer::onReadComplete;
  request.userValue = this;
  // Stored before the request is issued, because onReadComplete reads these fields.
  m_callbacks = *callbacks;
  m_requestOffset = bufferOffset;
  m_requestSize = size;
  m_requestEndOfStream = callbacks->endOfStream;
  m_requestId = g_asyncLoadManager.request(request);
  return m_requestId != 0 ? 1 : -1;
}

void CXAudio2SampleBuffer::onReadComplete(SAsyncLoadRequest* request) {
  auto* buffer = static_cast<CXAudio2SampleBuffer*>(request->userValue);
  // Cleared before readDone runs, so that callback can start the next load on this buffer.
  buffer->m_requestId = 0;
  CXAudio2Voice* owner = buffer->m_owner;
  if (owner != nullptr && owner->m_sourceVoice >= 0) {
    SMixerBuffer chunk;
    chunk.data = buffer->m_data + buffer->m_requestOffset;
    chunk.bytes = buffer->m_requestSize;
    chunk.endOfStream = buffer->m_requestEndOfStream;
    // onBufferEnd casts this context back to the sample buffer.
    chunk.context = buffer;
    if (owner->m_device->m_mixer->submitBuffer(owner->m_sourceVoice, chunk))
      owner->m_state |= kVoiceStateSubmitted;
  }
  const SSampleChunkCallbacks& callbacks = buffer->m_callbacks;
  if (callbacks.readDone != nullptr) callbacks.readDone(callbacks.context);
}
