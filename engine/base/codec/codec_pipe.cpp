/*
 * Chains codecs so that one's output feeds the next, and lets a caller read a codec's output as an
 * ordinary input stream. buildCodecPipe sets the stages up; then convert feeds the first stage,
 * pump moves the bytes onward, and finish has pump close the stages in order. CInStreamPipe
 * decodes into one buffer that refill overwrites and the reading calls empty. Its m_position
 * counts decoded bytes, so m_position - m_readPosition is the stream offset of the buffer's first
 * byte, which seek relies on.
 */
#include "base/codec/codec_pipe.h"

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/memory_stream.h"

// A pipe of n stages owns n - 1 link buffers. Stage 0 reads the caller's
// input into link 0; stage k reads the front of link k - 1 into link k; the
// last stage writes to the caller's output. Each pump pass moves what it can
// through every link, front to back, until a pass moves nothing, so a full
// output at the end stops the pipe without losing what the links hold.
// Finishing runs each stage's finish once every stage before it is finished.

CPipeCodec::~CPipeCodec() {
  release(0);
}

// Keeps the pointer array and the links when the new count equals the old one, so rebuilding at
// the same length reuses them. The old m_stageCount tells how many links to free, so the caller
// may change it only afterwards.
void CPipeCodec::release(int32_t newCount) {
  for (int32_t i = 0; i < m_stageCount; ++i) {
    destroyCodec(m_stages[i]);
    if (m_stages != nullptr) {
      m_stages[i] = nullptr;
    }
  }
  if (!(newCount == m_stageCount && newCount != 0)) {
    codecFree(m_stages);
    m_stages = nullptr;
  }
  if (!(newCount == m_stageCount && newCount >= 2)) {
    if (m_links != nullptr) {
      for (int32_t i = 0; i < m_stageCount - 1; ++i) {
        codecFree(m_links[i]);
      }
    }
    codecFree(m_links);
    codecFree(m_linkFill);
    m_links = nullptr;
    m_linkFill = nullptr;
  }
  m_finishedCount = 0;
}

void buildCodecPipe(CPipeCodec* pipe, int32_t count, const SCodecStage* stages) {
  if (count < 0) {
    count = 0;
  }
  pipe->release(count);
  pipe->m_stageCount = count;
  if (count == 0) {
    return;
  }
  if (pipe->m_stages == nullptr) {
    int32_t bytes = count * static_cast<int32_t>(sizeof(CCodec*));
    pipe->m_stages = static_cast<CCodec**>(codecAlloc(bytes));
    if (pipe->m_stages == nullptr) {
      FATAL_ERROR("Out of codec memory");
      return;
    }
  }
  for (int32_t i = 0; i < count; ++i) {
    // If a getCodec below fails and the build stops, a later release meets null here, which
    // destroyCodec ignores.
    pipe->m_stages[i] = nullptr;
  }
  for (int32_t i = 0; i < count; ++i) {
    pipe->m_stages[i] = getCodec(stages[i].type, stages[i].compress);
    if (pipe->m_stages[i] == nullptr) {
      FATAL_ERROR("Error allocating codec type %d", stages[i].type);
      return;
    }
  }
  if (count >= 2 && pipe->m_links == nullptr) {
    int32_t links = count - 1;
    pipe->m_links =
        static_cast<uint8_t**>(codecAlloc(links * static_cast<int32_t>(sizeof(uint8_t*))));
    pipe->m_linkFill =
        static_cast<int32_t*>(codecAlloc(links * static_cast<int32_t>(sizeof(int32_t))));
    if (pipe->m_links == nullptr || pipe->m_linkFill == nullptr) {
      FATAL_ERROR("Out of codec memory");
      return;
    }
    for (int32_t i = 0; i < links; ++i) {
      pipe->m_links[i] = static_cast<uint8_t*>(codecAlloc(kPipeLinkSize));
      if (pipe->m_links[i] == nullptr) {
        FATAL_ERROR("Out of codec memory");
        return;
      }
    }
  }
  // Links reused from an earlier build may still hold its bytes.
  for (int32_t i = 0; i < count - 1; ++i) {
    pipe->m_linkFill[i] = 0;
  }
  pipe->m_finishedCount = 0;
}

void CPipeCodec::reset() {
  for (int32_t i = 0; i < m_stageCount; ++i) {
    m_stages[i]->reset();
  }
  for (int32_t i = 0; i < m_stageCount - 1; ++i) {
    m_linkFill[i] = 0;
  }
  m_finishedCount = 0;
}

namespace {

// Runs one stage from the front of link `from` (fill bytes) into `output`,
// then removes what it consumed from the link. *moved is set when any byte
// was consumed.
int32_t convertFromLink(CCodec* stage, uint8_t* from, int32_t* fromFill, COutStream* output,
                        bool* moved) {
  // Input the stage pushes back is not counted by tell(), so it moves to the front of the link and
  // waits for the bytes that complete it: with 10 held and 8 consumed, the last 2 land at offset
  // 0.
  CInStreamMemory input(from, *fromFill);
  int32_t result = stage->convert(&input, output);
  int32_t consumed = input.tell();
  if (consumed > 0) {
    std::memmove(from, from + consumed, static_cast<size_t>(*fromFill - consumed));
    *fromFill -= consumed;
    *moved = true;
  }
  return result;
}

}  // namespace

// Needs at least two stages. m_finishedCount is the number of leading stages already finished.
// Returns kCodecInputUsed when nothing more can move or the whole pipe is finished; kCodecDone has
// the same value, so finish passes the result straight on.
int32_t CPipeCodec::pump(COutStream* output, bool finishing) {
  if (m_finishedCount >= m_stageCount) {
    return kCodecInputUsed;
  }
  const int32_t last = m_stageCount - 1;
  for (;;) {
    bool moved = false;

    // If link 0 fills up before stage 0 is done, its finish is called again in a later pass, once
    // the next stage has made room.
    if (finishing && m_finishedCount == 0 && m_linkFill[0] < kPipeLinkSize) {
      COutStreamMemory link(m_links[0] + m_linkFill[0], kPipeLinkSize - m_linkFill[0]);
      int32_t result = m_stages[0]->finish(&link);
      if (link.tell() > 0) {
        m_linkFill[0] += link.tell();
        moved = true;
      }
      if (result == kCodecFailed) {
        return kCodecFailed;
      }
      if (result == kCodecDone) {
        m_finishedCount = 1;
        moved = true;
      }
    }

    for (int32_t k = m_finishedCount > 1 ? m_finishedCount : 1; k < last; ++k) {
      if (m_linkFill[k] >= kPipeLinkSize) {
        continue;
      }
      COutStreamMemory link(m_links[k] + m_linkFill[k], kPipeLinkSize - m_linkFill[k]);
      int32_t result = kCodecInputUsed;
      if (m_linkFill[k - 1] > 0) {
        result = convertFromLink(m_stages[k], m_links[k - 1], &m_linkFill[k - 1], &link, &moved);
        if (result == kCodecFailed) {
          return kCodecFailed;
        }
      }
      // A stage may finish only after those before it and once it has used up its input. With
      // three stages a single pass can do it all: stage 0 sets the count to 1, this block sets 2
      // for k = 1, and the last stage sets 3.
      if (m_finishedCount == k && result == kCodecInputUsed) {
        result = m_stages[k]->finish(&link);
        if (result == kCodecFailed) {
          return kCodecFailed;
        }
        if (result == kCodecDone) {
          m_finishedCount = k + 1;
          moved = true;
        }
      }
      if (link.tell() > 0) {
        m_linkFill[k] += link.tell();
        moved = true;
      }
    }

    int32_t result = kCodecInputUsed;
    if (m_linkFill[last - 1] > 0) {
      result = convertFromLink(m_stages[last], m_links[last - 1], &m_linkFill[last - 1], output,
                               &moved);
      if (result == kCodecFailed) {
        return kCodecFailed;
      }
      if (result == kCodecOutputFull) {
        return kCodecOutputFull;
      }
    }
    if (m_finishedCount == last && result == kCodecInputUsed) {
      result = m_stages[last]->finish(output);
      if (result == kCodecFailed) {
        return kCodecFailed;
      }
      if (result == kCodecOutputFull) {
        return kCodecOutputFull;
      }
      m_finishedCount = m_stageCount;
    }
    if (m_finishedCount >= m_stageCount) {
      return kCodecInputUsed;
    }
    // While converting, an idle pass is the normal end, as the stages wait for more input. While
    // finishing, it means that no further pass could complete the pipe.
    if (!moved) {
      if (finishing) {
        FATAL_ERROR("Weirdness in piped decompression");
        return kCodecFailed;
      }
      return kCodecInputUsed;
    }
  }
}

// Without stages the pipe copies, and a single stage needs no links. Otherwise stage 0 fills link
// 0 and pump empties it by turns; pump also runs after the convert that used up the input, so that
// its last bytes move on.
int32_t CPipeCodec::convert(CInStream* input, COutStream* output) {
  if (m_stageCount == 0) {
    return CCodec::convert(input, output);
  }
  if (m_stageCount == 1) {
    return m_stages[0]->convert(input, output);
  }
  bool inputUsed = false;
  for (;;) {
    bool stageMoved = false;
    if (m_linkFill[0] < kPipeLinkSize) {
      COutStreamMemory link(m_links[0] + m_linkFill[0], kPipeLinkSize - m_linkFill[0]);
      int32_t before = input->tell();
      int32_t result = m_stages[0]->convert(input, &link);
      if (result == kCodecFailed) {
        return kCodecFailed;
      }
      if (result == kCodecInputUsed) {
        inputUsed = true;
      }
      // The input position counts as progress too, because a stage that gathers a block takes
      // input before it writes anything.
      if (link.tell() > 0 || input->tell() != before) {
        stageMoved = true;
      }
      m_linkFill[0] += link.tell();
    }
    // A pump that moves nothing returns 1 without touching the fill levels;
    // remember them to tell progress from a stage that refuses its input.
    int32_t fillBefore = 0;
    for (int32_t i = 0; i < m_stageCount - 1; ++i) {
      fillBefore += m_linkFill[i];
    }
    int32_t finishedBefore = m_finishedCount;
    int32_t result = pump(output, false);
    if (result == kCodecFailed || result == kCodecOutputFull) {
      return result;
    }
    if (inputUsed) {
      return kCodecInputUsed;
    }
    int32_t fillAfter = 0;
    for (int32_t i = 0; i < m_stageCount - 1; ++i) {
      fillAfter += m_linkFill[i];
    }
    if (!stageMoved && fillAfter == fillBefore && m_finishedCount == finishedBefore) {
      // Every link is stuck and the input is not used up: the data cannot be
      // converted, and looping again would change nothing.
      return kCodecFailed;
    }
  }
}

int32_t CPipeCodec::finish(COutStream* output) {
  if (m_stageCount == 0) {
    return kCodecDone;
  }
  if (m_stageCount == 1) {
    return m_stages[0]->finish(output);
  }
  return pump(output, true);
}

CInStreamPipe::~CInStreamPipe() {
  close();
}

// The buffer belongs to the pipe in every case; the codec and the source are released only when
// open was told that it owns them.
bool CInStreamPipe::close() {
  if (m_owns) {
    destroyCodec(m_codec);
    delete m_source;
  }
  codecFree(m_buffer);
  m_codec = nullptr;
  m_source = nullptr;
  m_owns = false;
  m_buffer = nullptr;
  m_bufferSize = 0;
  m_bufferFill = 0;
  m_readPosition = 0;
  m_position = 0;
  m_finished = false;
  m_logicalSize = -1;
  return true;
}

// Anything opened before is closed first. The logical size returns to unknown (-1), so it has to
// be given after this call for a seek from the end to work.
void CInStreamPipe::open(CCodec* codec, CInStream* source, bool owns, int32_t bufferSize) {
  close();
  m_codec = codec;
  m_source = source;
  m_owns = owns;
  m_buffer = static_cast<uint8_t*>(codecAlloc(bufferSize));
  if (m_buffer == nullptr) {
    FATAL_ERROR("CInStreamPipe::open - out of memory for %d byte buffer", bufferSize);
    return;
  }
  m_bufferSize = bufferSize;
  m_bufferFill = 0;
  m_readPosition = 0;
  m_position = 0;
  m_finished = false;
  m_logicalSize = -1;
  if (m_codec != nullptr) {
    m_codec->reset();
  }
}

// Returns 0 with bytes in the buffer, -1 when there are none and -2 on failure. A source that runs
// dry counts as the end of the data, so finish follows at once. If finish fills the buffer,
// m_finished stays false and the next refill goes through convert again before resuming finish.
int32_t CInStreamPipe::refill() {
  m_bufferFill = 0;
  m_readPosition = 0;
  if (m_finished) {
    return -1;
  }
  COutStreamMemory output(m_buffer, m_bufferSize);
  int32_t result = m_codec->convert(m_source, &output);
  if (result == kCodecFailed) {
    FATAL_ERROR("Codec failure in CInStreamPipe");
    return -2;
  }
  if (result == kCodecInputUsed) {
    result = m_codec->finish(&output);
    if (result == kCodecFailed) {
      FATAL_ERROR("Codec failure in CInStreamPipe");
      return -2;
    }
    if (result == kCodecDone) {
      m_finished = true;
    }
  }
  m_bufferFill = output.tell();
  return m_bufferFill > 0 ? 0 : -1;
}

int32_t CInStreamPipe::getChar() {
  if (m_buffer == nullptr) {
    return -2;
  }
  if (m_readPosition >= m_bufferFill) {
    int32_t result = refill();
    if (result < 0) {
      return result;
    }
  }
  ++m_position;
  return m_buffer[m_readPosition++];
}

int32_t CInStreamPipe::peekChar() {
  if (m_buffer == nullptr) {
    return -2;
  }
  if (m_readPosition >= m_bufferFill) {
    int32_t result = refill();
    if (result < 0) {
      return result;
    }
  }
  return m_buffer[m_readPosition];
}

// Seeks back afterwards to keep the position. Reading beyond the buffer replaces its contents, so
// the way back can mean decoding again from the source's start.
int32_t CInStreamPipe::getCharAt(int32_t position) {
  if (m_buffer == nullptr) {
    return -2;
  }
  int32_t saved = m_position;
  if (seek(position, 0) == 0) {
    return -1;
  }
  int32_t byte = getChar();
  seek(saved, 0);
  return byte;
}

// The buffer still holds the byte, so stepping back is enough and the argument is not used. This
// fails at the buffer's start: after a refill, even one caused by peekChar, the earlier bytes are
// gone.
bool CInStreamPipe::ungetChar(int32_t byte) {
  if (m_readPosition <= 0) {
    return false;
  }
  --m_readPosition;
  --m_position;
  return true;
}

// A short count means the end was reached, -1 that there was nothing left at all. A decoding
// failure returns its code even when bytes were copied before it.
int32_t CInStreamPipe::read(void* buffer, int32_t count) {
  uint8_t* bytes = static_cast<uint8_t*>(buffer);
  int32_t copied = 0;
  while (copied < count) {
    if (m_readPosition >= m_bufferFill) {
      if (m_buffer == nullptr) {
        return copied > 0 ? copied : -2;
      }
      int32_t result = refill();
      if (result < -1) {
        return result;
      }
      if (result < 0) {
        break;
      }
    }
    int32_t take = m_bufferFill - m_readPosition;
    if (take > count - copied) {
      take = count - copied;
    }
    std::memcpy(bytes + copied, m_buffer + m_readPosition, static_cast<size_t>(take));
    copied += take;
    m_readPosition += take;
    m_position += take;
  }
  if (copied == 0 && count > 0) {
    return -1;
  }
  return copied;
}

int32_t CInStreamPipe::seek(int32_t offset, int32_t whence) {
  int64_t target;
  switch (whence) {
    case 0:
      target = offset;
      break;
    case 1:
      // Added in 64 bits so that the sum cannot wrap before the range check below.
      target = static_cast<int64_t>(m_position) + offset;
      break;
    case 2:
      if (m_logicalSize == -1) {
        FATAL_ERROR("Tried to SEEK_END on a CInStreamPipe without giving it the logical file size");
        return 0;
      }
      target = static_cast<int64_t>(m_logicalSize) + offset;
      break;
    default:
      return 0;
  }
  if (m_buffer == nullptr || m_codec == nullptr || m_source == nullptr) {
    return 0;
  }
  if (target < 0 || target > INT32_MAX || (m_logicalSize >= 0 && target > m_logicalSize)) {
    return 0;
  }
  // At position 150 with 50 of 4096 buffered bytes read, the buffer covers 100 to 4196, and a
  // target in that range only moves the read position. The end is included because the next read
  // refills from there.
  int32_t bufferStart = m_position - m_readPosition;
  int32_t decoded = bufferStart + m_bufferFill;
  if (target >= bufferStart && target <= decoded) {
    m_readPosition = static_cast<int32_t>(target - bufferStart);
    m_position = static_cast<int32_t>(target);
    return 1;
  }
  // The codec has produced everything up to `decoded`; that is where it
  // continues, whatever was still unread in the buffer.
  m_bufferFill = 0;
  m_readPosition = 0;
  m_finished = false;
  m_position = decoded;
  // A codec cannot step back, so an earlier target means decoding again from source offset 0,
  // which must be where the encoded data begins.
  if (target < decoded) {
    if (m_source->seek(0, 0) == 0) {
      return 0;
    }
    m_codec->reset();
    m_position = 0;
  }
  // Skips ahead by decoding into an output that only counts and takes at most `distance` bytes,
  // 804 to get from 4196 to 5000. The codec pushes back the input of the first refused byte, so
  // the next refill starts at the target.
  int32_t distance = static_cast<int32_t>(target) - m_position;
  int32_t produced = m_codec->outputSize(m_source, distance, true);
  if (produced < 0) {
    // Reading on from a codec that has failed would decode nonsense.
    FATAL_ERROR("Codec failure in CInStreamPipe");
    return 0;
  }
  // The position follows what was really decoded, so a target past the end returns 0 with the
  // position at the end.
  if (produced > 0) {
    m_position += produced;
  }
  return produced == distance ? 1 : 0;
}

// Lends the unread part of the buffer without a copy; the pointer is good until the next refill or
// close. Returns 0 both at the end and on failure.
int32_t CInStreamPipe::getReadWindow(const uint8_t** data) {
  *data = nullptr;
  if (m_buffer == nullptr) {
    return 0;
  }
  if (m_readPosition >= m_bufferFill && refill() < 0) {
    return 0;
  }
  *data = m_buffer + m_readPosition;
  return m_bufferFill - m_readPosition;
}

// `count` must not exceed the size getReadWindow returned, or the read position would pass the
// fill level.
void CInStreamPipe::skipReadWindow(int32_t count) {
  m_readPosition += count;
  m_position += count;
}

int32_t CInStreamPipe::tell() {
  return m_position;
}

bool CInStreamPipe::isOpen() {
  if (m_buffer == nullptr || m_codec == nullptr || m_source == nullptr) {
    return false;
  }
  return m_source->isOpen();
}

// A result of 0 does not promise another byte: when the last bytes just filled the buffer, the end
// shows only after a read has tried to refill.
int32_t CInStreamPipe::eof() {
  if (m_buffer == nullptr || m_codec == nullptr || m_source == nullptr) {
    return -1;
  }
  if (m_readPosition < m_bufferFill) {
    return 0;
  }
  return m_finished ? 1 : 0;
}
