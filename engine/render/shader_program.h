#pragma once

// Shader programs: a shader's microcode with the list of automatic constants
// (render/shader_constants.h) uploaded before drawing with it, and for vertex
// programs the vertex elements it reads, for pixel programs the texture slot
// each sampler reads.
//
// Microcode is what the device's createVertexShader / createPixelShader take.
// On the OpenGL device that is the text of an OpenGL Shading Language 3.30
// shader (sys/d3d9/gl_device.h); the program never looks inside it except to
// checksum it. Built-in programs point at microcode compiled into the program
// (sourceMicrocode tells which); loaded programs own a copy read from the
// microcode binary:
//
//   u32 version (2) | u32 size | size bytes | u32 constant count | ids (u32 each)
//   vertex programs then: u32 required elements
//   pixel programs then:  u32 texture count | slots (u32 each)
//
// all little-endian. A checksum of the microcode identifies equal programs.
//
// Threads: the renderer's thread, under the render lock.

#include <cstdint>

#include "sys/d3d9/device.h"

class CInStream;

constexpr uint32_t kShaderCodeBinaryVersion = 2;
/// Constant ids and texture slots a program can list.
constexpr int32_t kShaderProgramConstants = 16;
constexpr int32_t kShaderProgramTextures = 16;
/// The checksum of empty microcode, and where every checksum starts.
constexpr uint32_t kShaderChecksumSeed = 0x1FE84072u;

/// CRC of microcode (polynomial 0x04C11DB7, most significant bit first, no
/// reflection, no final inversion, from kShaderChecksumSeed), fed as 32-bit
/// words, each word's bytes from the lowest to the highest. A size that is
/// not a multiple of 4 feeds its last bytes zero-padded: nothing past the
/// microcode is read.
uint32_t shaderMicrocodeChecksum(const void* microcode, uint32_t size);

class CShaderProgramBase {
 public:
  int32_t constantCount = 0;
  uint32_t constants[kShaderProgramConstants] = {};  ///< automatic constant ids
  const uint8_t* microcode = nullptr;
  const void* sourceMicrocode = nullptr;  ///< built-in microcode this was made from; null loaded
  uint8_t ownsMicrocode = 0;
  uint32_t microcodeSize = 0;  ///< bytes
  uint32_t checksum = 0;  ///< shaderMicrocodeChecksum of the microcode once set

  CShaderProgramBase() = default;
  CShaderProgramBase(const CShaderProgramBase&) = delete;
  CShaderProgramBase& operator=(const CShaderProgramBase&) = delete;
  ~CShaderProgramBase() { freeMicrocode(); }

  /// Appends id unless listed; a 17th id is fatal
  /// "CShaderProgramBase::addConstant - too many!".
  void addConstant(uint32_t id);
  /// Points at data (not owned), records its size, checksums it and
  /// remembers it as the source microcode.
  void setMicrocode(const void* data, uint32_t size);
  /// size owned bytes to fill (fatal "Error allocating %d bytes for
  /// microcode" when they can't be had).
  uint8_t* allocMicrocode(uint32_t size);
  /// Reads the common part of the microcode binary (fatal on a version other
  /// than 2, on a short read, on more than 16 constants or an id above 124).
  void loadMicrocodeBinary(CInStream* stream);
  /// Frees owned microcode; zeroes microcode, ownership, size and checksum.
  void freeMicrocode();
};

class CVertexShaderProgram : public CShaderProgramBase {
 public:
  IRenderVertexShader* shader = nullptr;  ///< null until created
  uint32_t requiredElements = 0;          ///< vertex element mask read by the shader

  ~CVertexShaderProgram() { clear(); }
  /// Sorts the ids by vertex register.
  void sortConstants();
  void loadVertexProgram(CInStream* stream);
  /// Releases the device shader (unbinding it when current) and the microcode.
  void clear();
};

class CPixelShaderProgram : public CShaderProgramBase {
 public:
  IRenderPixelShader* shader = nullptr;
  int32_t textureCount = 0;
  uint32_t textureSlots[kShaderProgramTextures] = {};  ///< slot 0-35 read by sampler i

  ~CPixelShaderProgram() { clear(); }
  /// Sorts the ids by pixel register.
  void sortConstants();
  /// Fatal on more than 16 slots or a slot above 35.
  void loadPixelProgram(CInStream* stream);
  void clear();
};

/// Release a program's device shader; a shader bound now is unbound first.
void releaseVertexShader(CVertexShaderProgram* program);
void releasePixelShader(CPixelShaderProgram* program);
