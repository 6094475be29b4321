/*
 * Appends shader programs to a byte buffer: a common part from program, then a tail that depends
 * on whether the shader is a vertex or a pixel one.
 */
#include "render_fixtures/microcode_writer.h"

namespace render_fixtures {

void CMicrocodeWriter::u32(uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) {
    // Shifting puts the low byte first whatever the host's byte order.
    bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
}

void CMicrocodeWriter::program(const SMicrocodeProgram& program) {
  u32(program.version);
  u32(static_cast<uint32_t>(program.microcode.size()));
  // The microcode is not padded, so the constant count follows directly at any offset.
  bytes.insert(bytes.end(), program.microcode.begin(), program.microcode.end());
  u32(static_cast<uint32_t>(program.constants.size()));
  for (uint32_t id : program.constants) {
    u32(id);
  }
}

void CMicrocodeWriter::vertexProgram(const SMicrocodeProgram& program, uint32_t requiredElements) {
  // The parameter hides the method of the same name, so the call needs this->.
  this->program(program);
  u32(requiredElements);
}

void CMicrocodeWriter::pixelProgram(const SMicrocodeProgram& program,
                                    const std::vector<uint32_t>& slots) {
  this->program(program);
  u32(static_cast<uint32_t>(slots.size()));
  for (uint32_t slot : slots) {
    u32(slot);
  }
}

}  // namespace render_fixtures
