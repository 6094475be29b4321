#pragma once

// The code of the built-in shaders, by position in the built-in lists
// (render/builtin_shaders.h): the body of an OpenGL Shading Language 3.30
// shader each, written for the device's conventions (sys/d3d9/gl_device.h):
// constants in the registers vc[] and pc[] at the automatic constants'
// registers, vertex inputs by usage, samplers s0-s15. Vertex outputs and pixel
// inputs are named by usage: vTexCoord0-7, vColor0, vColor1 and vFog.
//
// Every text starts with a comment naming its shader, so no two are equal:
// built-in programs are told apart by the address of their code.

constexpr int kBuiltinVertexCodeCount = 43;
constexpr int kBuiltinPixelCodeCount = 51;

extern const char* const g_builtinVertexShaderCode[kBuiltinVertexCodeCount];
extern const char* const g_builtinPixelShaderCode[kBuiltinPixelCodeCount];
