/*
 * Turns a decoded shader-model-3 program into GLSL text. Registers become GLSL globals, the
 * instructions become sm3Main and one function per label, and a generated main loads the inputs,
 * calls sm3Main and copies the results out. The instructions are translated first because doing so
 * records which temporaries, special registers and relative constants are used; the declarations
 * and main are then written from those records. Both stages take their varying names from
 * varyingName, which is what makes them link. The text uses the constant arrays (vc, pc and the
 * like) and fragColor without declaring them, so it is not a complete shader by itself.
 */
#include "sys/d3d9/sm3_glsl.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <set>

#include "sys/d3d9/sm3_tables.h"

namespace sm3 {

namespace {

// Indexed by component number 0 to 3, which masks, swizzles, address registers and predicates
// share.
const char kComponents[] = "xyzw";

// The attribute lets the compiler check the arguments against the format string.
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The buffer holds 511 characters and a terminator, and vsnprintf cuts longer text without an
// error. Whatever goes through one call, nested operand expressions included, has to stay below
// that.
std::string fmt(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  return text;
}

// Letters come out in x to w order: mask 0x5 gives "xz", and a zero mask gives an empty string.
std::string maskText(uint8_t mask) {
  std::string text;
  for (int32_t c = 0; c < 4; ++c) {
    if ((mask >> c & 1) != 0) {
      text += kComponents[c];
    }
  }
  return text;
}

// Slot i occupies bits 2i and 2i + 1. For 0x1B, slot 0 yields 3 (w) and slot 3 yields 0 (x).
uint8_t swizzleComponent(uint8_t swizzle, int32_t i) { return (swizzle >> (2 * i)) & 3; }

std::string swizzleText(uint8_t swizzle) {
  std::string text;
  for (int32_t i = 0; i < 4; ++i) {
    text += kComponents[swizzleComponent(swizzle, i)];
  }
  return text;
}

// For scalar comparisons in if, break and the like. The default case is what serves kCmpLe.
const char* comparisonOperator(uint8_t comparison) {
  switch (comparison) {
    case kCmpGt: return ">";
    case kCmpEq: return "==";
    case kCmpGe: return ">=";
    case kCmpLt: return "<";
    case kCmpNe: return "!=";
    default: return "<=";
  }
}

// The vector counterpart of comparisonOperator: GLSL's relational operators take scalars, so a
// per-component test that yields a bvec4 needs these functions.
const char* comparisonFunction(uint8_t comparison) {
  switch (comparison) {
    case kCmpGt: return "greaterThan";
    case kCmpEq: return "equal";
    case kCmpGe: return "greaterThanEqual";
    case kCmpLt: return "lessThan";
    case kCmpNe: return "notEqual";
    default: return "lessThanEqual";
  }
}

// Outputs a translated vertex shader declares whether or not it writes them, so a pixel shader
// reading one of these still finds a matching output, holding zero. Their order here is the order
// in which they enter STranslation::varyings.
const std::vector<SSemantic>& standardVaryings() {
  static const std::vector<SSemantic> standard = {
      {kUseTexCoord, 0}, {kUseTexCoord, 1}, {kUseTexCoord, 2}, {kUseTexCoord, 3},
      {kUseTexCoord, 4}, {kUseTexCoord, 5}, {kUseTexCoord, 6}, {kUseTexCoord, 7},
      {kUseColor, 0},    {kUseColor, 1},    {kUseFog, 0}};
  return standard;
}

// Fog 0 is a lone float while the other varyings are vec4. Both mains ask here, because an input
// and an output of different types would not link.
bool isFloatVarying(const SSemantic& s) { return s.usage == kUseFog && s.index == 0; }

// Good for a single run: the usage records and loop numbers gather as text is produced and are not
// reset. It keeps a reference to the program and pointers into its definitions, so the program
// must outlive it and stay unchanged.
class CTranslator {
 public:
  // Indexes definitions by type and number, and sampler types by number, so that operands can be
  // resolved while instructions are translated.
  CTranslator(const SProgram& program, AttributeNamer attributes)
      : m_program(program), m_attributes(attributes), m_pixel(program.pixel) {
    for (const SDefinition& d : program.definitions) {
      m_defined[d.type][d.number] = &d;
    }
    for (const SDeclaration& d : program.declarations) {
      if (d.type == kRegSampler) {
        m_samplerTypes[d.number] = d.textureType;
      }
    }
  }

  STranslation run(const std::vector<SSemantic>& extraOutputs) {
    STranslation out;
    // Must come before globals() and the mains, which read the records this call fills. Its text
    // is still placed after the globals, since GLSL wants names declared before use.
    std::string body = functions();
    std::string& g = out.glsl;
    g += "// translated shader-model-3 ";
    g += m_pixel ? "pixel shader\n" : "vertex shader\n";
    g += helpers();
    g += globals();
    g += body;
    g += m_pixel ? pixelMain(&out) : vertexMain(extraOutputs, &out);
    return out;
  }

 private:
  // ----- operands

  std::string relativeIndex(const SParam& p) const {
    // The loop register is a single integer, so it takes no component, unlike a0.
    if (p.relType == kRegLoop) {
      return "aL";
    }
    return std::string("a0.") + kComponents[p.relComponent];
  }

  // Null means the program does not define the constant itself, and the caller then reads the
  // uniform array instead.
  const SDefinition* defined(uint8_t type, uint32_t number) const {
    const auto byType = m_defined.find(type);
    if (byType == m_defined.end()) {
      return nullptr;
    }
    const auto found = byType->second.find(number);
    return found != byType->second.end() ? found->second : nullptr;
  }

  // The register a parameter names, offset by row (matrix rows).
  std::string registerText(const SParam& p, uint32_t row = 0) {
    // Matrix instructions read consecutive registers: with c4 as the matrix, rows 0 to 3 name c4
    // to c7.
    const uint32_t n = p.number + row;
    switch (p.type) {
      case kRegTemp:
        // Mentioning a temporary is what gets it declared, so a temporary named by another route
        // would be missing from globals().
        m_temps.insert(n);
        return fmt("r%u", n);
      case kRegInput:
        if (p.relative) {
          // The index is known only at run time, and GLSL leaves reads outside an array undefined,
          // so it is clamped to the last register.
          return fmt("v[clamp(%s + %u, 0, %u)]", relativeIndex(p).c_str(), n,
                     registerLimit(kRegInput, m_pixel) - 1);
        }
        return fmt("v[%u]", n);
      case kRegConst:
        if (p.relative) {
          // A run-time index may land on a constant the program defines itself, which is not in
          // the uniform array. The cRel function, emitted when this flag is set, sorts that out.
          m_relativeConstants = true;
          return fmt("cRel(%s + %u)", relativeIndex(p).c_str(), n);
        }
        // A definition in the program wins over the uniform of the same number.
        if (defined(kRegConst, n) != nullptr) {
          return fmt("d%u", n);
        }
        return fmt("%s[%u]", m_pixel ? "pc" : "vc", n);
      case kRegMisc:
        if (n == 0) {
          // Tells pixelMain to fill the register; the face flag below works the same way.
          m_usesPosition = true;
          return "vPosReg";
        }
        m_usesFace = true;
        return "vFaceReg";
      case kRegOutput:
        if (p.relative) {
          return fmt("o[clamp(%s + %u, 0, 11)]", relativeIndex(p).c_str(), n);
        }
        return fmt("o[%u]", n);
      case kRegColorOut:
        return "oC0";
      case kRegDepthOut:
        // gl_FragDepth is assigned only when this is set, so shaders that leave depth alone keep
        // the fixed-function value.
        m_writesDepth = true;
        return "oDepth";
      case kRegAddr:
        return "a0";
      case kRegPredicate:
        return "p0";
      default:
        return "vec4(0.0)";
    }
  }

  // The absolute value is taken before the sign is flipped. kSrcNot has no case here because it
  // belongs to bools and is handled in condition().
  std::string modified(const std::string& value, uint8_t modifier) const {
    switch (modifier) {
      case kSrcNeg: return "(-" + value + ")";
      case kSrcAbs: return "abs(" + value + ")";
      case kSrcAbsNeg: return "(-abs(" + value + "))";
      default: return value;
    }
  }

  // A float source as a vec4 (swizzled, modified).
  std::string source(const SParam& p, uint32_t row = 0) {
    // The swizzle is attached before the modifier wraps the text: -c[a0.z + 5].wzyx becomes
    // (-cRel(a0.z + 5).wzyx).
    std::string value = registerText(p, row);
    if (p.swizzle != kIdentitySwizzle) {
      value += "." + swizzleText(p.swizzle);
    }
    return modified(value, p.modifier);
  }

  // The first swizzled component of a float source, as a float.
  std::string scalar(const SParam& p) {
    // Instructions such as rcp and pow read one component; callers that need a vec4 spread the
    // result themselves.
    std::string value = registerText(p) + "." + kComponents[swizzleComponent(p.swizzle, 0)];
    return modified(value, p.modifier);
  }

  // A constant defined in the program has its own name; the others come from the stage's uniform
  // array.
  std::string intConstant(const SParam& p) const {
    if (defined(kRegConstInt, p.number) != nullptr) {
      return fmt("i%u", p.number);
    }
    return fmt("%s[%u]", m_pixel ? "pi" : "vi", p.number);
  }

  // A bool constant or a predicate component, as a bool.
  std::string condition(const SParam& p) const {
    std::string value;
    if (p.type == kRegPredicate) {
      value = std::string("p0.") + kComponents[swizzleComponent(p.swizzle, 0)];
    } else if (const SDefinition* d = defined(kRegConstBool, p.number)) {
      // A defined bool is folded into a literal, which is why globals() emits nothing for bool
      // definitions.
      value = d->value[0] != 0 ? "true" : "false";
    } else {
      // Bool uniforms are packed four to a vector: b13 is element 13 >> 2 = 3, component 13 & 3 =
      // 1.
      value = fmt("(%s[%u][%u] != 0)", m_pixel ? "pb" : "vb", p.number >> 2, p.number & 3);
    }
    return p.modifier == kSrcNot ? "!" + value : value;
  }

  // ----- instructions

  // Writes t (a vec4, ivec4 for a0, bvec4 for p0) to the destination under
  // its mask, saturation and predicate.
  std::string write(const SInstruction& in, const std::string& value, const char* type) {
    const SParam& d = in.dst;
    std::string target = registerText(d);
    // The whole value is computed into t first, so a register that is both source and destination
    // is read in full before a component of it changes. The braces let each instruction reuse the
    // name t.
    std::string text = fmt("  { %s t = %s;", type, value.c_str());
    // Address and predicate writes use integer and bool vectors, for which a clamp between floats
    // would not compile.
    if ((d.result & kModSaturate) != 0 && std::string(type) == "vec4") {
      text += " t = clamp(t, 0.0, 1.0);";
    }
    if (in.predicated) {
      // Each component has its own predicate bit, so the write is split up. The predicate's
      // swizzle is indexed by the destination component: "(!p0.y) add r31.w" gives "if (!p0.y)
      // r31.w = t.w;".
      for (int32_t c = 0; c < 4; ++c) {
        if ((d.mask >> c & 1) == 0) {
          continue;
        }
        std::string predicate =
            std::string("p0.") + kComponents[swizzleComponent(in.predicate.swizzle, c)];
        if (in.predicate.modifier == kSrcNot) {
          predicate = "!" + predicate;
        }
        text += fmt(" if (%s) %s.%c = t.%c;", predicate.c_str(), target.c_str(), kComponents[c],
                    kComponents[c]);
      }
    } else if (d.mask == 0xF) {
      text += fmt(" %s = t;", target.c_str());
    } else {
      const std::string m = maskText(d.mask);
      text += fmt(" %s.%s = t.%s;", target.c_str(), m.c_str(), m.c_str());
    }
    return text + " }\n";
  }

  // One dot product per row, with consecutive registers of the second source as rows. The flag
  // chooses four-component products or .xyz ones. Rows the instruction lacks become 0.0, so m3x2
  // yields two products and two zeros, and the destination mask decides what is stored.
  std::string matrix(const SInstruction& in, uint32_t rows, bool four) {
    const char* part = four ? "" : ".xyz";
    std::string value = "vec4(";
    for (uint32_t r = 0; r < 4; ++r) {
      if (r > 0) {
        value += ", ";
      }
      if (r < rows) {
        value += fmt("dot((%s)%s, (%s)%s)", source(in.sources[0]).c_str(), part,
                     source(in.sources[1], r).c_str(), part);
      } else {
        value += "0.0";
      }
    }
    return value + ")";
  }

  std::string texture(const SInstruction& in) {
    const SParam& sampler = in.sources[1];
    const auto type = m_samplerTypes.find(sampler.number);
    // A sampler with no recorded type is treated as 2D. Cube and volume lookups need three
    // coordinates where 2D takes two.
    const bool flat = type == m_samplerTypes.end() || type->second == kTex2D;
    const char* part = flat ? ".xy" : ".xyz";
    const std::string coord = "(" + source(in.sources[0]) + ")";
    const std::string s = fmt("s%u", sampler.number);
    std::string value;
    switch (in.opcode) {
      case kOpTexLdl:
        // The fourth coordinate component carries the level of detail.
        value = fmt("textureLod(%s, %s%s, %s.w)", s.c_str(), coord.c_str(), part, coord.c_str());
        break;
      case kOpTexLdd:
        value = fmt("textureGrad(%s, %s%s, (%s)%s, (%s)%s)", s.c_str(), coord.c_str(), part,
                    source(in.sources[2]).c_str(), part, source(in.sources[3]).c_str(), part);
        break;
      default:
        // The control bits tell three lookups apart: w as a divisor, w as a level bias, or w
        // ignored.
        if (in.control == kTexldProject) {
          value = fmt("texture(%s, %s%s / %s.w)", s.c_str(), coord.c_str(), part, coord.c_str());
        } else if (in.control == kTexldBias) {
          value = fmt("texture(%s, %s%s, %s.w)", s.c_str(), coord.c_str(), part, coord.c_str());
        } else {
          value = fmt("texture(%s, %s%s)", s.c_str(), coord.c_str(), part);
        }
        break;
    }
    // A swizzle on the sampler operand rearranges the fetched colour, not the coordinate.
    if (sampler.swizzle != kIdentitySwizzle) {
      value += "." + swizzleText(sampler.swizzle);
    }
    return value;
  }

  // Returns the GLSL for one instruction and updates the translator as it goes: operands are
  // recorded as used, and block instructions change the depth and the loop stack. Instructions
  // must therefore be passed once each, in program order.
  std::string instruction(const SInstruction& in) {
    const SParam* s = in.sources;
    switch (in.opcode) {
      case kOpNop: return "";
      case kOpMov: return write(in, source(s[0]), "vec4");
      case kOpAdd: return write(in, "(" + source(s[0]) + " + " + source(s[1]) + ")", "vec4");
      case kOpSub: return write(in, "(" + source(s[0]) + " - " + source(s[1]) + ")", "vec4");
      case kOpMul: return write(in, "(" + source(s[0]) + " * " + source(s[1]) + ")", "vec4");
      case kOpMad:
        return write(in, "(" + source(s[0]) + " * " + source(s[1]) + " + " + source(s[2]) + ")",
                     "vec4");
      case kOpRcp: return write(in, "vec4(sm3Rcp(" + scalar(s[0]) + "))", "vec4");
      case kOpRsq: return write(in, "vec4(sm3Rsq(" + scalar(s[0]) + "))", "vec4");
      case kOpDp3:
        return write(in, "vec4(dot((" + source(s[0]) + ").xyz, (" + source(s[1]) + ").xyz))",
                     "vec4");
      case kOpDp4: return write(in, "vec4(dot(" + source(s[0]) + ", " + source(s[1]) + "))", "vec4");
      case kOpMin: return write(in, "min(" + source(s[0]) + ", " + source(s[1]) + ")", "vec4");
      case kOpMax: return write(in, "max(" + source(s[0]) + ", " + source(s[1]) + ")", "vec4");
      case kOpSlt:
        // Converting a bvec4 to vec4 turns true into 1.0 and false into 0.0, which is the result
        // slt and sge ask for.
        return write(in, "vec4(lessThan(" + source(s[0]) + ", " + source(s[1]) + "))", "vec4");
      case kOpSge:
        return write(in, "vec4(greaterThanEqual(" + source(s[0]) + ", " + source(s[1]) + "))",
                     "vec4");
      case kOpExp:
      case kOpExpp: return write(in, "vec4(exp2(" + scalar(s[0]) + "))", "vec4");
      case kOpLog:
      case kOpLogp: return write(in, "vec4(sm3Log(" + scalar(s[0]) + "))", "vec4");
      case kOpLrp:
        // A factor of 0 gives the third source and 1 gives the second: 0.25 with 8 and 4 gives
        // 0.25 * (8 - 4) + 4 = 5.
        return write(in, "(" + source(s[0]) + " * (" + source(s[1]) + " - " + source(s[2]) +
                             ") + " + source(s[2]) + ")", "vec4");
      case kOpFrc: return write(in, "fract(" + source(s[0]) + ")", "vec4");
      // In the opcode names the first digit is the width of the dot product and the second the
      // number of rows, hence 4 rows and no fourth component for m3x4.
      case kOpM4x4: return write(in, matrix(in, 4, true), "vec4");
      case kOpM4x3: return write(in, matrix(in, 3, true), "vec4");
      case kOpM3x4: return write(in, matrix(in, 4, false), "vec4");
      case kOpM3x3: return write(in, matrix(in, 3, false), "vec4");
      case kOpM3x2: return write(in, matrix(in, 2, false), "vec4");
      case kOpPow:
        return write(in, "vec4(sm3Pow(" + scalar(s[0]) + ", " + scalar(s[1]) + "))", "vec4");
      case kOpCrs:
        return write(in, "vec4(cross((" + source(s[0]) + ").xyz, (" + source(s[1]) + ").xyz), 0.0)",
                     "vec4");
      case kOpSgn: return write(in, "sign(" + source(s[0]) + ")", "vec4");
      case kOpAbs: return write(in, "abs(" + source(s[0]) + ")", "vec4");
      case kOpNrm: return write(in, "sm3Nrm(" + source(s[0]) + ")", "vec4");
      case kOpSinCos: {
        // Cosine goes to x and sine to y.
        const std::string x = scalar(s[0]);
        return write(in, "vec4(cos(" + x + "), sin(" + x + "), 0.0, 0.0)", "vec4");
      }
      case kOpCmp:
        // mix with a bvec4 takes its second argument where the test is true, so the sources appear
        // swapped: components of the first source at or above zero select the second source, the
        // rest the third.
        return write(in, "mix(" + source(s[2]) + ", " + source(s[1]) + ", greaterThanEqual(" +
                             source(s[0]) + ", vec4(0.0)))", "vec4");
      case kOpDp2Add:
        return write(in, "vec4(dot((" + source(s[0]) + ").xy, (" + source(s[1]) + ").xy) + " +
                             scalar(s[2]) + ")", "vec4");
      case kOpDsx: return write(in, "dFdx(" + source(s[0]) + ")", "vec4");
      case kOpDsy: return write(in, "dFdy(" + source(s[0]) + ")", "vec4");
      // Rounds to the nearest integer, halves upward: 2.5 becomes 3 and -1.5 becomes -1.
      case kOpMova: return write(in, "ivec4(floor(" + source(s[0]) + " + 0.5))", "ivec4");
      case kOpSetp:
        return write(in, std::string(comparisonFunction(in.control)) + "(" + source(s[0]) + ", " +
                             source(s[1]) + ")", "bvec4");
      case kOpTex:
      case kOpTexLdl:
      case kOpTexLdd: return write(in, texture(in), "vec4");
      case kOpTexKill:
        // The operand sits in the destination slot but is read, so it bypasses write(). One
        // negative component among x, y and z is enough to discard.
        return "  if (any(lessThan(" + registerText(in.dst) + ".xyz, vec3(0.0)))) discard;\n";
      case kOpIf: return indent() + "if (" + condition(s[0]) + ") {\n" + open();
      case kOpIfc:
        return indent() + "if (" + scalar(s[0]) + " " + comparisonOperator(in.control) + " " +
               scalar(s[1]) + ") {\n" + open();
      case kOpElse: close(); return indent() + "} else {\n" + open();
      case kOpEndIf: close(); return indent() + "}\n";
      case kOpRep: {
        // Numbers are not reused within a shader, so nested loops get distinct counters.
        const uint32_t k = m_nextLoop++;
        std::string text = indent() + fmt("for (int k%u = 0; k%u < clamp(%s.x, 0, 255); ++k%u) {\n",
                                          k, k, intConstant(s[0]).c_str(), k);
        // A rep loop does not touch aL and has nothing to restore. The placeholder keeps the stack
        // level with the nesting, so that an enclosing loop finds its own number on top.
        m_loops.push_back(~0u);
        return text + open();
      }
      case kOpEndRep: close(); m_loops.pop_back(); return indent() + "}\n";
      case kOpLoop: {
        const uint32_t k = m_nextLoop++;
        // The extra brace gives the saved aL and the loop constant a scope of their own. The
        // constant holds count, start and step in x, y and z: (3, 10, 2) runs with aL at 10, 12
        // and 14.
        std::string text = indent() + fmt("{ int save%u = aL; ivec4 lp%u = %s; aL = lp%u.y;\n", k, k,
                                          intConstant(s[1]).c_str(), k);
        text += indent() + fmt("for (int k%u = 0; k%u < clamp(lp%u.x, 0, 255); ++k%u, aL += lp%u.z) {\n",
                               k, k, k, k, k);
        m_loops.push_back(k);
        return text + open();
      }
      case kOpEndLoop: {
        close();
        // The number pushed by the matching loop names the variable to restore. The text closes
        // the for first and then the outer scope, so aL is also put back after a break.
        const uint32_t k = m_loops.empty() ? 0 : m_loops.back();
        if (!m_loops.empty()) {
          m_loops.pop_back();
        }
        return indent() + fmt("} aL = save%u; }\n", k);
      }
      case kOpBreak: return indent() + "break;\n";
      case kOpBreakc:
        return indent() + "if (" + scalar(s[0]) + " " + comparisonOperator(in.control) + " " +
               scalar(s[1]) + ") break;\n";
      case kOpBreakp: return indent() + "if (" + condition(s[0]) + ") break;\n";
      case kOpCall: return indent() + fmt("sm3Label%u();\n", s[0].number);
      case kOpCallNz:
        return indent() + "if (" + condition(s[1]) + ") " + fmt("sm3Label%u();\n", s[0].number);
      case kOpRet: return indent() + "return;\n";
      // Ends the function in progress and starts the label's own. Code before the first label thus
      // stays in sm3Main, and functions() supplies the last closing brace.
      case kOpLabel: return fmt("}\nvoid sm3Label%u() {\n", s[0].number);
      default: return "";
    }
  }

  std::string indent() const { return std::string(2 + 2 * m_depth, ' '); }
  // Returns an empty string so that it can sit at the end of a concatenation. The depth affects
  // nothing but the indentation of the text.
  std::string open() {
    ++m_depth;
    return "";
  }
  void close() {
    // The depth is unsigned and would wrap to a huge indent if it dropped below zero.
    if (m_depth > 0) {
      --m_depth;
    }
  }

  // ----- the text around the instructions

  std::string functions() {
    std::string prototypes;
    // Labels get prototypes ahead of the bodies because a call may come before the label it names,
    // and GLSL requires a declaration first.
    std::string text = "void sm3Main() {\n";
    for (const SInstruction& in : m_program.code) {
      if (in.opcode == kOpLabel) {
        prototypes += fmt("void sm3Label%u();\n", in.sources[0].number);
      }
      text += instruction(in);
    }
    return prototypes + text + "}\n";
  }

  // GLSL leaves division by zero and the log or inverse root of zero undefined, so those cases are
  // spelled out: rcp and rsq give infinity, log the lowest finite float. Nrm multiplies by the
  // largest finite float, which leaves a zero xyz at zero, and scales w by the same factor. The
  // bit patterns stand in for literals GLSL does not have.
  std::string helpers() const {
    return "float sm3Rcp(float x) {\n"
           "  return x == 1.0 ? 1.0 : x == 0.0 ? uintBitsToFloat(0x7F800000u) : 1.0 / x;\n"
           "}\n"
           "float sm3Rsq(float x) {\n"
           "  float v = abs(x);\n"
           "  return v == 1.0 ? 1.0 : v == 0.0 ? uintBitsToFloat(0x7F800000u) : inversesqrt(v);\n"
           "}\n"
           "float sm3Log(float x) {\n"
           "  float v = abs(x);\n"
           "  return v != 0.0 ? log2(v) : -uintBitsToFloat(0x7F7FFFFFu);\n"
           "}\n"
           "float sm3Pow(float a, float b) { return exp2(b * log2(abs(a))); }\n"
           "vec4 sm3Nrm(vec4 v) {\n"
           "  float f = dot(v.xyz, v.xyz);\n"
           "  return v * (f != 0.0 ? inversesqrt(f) : uintBitsToFloat(0x7F7FFFFFu));\n"
           "}\n";
  }

  std::string globals() {
    std::string text;
    for (const auto& sampler : m_samplerTypes) {
      const char* type = sampler.second == kTexCube     ? "samplerCube"
                         : sampler.second == kTexVolume ? "sampler3D"
                                                        : "sampler2D";
      text += fmt("uniform %s s%u;\n", type, sampler.first);
    }
    for (const SDefinition& d : m_program.definitions) {
      if (d.type == kRegConst) {
        // Written as bits so that the value reaches the shader exactly, with no rounding through
        // decimal text: 4.0 appears as 0x40800000u.
        text += fmt("const vec4 d%u = vec4(uintBitsToFloat(0x%08Xu), uintBitsToFloat(0x%08Xu), "
                    "uintBitsToFloat(0x%08Xu), uintBitsToFloat(0x%08Xu));\n",
                    d.number, d.value[0], d.value[1], d.value[2], d.value[3]);
      } else if (d.type == kRegConstInt) {
        // int() of an unsigned value keeps its bits, so a step of -1 stored as 0xFFFFFFFF comes
        // back as -1.
        text += fmt("const ivec4 i%u = ivec4(int(0x%08Xu), int(0x%08Xu), int(0x%08Xu), "
                    "int(0x%08Xu));\n",
                    d.number, d.value[0], d.value[1], d.value[2], d.value[3]);
      }
    }
    if (m_relativeConstants) {
      text += "vec4 cRel(int i) {\n";
      std::set<uint32_t> seen;
      // Defined constants are tested before the uniform array, the same precedence as for a fixed
      // index. Indexes outside the register range read as zero.
      for (const SDefinition& d : m_program.definitions) {
        if (d.type == kRegConst && seen.insert(d.number).second) {
          text += fmt("  if (i == %u) return d%u;\n", d.number, d.number);
        }
      }
      text += fmt("  return i >= 0 && i < %u ? %s[i] : vec4(0.0);\n}\n",
                  registerLimit(kRegConst, m_pixel), m_pixel ? "pc" : "vc");
    }
    // Starting at zero gives a defined value to a temporary that is read before it is written.
    for (uint32_t t : m_temps) {
      text += fmt("vec4 r%u = vec4(0.0);\n", t);
    }
    text += fmt("vec4 v[%u];\n", registerLimit(kRegInput, m_pixel));
    if (m_pixel) {
      text += "vec4 oC0 = vec4(0.0);\nvec4 oDepth = vec4(0.0);\n";
      text += "vec4 vPosReg = vec4(0.0);\nvec4 vFaceReg = vec4(0.0);\n";
    } else {
      text += "vec4 o[12];\nivec4 a0 = ivec4(0);\n";
    }
    text += "int aL = 0;\nbvec4 p0 = bvec4(false);\n";
    return text;
  }

  // Builds the declarations, input loads, zeroing and output copies as separate strings, because
  // one pass over the declarations feeds several of them. They are joined at the end in the order
  // GLSL needs.
  std::string vertexMain(const std::vector<SSemantic>& extraOutputs, STranslation* out) {
    std::string decl;
    std::string text = "void main() {\n  for (int i = 0; i < 12; ++i) o[i] = vec4(0.0);\n";
    // Inputs the caller supplies no attribute for keep this default, with w at 1.
    text += "  for (int i = 0; i < 16; ++i) v[i] = vec4(0.0, 0.0, 0.0, 1.0);\n";
    std::set<std::string> attributes;
    std::set<SSemantic> written;
    std::string copies;
    bool position = false;
    for (const SDeclaration& d : m_program.declarations) {
      if (d.type == kRegInput) {
        // Null from the namer, or no namer, leaves the register at its default.
        const char* name = m_attributes != nullptr ? m_attributes(d.usage, d.usageIndex) : nullptr;
        if (name != nullptr) {
          // Two registers may map to one attribute: it is declared once but loaded into both.
          if (attributes.insert(name).second) {
            decl += fmt("in vec4 %s;\n", name);
          }
          text += fmt("  v[%u] = %s;\n", d.number, name);
        }
      } else if (d.type == kRegOutput) {
        const SSemantic s{d.usage, d.usageIndex};
        const std::string m = maskText(d.mask);
        // Point size and fog are single floats, so they take the first component the declaration
        // covers; a mask of .y reads y.
        const char first = m.empty() ? 'x' : m[0];
        // Position with another index falls through to the last branch and becomes an ordinary
        // varying.
        if (d.usage == kUsePosition && d.usageIndex == 0) {
          copies += fmt("  gl_Position = o[%u];\n", d.number);
          position = true;
        } else if (d.usage == kUsePSize) {
          copies += fmt("  gl_PointSize = o[%u].%c;\n", d.number, first);
        } else if (isFloatVarying(s)) {
          written.insert(s);
          copies += fmt("  vFog = o[%u].%c;\n", d.number, first);
        } else {
          written.insert(s);
          copies += fmt("  %s.%s = o[%u].%s;\n", varyingName(s).c_str(), m.c_str(), d.number,
                        m.c_str());
        }
      }
    }
    std::set<SSemantic> declared;
    std::string zeros;
    // A semantic can appear in more than one of the three lists below. The set ensures that it is
    // declared, zeroed and reported once.
    auto declare = [&](const SSemantic& s) {
      if (!declared.insert(s).second) {
        return;
      }
      const std::string name = varyingName(s);
      decl += fmt("out %s %s;\n", isFloatVarying(s) ? "float" : "vec4", name.c_str());
      zeros += fmt("  %s = %s;\n", name.c_str(), isFloatVarying(s) ? "0.0" : "vec4(0.0)");
      out->varyings.push_back(s);
    };
    for (const SSemantic& s : standardVaryings()) {
      declare(s);
    }
    for (const SSemantic& s : written) {
      declare(s);
    }
    for (const SSemantic& s : extraOutputs) {
      declare(s);
    }
    text += "  sm3Main();\n";
    // Without a declared position the built-in output would be undefined, so it gets a fixed
    // value.
    if (!position) {
      text += "  gl_Position = vec4(0.0, 0.0, 0.0, 1.0);\n";
    }
    // The zeros must precede the copies: a copy under a partial mask such as .xy then leaves zero
    // in z and w instead of undefined values.
    return decl + text + zeros + copies + "}\n";
  }

  std::string pixelMain(STranslation* out) {
    std::string decl;
    std::string text = "void main() {\n  for (int i = 0; i < 10; ++i) v[i] = vec4(0.0);\n";
    std::set<SSemantic> declared;
    for (const SDeclaration& d : m_program.declarations) {
      if (d.type == kRegInput) {
        const SSemantic s{d.usage, d.usageIndex};
        const std::string name = varyingName(s);
        // Two registers may read the same varying, which can be declared just once.
        if (declared.insert(s).second) {
          decl += fmt("in %s %s;\n", isFloatVarying(s) ? "float" : "vec4", name.c_str());
          out->varyings.push_back(s);
        }
        // Fog arrives as a float and is widened so that the masked assignment below works on it as
        // on the others.
        const std::string value = isFloatVarying(s) ? "vec4(vFog, 0.0, 0.0, 0.0)" : name;
        if (d.mask == 0xF) {
          text += fmt("  v[%u] = %s;\n", d.number, value.c_str());
        } else {
          const std::string m = maskText(d.mask);
          // Writing under the mask lets two declarations share a register, one filling .xy and the
          // other .zw, without overwriting each other.
          text += fmt("  v[%u].%s = (%s).%s;\n", d.number, m.c_str(), value.c_str(), m.c_str());
        }
      }
    }
    if (m_usesPosition) {
      // gl_FragCoord lies on pixel centres, so the first pixel is at 0.5; subtracting a half gives
      // the whole numbers that vPos holds.
      text += "  vPosReg = vec4(gl_FragCoord.xy - 0.5, 0.0, 0.0);\n";
    }
    if (m_usesFace) {
      text += "  vFaceReg = vec4(gl_FrontFacing ? 1.0 : -1.0);\n";
    }
    text += "  sm3Main();\n  fragColor = oC0;\n";
    if (m_writesDepth) {
      text += "  gl_FragDepth = oDepth.x;\n";
    }
    return decl + text + "}\n";
  }

  const SProgram& m_program;
  AttributeNamer m_attributes;
  bool m_pixel;
  // Register type, then number. The pointers lead into m_program.definitions.
  std::map<uint8_t, std::map<uint32_t, const SDefinition*>> m_defined;
  std::map<uint32_t, uint8_t> m_samplerTypes;
  // Filled by registerText and read by globals(), as are the flags below by their own consumers.
  std::set<uint32_t> m_temps;
  bool m_relativeConstants = false;
  bool m_usesPosition = false;
  bool m_usesFace = false;
  bool m_writesDepth = false;
  uint32_t m_depth = 0;
  uint32_t m_nextLoop = 0;
  // One entry per open rep or loop, innermost last.
  std::vector<uint32_t> m_loops;
};

}  // namespace

// Part of the contract between the stages: a vertex output and a pixel input meet by this name, so
// a change here has to serve both.
std::string varyingName(const SSemantic& semantic) {
  switch (semantic.usage) {
    case kUseTexCoord: return fmt("vTexCoord%u", semantic.index);
    case kUseColor: return fmt("vColor%u", semantic.index);
    case kUseFog:
      return semantic.index == 0 ? std::string("vFog") : fmt("vFog%u", semantic.index);
    default: {
      std::string name = usageName(semantic.usage);
      // Capitalises the first letter, which relies on usageName returning non-empty text that
      // starts in lower case; "normal" with index 0 would give vNormal0.
      name[0] = static_cast<char>(name[0] - 'a' + 'A');
      return fmt("v%s%u", name.c_str(), semantic.index);
    }
  }
}

// The extra outputs are meant for vertex shaders and are dropped for a pixel program, whose
// varyings are its own declared inputs.
STranslation translateProgram(const SProgram& program, AttributeNamer attributes,
                              const std::vector<SSemantic>& extraOutputs) {
  CTranslator translator(program, attributes);
  return translator.run(program.pixel ? std::vector<SSemantic>() : extraOutputs);
}

// When decoding fails the translation is left untouched and error holds the decoder's reason.
bool translateStream(const void* stream, size_t size, AttributeNamer attributes,
                     STranslation* translation, std::string* error) {
  SProgram program;
  if (!decodeProgram(stream, size, &program, error)) {
    return false;
  }
  *translation = translateProgram(program, attributes);
  return true;
}

}  // namespace sm3
