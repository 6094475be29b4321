/*
 * Answers questions about shader instructions, registers, usages and comparisons from constant
 * tables. Both opcode searches scan the same array and return a pointer into it, so the result
 * stays valid for the whole run and must not be freed. The other functions turn a number into a
 * register count or a name. Nothing here changes after start-up, and unknown input gives null or,
 * for register counts, 0, which callers have to check.
 */
#include "sys/d3d9/sm3_tables.h"

namespace sm3 {

namespace {

// Stage bits: kBoth is kVs | kPs, so a stage can be tested with a mask.
constexpr uint8_t kVs = 1;
constexpr uint8_t kPs = 2;
constexpr uint8_t kBoth = 3;

// The first character is the destination kind, 0 for none, and the string has a letter per source:
// texldd's "fsff" is coordinate, sampler and two gradients. dcl and the def family show no
// operands here although they take some, so they need handling of their own. The final flag is set
// on the three rows that carry a comparison.
constexpr SOpcodeInfo kOpcodes[] = {
    {kOpNop, "nop", 0, "", kBoth, false},
    {kOpMov, "mov", 'f', "f", kBoth, false},
    {kOpAdd, "add", 'f', "ff", kBoth, false},
    {kOpSub, "sub", 'f', "ff", kBoth, false},
    {kOpMad, "mad", 'f', "fff", kBoth, false},
    {kOpMul, "mul", 'f', "ff", kBoth, false},
    {kOpRcp, "rcp", 'f', "f", kBoth, false},
    {kOpRsq, "rsq", 'f', "f", kBoth, false},
    {kOpDp3, "dp3", 'f', "ff", kBoth, false},
    {kOpDp4, "dp4", 'f', "ff", kBoth, false},
    {kOpMin, "min", 'f', "ff", kBoth, false},
    {kOpMax, "max", 'f', "ff", kBoth, false},
    {kOpSlt, "slt", 'f', "ff", kBoth, false},
    {kOpSge, "sge", 'f', "ff", kBoth, false},
    {kOpExp, "exp", 'f', "f", kBoth, false},
    {kOpLog, "log", 'f', "f", kBoth, false},
    {kOpLrp, "lrp", 'f', "fff", kBoth, false},
    {kOpFrc, "frc", 'f', "f", kBoth, false},
    {kOpM4x4, "m4x4", 'f', "ff", kBoth, false},
    {kOpM4x3, "m4x3", 'f', "ff", kBoth, false},
    {kOpM3x4, "m3x4", 'f', "ff", kBoth, false},
    {kOpM3x3, "m3x3", 'f', "ff", kBoth, false},
    {kOpM3x2, "m3x2", 'f', "ff", kBoth, false},
    {kOpCall, "call", 0, "l", kBoth, false},
    {kOpCallNz, "callnz", 0, "lb", kBoth, false},
    {kOpLoop, "loop", 0, "Li", kBoth, false},
    {kOpRet, "ret", 0, "", kBoth, false},
    {kOpEndLoop, "endloop", 0, "", kBoth, false},
    {kOpLabel, "label", 0, "l", kBoth, false},
    {kOpDcl, "dcl", 0, "", kBoth, false},
    {kOpPow, "pow", 'f', "ff", kBoth, false},
    {kOpCrs, "crs", 'f', "ff", kBoth, false},
    {kOpSgn, "sgn", 'f', "fff", kVs, false},
    {kOpAbs, "abs", 'f', "f", kBoth, false},
    {kOpNrm, "nrm", 'f', "f", kBoth, false},
    {kOpSinCos, "sincos", 'f', "f", kBoth, false},
    {kOpRep, "rep", 0, "i", kBoth, false},
    {kOpEndRep, "endrep", 0, "", kBoth, false},
    {kOpIf, "if", 0, "b", kBoth, false},
    {kOpIfc, "ifc", 0, "ff", kBoth, true},
    {kOpElse, "else", 0, "", kBoth, false},
    {kOpEndIf, "endif", 0, "", kBoth, false},
    {kOpBreak, "break", 0, "", kBoth, false},
    {kOpBreakc, "breakc", 0, "ff", kBoth, true},
    {kOpMova, "mova", 'a', "f", kVs, false},
    {kOpDefB, "defb", 0, "", kBoth, false},
    {kOpDefI, "defi", 0, "", kBoth, false},
    {kOpTexKill, "texkill", 'k', "", kPs, false},
    {kOpTex, "texld", 'f', "fs", kPs, false},
    {kOpExpp, "expp", 'f', "f", kBoth, false},
    {kOpLogp, "logp", 'f', "f", kBoth, false},
    {kOpDef, "def", 0, "", kBoth, false},
    {kOpCmp, "cmp", 'f', "fff", kBoth, false},
    {kOpDp2Add, "dp2add", 'f', "fff", kPs, false},
    {kOpDsx, "dsx", 'f', "f", kPs, false},
    {kOpDsy, "dsy", 'f', "f", kPs, false},
    {kOpTexLdd, "texldd", 'f', "fsff", kPs, false},
    {kOpSetp, "setp", 'p', "ff", kBoth, true},
    {kOpTexLdl, "texldl", 'f', "fs", kBoth, false},
    {kOpBreakp, "breakp", 0, "b", kBoth, false},
};

// Indexed by usage number, so the order is part of the meaning.
const char* const kUsageNames[kUsageCount] = {
    "position", "blendweight", "blendindices", "normal", "psize",  "texcoord", "tangent",
    "binormal", "tessfactor",  "positiont",    "color",  "fog",    "depth",    "sample"};

// Comparisons are numbered from 1; slot 0 is a placeholder.
const char* const kComparisonNames[7] = {nullptr, "gt", "eq", "ge", "lt", "ne", "le"};

}  // namespace

// Gives how many registers of a type a stage has, so valid numbers end one below it: 16 samplers
// are s0 to s15. 0 means that the stage lacks the type or the type is unknown.
uint32_t registerLimit(uint32_t type, bool pixel) {
  switch (type) {
    case kRegTemp:
      return 32;
    case kRegInput:
      return pixel ? 10 : 16;
    case kRegConst:
      return pixel ? 224 : 256;
    case kRegAddr:
      return pixel ? 0 : 1;
    case kRegOutput:
      return pixel ? 0 : 12;
    case kRegConstInt:
    case kRegConstBool:
    case kRegSampler:
      return 16;
    case kRegColorOut:
    case kRegDepthOut:
      return pixel ? 1 : 0;
    case kRegLoop:
    case kRegPredicate:
      return 1;
    case kRegMisc:
      return pixel ? 2 : 0;
    case kRegLabel:
      return 2048;
    default:
      return 0;
  }
}

const char* usageName(uint32_t usage) {
  return usage < kUsageCount ? kUsageNames[usage] : nullptr;
}

const char* comparisonName(uint32_t comparison) {
  // The range check comes before the lookup, since 7 or more would read past the array.
  return comparison >= 1 && comparison <= 6 ? kComparisonNames[comparison] : nullptr;
}

const SOpcodeInfo* findOpcode(uint32_t opcode) {
  for (const SOpcodeInfo& info : kOpcodes) {
    if (info.opcode == opcode) {
      return &info;
    }
  }
  return nullptr;
}

// Matches the whole name, case included. Suffixed forms such as "mov_sat" or "break_ge" find
// nothing, so a caller must split off the suffix first, and for a comparison look up "breakc" or
// "ifc".
const SOpcodeInfo* findOpcodeByName(std::string_view name) {
  for (const SOpcodeInfo& info : kOpcodes) {
    if (name == info.name) {
      return &info;
    }
  }
  return nullptr;
}

}  // namespace sm3
