/*
 * Builds material files in memory from plain descriptions. materialFile runs file, which appends
 * the version, the dependencies, the body and, when present, the shader-set block to the writer's
 * own byte buffer. Each list is preceded by a count taken from its size unless an override
 * replaces it, and an override never changes how many elements follow. Shader programs are built
 * in a separate microcode writer and then copied in.
 */
#include "render_fixtures/material_writer.h"

#include <cstring>

namespace render_fixtures {

void CMaterialWriter::f32(float v) {
  // Copying the bits keeps the float's exact pattern, where a cast to an integer would convert the
  // value.
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof(bits));
  u32(bits);
}

void CMaterialWriter::fixedText(const std::string& text, size_t size) {
  // "diffuse" in a 16-byte field gives 7 characters and 9 zero bytes; a text of 16 or more
  // characters leaves no room for a 0 byte.
  for (size_t i = 0; i < size; ++i) {
    u8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
  }
}

void CMaterialWriter::transform(const STransformDesc& t) {
  u32(1);
  u32(t.flags);
  // All six controllers are written even when unused, each as 24 bytes with a leading word of its
  // own, so the column count starts at byte 152 of the transform.
  for (const SWaveDesc& wave : t.controllers) {
    u32(1);
    u32(static_cast<uint32_t>(wave.type));
    f32(wave.bias);
    f32(wave.amplitude);
    f32(wave.frequency);
    f32(wave.phase);
  }
  u32(static_cast<uint32_t>(t.columns));
  u32(static_cast<uint32_t>(t.rows));
  u32(static_cast<uint32_t>(t.frames.size()));
  for (const auto& [frame, endTime] : t.frames) {
    u32(static_cast<uint32_t>(frame));
    f32(endTime);
  }
}

void CMaterialWriter::body(const SMaterialDesc& m) {
  u32(m.id);
  u32(static_cast<uint32_t>(m.blendMode));
  u32(m.flags);
  u32(m.geometryTypes);
  u32(static_cast<uint32_t>(m.alphaRef));
  u32(m.textureCountOverride.value_or(static_cast<uint32_t>(m.textures.size())));
  for (const SMaterialTextureDesc& t : m.textures) {
    fixedText(t.id, 16);
    fixedText(t.file, 64);
    u32(static_cast<uint32_t>(t.kind));
    u32(static_cast<uint32_t>(t.clampBits));
    u32(static_cast<uint32_t>(t.transparency));
    u32(static_cast<uint32_t>(t.stage));
    u32(static_cast<uint32_t>(t.flags));
  }
  u32(m.transformCountOverride.value_or(static_cast<uint32_t>(m.transforms.size())));
  for (const STransformDesc& t : m.transforms) {
    transform(t);
  }
  u32(m.variableCountOverride.value_or(static_cast<uint32_t>(m.variables.size())));
  for (const SMaterialVariableDesc& v : m.variables) {
    fixedText(v.name, 16);
    // The value count comes before the constant id, and the values come after both.
    u32(v.countOverride.value_or(static_cast<uint32_t>(v.values.size())));
    u32(static_cast<uint32_t>(v.constantId));
    for (float value : v.values) {
      f32(value);
    }
  }
}

void CMaterialWriter::shaderSetBlock(const SShaderSetBlockDesc& b) {
  u32(b.version);
  // The three counts and the geometry types come before the first program, so a reader knows all
  // the list lengths before it meets data of varying size.
  u32(b.vertexCountOverride.value_or(static_cast<uint32_t>(b.vertexPrograms.size())));
  u32(b.pixelCountOverride.value_or(static_cast<uint32_t>(b.pixelPrograms.size())));
  u32(b.entryCountOverride.value_or(static_cast<uint32_t>(b.entries.size())));
  u32(b.geometryTypes);
  for (const SShaderSetVertexDesc& v : b.vertexPrograms) {
    CMicrocodeWriter program;
    program.vertexProgram(v.program, v.requiredElements);
    raw(program.bytes);
  }
  for (const SShaderSetPixelDesc& p : b.pixelPrograms) {
    CMicrocodeWriter program;
    program.pixelProgram(p.program, p.slots);
    raw(program.bytes);
  }
  for (const SShaderSetEntryDesc& e : b.entries) {
    // The vertex and pixel indices are written unchecked, so an entry can name a program that the
    // block does not hold.
    u32(e.key);
    u32(e.vertex);
    u32(e.pixel);
  }
}

void CMaterialWriter::file(const SMaterialDesc& m) {
  u32(m.version);
  dependencyList(m.dependencies);
  body(m);
  if (m.shaderSets.has_value()) {
    shaderSetBlock(*m.shaderSets);
  }
}

SShaderSetBlockDesc shaderSetBlockCovering(uint32_t geometryTypes) {
  // The lists stay empty, so this block is written as five words: version, three zero counts and
  // the geometry types.
  SShaderSetBlockDesc block;
  block.geometryTypes = geometryTypes;
  return block;
}

std::vector<uint8_t> materialFile(const SMaterialDesc& m) {
  CMaterialWriter w;
  w.file(m);
  return w.bytes;
}

std::string tokenStreamMicrocode(bool vertex, uint32_t tag) {
  CTextureWriter w;
  w.u32(vertex ? 0xFFFE0300u : 0xFFFF0300u);
  w.u32(0x0001FFFEu);  // a comment token holding one word
  w.u32(tag);
  w.u32(0x0000FFFFu);
  // Building the string from a range keeps the zero bytes inside the tokens; the result is 16
  // bytes long.
  return std::string(w.bytes.begin(), w.bytes.end());
}

}  // namespace render_fixtures
