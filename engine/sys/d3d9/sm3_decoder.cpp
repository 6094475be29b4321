/*
 * Turns a shader model 3 byte stream into an SProgram, or refuses it with one error text.
 * decodeProgram packs the bytes into tokens and checks the version; the decoder then walks the
 * stream instruction by instruction, giving each a reader bounded by its stated length.
 * Declarations, definitions and ordinary instructions go to separate lists of the program, while
 * side tables collect declared registers, open blocks, labels and calls. Checks that need the
 * whole stream, such as undeclared registers, missing labels and recursion, wait for the end
 * token. A failing check writes the error and returns false, and its callers pass that up.
 */
#include "sys/d3d9/sm3_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "sys/d3d9/sm3_tables.h"

namespace sm3 {

namespace {

// Loops nest at most this deep (rep and loop together), everything at most
// kMaxDepth.
constexpr size_t kMaxLoopDepth = 4;
constexpr size_t kMaxDepth = 32;

// Returns false in every case, so a check can set the error and leave in one statement. Text
// beyond 255 characters is cut. The arguments are variadic, so their types must match the format
// exactly.
bool refuse(std::string* error, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  *error = text;
  return false;
}

const char* typeName(uint32_t type) {
  switch (type) {
    case kRegTemp: return "r";
    case kRegInput: return "v";
    case kRegConst: return "c";
    case kRegAddr: return "a";
    case kRegOutput: return "o";
    case kRegConstInt: return "i";
    case kRegColorOut: return "oC";
    case kRegDepthOut: return "oDepth";
    case kRegSampler: return "s";
    case kRegConstBool: return "b";
    case kRegLoop: return "aL";
    case kRegMisc: return "misc";
    case kRegLabel: return "l";
    case kRegPredicate: return "p";
    default: return "?";
  }
}

// The tokens of one instruction: reads stop at its stated end.
struct SReader {
  // Held by reference, so the vector must outlive the reader. The end index is exclusive and must
  // not exceed the vector's size, because next checks only against end.
  const std::vector<uint32_t>& tokens;
  size_t pos;
  size_t end;
  bool next(uint32_t* token) {
    if (pos >= end) {
      return false;
    }
    *token = tokens[pos++];
    return true;
  }
};

// Good for one run: the tables below fill up while decoding and are not reset.
class CDecoder {
 public:
  CDecoder(const std::vector<uint32_t>& tokens, SProgram* program, std::string* error)
      : m_tokens(tokens), m_program(program), m_error(error) {}

  bool run() {
    // The caller has made sure that there are at least two tokens and that the first is one of the
    // two versions, so anything but pixel means vertex.
    m_program->pixel = m_tokens[0] == kPixelVersion;
    size_t pos = 1;
    for (;;) {
      if (pos >= m_tokens.size()) {
        return refuse(m_error, "the stream has no end token");
      }
      const uint32_t token = m_tokens[pos];
      const uint32_t opcode = token & 0xFFFF;
      // Tokens after this one; pos is below the size here, so the subtraction can't wrap. With 10
      // tokens and pos 7 it gives 2.
      const size_t left = m_tokens.size() - pos - 1;
      // The low 16 bits alone mark an end token, but the whole token must match. Decoding stops
      // here, whatever follows.
      if (opcode == 0xFFFF) {
        if (token != kEndToken) {
          return refuse(m_error, "malformed end token %08X", token);
        }
        break;
      }
      if (opcode == kCommentOpcode) {
        // A comment's length has 15 bits, an instruction's only 4, so comments must be handled
        // before the general length is read.
        const uint32_t length = (token >> 16) & 0x7FFF;
        if ((token & kParamBit) != 0 || length > left) {
          return refuse(m_error, "comment of %u tokens runs past the stream", length);
        }
        pos += 1 + length;
        continue;
      }
      if ((token & kParamBit) != 0) {
        return refuse(m_error, "parameter token %08X where an instruction belongs", token);
      }
      if ((token & ((1u << 29) | (1u << 30))) != 0) {
        return refuse(m_error, "instruction %08X sets reserved bits", token);
      }
      const SOpcodeInfo* info = findOpcode(opcode);
      if (info == nullptr) {
        return refuse(m_error, "unknown opcode %u", opcode);
      }
      // Bit 0 of stages stands for vertex shaders, bit 1 for pixel shaders.
      if ((info->stages & (m_program->pixel ? 2 : 1)) == 0) {
        return refuse(m_error, "%s is not a %s shader instruction", info->name,
                      m_program->pixel ? "pixel" : "vertex");
      }
      // Counts the operand tokens, without the instruction token itself.
      const uint32_t length = (token >> kLengthShift) & 0xF;
      if (length > left) {
        return refuse(m_error, "%s of %u tokens runs past the stream", info->name, length);
      }
      // An instruction at 5 with length 3 has its operands at 6 to 8 and its end at 9, where the
      // next one starts.
      SReader reader{m_tokens, pos + 1, pos + 1 + length};
      if (!instruction(*info, token, &reader)) {
        return false;
      }
      // Only too few operands can show up here: one that needs more tokens than stated has already
      // failed as truncated.
      if (reader.pos != reader.end) {
        return refuse(m_error, "%s states %u tokens but its operands take %u", info->name, length,
                      unsigned(reader.pos - pos - 1));
      }
      pos = reader.end;
    }
    return finish();
  }

 private:
  bool truncated(const char* name) { return refuse(m_error, "%s is truncated", name); }

  // Checks the run of extent registers starting at number; a limit of 0 means that this stage
  // lacks the type. With a limit of 256, number 254 and extent 4 end at 258, so the error names
  // register 257, the last one needed.
  bool registerNumber(uint32_t type, uint32_t number, uint32_t extent = 1) {
    const uint32_t limit = registerLimit(type, m_program->pixel);
    if (limit == 0) {
      return refuse(m_error, "register type %u is not available here", type);
    }
    if (number + extent > limit) {
      return refuse(m_error, "%s%u is beyond the %u registers of its kind", typeName(type),
                    number + extent - 1, limit);
    }
    return true;
  }

  // Reads the extra token that follows a parameter with the relative bit. Only an address or loop
  // register available in this stage may serve as index, and its number must be 0.
  bool relative(SReader* reader, SParam* param) {
    uint32_t token = 0;
    if (!reader->next(&token)) {
      return truncated("relative address");
    }
    const uint32_t type = registerTypeOf(token);
    if ((token & kParamBit) == 0 || (type != kRegAddr && type != kRegLoop) ||
        (token & 0x7FF) != 0 || registerLimit(type, m_program->pixel) == 0) {
      return refuse(m_error, "malformed relative address token %08X", token);
    }
    param->relative = true;
    param->relType = static_cast<uint8_t>(type);
    // Two bits pick the component that holds the index: 0 is x, 3 is w.
    param->relComponent = static_cast<uint8_t>((token >> 16) & 3);
    return true;
  }

  // Splits a destination token: number in bits 0 to 10, write mask in 16 to 19, result modifier in
  // 20 to 23, shift in 24 to 27. It checks the encoding and that the register exists; whether the
  // instruction may write it is left to destinationClass.
  bool destination(SReader* reader, SParam* param, const char* name) {
    uint32_t token = 0;
    if (!reader->next(&token)) {
      return truncated(name);
    }
    if ((token & kParamBit) == 0) {
      return refuse(m_error, "%s: %08X is not a parameter token", name, token);
    }
    param->type = static_cast<uint8_t>(registerTypeOf(token));
    param->number = static_cast<uint16_t>(token & 0x7FF);
    param->mask = static_cast<uint8_t>((token >> 16) & 0xF);
    param->result = static_cast<uint8_t>((token >> 20) & 0xF);
    if (((token >> 24) & 0xF) != 0 || (param->result & 8) != 0) {
      return refuse(m_error, "%s: shift or result modifier the model lacks", name);
    }
    if (param->mask == 0) {
      return refuse(m_error, "%s: empty write mask", name);
    }
    // The address token comes directly after its parameter, so it must be consumed before any
    // other operand is read.
    if ((token & kRelativeBit) != 0 && !relative(reader, param)) {
      return false;
    }
    return registerNumber(param->type, param->number);
  }

  bool source(SReader* reader, SParam* param, const char* name) {
    uint32_t token = 0;
    if (!reader->next(&token)) {
      return truncated(name);
    }
    if ((token & kParamBit) == 0) {
      return refuse(m_error, "%s: %08X is not a parameter token", name, token);
    }
    param->type = static_cast<uint8_t>(registerTypeOf(token));
    param->number = static_cast<uint16_t>(token & 0x7FF);
    // Two bits per component, x lowest: 0xE4 reads as 0, 1, 2, 3 and leaves the components in
    // their places.
    param->swizzle = static_cast<uint8_t>((token >> 16) & 0xFF);
    param->modifier = static_cast<uint8_t>((token >> 24) & 0xF);
    const uint8_t m = param->modifier;
    if (m != kSrcNone && m != kSrcNeg && m != kSrcAbs && m != kSrcAbsNeg && m != kSrcNot) {
      return refuse(m_error, "%s: source modifier %u the model lacks", name, m);
    }
    if ((token & kRelativeBit) != 0 && !relative(reader, param)) {
      return false;
    }
    // With relative addressing this checks the base number only, as the index is not known until
    // the shader runs.
    return registerNumber(param->type, param->number);
  }

  // Applies the rules for a float operand that source has already read. Extent is above 1 when a
  // matrix instruction reads consecutive registers.
  bool floatSource(const SParam& p, const char* name, uint32_t extent) {
    const bool pixel = m_program->pixel;
    const bool ok = p.type == kRegTemp || p.type == kRegInput || p.type == kRegConst ||
                    (p.type == kRegMisc && pixel);
    if (!ok || p.modifier == kSrcNot) {
      return refuse(m_error, "%s: %s%u is no float source", name, typeName(p.type), p.number);
    }
    // Constants take either index register, inputs only the loop register.
    if (p.relative && !(p.type == kRegConst || (p.type == kRegInput && p.relType == kRegLoop))) {
      return refuse(m_error, "%s: %s%u can't be addressed relatively", name, typeName(p.type),
                    p.number);
    }
    if (!p.relative && !registerNumber(p.type, p.number, extent)) {
      return false;
    }
    return true;
  }

  // Matches a parsed source with its kind letter from the opcode table. An unlisted letter leaves
  // ok false and is refused. Outside float operands, the one modifier accepted is "not", on a bool
  // or predicate.
  bool operandSource(char kind, const SParam& p, const char* name, uint32_t extent) {
    if (kind == 'f') {
      return floatSource(p, name, extent);
    }
    bool ok = false;
    switch (kind) {
      case 's': ok = p.type == kRegSampler; break;
      case 'i': ok = p.type == kRegConstInt; break;
      case 'b': ok = p.type == kRegConstBool || p.type == kRegPredicate; break;
      case 'l': ok = p.type == kRegLabel; break;
      case 'L': ok = p.type == kRegLoop; break;
      default: break;
    }
    if (!ok || p.relative) {
      return refuse(m_error, "%s: %s%u does not fit the operand", name, typeName(p.type), p.number);
    }
    if (p.modifier != kSrcNone && !(kind == 'b' && p.modifier == kSrcNot)) {
      return refuse(m_error, "%s: modifier on %s%u", name, typeName(p.type), p.number);
    }
    return true;
  }

  // The counterpart of operandSource for the destination slot. Kind 'k' is the only one that
  // admits an input register there, and only vertex outputs may be indexed, by the loop register.
  bool destinationClass(char kind, const SParam& p, const char* name) {
    const bool pixel = m_program->pixel;
    bool ok = false;
    switch (kind) {
      case 'f':
        ok = p.type == kRegTemp || (p.type == kRegOutput && !pixel) ||
             ((p.type == kRegColorOut || p.type == kRegDepthOut) && pixel);
        break;
      case 'a': ok = p.type == kRegAddr; break;
      case 'p': ok = p.type == kRegPredicate; break;
      case 'k': ok = p.type == kRegTemp || p.type == kRegInput; break;
      default: break;
    }
    if (!ok) {
      return refuse(m_error, "%s: %s%u can't be written here", name, typeName(p.type), p.number);
    }
    if (p.relative && !(p.type == kRegOutput && p.relType == kRegLoop)) {
      return refuse(m_error, "%s: %s%u can't be addressed relatively", name, typeName(p.type),
                    p.number);
    }
    return true;
  }

  // How many consecutive registers the second source of a matrix instruction covers; 1 for other
  // opcodes.
  static uint32_t matrixRows(uint16_t opcode) {
    switch (opcode) {
      case kOpM4x4: case kOpM3x4: return 4;
      case kOpM4x3: case kOpM3x3: return 3;
      case kOpM3x2: return 2;
      default: return 1;
    }
  }

  bool instruction(const SOpcodeInfo& info, uint32_t token, SReader* reader) {
    // Declarations and definitions have token layouts of their own and go to their own lists, so
    // they don't appear in the program's code.
    switch (info.opcode) {
      case kOpDcl: return declaration(reader);
      case kOpDef: case kOpDefI: case kOpDefB: return definition(info.opcode, reader);
      default: break;
    }
    SInstruction in;
    in.opcode = info.opcode;
    in.control = static_cast<uint8_t>((token >> 16) & 0xFF);
    in.predicated = (token & kPredicatedBit) != 0;
    // The control bits mean a comparison for some opcodes and a lookup form for texld; for the
    // rest they must be 0.
    if (info.comparison) {
      if (comparisonName(in.control) == nullptr) {
        return refuse(m_error, "%s: comparison %u unknown", info.name, in.control);
      }
    } else if (info.opcode == kOpTex) {
      if (in.control > kTexldBias) {
        return refuse(m_error, "texld: form %u unknown", in.control);
      }
    } else if (in.control != 0) {
      return refuse(m_error, "%s: controls %02X the instruction lacks", info.name, in.control);
    }
    // A predicate needs a destination whose write it can control.
    if (in.predicated && (info.dst == 0 || info.dst == 'k')) {
      return refuse(m_error, "%s can't be predicated", info.name);
    }
    if (info.dst != 0) {
      in.hasDst = true;
      if (!destination(reader, &in.dst, info.name) || !destinationClass(info.dst, in.dst, info.name)) {
        return false;
      }
      // sincos can write only x and y, crs only x, y and z. A sincos mask of 7 leaves 4 after the
      // test and is refused.
      if ((info.opcode == kOpSinCos && (in.dst.mask & ~3) != 0) ||
          (info.opcode == kOpCrs && (in.dst.mask & ~7) != 0)) {
        return refuse(m_error, "%s: write mask %X the instruction can't write", info.name,
                      in.dst.mask);
      }
    }
    // The predicate's token lies between the destination and the sources, so this step can't move.
    if (in.predicated) {
      if (!source(reader, &in.predicate, info.name)) {
        return false;
      }
      if (in.predicate.type != kRegPredicate || in.predicate.relative ||
          (in.predicate.modifier != kSrcNone && in.predicate.modifier != kSrcNot)) {
        return refuse(m_error, "%s: the predicate must be p0 or !p0", info.name);
      }
    }
    const char* kinds = info.sources;
    in.sourceCount = 0;
    for (size_t i = 0; kinds[i] != 0; ++i) {
      SParam& p = in.sources[i];
      if (!source(reader, &p, info.name)) {
        return false;
      }
      // An m4x4 whose second source is c10 also reads c11 to c13, and all four must exist.
      const uint32_t extent = i == 1 ? matrixRows(info.opcode) : 1;
      if (!operandSource(kinds[i], p, info.name, extent)) {
        return false;
      }
      in.sourceCount = static_cast<uint8_t>(i + 1);
    }
    // Must follow the source loop, because labels and calls take their number from the first
    // source.
    if (!flow(in, info)) {
      return false;
    }
    m_program->code.push_back(in);
    return true;
  }

  // Reads the usage token, then the register it describes. The usage token's fields depend on the
  // register type, so they are decoded only after the register is known.
  bool declaration(SReader* reader) {
    uint32_t usageToken = 0;
    if (!reader->next(&usageToken)) {
      return truncated("dcl");
    }
    if ((usageToken & kParamBit) == 0) {
      return refuse(m_error, "dcl: malformed usage token %08X", usageToken);
    }
    SParam p;
    if (!destination(reader, &p, "dcl")) {
      return false;
    }
    if (p.relative || (p.result & ~(kModPartial | kModCentroid)) != 0) {
      return refuse(m_error, "dcl: malformed register");
    }
    SDeclaration d;
    d.type = p.type;
    d.number = p.number;
    d.mask = p.mask;
    switch (p.type) {
      case kRegInput:
      case kRegOutput:
        d.usage = static_cast<uint8_t>(usageToken & 0xF);
        // A usage token of 80030005 gives usage 5 with index 3.
        d.usageIndex = static_cast<uint8_t>((usageToken >> 16) & 0xF);
        if (d.usage >= kUsageCount) {
          return refuse(m_error, "dcl: usage %u unknown", d.usage);
        }
        break;
      case kRegSampler: {
        d.textureType = static_cast<uint8_t>((usageToken >> 27) & 0xF);
        if (d.textureType != kTex2D && d.textureType != kTexCube && d.textureType != kTexVolume) {
          return refuse(m_error, "dcl: sampler type %u unknown", d.textureType);
        }
        // A sampler may be declared once only; a repeated input or output just sets its bit again
        // and adds another declaration.
        if ((m_samplers >> d.number & 1) != 0) {
          return refuse(m_error, "dcl: s%u declared twice", d.number);
        }
        m_samplers |= 1u << d.number;
        break;
      }
      // These registers are recorded without a bit, since used doesn't ask for their declaration.
      case kRegMisc:
        break;
      default:
        return refuse(m_error, "dcl: %s%u can't be declared", typeName(p.type), p.number);
    }
    if (p.type == kRegInput) {
      m_inputs |= 1u << d.number;
    } else if (p.type == kRegOutput) {
      m_outputs |= 1u << d.number;
    }
    m_program->declarations.push_back(d);
    return true;
  }

  // Stores the constant's value tokens as raw bits, without converting floats: four for def and
  // defi, one for defb.
  bool definition(uint16_t opcode, SReader* reader) {
    SParam p;
    if (!destination(reader, &p, "def")) {
      return false;
    }
    const uint8_t want = opcode == kOpDef ? kRegConst : opcode == kOpDefI ? kRegConstInt
                                                                          : kRegConstBool;
    if (p.type != want || p.relative) {
      return refuse(m_error, "def: %s%u is the wrong register", typeName(p.type), p.number);
    }
    // The number has at most 11 bits, so type and number can't overlap in the key. A failed insert
    // means the register already has a value.
    if (!m_defined.insert(uint32_t(p.type) << 16 | p.number).second) {
      return refuse(m_error, "%s%u defined twice", typeName(p.type), p.number);
    }
    SDefinition d;
    d.type = p.type;
    d.number = p.number;
    const int32_t count = opcode == kOpDefB ? 1 : 4;
    for (int32_t i = 0; i < count; ++i) {
      if (!reader->next(&d.value[i])) {
        return truncated("def");
      }
    }
    m_program->definitions.push_back(d);
    return true;
  }

  // Nesting of if, rep and loop; functions begin at labels.
  bool flow(const SInstruction& in, const SOpcodeInfo& info) {
    // Keeps one letter per open block in m_stack: 'i' for if, 'e' for if after its else, 'r' for
    // rep, 'l' for loop. Opcodes without a case pass unchanged.
    switch (in.opcode) {
      case kOpIf:
      case kOpIfc:
        return push('i', info.name);
      case kOpElse:
        if (m_stack.empty() || m_stack.back() != 'i') {
          return refuse(m_error, "else without if");
        }
        // Changing the letter makes a second else in the same block fail, while endif accepts both
        // letters.
        m_stack.back() = 'e';
        return true;
      case kOpEndIf:
        if (m_stack.empty() || (m_stack.back() != 'i' && m_stack.back() != 'e')) {
          return refuse(m_error, "endif without if");
        }
        m_stack.pop_back();
        return true;
      case kOpRep:
        return push('r', info.name);
      case kOpLoop:
        return push('l', info.name);
      case kOpEndRep:
      case kOpEndLoop: {
        const char want = in.opcode == kOpEndRep ? 'r' : 'l';
        if (m_stack.empty() || m_stack.back() != want) {
          return refuse(m_error, "%s without its loop", info.name);
        }
        m_stack.pop_back();
        return true;
      }
      case kOpBreak:
      case kOpBreakc:
      case kOpBreakp:
        // Searches the whole stack rather than its top, since a break usually sits in an if within
        // the loop.
        for (char c : m_stack) {
          if (c == 'r' || c == 'l') {
            return true;
          }
        }
        return refuse(m_error, "%s outside a loop", info.name);
      case kOpLabel: {
        if (!m_stack.empty()) {
          return refuse(m_error, "label inside a block");
        }
        const uint16_t label = in.sources[0].number;
        if (!m_functions.emplace(label, std::set<uint16_t>()).second) {
          return refuse(m_error, "label l%u defined twice", label);
        }
        // Calls from here to the next label belong to this function; those before the first label
        // belong to main.
        m_function = label;
        return true;
      }
      case kOpCall:
      case kOpCallNz:
        // The target may be defined further on, so finish checks that it exists.
        m_calls[m_function].insert(in.sources[0].number);
        return true;
      default:
        return true;
    }
  }

  // Opens a block if both depth limits allow it. The new block counts itself: with four loops
  // open, a fifth gives 5 and is refused, while an if leaves the count at 4 and passes.
  bool push(char kind, const char* name) {
    size_t loops = kind == 'r' || kind == 'l' ? 1 : 0;
    for (char c : m_stack) {
      loops += c == 'r' || c == 'l' ? 1 : 0;
    }
    if (m_stack.size() >= kMaxDepth || loops > kMaxLoopDepth) {
      return refuse(m_error, "%s nests too deep", name);
    }
    m_stack.push_back(kind);
    return true;
  }

  // Tells whether an operand's register was declared. A relative operand passes, because its final
  // register is unknown here; types other than input, output and sampler need no declaration.
  bool used(const SParam& p) {
    if (p.relative) {
      return true;
    }
    if ((p.type == kRegInput && (m_inputs >> p.number & 1) == 0) ||
        (p.type == kRegOutput && (m_outputs >> p.number & 1) == 0) ||
        (p.type == kRegSampler && (m_samplers >> p.number & 1) == 0)) {
      return refuse(m_error, "%s%u is used without a declaration", typeName(p.type), p.number);
    }
    return true;
  }

  // A call reaches itself through this function: GLSL has no recursion.
  bool recursive(int32_t function, std::set<int32_t>* path) {
    // The path holds the functions on the current call chain, so a failed insert means the chain
    // has come back to one of them.
    if (!path->insert(function).second) {
      return true;
    }
    // Looking up a function without calls adds an empty entry to m_calls. The outer levels are
    // still iterating over their own sets, which stay valid because a std::map doesn't move its
    // elements.
    for (uint16_t callee : m_calls[function]) {
      if (recursive(callee, path)) {
        return true;
      }
    }
    // Leaving the path again lets two functions call the same third one without this being taken
    // for recursion.
    path->erase(function);
    return false;
  }

  // Runs once the end token is reached, so a declaration or label may come later in the stream
  // than its use.
  bool finish() {
    if (!m_stack.empty()) {
      return refuse(m_error, "a block is not closed at the end");
    }
    for (const SInstruction& in : m_program->code) {
      if ((in.hasDst && !used(in.dst))) {
        return false;
      }
      for (uint8_t i = 0; i < in.sourceCount; ++i) {
        if (!used(in.sources[i])) {
          return false;
        }
      }
    }
    for (const auto& entry : m_calls) {
      for (uint16_t callee : entry.second) {
        if (m_functions.count(callee) == 0) {
          return refuse(m_error, "call to l%u, which is not defined", callee);
        }
      }
    }
    std::set<int32_t> path;
    // Starts from main; the loop below starts from each label too, to find cycles in functions
    // that main doesn't reach.
    if (recursive(-1, &path)) {
      return refuse(m_error, "a subroutine calls itself");
    }
    for (const auto& entry : m_functions) {
      path.clear();
      if (recursive(entry.first, &path)) {
        return refuse(m_error, "a subroutine calls itself");
      }
    }
    return true;
  }

  const std::vector<uint32_t>& m_tokens;
  SProgram* m_program;
  std::string* m_error;
  std::vector<char> m_stack;
  // One bit per register number in each of these three masks, so the limits for these types must
  // not exceed 32.
  uint32_t m_inputs = 0;
  uint32_t m_outputs = 0;
  uint32_t m_samplers = 0;
  // Registers that already have a def, keyed by type in the upper half and number in the lower.
  std::set<uint32_t> m_defined;
  int32_t m_function = -1;  ///< -1 main, else the label
  std::map<int32_t, std::set<uint16_t>> m_functions;
  // Call graph: from the calling function, -1 for main, to the labels it calls.
  std::map<int32_t, std::set<uint16_t>> m_calls;
};

}  // namespace

// On failure the program is left empty and error holds the reason; on success error is not
// touched.
bool decodeProgram(const void* stream, size_t size, SProgram* program, std::string* error) {
  *program = SProgram();
  // The shortest stream is 8 bytes, a version token and an end token.
  if (stream == nullptr || size < 8 || size % 4 != 0) {
    return refuse(error, "a stream of %zu bytes is no token stream", size);
  }
  const auto* bytes = static_cast<const uint8_t*>(stream);
  std::vector<uint32_t> tokens(size / 4);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const uint8_t* b = bytes + 4 * i;
    // Putting the bytes together one by one, lowest first, works for any alignment and host byte
    // order: 00 03 FF FF becomes FFFF0300.
    tokens[i] = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  }
  if (tokens[0] != kVertexVersion && tokens[0] != kPixelVersion) {
    return refuse(error, "version token %08X is not vs_3_0 or ps_3_0", tokens[0]);
  }
  CDecoder decoder(tokens, program, error);
  // Decoding fills the program as it goes, so a refusal can leave part of it behind; it is reset
  // before returning.
  if (!decoder.run()) {
    *program = SProgram();
    return false;
  }
  return true;
}

}  // namespace sm3
