// The token-stream decoder as the only validator: the assembler's output is
// accepted and reads back as written; malformed streams are refused with a
// reason, never read past their end, by the decoder and by both devices.

#include "sys/d3d9/sm3_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sm3_assembler/sm3_assembler.h"
#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/recording_device.h"
#include "sys/d3d9/sm3_glsl.h"
#include "sys/d3d9/sm3_tables.h"

namespace {

using namespace sm3;

// A failed assembly is reported without stopping the test: the expectation is non-fatal, so the
// caller goes on with whatever tokens were written.
std::vector<uint32_t> assembled(const std::string& text) {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_TRUE(sm3_assembler::assemble(text, &tokens, &error)) << error;
  return tokens;
}

// Decodes into a throwaway program for tests that care just about acceptance. The decoder takes a
// size in bytes, hence the factor of 4, and the reason is copied out whether or not decoding
// succeeded.
bool decodes(const std::vector<uint32_t>& tokens, std::string* error = nullptr) {
  SProgram program;
  std::string reason;
  const bool ok = decodeProgram(tokens.data(), tokens.size() * 4, &program, &reason);
  if (error != nullptr) {
    *error = reason;
  }
  return ok;
}

// One program gathers the operand forms worth a round trip: write masks, saturation, relative
// addressing, swizzles, modifiers, predication and a comparison.
TEST(Sm3DecoderTest, ReadsBackWhatTheAssemblerWrote) {
  const std::vector<uint32_t> tokens = assembled(
      "vs_3_0\n"
      "dcl_position v0\n"
      "dcl_texcoord2 o3.xy\n"
      "dcl_2d s1\n"
      "def c7, 1, 2, 3, 4\n"
      "mov_sat o3.xy, -c[a0.z + 5].wzyx\n"
      "(!p0.y) add r31.w, v0_abs, c255\n"
      "setp_le p0.xz, r0, r1\n"
      "texldl r2, r0, s1\n");
  // Header, six instructions, end.
  EXPECT_EQ(tokens.front(), kVertexVersion);
  EXPECT_EQ(tokens.back(), kEndToken);
  SProgram program;
  std::string error;
  ASSERT_TRUE(decodeProgram(tokens.data(), tokens.size() * 4, &program, &error)) << error;
  EXPECT_FALSE(program.pixel);
  // Declarations and definitions are filed in their own lists, so the three dcl lines and the def
  // do not count towards the code checked below. These counts are fatal checks because the
  // following lines index the vectors.
  ASSERT_EQ(program.declarations.size(), 3u);
  EXPECT_EQ(program.declarations[1].usage, kUseTexCoord);
  EXPECT_EQ(program.declarations[1].usageIndex, 2);
  // The mask has bit 0 for x, so .xy is 1 + 2 = 0x3.
  EXPECT_EQ(program.declarations[1].mask, 0x3);
  EXPECT_EQ(program.declarations[2].textureType, kTex2D);
  ASSERT_EQ(program.definitions.size(), 1u);
  // The bits of the float 4.0, the fourth value of def c7; definitions keep raw bits rather than
  // converted numbers.
  EXPECT_EQ(program.definitions[0].value[3], 0x40800000u);
  ASSERT_EQ(program.code.size(), 4u);
  const SInstruction& mov = program.code[0];
  EXPECT_EQ(mov.dst.result, kModSaturate);
  EXPECT_EQ(mov.dst.mask, 0x3);
  EXPECT_TRUE(mov.sources[0].relative);
  EXPECT_EQ(mov.sources[0].relType, kRegAddr);
  // Component 2 is the z of a0.z, while the constant offset 5 stays in the register number.
  EXPECT_EQ(mov.sources[0].relComponent, 2);
  EXPECT_EQ(mov.sources[0].number, 5);
  // Two bits a component, x first: w z y x is 3 + (2 << 2) + (1 << 4) + (0 << 6) = 27, or 0x1B.
  EXPECT_EQ(mov.sources[0].swizzle, 0x1B);
  EXPECT_EQ(mov.sources[0].modifier, kSrcNeg);
  const SInstruction& add = program.code[1];
  EXPECT_TRUE(add.predicated);
  EXPECT_EQ(add.predicate.modifier, kSrcNot);
  // A single-component selector is repeated in all four slots: y is 1, and 01 01 01 01 in binary
  // is 0x55.
  EXPECT_EQ(add.predicate.swizzle, 0x55);
  EXPECT_EQ(add.dst.number, 31);
  EXPECT_EQ(add.sources[0].modifier, kSrcAbs);
  EXPECT_EQ(add.sources[1].number, 255);
  // For setp the comparison travels in the control bits of the instruction token, not in an
  // operand.
  EXPECT_EQ(program.code[2].control, kCmpLe);
  // x is bit 0 and z is bit 2, so .xz is 1 + 4 = 0x5.
  EXPECT_EQ(program.code[2].dst.mask, 0x5);
  EXPECT_EQ(program.code[3].opcode, kOpTexLdl);
}

// Streams built from a valid one by a change; each must be refused.
struct SMalformed {
  const char* name;
  const char* text;    ///< assembled first (null: tokens only)
  // The cut is applied before the patch, so patchAt must index a token that survives it.
  int32_t cut;         ///< tokens dropped from the end (0 none)
  // Index 0 is the version token and 1 the first instruction token. Its operands follow, so in
  // "mov r0, c0" the destination is 2 and the source 3.
  int32_t patchAt;     ///< token index to replace (-1 none)
  uint32_t patch;
};

// Rows with neither cut nor patch depend on the assembler accepting programs that are well formed
// but break a rule of the model, such as a break outside a loop. Range rows patch in a number just
// past the limit: 0xA0E40100 ends in 0x100, which is 256, where c255 was the last constant. In the
// declaration rows index 3 is the register, since a usage token stands between it and the
// instruction.
const SMalformed kMalformed[] = {
    {"no end token", "ps_3_0\nmov oC0, c0\n", 1, -1, 0},
    {"a truncated instruction", "ps_3_0\nadd oC0, c0, c1\n", 2, -1, 0},
    {"a length past the stream", "ps_3_0\nmov oC0, c0\n", 0, 1, 0x0F000001u},
    {"a length shorter than the operands", "ps_3_0\nadd oC0, c0, c1\n", 0, 1, 0x02000002u},
    {"an unknown opcode", "ps_3_0\nmov oC0, c0\n", 0, 1, 0x02000010u},
    {"a comment past the stream", "ps_3_0\nmov oC0, c0\n", 0, 1, 0x7FFFFFFEu},
    {"vs float constant 256", "vs_3_0\nmov r0, c255\n", 0, 3, 0xA0E40100u},
    {"ps float constant 224", "ps_3_0\nmov r0, c0\n", 0, 3, 0xA0E400E0u},
    {"integer register 16", "ps_3_0\nrep i0\nendrep\n", 0, 2, 0xF0E40010u},
    {"bool register 16", "ps_3_0\nif b0\nendif\n", 0, 2, 0xE0E40810u},
    {"sampler 16", "ps_3_0\ndcl_2d s0\n", 0, 3, 0xA00F0810u},
    {"pixel input v10", "ps_3_0\ndcl_texcoord0 v0\n", 0, 3, 0x900F000Au},
    {"output o12", "vs_3_0\ndcl_texcoord0 o0\n", 0, 3, 0xE00F000Cu},
    {"temporary r32", "ps_3_0\nmov r0, c0\n", 0, 2, 0x800F0020u},
    {"a vertex-only instruction in a pixel shader", "ps_3_0\nmov r0, c0\n", 0, 1, 0x02000022u},
    {"an input used without a declaration", "ps_3_0\nmov oC0, v3\n", 0, -1, 0},
    {"an unclosed loop", "ps_3_0\nrep i0\n", 0, -1, 0},
    {"break outside a loop", "ps_3_0\nbreak\n", 0, -1, 0},
    {"a call to an undefined label", "ps_3_0\ncall l3\n", 0, -1, 0},
    {"a recursive subroutine", "ps_3_0\ncall l0\nret\nlabel l0\ncall l0\nret\n", 0, -1, 0},
    {"a source modifier the model lacks", "ps_3_0\nmov r0, c0\n", 0, 3, 0xA7E40000u},
    {"an empty write mask", "ps_3_0\nmov r0, c0\n", 0, 2, 0x80000000u},
    {"a wrong version", "ps_3_0\nmov r0, c0\n", 0, 0, 0xFFFF0200u},
    {"a register defined twice", "ps_3_0\ndef c3, 1, 2, 3, 4\ndef c3, 0, 0, 0, 0\n", 0, -1, 0},
};

class Sm3MalformedTest : public ::testing::TestWithParam<SMalformed> {};

// Applies one row's damage, then checks both the refusal and that a reason came with it, as
// decodeProgram promises.
TEST_P(Sm3MalformedTest, IsRefused) {
  const SMalformed& m = GetParam();
  std::vector<uint32_t> tokens = assembled(m.text);
  tokens.resize(tokens.size() - static_cast<size_t>(m.cut));
  if (m.patchAt >= 0) {
    // Fatal, because the write below would otherwise land outside the vector if a row's index were
    // wrong.
    ASSERT_LT(static_cast<size_t>(m.patchAt), tokens.size());
    tokens[static_cast<size_t>(m.patchAt)] = m.patch;
  }
  std::string error;
  EXPECT_FALSE(decodes(tokens, &error)) << m.name;
  EXPECT_FALSE(error.empty());
  // Every prefix of the stream is refused too, and none is read past.
  for (size_t n = 1; n < tokens.size(); ++n) {
    // A separate copy ends where the prefix ends, so the decoder cannot quietly pick up the tokens
    // that follow in the full stream. The loop stops short of the full length, which was checked
    // above.
    std::vector<uint32_t> prefix(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_FALSE(decodes(prefix)) << m.name << " cut to " << n;
  }
}

// Each row becomes a test of its own, so one failing stream does not hide the others.
INSTANTIATE_TEST_SUITE_P(Streams, Sm3MalformedTest, ::testing::ValuesIn(kMalformed));

// On a little-endian machine the first four bytes form a ps_3_0 version token, so the refusal must
// come from what follows: seven bytes are not a whole number of tokens. A null stream of size zero
// must be refused as well.
TEST(Sm3DecoderTest, RefusesBytesThatAreNoStream) {
  SProgram program;
  std::string error;
  const uint8_t bytes[7] = {0, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  EXPECT_FALSE(decodeProgram(bytes, sizeof(bytes), &program, &error));
  EXPECT_FALSE(decodeProgram(nullptr, 0, &program, &error));
}

// The recording device validates as the OpenGL device does: a malformed
// stream fails creation with kErrInvalidCall and the reason in the log.
TEST(Sm3DecoderTest, TheRecordingDeviceRefusesMalformedStreams) {
  // Installed before createRenderSystem, so that the system created next is the recording one.
  installRecordingRenderSystem();
  IRenderSystem* system = createRenderSystem(32);
  ASSERT_NE(system, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  // The intact stream is accepted first, which ties the later refusal to the one token removed.
  std::vector<uint32_t> good = assembled("vs_3_0\ndcl_position o0\nmov o0, c0\n");
  IRenderVertexShader* shader = nullptr;
  EXPECT_EQ(device->createVertexShader(good.data(), good.size() * 4, &shader), kResultOk);
  ASSERT_NE(shader, nullptr);
  shader->release();
  // Drops the end token and leaves the rest as it was.
  good.pop_back();
  // The old pointer was released above. Clearing it lets the check below show that a refused
  // creation hands out no shader.
  shader = nullptr;
  EXPECT_EQ(device->createVertexShader(good.data(), good.size() * 4, &shader), kErrInvalidCall);
  EXPECT_EQ(shader, nullptr);
  // Exactly one entry: the accepted stream must not have logged a refusal.
  EXPECT_EQ(g_recordingLog.count("refused token stream"), 1);
  device->release();
  system->release();
  uninstallRecordingRenderSystem();
}

// The OpenGL device refuses the same streams (kErrInvalidCall, the reason
// in glShaderLog) and never crashes on them.
TEST(Sm3DecoderTest, TheOpenGlDeviceRefusesMalformedStreams) {
  // Set before the system is created so that SDL can run without a display. The final 0 keeps a
  // driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  IRenderSystem* system = createGlRenderSystem(32);
  ASSERT_NE(system, nullptr);
  SPresentParams params = {};
  params.backBufferWidth = 8;
  params.backBufferHeight = 8;
  params.backBufferFormat = kFmtX8R8G8B8;
  params.windowed = 1;
  IRenderDevice* device = nullptr;
  ASSERT_EQ(system->createDevice(0, nullptr, 0, &params, &device), kResultOk);
  for (const SMalformed& m : kMalformed) {
    std::vector<uint32_t> tokens = assembled(m.text);
    tokens.resize(tokens.size() - static_cast<size_t>(m.cut));
    if (m.patchAt >= 0) {
      tokens[static_cast<size_t>(m.patchAt)] = m.patch;
    }
    IRenderPixelShader* pixel = nullptr;
    IRenderVertexShader* vertex = nullptr;
    // The high half of the version token picks the stage: 0xFFFE is a vertex shader and the rest
    // go to the pixel path, including the wrong-version row, whose token 0xFFFF0200 gives 0xFFFF.
    const HRESULT result = (tokens[0] >> 16) == 0xFFFE
                               ? device->createVertexShader(tokens.data(), tokens.size() * 4, &vertex)
                               : device->createPixelShader(tokens.data(), tokens.size() * 4, &pixel);
    EXPECT_EQ(result, kErrInvalidCall) << m.name;
    EXPECT_EQ(pixel, nullptr);
    EXPECT_EQ(vertex, nullptr);
    EXPECT_STRNE(glShaderLog(), "") << m.name;
  }
  device->release();
  system->release();
}

TEST(Sm3AssemblerTest, ReportsTheLineOfAnError) {
  std::vector<uint32_t> tokens;
  std::string error;
  EXPECT_FALSE(sm3_assembler::assemble("ps_3_0\nmov r0, c0\nfrob r0, c1\n", &tokens, &error));
  EXPECT_EQ(error, "line 3: unknown instruction \"frob\"");
  EXPECT_FALSE(sm3_assembler::assemble("ps_2_0\n", &tokens, &error));
  EXPECT_FALSE(sm3_assembler::assemble("ps_3_0\nadd r0, c0\n", &tokens, &error));
  // The destination counts as an operand: r0 and c0 make two, where add needs a destination and
  // two sources.
  EXPECT_EQ(error, "line 2: add takes 3 operands, not 2");
}

}  // namespace
