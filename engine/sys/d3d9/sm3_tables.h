#pragma once

// The shader-model-3 token format (vs_3_0 and ps_3_0 streams as the content
// tools compile material shaders): token layout, register types, declaration
// usages and the instruction table that both the decoder and the assembler
// read. Whatever the table does not list is refused, never guessed.

#include <cstdint>
#include <string_view>

namespace sm3 {

constexpr uint32_t kVertexVersion = 0xFFFE0300u;
constexpr uint32_t kPixelVersion = 0xFFFF0300u;
constexpr uint32_t kEndToken = 0x0000FFFFu;
constexpr uint16_t kCommentOpcode = 0xFFFE;

// Instruction token: opcode in bits 0-15, controls in 16-23, the count of
// tokens that follow in 24-27, predication in bit 28; bit 31 clear.
constexpr uint32_t kLengthShift = 24;
constexpr uint32_t kPredicatedBit = 1u << 28;
// Parameter tokens: bit 31 set, register number in bits 0-10, register type
// split over bits 28-30 (low three bits) and 11-12 (high two), relative
// addressing in bit 13; destinations carry the write mask in 16-19 and
// result modifiers in 20-23, sources the swizzle in 16-23 and the source
// modifier in 24-27.
constexpr uint32_t kParamBit = 0x80000000u;
constexpr uint32_t kRelativeBit = 1u << 13;
constexpr uint32_t kIdentitySwizzle = 0xE4;

inline uint32_t registerTypeOf(uint32_t token) {
  return ((token >> 28) & 7) | ((token >> 8) & 0x18);
}
inline uint32_t registerToken(uint32_t type, uint32_t number) {
  return kParamBit | ((type & 7) << 28) | ((type & 0x18) << 8) | (number & 0x7FF);
}

enum ERegisterType : uint8_t {
  kRegTemp = 0,
  kRegInput = 1,
  kRegConst = 2,
  kRegAddr = 3,
  kRegOutput = 6,
  kRegConstInt = 7,
  kRegColorOut = 8,
  kRegDepthOut = 9,
  kRegSampler = 10,
  kRegConstBool = 14,
  kRegLoop = 15,
  kRegMisc = 17,
  kRegLabel = 18,
  kRegPredicate = 19,
};

/// How many registers of a type a vertex (pixel false) or pixel shader has;
/// 0 for a type the stage does not have.
uint32_t registerLimit(uint32_t type, bool pixel);

enum EResultModifier : uint8_t { kModSaturate = 1, kModPartial = 2, kModCentroid = 4 };
enum ESourceModifier : uint8_t { kSrcNone = 0, kSrcNeg = 1, kSrcAbs = 11, kSrcAbsNeg = 12, kSrcNot = 13 };

// Declaration usages (the dcl token's bits 0-3, usage index in 16-19).
enum EUsage : uint8_t {
  kUsePosition = 0, kUseBlendWeight, kUseBlendIndices, kUseNormal, kUsePSize, kUseTexCoord,
  kUseTangent, kUseBinormal, kUseTessFactor, kUsePositionT, kUseColor, kUseFog, kUseDepth,
  kUseSample,
};
constexpr uint32_t kUsageCount = 14;
const char* usageName(uint32_t usage);  ///< "texcoord"; null beyond the table

// Sampler declarations: texture type in bits 27-30 of the dcl token.
enum ETextureType : uint8_t { kTex2D = 2, kTexCube = 3, kTexVolume = 4 };

// Comparisons of ifc, breakc and setp (controls, bits 16-18).
enum EComparison : uint8_t { kCmpGt = 1, kCmpEq = 2, kCmpGe = 3, kCmpLt = 4, kCmpNe = 5, kCmpLe = 6 };
const char* comparisonName(uint32_t comparison);  ///< "gt"; null for another value

// texld's controls: projective and bias forms.
enum : uint8_t { kTexldPlain = 0, kTexldProject = 1, kTexldBias = 2 };

enum EOpcode : uint16_t {
  kOpNop = 0, kOpMov = 1, kOpAdd = 2, kOpSub = 3, kOpMad = 4, kOpMul = 5, kOpRcp = 6, kOpRsq = 7,
  kOpDp3 = 8, kOpDp4 = 9, kOpMin = 10, kOpMax = 11, kOpSlt = 12, kOpSge = 13, kOpExp = 14,
  kOpLog = 15, kOpLrp = 18, kOpFrc = 19, kOpM4x4 = 20, kOpM4x3 = 21, kOpM3x4 = 22, kOpM3x3 = 23,
  kOpM3x2 = 24, kOpCall = 25, kOpCallNz = 26, kOpLoop = 27, kOpRet = 28, kOpEndLoop = 29,
  kOpLabel = 30, kOpDcl = 31, kOpPow = 32, kOpCrs = 33, kOpSgn = 34, kOpAbs = 35, kOpNrm = 36,
  kOpSinCos = 37, kOpRep = 38, kOpEndRep = 39, kOpIf = 40, kOpIfc = 41, kOpElse = 42,
  kOpEndIf = 43, kOpBreak = 44, kOpBreakc = 45, kOpMova = 46, kOpDefB = 47, kOpDefI = 48,
  kOpTexKill = 65, kOpTex = 66, kOpExpp = 78, kOpLogp = 79, kOpDef = 81, kOpCmp = 88,
  kOpDp2Add = 90, kOpDsx = 91, kOpDsy = 92, kOpTexLdd = 93, kOpSetp = 94, kOpTexLdl = 95,
  kOpBreakp = 96,
};

// Operand classes of the instruction table. Destinations: 'f' a float
// register written under a mask, 'a' the address register, 'p' the
// predicate, 'k' a register read through a destination token (texkill).
// Sources: 'f' a float register, 's' a sampler, 'i' an integer constant,
// 'b' a bool constant or the predicate, 'l' a label, 'L' the loop register.
struct SOpcodeInfo {
  uint16_t opcode;
  const char* name;  ///< assembly mnemonic
  char dst;          ///< destination class, 0 for none
  const char* sources;
  uint8_t stages;    ///< 1 vertex, 2 pixel, 3 both
  bool comparison;   ///< the controls hold a comparison
};
/// The table entry of an opcode; null for one the table does not list
/// (declarations and definitions are listed, comments and end are not).
const SOpcodeInfo* findOpcode(uint32_t opcode);
/// By mnemonic ("texldl"); null when unknown.
const SOpcodeInfo* findOpcodeByName(std::string_view name);

}  // namespace sm3
