#pragma once

// Decodes and validates a shader-model-3 token stream (sys/d3d9/sm3_tables.h)
// into declarations, definitions and instructions. On Direct3D the runtime
// validated these streams; here this is the only validator: every token is
// read within the stream and within its instruction's stated length, every
// register number checked against its stage's limit, every operand against
// the classes its instruction takes, and the control flow against its
// nesting, before anything is translated.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sm3 {

struct SParam {
  uint8_t type = 0;       ///< ERegisterType
  uint16_t number = 0;
  uint8_t mask = 0xF;     ///< destinations: write mask, bit 0 x
  uint8_t swizzle = 0xE4; ///< sources: two bits a component, x first
  uint8_t modifier = 0;   ///< sources: ESourceModifier
  uint8_t result = 0;     ///< destinations: EResultModifier bits
  bool relative = false;  ///< indexed by relType/relComponent
  uint8_t relType = 0;    ///< kRegAddr or kRegLoop
  uint8_t relComponent = 0;
};

struct SInstruction {
  uint16_t opcode = 0;
  uint8_t control = 0;  ///< bits 16-23 of the instruction token
  bool predicated = false;
  SParam predicate;
  bool hasDst = false;
  SParam dst;
  uint8_t sourceCount = 0;
  SParam sources[4];
};

struct SDeclaration {
  uint8_t type = 0;  ///< kRegInput, kRegOutput, kRegSampler or kRegMisc
  uint16_t number = 0;
  uint8_t usage = 0;
  uint8_t usageIndex = 0;
  uint8_t mask = 0xF;
  uint8_t textureType = 0;  ///< samplers: ETextureType
};

struct SDefinition {
  uint8_t type = 0;  ///< kRegConst, kRegConstInt or kRegConstBool
  uint16_t number = 0;
  uint32_t value[4] = {};  ///< float bits, integers, or the bool in value[0]
};

struct SProgram {
  bool pixel = false;
  std::vector<SDeclaration> declarations;
  std::vector<SDefinition> definitions;
  std::vector<SInstruction> code;
};

/// Decodes size bytes of stream. False with the reason in error (never
/// empty) when the stream is malformed or uses what the table lacks.
bool decodeProgram(const void* stream, size_t size, SProgram* program, std::string* error);

}  // namespace sm3
