/*
 * Tests shader programs without creating device shaders: checksums against fixed values, the limit
 * and order of the constant list, and loading from binaries that CMicrocodeWriter builds in
 * memory. Intact binaries are compared field by field. Damaged ones must end in a fatal error
 * whose text gives the number at fault.
 */
#include "render/shader_program.h"

#include <gtest/gtest.h>

#include <string>

#include "base/io/memory_stream.h"
#include "render/shader_constants.h"
#include "render_fixtures/microcode_writer.h"

namespace {

using render_fixtures::CMicrocodeWriter;
using render_fixtures::SMicrocodeProgram;

// Checksums worked out apart from the engine: a bit-serial polynomial
// division over GF(2) from the seed, cross-checked by giving it the seed
// 0xFFFFFFFF and "123456789", which yields the published CRC-32/MPEG-2 check
// value 0x0376E6E7.
TEST(ShaderChecksum, MatchesIndependentlyComputedValues) {
  const struct {
    // A std::string built with a length keeps zero bytes inside a case. The last two cases agree
    // because padding zeros and real zeros feed the same two words.
    std::string bytes;
    uint32_t checksum;
  } cases[] = {
      {"", 0x1FE84072u},
      {std::string("\x01\x02\x03\x04", 4), 0xAB927D29u},
      {"abcdefgh", 0xFF8897E3u},
      // Five bytes: the last word is fed zero-padded.
      {"abcde", 0x6AE2C2EEu},
      {std::string("abcde\0\0\0", 8), 0x6AE2C2EEu},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shaderMicrocodeChecksum(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())),
              c.checksum)
        << c.bytes.size() << " bytes";
  }
}

TEST(ShaderProgram, EqualMicrocodeGivesEqualChecksumsWhateverTheConstants) {
  // The programs only point at this text, so it is declared before them and destroyed after them.
  const std::string code = "void main() {}";
  CVertexShaderProgram a;
  CVertexShaderProgram b;
  a.addConstant(3);
  b.addConstant(31);
  b.addConstant(4);
  a.setMicrocode(code.data(), static_cast<uint32_t>(code.size()));
  b.setMicrocode(code.data(), static_cast<uint32_t>(code.size()));
  EXPECT_EQ(a.checksum, b.checksum);
  EXPECT_EQ(a.sourceMicrocode, code.data());
  EXPECT_EQ(a.ownsMicrocode, 0);
}

TEST(ShaderProgram, AddConstantKeepsOneOfEachAndSixteenAtMost) {
  CPixelShaderProgram program;
  program.addConstant(5);
  program.addConstant(5);
  EXPECT_EQ(program.constantCount, 1);
  // Ids 10 to 24 are fifteen more, which with the 5 fill the list exactly.
  for (uint32_t id = 10; id < 25; ++id) {
    program.addConstant(id);
  }
  EXPECT_EQ(program.constantCount, 16);
  // The 17th must be a new id, since one already listed would be ignored without an error.
  EXPECT_DEATH(program.addConstant(99), "CShaderProgramBase::addConstant - too many!");
}

TEST(ShaderProgram, ConstantsSortByTheirRegisters) {
  // cFogParams (vertex 18), cConstantColor (17), cTextureTransform (28),
  // cLight1Direction (8); in the pixel shader cFogColor (22), cConstantColor (2).
  CVertexShaderProgram vertex;
  for (uint32_t id : {4u, 3u, 0u, 9u}) {
    vertex.addConstant(id);
  }
  vertex.sortConstants();
  // In register order 8, 17, 18, 28 the ids read 9, 3, 4, 0.
  EXPECT_EQ(std::vector<uint32_t>(vertex.constants, vertex.constants + 4),
            (std::vector<uint32_t>{9, 3, 4, 0}));
  CPixelShaderProgram pixel;
  pixel.addConstant(5);
  pixel.addConstant(3);
  // Id 3 sits at register 17 in a vertex shader and at 2 in a pixel shader, so each program type
  // sorts by its own column of the table.
  pixel.sortConstants();
  EXPECT_EQ(pixel.constants[0], 3u);
  EXPECT_EQ(pixel.constants[1], 5u);
}

TEST(ShaderProgram, LoadsVertexAndPixelProgramsFieldByField) {
  CMicrocodeWriter writer;
  // Both programs go into one stream, so the pixel load succeeds only if the vertex load stopped
  // exactly at its own end. The end-of-stream check below shows that nothing was left over.
  writer.vertexProgram({2, "abcdefgh", {4, 3}}, 0x19);
  writer.pixelProgram({2, "abcde", {5, 17}}, {0, 35});
  CInStreamMemory stream(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));

  CVertexShaderProgram vertex;
  vertex.loadVertexProgram(&stream);
  EXPECT_EQ(vertex.microcodeSize, 8u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(vertex.microcode), 8), "abcdefgh");
  EXPECT_EQ(vertex.ownsMicrocode, 1);
  EXPECT_EQ(vertex.sourceMicrocode, nullptr);
  // The same value as for "abcdefgh" in the checksum table above, so loading and direct
  // computation agree.
  EXPECT_EQ(vertex.checksum, 0xFF8897E3u);
  EXPECT_EQ(vertex.requiredElements, 0x19u);
  ASSERT_EQ(vertex.constantCount, 2);
  EXPECT_EQ(vertex.constants[0], 3u);  // register 17 before 18
  EXPECT_EQ(vertex.constants[1], 4u);

  CPixelShaderProgram pixel;
  pixel.loadPixelProgram(&stream);
  EXPECT_EQ(pixel.checksum, 0x6AE2C2EEu);
  ASSERT_EQ(pixel.textureCount, 2);
  EXPECT_EQ(pixel.textureSlots[1], 35u);
  EXPECT_EQ(pixel.constants[0], 17u);  // register 0 before 22
  EXPECT_EQ(stream.eof(), 1);

  // No device shader was created, so clear has just the owned copy of the microcode to free.
  vertex.clear();
  EXPECT_EQ(vertex.microcode, nullptr);
  EXPECT_EQ(vertex.microcodeSize, 0u);
  EXPECT_EQ(vertex.checksum, 0u);
}

TEST(ShaderProgram, BrokenBinariesAreFatal) {
  // Each case goes one step past what is accepted: versions on both sides of 2, 17 where 16 fit,
  // id 125 after 124 and slot 36 after 35.
  const struct {
    const char* what;
    SMicrocodeProgram program;
    std::vector<uint32_t> slots;
    const char* message;
  } cases[] = {
      {"version 1", {1, "x", {}}, {}, "invalid version 1, kShaderCodeBinaryVersion = 2"},
      {"version 3", {3, "x", {}}, {}, "invalid version 3, kShaderCodeBinaryVersion = 2"},
      {"17 constants",
       {2, "x", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
       {},
       "17 constants, at most 16"},
      {"id 125", {2, "x", {125}}, {}, "constant id 125, at most 124"},
      {"17 slots",
       {2, "x", {}},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       "17 texture slots, at most 16"},
      {"slot 36", {2, "x", {}}, {36}, "texture slot 36, at most 35"},
  };
  for (const auto& c : cases) {
    CMicrocodeWriter writer;
    // The pixel form serves all cases, because the version and constant checks sit in the loader
    // that both program types share.
    writer.pixelProgram(c.program, c.slots);
    // Stream and program are built inside the statement, which runs in the child process that is
    // expected to die. The message is a pattern searched for in its error output, so part of the
    // text is enough.
    EXPECT_DEATH(
        {
          CInStreamMemory stream(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
          CPixelShaderProgram program;
          program.loadPixelProgram(&stream);
        },
        c.message)
        << c.what;
  }
}

TEST(ShaderProgram, ShortMicrocodeIsFatal) {
  CMicrocodeWriter writer;
  writer.u32(2);
  // Announces 100 bytes of microcode, but just the four of the next word follow.
  writer.u32(100);
  writer.u32(0);
  EXPECT_DEATH(
      {
        CInStreamMemory stream(writer.bytes.data(), static_cast<int32_t>(writer.bytes.size()));
        CVertexShaderProgram program;
        program.loadVertexProgram(&stream);
      },
      "unable to read 100 bytes of microcode");
}

}  // namespace
