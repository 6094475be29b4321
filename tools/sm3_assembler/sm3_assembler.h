#pragma once

// Shader-model-3 assembly text in, token stream out: the vs_3_0 / ps_3_0
// assembly language (version line, dcl_* and def / defi / defb, instructions
// with _sat / _pp / comparison suffixes, predicates "(p0.x)" / "(!p0)",
// swizzles, write masks, "-", "_abs" and "!" source modifiers, relative
// addressing "c[a0.x + 4]" / "v[aL + 1]"), encoded by the table the device's
// decoder reads (sys/d3d9/sm3_tables.h). "//" and ";" begin comments. Tests
// and the content builder write their shaders with it.

#include <cstdint>
#include <string>
#include <vector>

namespace sm3_assembler {

/// Assembles text into tokens (ending with the end token). False with
/// "line N: reason" in error.
bool assemble(const std::string& text, std::vector<uint32_t>* tokens, std::string* error);

/// The tokens as little-endian bytes (the microcode form); empty with the
/// reason in error (when not null) on failure.
std::string assembleBytes(const std::string& text, std::string* error = nullptr);

}  // namespace sm3_assembler
