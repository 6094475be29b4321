/*
 * Reads an effect written as text with @ directives, builds GLSL shaders from it and drives its
 * passes on a render device. parseEffect turns the preprocessed text into a description,
 * effectShaderText puts a macro for each parameter ahead of a shader's body, and createEffect
 * compiles and links the result. At run time the setters write into a register block in memory and
 * widen a dirty range; beginPass sends the whole block to the device, commitChanges just the
 * changes. Calls must nest as begin, beginPass, endPass, end, with the technique chosen before
 * begin.
 */
#include "sys/d3d9/effect.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "sys/d3d9/gl_device.h"

const char* const kCompiledEffectMark = "// compiled effect";

namespace {

// Limit on the four-float registers that the parameters of one effect share; textures are counted
// separately.
constexpr uint32_t kMaxEffectRegisters = 256;
constexpr uint32_t kMaxArrayLength = 256;

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream stream(line);
  std::string word;
  while (stream >> word) out.push_back(word);
  return out;
}

// Accepts plain decimal digits, with no sign or space. The limit of nine digits keeps the largest
// value, 999999999, within 32 bits, so the conversion cannot overflow. On failure value is left as
// it was.
bool parseCount(const std::string& text, uint32_t* value) {
  if (text.empty() || text.size() > 9) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  *value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

// A linear search over the ids, run while an effect is parsed; passes then store the id and need
// no name lookup when drawn.
bool renderStateByName(const std::string& name, uint32_t* state) {
  for (uint32_t id = 0; id < kRenderStateCount; ++id) {
    if (name == renderStateName(id)) {
      *state = id;
      return true;
    }
  }
  return false;
}

// Names end up in #define lines, so they must be plain identifiers. An empty name is refused too,
// which parseEffect relies on to detect a pass without a shader.
bool isName(const std::string& text) {
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) {
    return false;
  }
  for (char c : text) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

}  // namespace

// Works line by line, with block telling whether a line belongs to a shader body or is a
// directive. Shader names in passes are checked after the last line, so a technique may stand
// before the shaders it uses. On failure the description may be partly filled and must not be
// used.
bool parseEffect(const std::string& text, SEffectDescription* effect, std::string* errors) {
  *effect = SEffectDescription{};
  errors->clear();
  enum { kOutside, kShared, kVertex, kPixel } block = kOutside;
  // Points at the string that receives the lines of the open block. Shaders are added to their
  // list only outside a block, so the list cannot move the string while it is being filled.
  std::string* body = nullptr;
  int32_t lineNumber = 0;
  // Returns false so that callers can write return fail(...). The line number counts lines of the
  // text passed in; for the checks after the loop it is the number of the last line.
  auto fail = [&](const std::string& message) {
    *errors = "effect(" + std::to_string(lineNumber) + "): error: " + message + "\n";
    return false;
  };
  // Textures and register parameters share one list and therefore one set of names, as both become
  // macros in the same shader text.
  auto nameTaken = [&](const std::string& name) {
    for (const auto& p : effect->parameters) {
      if (p.name == name) return true;
    }
    return false;
  };

  std::istringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    ++lineNumber;
    size_t first = line.find_first_not_of(" \t\r");
    bool directive = first != std::string::npos && line[first] == '@';
    if (block != kOutside) {
      // The line has a non-blank character here, so words gives at least one entry and [0] is
      // valid.
      if (directive && words(line.substr(first))[0] == "@end") {
        block = kOutside;
        continue;
      }
      if (directive) return fail("directive inside a shader block");
      *body += line + "\n";
      continue;
    }
    if (!directive) {
      // Preprocessor lines outside the blocks are kept for the head of each shader; other text
      // there is ignored.
      if (first != std::string::npos && line[first] == '#') effect->preamble += line + "\n";
      continue;
    }
    std::vector<std::string> w = words(line.substr(first));
    const std::string& d = w[0];
    if (d == "@parameter") {
      if (w.size() < 3 || w.size() > 4) return fail("@parameter needs a type and a name");
      SEffectDescription::SParameter p{};
      p.name = w[2];
      if (!isName(p.name) || nameTaken(p.name)) return fail("bad or repeated parameter " + p.name);
      if (w[1] == "float") p.type = kEffectFloat;
      else if (w[1] == "float2") p.type = kEffectFloat2;
      else if (w[1] == "float3") p.type = kEffectFloat3;
      else if (w[1] == "float4") p.type = kEffectFloat4;
      else if (w[1] == "float4x4") p.type = kEffectMatrix;
      else return fail("unknown parameter type " + w[1]);
      // An explicit length of 0 is refused because count 0 marks a parameter that is not an array.
      // A length of 1 is still an array and is addressed with an index.
      if (w.size() == 4 && (!parseCount(w[3], &p.count) || p.count == 0 || p.count > kMaxArrayLength)) {
        return fail("bad array length " + w[3]);
      }
      // Each element starts a new register even if it is a single float: float[3] takes 3
      // registers and float4x4[3] takes 12.
      uint32_t perElement = p.type == kEffectMatrix ? 4 : 1;
      p.registers = perElement * (p.count == 0 ? 1 : p.count);
      p.register_ = effect->registerCount;
      // Compared with the room left, which cannot wrap as registerCount never passes the limit.
      // With 250 registers used, a float4x4[2] needs 8, finds 6 and is refused.
      if (p.registers > kMaxEffectRegisters - effect->registerCount) {
        return fail("parameters need more than 256 registers");
      }
      effect->registerCount += p.registers;
      effect->parameters.push_back(p);
    } else if (d == "@texture") {
      if (w.size() != 2 || !isName(w[1]) || nameTaken(w[1])) return fail("bad @texture");
      if (effect->samplerCount >= kMaxSamplers) return fail("more than 16 textures");
      // For a texture the register field holds its sampler number, counted from 0 in order of
      // declaration and independent of the float registers.
      effect->parameters.push_back({w[1], kEffectTexture, 0, effect->samplerCount++, 0});
    } else if (d == "@shared") {
      if (w.size() != 1) return fail("bad @shared");
      block = kShared;
      // The lines are appended, so several @shared blocks join into one text in file order.
      body = &effect->shared;
    } else if (d == "@vertex" || d == "@pixel") {
      if (w.size() != 2 || !isName(w[1])) return fail("bad " + d);
      // Vertex and pixel shaders are kept in separate lists, so one of each may have the same
      // name.
      auto& list = d == "@vertex" ? effect->vertexShaders : effect->pixelShaders;
      for (const auto& s : list) {
        if (s.name == w[1]) return fail("repeated shader " + w[1]);
      }
      list.push_back({w[1], ""});
      block = d == "@vertex" ? kVertex : kPixel;
      body = &list.back().body;
    } else if (d == "@technique") {
      if (w.size() != 2 || !isName(w[1])) return fail("bad @technique");
      for (const auto& t : effect->techniques) {
        if (t.name == w[1]) return fail("repeated technique " + w[1]);
      }
      effect->techniques.push_back({w[1], {}});
    } else if (d == "@pass") {
      if (effect->techniques.empty() || w.size() > 2) return fail("@pass outside a technique");
      // The pass name is optional. Both shader names start empty and are filled by @vs and @ps.
      effect->techniques.back().passes.push_back({w.size() == 2 ? w[1] : "", "", "", {}});
    } else if (d == "@vs" || d == "@ps" || d == "@state") {
      if (effect->techniques.empty() || effect->techniques.back().passes.empty()) {
        return fail(d + " outside a pass");
      }
      SEffectDescription::SPass& pass = effect->techniques.back().passes.back();
      if (d == "@state") {
        uint32_t state = 0;
        uint32_t value = 0;
        if (w.size() != 3 || !renderStateByName(w[1], &state) || !parseCount(w[2], &value)) {
          return fail("bad @state");
        }
        // States are kept in file order and beginPass sets them in that order, so a later line for
        // the same state wins.
        pass.states.emplace_back(state, value);
      } else {
        if (w.size() != 2) return fail("bad " + d);
        (d == "@vs" ? pass.vertexShader : pass.pixelShader) = w[1];
      }
    } else {
      return fail("unknown directive " + d);
    }
  }
  if (block != kOutside) return fail("shader block without @end");
  for (const auto& t : effect->techniques) {
    if (t.passes.empty()) return fail("technique " + t.name + " has no pass");
    for (const auto& p : t.passes) {
      // A pass lacking @vs or @ps fails here too, since no shader has an empty name. Later
      // searches by name have no end test and depend on this check.
      bool vs = false;
      bool ps = false;
      for (const auto& s : effect->vertexShaders) vs = vs || s.name == p.vertexShader;
      for (const auto& s : effect->pixelShaders) ps = ps || s.name == p.pixelShader;
      if (!vs || !ps) return fail("technique " + t.name + " names a missing shader");
    }
  }
  return true;
}

// Gives the full source of one shader: the preamble, a macro for each parameter, the shared text,
// then the body. Registers have the same numbers in both stages; the array is called vc in a
// vertex shader and pc in a pixel shader.
std::string effectShaderText(const SEffectDescription& effect, const std::string& body,
                             bool pixel) {
  const char* file = pixel ? "pc" : "vc";
  std::string text;
  // Preprocessor lines first: a #version must stay ahead of everything.
  for (const auto& p : effect.parameters) {
    char line[256];
    uint32_t r = p.register_;
    if (p.type == kEffectTexture) {
      std::snprintf(line, sizeof line, "uniform sampler2D s%u;\n#define %s s%u\n", r,
                    p.name.c_str(), r);
    } else if (p.type == kEffectMatrix) {
      if (p.count == 0) {
        // The four registers become the columns of the mat4, which is how GLSL reads four vectors.
        std::snprintf(line, sizeof line, "#define %s mat4(%s[%u], %s[%u], %s[%u], %s[%u])\n",
                      p.name.c_str(), file, r, file, r + 1, file, r + 2, file, r + 3);
      } else {
        // An array becomes a macro with an argument, so shaders write name(i) and not name[i]. For
        // an array starting at register 8, name(2) reads registers 16 to 19. The brackets round i
        // keep an expression such as j + 1 whole.
        std::snprintf(line, sizeof line,
                      "#define %s(i) mat4(%s[%u + 4 * (i)], %s[%u + 4 * (i)], %s[%u + 4 * (i)], "
                      "%s[%u + 4 * (i)])\n",
                      p.name.c_str(), file, r, file, r + 1, file, r + 2, file, r + 3);
      }
    } else {
      // The swizzle cuts the register down to the declared width, so the unused components never
      // reach the shader.
      const char* swizzle = p.type == kEffectFloat    ? ".x"
                            : p.type == kEffectFloat2 ? ".xy"
                            : p.type == kEffectFloat3 ? ".xyz"
                                                      : "";
      if (p.count == 0) {
        std::snprintf(line, sizeof line, "#define %s %s[%u]%s\n", p.name.c_str(), file, r, swizzle);
      } else {
        std::snprintf(line, sizeof line, "#define %s(i) %s[%u + (i)]%s\n", p.name.c_str(), file, r,
                      swizzle);
      }
    }
    text += line;
  }
  return effect.preamble + text + effect.shared + body;
}

// Checks the effect without a device. The parsed description is thrown away: the compiled form is
// the preprocessed text behind a mark line, and createEffect parses it again. The GLSL itself is
// not compiled here. On failure compiled is left untouched; errors must not be null, as
// parseEffect writes to it.
bool compileEffect(const char* source, size_t size, const char* fileName,
                   const SEffectMacro* macros, IEffectInclude* include, std::string* compiled,
                   std::string* errors) {
  std::string text;
  if (!preprocessEffect(source, size, fileName, macros, include, &text, errors)) return false;
  SEffectDescription description;
  if (!parseEffect(text, &description, errors)) return false;
  *compiled = std::string(kCompiledEffectMark) + "\n" + text;
  return true;
}

// Accepts either effect source or the output of compileEffect. The effect is handed out only once
// every shader compiled and every pass linked; on failure *effect is null and the message says
// which step failed. errors may be null.
HRESULT createEffect(IRenderDevice* device, const void* data, size_t size,
                     const SEffectMacro* macros, IEffectInclude* include, CDeviceEffect** effect,
                     std::string* errors) {
  std::string scratch;
  std::string& message = errors != nullptr ? *errors : scratch;
  message.clear();
  *effect = nullptr;
  if (device == nullptr || data == nullptr) {
    message = "no device or no data\n";
    return kErrInvalidCall;
  }
  const char* bytes = static_cast<const char*>(data);
  size_t markLength = std::strlen(kCompiledEffectMark);
  std::string text;
  // The size is tested first, so that neither the comparison nor the byte after the mark reads
  // past the data. Marked text skips the preprocessor, so macros and include have no effect on it.
  if (size > markLength && std::memcmp(bytes, kCompiledEffectMark, markLength) == 0 &&
      bytes[markLength] == '\n') {
    text.assign(bytes + markLength + 1, size - markLength - 1);
  } else if (!preprocessEffect(bytes, size, "effect", macros, include, &text, &message)) {
    return kErrInvalidCall;
  }
  CDeviceEffect* made = new CDeviceEffect;
  if (!parseEffect(text, &made->m_description, &message)) {
    delete made;
    return kErrInvalidCall;
  }
  // The effect holds a reference to the device from here on, which its destructor gives back.
  // Later failures therefore go through release, which relies on a new effect starting with one
  // reference and also frees the shaders made so far.
  made->m_device = device;
  device->addRef();
  const SEffectDescription& d = made->m_description;
  // Shaders are added in the order of the description, so the same index finds a shader's name
  // there and its object here; beginPass depends on that.
  for (const auto& shader : d.vertexShaders) {
    std::string code = effectShaderText(d, shader.body, false);
    IRenderVertexShader* made_shader = nullptr;
    if (failed(device->createVertexShader(code.data(), code.size(), &made_shader))) {
      message = "vertex shader " + shader.name + ": " + glShaderLog() + "\n";
      made->release();
      return kErrInvalidCall;
    }
    made->m_vertexShaders.push_back(made_shader);
  }
  for (const auto& shader : d.pixelShaders) {
    std::string code = effectShaderText(d, shader.body, true);
    IRenderPixelShader* made_shader = nullptr;
    if (failed(device->createPixelShader(code.data(), code.size(), &made_shader))) {
      message = "pixel shader " + shader.name + ": " + glShaderLog() + "\n";
      made->release();
      return kErrInvalidCall;
    }
    made->m_pixelShaders.push_back(made_shader);
  }
  // Each pass's program is linked now, so that a pair that does not link
  // fails the creation rather than a draw.
  for (const auto& technique : d.techniques) {
    for (size_t pass = 0; pass < technique.passes.size(); ++pass) {
      const auto& p = technique.passes[pass];
      size_t vs = 0;
      size_t ps = 0;
      while (d.vertexShaders[vs].name != p.vertexShader) ++vs;
      while (d.pixelShaders[ps].name != p.pixelShader) ++ps;
      if (failed(glLinkShaderPair(device, made->m_vertexShaders[vs], made->m_pixelShaders[ps]))) {
        message = "technique " + technique.name + " pass " + std::to_string(pass) + ": " +
                  glShaderLog() + "\n";
        made->release();
        return kErrInvalidCall;
      }
    }
  }
  // Four floats per register, all zero until a setter is called. The size does not change
  // afterwards.
  made->m_block.assign(static_cast<size_t>(d.registerCount) * 4, 0.0f);
  made->m_textures.assign(d.samplerCount, nullptr);
  // Everything starts out dirty, as the device has none of these values yet.
  made->m_dirtyFirst = 0;
  made->m_dirtyEnd = d.registerCount;
  made->m_texturesDirty = true;
  *effect = made;
  return kResultOk;
}

CDeviceEffect::~CDeviceEffect() {
  for (IRenderVertexShader* shader : m_vertexShaders) shader->release();
  for (IRenderPixelShader* shader : m_pixelShaders) shader->release();
  if (m_device != nullptr) m_device->release();
}

// Returns the references left; at 0 the object is gone and must not be touched again.
uint32_t CDeviceEffect::release() {
  uint32_t left = --m_references;
  if (left == 0) delete this;
  return left;
}

// The index is the position in order of declaration, textures included, and is what the setters
// take. An unknown name gives -1, which they refuse with an error. name must not be null.
int32_t CDeviceEffect::parameterByName(const char* name) const {
  for (size_t i = 0; i < m_description.parameters.size(); ++i) {
    if (m_description.parameters[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t CDeviceEffect::techniqueByName(const char* name) const {
  for (size_t i = 0; i < m_description.techniques.size(); ++i) {
    if (m_description.techniques[i].name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

// An index outside the list counts as a technique with no passes, so beginPass refuses every pass
// of it.
uint32_t CDeviceEffect::passCount(int32_t technique) const {
  if (technique < 0 || technique >= static_cast<int32_t>(m_description.techniques.size())) return 0;
  return static_cast<uint32_t>(m_description.techniques[technique].passes.size());
}

// Refused between begin and end, so the technique cannot change under an open pass.
HRESULT CDeviceEffect::setTechnique(int32_t technique) {
  if (technique < 0 || technique >= static_cast<int32_t>(m_description.techniques.size()) ||
      m_begun) {
    return kErrInvalidCall;
  }
  m_technique = technique;
  return kResultOk;
}

// Opens the chosen technique but sends nothing to the device; that waits for beginPass. passes may
// be null if the caller doesn't need the count.
HRESULT CDeviceEffect::begin(uint32_t* passes, uint32_t /*flags*/) {
  if (m_begun || m_description.techniques.empty()) return kErrInvalidCall;
  m_begun = true;
  if (passes != nullptr) *passes = passCount(m_technique);
  return kResultOk;
}

// Sets the shaders, then the pass's render states, then uploads constants and textures. m_pass is
// -1 while no pass is open, and a pass cannot be opened inside another.
HRESULT CDeviceEffect::beginPass(uint32_t pass) {
  if (!m_begun || m_pass >= 0 || pass >= passCount(m_technique)) return kErrInvalidCall;
  const SEffectDescription::SPass& p = m_description.techniques[m_technique].passes[pass];
  size_t vs = 0;
  size_t ps = 0;
  while (m_description.vertexShaders[vs].name != p.vertexShader) ++vs;
  while (m_description.pixelShaders[ps].name != p.pixelShader) ++ps;
  HRESULT result = m_device->setVertexShader(m_vertexShaders[vs]);
  if (!failed(result)) result = m_device->setPixelShader(m_pixelShaders[ps]);
  for (const auto& state : p.states) {
    if (failed(result)) break;
    result = m_device->setRenderState(state.first, state.second);
  }
  if (failed(result)) return result;
  // Set only now, so a shader or state the device refuses leaves no pass open.
  m_pass = static_cast<int32_t>(pass);
  // Another effect or the renderer may have written the registers since this
  // effect's last pass: the whole block goes up.
  return upload(true);
}

// Needed when a setter is called inside an open pass: setters change only the copy in memory, and
// a draw without this call would still use the old values.
HRESULT CDeviceEffect::commitChanges() {
  if (m_pass < 0) return kErrInvalidCall;
  return upload(false);
}

// Only closes the pass. The shaders, render states and textures stay set on the device, with no
// earlier values put back.
HRESULT CDeviceEffect::endPass() {
  if (m_pass < 0) return kErrInvalidCall;
  m_pass = -1;
  return kResultOk;
}

HRESULT CDeviceEffect::end() {
  if (!m_begun || m_pass >= 0) return kErrInvalidCall;
  m_begun = false;
  return kResultOk;
}

// Sends registers first to end - 1, and textures if asked for everything or if one was set. The
// dirty marks are cleared only after the device accepted the data, so a failed upload is tried
// again by the next call.
HRESULT CDeviceEffect::upload(bool everything) {
  uint32_t first = everything ? 0 : m_dirtyFirst;
  uint32_t end = everything ? m_description.registerCount : m_dirtyEnd;
  if (end > first) {
    const float* data = m_block.data() + static_cast<size_t>(first) * 4;
    // Both stages get the same range, because the macros number the registers alike in vertex and
    // pixel shaders.
    HRESULT result = m_device->setVertexShaderConstantF(first, data, end - first);
    if (!failed(result)) result = m_device->setPixelShaderConstantF(first, data, end - first);
    if (failed(result)) return result;
  }
  m_dirtyFirst = m_dirtyEnd = 0;
  if (everything || m_texturesDirty) {
    // Every sampler is sent even if one texture changed, and unset ones are sent as null.
    for (uint32_t s = 0; s < m_textures.size(); ++s) {
      HRESULT result = m_device->setTexture(s, m_textures[s]);
      if (failed(result)) return result;
    }
  }
  m_texturesDirty = false;
  return kResultOk;
}

// Keeps one range that covers all changes, so registers between two changes go up as well: 2 to 3
// and then 10 to 11 gives 2 to 11.
void CDeviceEffect::markRegisters(uint32_t first, uint32_t count) {
  if (count == 0) return;
  // An empty range is replaced, not widened. After an upload it stands at 0, and widening it would
  // drag in every register from 0 on.
  if (m_dirtyEnd == m_dirtyFirst) {
    m_dirtyFirst = first;
    m_dirtyEnd = first + count;
    return;
  }
  if (first < m_dirtyFirst) m_dirtyFirst = first;
  if (first + count > m_dirtyEnd) m_dirtyEnd = first + count;
}

// Takes tightly packed values and spreads them so that each element starts a register. Values
// beyond the parameter's size are dropped; with fewer, the remaining components keep what they
// had.
HRESULT CDeviceEffect::setFloats(int32_t parameter, const float* values, uint32_t count) {
  if (parameter < 0 || parameter >= static_cast<int32_t>(m_description.parameters.size()) ||
      values == nullptr) {
    return kErrInvalidCall;
  }
  const auto& p = m_description.parameters[parameter];
  if (p.type == kEffectTexture) return kErrInvalidCall;
  // For the float types the enum value itself serves as the number of components.
  uint32_t width = p.type == kEffectMatrix ? 16 : static_cast<uint32_t>(p.type);
  uint32_t elements = p.count == 0 ? 1 : p.count;
  uint32_t capacity = width * elements;
  if (count > capacity) count = capacity;
  float* block = m_block.data() + static_cast<size_t>(p.register_) * 4;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t element = i / width;
    uint32_t component = i % width;
    // For a float3 array, value 4 is component 1 of element 1 and goes to slot 5; slot 3 is
    // padding and is skipped. Matrices have no padding.
    uint32_t slot = p.type == kEffectMatrix ? element * 16 + component : element * 4 + component;
    block[slot] = values[i];
  }
  // Rounded up to whole elements: 5 values of a float3 array touch 2 registers, and one value of a
  // matrix marks all 4 of its registers.
  uint32_t touched = (count + width - 1) / width;
  markRegisters(p.register_, p.type == kEffectMatrix ? touched * 4 : touched);
  return kResultOk;
}

// Counts whole registers, so vectors must hold four floats for each, even if the parameter is
// narrower. A matrix may be filled this way too, four vectors to an element. A count that is too
// large is cut to fit, unlike in setMatrixArray, which refuses it.
HRESULT CDeviceEffect::setVectorArray(int32_t parameter, const float* vectors, uint32_t count) {
  if (parameter < 0 || parameter >= static_cast<int32_t>(m_description.parameters.size()) ||
      vectors == nullptr) {
    return kErrInvalidCall;
  }
  const auto& p = m_description.parameters[parameter];
  if (p.type == kEffectTexture) return kErrInvalidCall;
  if (count > p.registers) count = p.registers;
  std::memcpy(m_block.data() + static_cast<size_t>(p.register_) * 4, vectors,
              sizeof(float) * 4 * count);
  markRegisters(p.register_, count);
  return kResultOk;
}

HRESULT CDeviceEffect::setMatrixArray(int32_t parameter, uint32_t first, const float* matrices,
                                uint32_t count) {
  if (parameter < 0 || parameter >= static_cast<int32_t>(m_description.parameters.size()) ||
      matrices == nullptr) {
    return kErrInvalidCall;
  }
  const auto& p = m_description.parameters[parameter];
  uint32_t elements = p.count == 0 ? 1 : p.count;
  // The count is compared with the elements left after first, so a huge count cannot wrap round;
  // first is tested before it to keep that subtraction above zero.
  if (p.type != kEffectMatrix || first >= elements || count > elements - first) {
    return kErrInvalidCall;
  }
  std::memcpy(m_block.data() + static_cast<size_t>(p.register_ + first * 4) * 4, matrices,
              sizeof(float) * 16 * count);
  markRegisters(p.register_ + first * 4, count * 4);
  return kResultOk;
}

HRESULT CDeviceEffect::setMatrix(int32_t parameter, const float* matrix) {
  return setMatrixArray(parameter, 0, matrix, 1);
}

// Swaps rows and columns in a local copy, so the caller's matrix is unchanged. On an array it sets
// element 0, as setMatrix does.
HRESULT CDeviceEffect::setMatrixTranspose(int32_t parameter, const float* matrix) {
  if (matrix == nullptr) return kErrInvalidCall;
  float transposed[16];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) transposed[r * 4 + c] = matrix[c * 4 + r];
  }
  return setMatrixArray(parameter, 0, transposed, 1);
}

// Null is accepted and clears the sampler. No addRef is called here and the destructor releases no
// textures, so the caller must keep the texture alive while it is set. The device sees the change
// at the next upload.
HRESULT CDeviceEffect::setTexture(int32_t parameter, IRenderBaseTexture* texture) {
  if (parameter < 0 || parameter >= static_cast<int32_t>(m_description.parameters.size())) {
    return kErrInvalidCall;
  }
  const auto& p = m_description.parameters[parameter];
  if (p.type != kEffectTexture) return kErrInvalidCall;
  m_textures[p.register_] = texture;
  m_texturesDirty = true;
  return kResultOk;
}

// Points into the register block, so later setter calls show through it and it is valid as long as
// the effect lives. The layout is that of the registers: elements of a float3 array lie four
// floats apart, and a matrix set through setMatrixTranspose reads back transposed.
const float* CDeviceEffect::values(int32_t parameter) const {
  if (parameter < 0 || parameter >= static_cast<int32_t>(m_description.parameters.size())) {
    return nullptr;
  }
  const auto& p = m_description.parameters[parameter];
  if (p.type == kEffectTexture) return nullptr;
  return m_block.data() + static_cast<size_t>(p.register_) * 4;
}

IRenderBaseTexture* CDeviceEffect::texture(int32_t parameter) const {
  if (parameter < 0 || parameter >= static_cast<int32_t>(m_description.parameters.size())) {
    return nullptr;
  }
  const auto& p = m_description.parameters[parameter];
  return p.type == kEffectTexture ? m_textures[p.register_] : nullptr;
}
