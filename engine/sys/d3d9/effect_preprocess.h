#pragma once

// The effect preprocessor: the first stage of our effect files
// (sys/d3d9/effect.h). It resolves conditionals (#if, #ifdef, #ifndef,
// #elif, #else, #endif with defined(), !, &&, ||, comparisons and integers),
// follows #include through the caller's include handler only (the disk is
// never read here), records #define / #undef and expands macro names in the
// effect's own directive lines (those beginning with '@'). Shader code lines
// pass through unchanged; the #define lines stay in the text so that the
// shader compiler sees them too. Each macro handed in becomes a #define line
// at the top of the output; a value that is not shader text (it holds a
// quote or an apostrophe, as "Doesn't matter" does) defines the name without
// a value.
//
// Limits (checked, never trusted from the text): includes nest at most
// kMaxEffectIncludeDepth deep, conditionals 64 deep, macro expansion 32
// rounds per line.
//
// Threads: any; no shared state.

#include <cstdint>
#include <string>
#include <vector>

#include "sys/d3d9/device.h"

constexpr int32_t kMaxEffectIncludeDepth = 16;

/// One macro: name and value; a list ends with a pair of nulls.
struct SEffectMacro {
  const char* name;
  const char* value;
};

/// The include handler: open hands out a file's bytes (kResultOk) or fails;
/// close is called once for every successful open, with the data open gave.
class IEffectInclude {
 public:
  virtual HRESULT open(uint32_t type, const char* fileName, const void* parentData,
                       const void** data, uint32_t* bytes) = 0;
  virtual HRESULT close(const void* data) = 0;

 protected:
  virtual ~IEffectInclude() = default;
};

/// Include types handed to open: "name" and <name>.
enum : uint32_t { kIncludeLocal = 0, kIncludeSystem = 1 };

/// Preprocesses source (size bytes, need not end with a zero) into out. False
/// with a message in errors ("<file>(<line>): error: ...") on a failure.
/// fileName names the source in messages.
bool preprocessEffect(const char* source, size_t size, const char* fileName,
                      const SEffectMacro* macros, IEffectInclude* include, std::string* out,
                      std::string* errors);

/// Whether a macro value can be handed to the shader compiler as written.
bool isShaderMacroValue(const char* value);
