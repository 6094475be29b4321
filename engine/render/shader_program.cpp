/*
 * Holds a shader program's microcode, checksum and lists of constant ids and texture slots, and
 * reads them from the binary form. Both loaders start with loadMicrocodeBinary, then read their
 * own tail from the same stream and sort the ids by register. Microcode is either borrowed or
 * owned, and freeMicrocode acts on the difference. Releasing a device shader also removes its
 * program from g_stateCache when it is the current one.
 */
#include "render/shader_program.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/core/fatal_error.h"
#include "base/io/stream.h"
#include "render/device_errors.h"
#include "render/render_device.h"
#include "render/render_state_cache.h"
#include "render/shader_constants.h"

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7u;

// Feeds one byte into the CRC, highest bit first. The byte is combined with the top eight bits;
// each of the eight steps then shifts left and applies the polynomial when a one falls out at the
// top.
uint32_t crcByte(uint32_t crc, uint8_t byte) {
  crc ^= static_cast<uint32_t>(byte) << 24;
  for (int32_t bit = 0; bit < 8; ++bit) {
    crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ kPolynomial : crc << 1;
  }
  return crc;
}

// Builds the word byte by byte, so the result doesn't depend on the host's byte order: 02 00 00 00
// gives 2. A null stream or fewer than four bytes is fatal, with what naming the field.
uint32_t readWord(CInStream* stream, const char* what) {
  uint8_t b[4];
  if (stream == nullptr || stream->read(b, 4) != 4) {
    FATAL_ERROR("CShaderProgramBase::loadMicrocodeBinary - unable to read %s", what);
    return 0;
  }
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

template <class RegisterOf>
void sortByRegister(uint32_t* ids, int32_t count, RegisterOf registerOf) {
  // Stable, so ids sharing a register keep the order they were listed in.
  std::stable_sort(ids, ids + count,
                   [&](uint32_t a, uint32_t b) { return registerOf(a) < registerOf(b); });
}

}  // namespace

uint32_t shaderMicrocodeChecksum(const void* microcode, uint32_t size) {
  const uint8_t* bytes = static_cast<const uint8_t*>(microcode);
  uint32_t crc = kShaderChecksumSeed;
  // Steps by whole words: five bytes run the loop twice and feed eight, the last three as zeros. A
  // size of 0 returns the seed and reads nothing.
  for (uint32_t word = 0; word < size; word += 4) {
    // Bytes past the end of the microcode count as zero.
    for (uint32_t i = 0; i < 4; ++i) {
      crc = crcByte(crc, word + i < size ? bytes[word + i] : 0);
    }
  }
  return crc;
}

// A repeated id returns before the capacity check, so it is accepted even when the list is full.
void CShaderProgramBase::addConstant(uint32_t id) {
  for (int32_t i = 0; i < constantCount; ++i) {
    if (constants[i] == id) {
      return;
    }
  }
  if (constantCount >= kShaderProgramConstants) {
    FATAL_ERROR("CShaderProgramBase::addConstant - too many!");
    return;
  }
  constants[constantCount++] = id;
}

void CShaderProgramBase::setMicrocode(const void* data, uint32_t size) {
  // Besides freeing an owned block this sets ownsMicrocode to 0, so data is not freed by this
  // program. The caller must keep it alive for as long as the program points at it.
  freeMicrocode();
  microcode = static_cast<const uint8_t*>(data);
  microcodeSize = size;
  checksum = shaderMicrocodeChecksum(data, size);
  sourceMicrocode = data;
}

// The checksum stays 0 here because the bytes are not filled yet; whoever fills them computes it
// afterwards, as loadMicrocodeBinary does.
uint8_t* CShaderProgramBase::allocMicrocode(uint32_t size) {
  freeMicrocode();
  // malloc(0) may return null, which would look like a failed allocation, so an empty program gets
  // one byte.
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? size : 1));
  if (bytes == nullptr) {
    FATAL_ERROR("Error allocating %d bytes for microcode", static_cast<int32_t>(size));
    return nullptr;
  }
  microcode = bytes;
  microcodeSize = size;
  ownsMicrocode = 1;
  return bytes;
}

// May be called repeatedly: the destructors reach it twice, through clear and through the base
// class, and the second call finds nothing owned. The constant ids and sourceMicrocode are left
// alone.
void CShaderProgramBase::freeMicrocode() {
  if (ownsMicrocode != 0) {
    std::free(const_cast<uint8_t*>(microcode));
  }
  microcode = nullptr;
  ownsMicrocode = 0;
  microcodeSize = 0;
  checksum = 0;
}

// Reads the fields in stream order and stops at the start of the vertex or pixel tail. The ids
// replace those listed before.
void CShaderProgramBase::loadMicrocodeBinary(CInStream* stream) {
  const uint32_t version = readWord(stream, "version");
  if (version != kShaderCodeBinaryVersion) {
    FATAL_ERROR(
        "CShaderProgramBase::loadMicrocodeBinary - invalid version %d, kShaderCodeBinaryVersion "
        "= %d",
        static_cast<int32_t>(version), static_cast<int32_t>(kShaderCodeBinaryVersion));
    return;
  }
  const uint32_t size = readWord(stream, "microcode size");
  // The stream's read takes a signed length, and a larger size would turn negative in the cast
  // below.
  if (size > 0x7FFFFFFFu) {
    FATAL_ERROR("CShaderProgramBase::loadMicrocodeBinary - microcode of %u bytes", size);
    return;
  }
  uint8_t* bytes = allocMicrocode(size);
  if (size > 0 && stream->read(bytes, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
    FATAL_ERROR("CShaderProgramBase::loadMicrocodeBinary - unable to read %u bytes of microcode",
                size);
    return;
  }
  // A pointer left from an earlier setMicrocode would make the loaded program look built-in.
  sourceMicrocode = nullptr;
  const uint32_t count = readWord(stream, "constant count");
  // The lists hold 16 ids of at most 124: more would be written past them.
  if (count > static_cast<uint32_t>(kShaderProgramConstants)) {
    FATAL_ERROR("CShaderProgramBase::loadMicrocodeBinary - %u constants, at most %d", count,
                kShaderProgramConstants);
    return;
  }
  constantCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t id = readWord(stream, "constant id");
    // Sorting uses the id as an index into g_shaderConstantInfo without a check of its own, so it
    // has to be in range here.
    if (id >= kShaderConstantIdCount) {
      FATAL_ERROR("CShaderProgramBase::loadMicrocodeBinary - constant id %u, at most %d", id,
                  kShaderConstantIdCount - 1);
      return;
    }
    constants[constantCount++] = id;
  }
  checksum = shaderMicrocodeChecksum(microcode, microcodeSize);
}

void CVertexShaderProgram::sortConstants() {
  sortByRegister(constants, constantCount,
                 [](uint32_t id) { return g_shaderConstantInfo[id].vertexRegister; });
}

void CVertexShaderProgram::loadVertexProgram(CInStream* stream) {
  loadMicrocodeBinary(stream);
  requiredElements = readWord(stream, "required elements");
  sortConstants();
}

// The constant list and requiredElements survive; a caller that reuses the program for another
// load resets them itself.
void CVertexShaderProgram::clear() {
  releaseVertexShader(this);
  freeMicrocode();
}

void CPixelShaderProgram::sortConstants() {
  sortByRegister(constants, constantCount,
                 [](uint32_t id) { return g_shaderConstantInfo[id].pixelRegister; });
}

void CPixelShaderProgram::loadPixelProgram(CInStream* stream) {
  loadMicrocodeBinary(stream);
  const uint32_t count = readWord(stream, "texture count");
  if (count > static_cast<uint32_t>(kShaderProgramTextures)) {
    FATAL_ERROR("CShaderProgramBase::loadMicrocodeBinary - %u texture slots, at most %d", count,
                kShaderProgramTextures);
    return;
  }
  // A slot's position in the list is its sampler number, so the slots keep the stream's order and,
  // unlike the constant ids, are not sorted.
  textureCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t slot = readWord(stream, "texture slot");
    if (slot >= static_cast<uint32_t>(kTextureSlots)) {
      FATAL_ERROR("CShaderProgramBase::loadMicrocodeBinary - texture slot %u, at most %d", slot,
                  kTextureSlots - 1);
      return;
    }
    textureSlots[textureCount++] = slot;
  }
  sortConstants();
}

void CPixelShaderProgram::clear() {
  releasePixelShader(this);
  freeMicrocode();
}

void releaseVertexShader(CVertexShaderProgram* program) {
  if (program->shader == nullptr) {
    return;
  }
  // A bound shader is unbound before its release, and the cache entry goes with it, or it would
  // name a program whose shader is gone. Without a device there is nothing to unbind, but the
  // entry is still cleared.
  if (g_stateCache.currentVertexShader == program) {
    if (g_renderer.device != nullptr) {
      g_renderer.device->setVertexShader(nullptr);
    }
    g_stateCache.currentVertexShader = nullptr;
  }
  checkedRelease(program->shader);
  program->shader = nullptr;
}

// Works as releaseVertexShader does, on the pixel side. Setting shader to null at the end turns a
// second release into a no-op.
void releasePixelShader(CPixelShaderProgram* program) {
  if (program->shader == nullptr) {
    return;
  }
  if (g_stateCache.currentPixelShader == program) {
    if (g_renderer.device != nullptr) {
      g_renderer.device->setPixelShader(nullptr);
    }
    g_stateCache.currentPixelShader = nullptr;
  }
  checkedRelease(program->shader);
  program->shader = nullptr;
}
