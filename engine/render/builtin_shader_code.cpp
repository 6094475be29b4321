/*
 * Holds the GLSL source of the built-in vertex and pixel shaders as two tables of string
 * constants, each entry made by the preprocessor pasting a shared prelude in front of its own
 * main(). The strings use vc[], pc[] and fragColor without declaring them, so those declarations
 * must be put ahead of a string before it compiles. Each vertex main() calls begin() first, which
 * clears the outputs and loads P, N, B0 and B1; the helpers then read those four globals. Results
 * reach the pixel shaders through the vTexCoord, vColor and vFog varyings, so a change to their
 * names or types must be made in both preludes.
 */
#include "render/builtin_shader_code.h"

// What every built-in vertex shader shares: its inputs by usage, its outputs
// by usage (all written, unused ones with zero and the fog with 1), and the
// building blocks that the shaders' descriptions name. Registers:
// vc[0-3] object to clip (cObjectToView), vc[4] cView, vc[5-7]
// cObjectToWorld, vc[8-10] the light directions (vc[8] also cOmni0PosRad),
// vc[12-15] cObjectToSpot, vc[16] ambient x constant colour, vc[17]
// cConstantColor, vc[18] cFogParams, vc[19], vc[24], vc[25] the light
// colours, vc[26] cScreenCenter, vc[27] cClipping, vc[28-29]
// cTextureTransform, vc[35] cWater, vc[40...] the bone palette.
#define VERTEX_COMMON                                                                        \
  "in vec4 inPosition;\n"                                                                    \
  "in vec3 inNormal;\n"                                                                      \
  "in vec4 inColor0;\n"                                                                      \
  "in vec4 inTexCoord0;\n"                                                                   \
  "in vec4 inTexCoord3;\n"                                                                   \
  "in vec3 inBinormal0;\n"                                                                   \
  "in vec3 inBinormal1;\n"                                                                   \
  "in vec4 inBlendWeight;\n"                                                                 \
  "in vec4 inBlendIndices;\n"                                                                \
  "out vec4 vTexCoord0, vTexCoord1, vTexCoord2, vTexCoord3;\n"                               \
  "out vec4 vTexCoord4, vTexCoord5, vTexCoord6, vTexCoord7;\n"                               \
  "out vec4 vColor0, vColor1;\n"                                                             \
  "out float vFog;\n"                                                                        \
  "vec4 P;\n"                                                                                \
  "vec3 N, B0, B1;\n"                                                                        \
  "void begin() {\n"                                                                         \
  "  vTexCoord0 = vTexCoord1 = vTexCoord2 = vTexCoord3 = vec4(0.0);\n"                       \
  "  vTexCoord4 = vTexCoord5 = vTexCoord6 = vTexCoord7 = vec4(0.0);\n"                       \
  "  vColor0 = vColor1 = vec4(0.0);\n"                                                       \
  "  vFog = 1.0;\n"                                                                          \
  "  P = vec4(inPosition.xyz, 1.0);\n"                                                       \
  "  N = inNormal;\n"                                                                        \
  "  B0 = inBinormal0;\n"                                                                    \
  "  B1 = inBinormal1;\n"                                                                    \
  "}\n"                                                                                      \
  "vec4 transform(vec4 p) {\n"                                                               \
  "  return vec4(dot(vc[0], p), dot(vc[1], p), dot(vc[2], p), dot(vc[3], p));\n"             \
  "}\n"                                                                                      \
  "float fogOf(float z) { return min(max(z * vc[18].x + vc[18].y, vc[18].w), 1.0); }\n"     \
  "void transformAndFog() {\n"                                                               \
  "  gl_Position = transform(P);\n"                                                          \
  "  vFog = fogOf(gl_Position.z);\n"                                                         \
  "}\n"                                                                                      \
  "vec4 uvOf(vec4 t) {\n"                                                                    \
  "  vec3 h = vec3(t.xy, 1.0);\n"                                                            \
  "  return vec4(dot(vc[28].xyw, h), dot(vc[29].xyw, h), 0.0, 1.0);\n"                       \
  "}\n"                                                                                      \
  "vec4 threeLights(vec3 n) {\n"                                                             \
  "  vec3 rgb = vc[16].rgb + dot(n, vc[8].xyz) * vc[19].rgb + dot(n, vc[9].xyz) * vc[24].rgb +\n" \
  "             dot(n, vc[10].xyz) * vc[25].rgb;\n"                                          \
  "  return vec4(rgb, vc[17].a);\n"                                                          \
  "}\n"                                                                                      \
  "vec4 projector(vec4 p) {\n"                                                               \
  "  return vec4(dot(vc[12], p), dot(vc[13], p), dot(vc[14], p), dot(vc[15], p));\n"         \
  "}\n"                                                                                      \
  "vec3 omniDiffuse() {\n"                                                                   \
  "  vec3 L = vc[8].xyz - P.xyz;\n"                                                          \
  "  float dist = length(L);\n"                                                              \
  "  float attenuation = max(1.0 - dist / vc[8].w, 0.0);\n"                                  \
  "  return dot(N, L) / dist * attenuation * vc[19].rgb;\n"                                  \
  "}\n"                                                                                      \
  "vec4 screenOf(vec4 c) { return vec4((c.x + c.w) * 0.5, (c.w - c.y) * 0.5, c.w, c.w); }\n" \
  "vec3 toWorld(vec3 v) {\n"                                                                 \
  "  vec4 d = vec4(v, 0.0);\n"                                                               \
  "  return vec3(dot(vc[5], d), dot(vc[6], d), dot(vc[7], d));\n"                            \
  "}\n"                                                                                      \
  "vec3 eyeVector() { return vc[4].xyz - P.xyz; }\n"                                         \
  "vec3 tangentFrame(vec3 v) { return vec3(dot(v, B0), dot(v, B1), dot(v, N)); }\n"          \
  "void skin(bool roundDown) {\n"                                                            \
  "  vec3 p = vec3(0.0), n = vec3(0.0), b0 = vec3(0.0), b1 = vec3(0.0);\n"                   \
  "  for (int j = 0; j < 4; ++j) {\n"                                                        \
  "    float index = roundDown ? floor(inBlendIndices[j]) : floor(inBlendIndices[j] + 0.5);\n" \
  "    int r = 40 + 3 * int(index);\n"                                                       \
  "    mat3 m = mat3(vc[r].xyz, vc[r + 1].xyz, vc[r + 2].xyz);\n"                            \
  "    vec3 t = vec3(vc[r].w, vc[r + 1].w, vc[r + 2].w);\n"                                  \
  "    float w = inBlendWeight[j];\n"                                                        \
  "    p += w * (inPosition.xyz * m + t);\n"                                                 \
  "    n += w * (inNormal * m);\n"                                                           \
  "    b0 += w * (inBinormal0 * m);\n"                                                       \
  "    b1 += w * (inBinormal1 * m);\n"                                                       \
  "  }\n"                                                                                    \
  "  P = vec4(p, 1.0);\n"                                                                    \
  "  N = n;\n"                                                                               \
  "  B0 = b0;\n"                                                                             \
  "  B1 = b1;\n"                                                                             \
  "}\n"

// What every built-in pixel shader shares: the interpolated outputs of the
// vertex shaders, the fog blend toward cFogColor (pc[22]) and the kill rule
// of the decal shaders.
#define PIXEL_COMMON                                                                         \
  "in vec4 vTexCoord0, vTexCoord1, vTexCoord2, vTexCoord3;\n"                                \
  "in vec4 vTexCoord4, vTexCoord5, vTexCoord6, vTexCoord7;\n"                                \
  "in vec4 vColor0, vColor1;\n"                                                              \
  "in float vFog;\n"                                                                         \
  "vec4 fogged(vec4 c) { return vec4(mix(pc[22].rgb, c.rgb, vFog), c.a); }\n"                \
  "void killRule() {\n"                                                                      \
  "  if (vTexCoord1.w < 0.0 || vTexCoord1.x < 0.0) discard;\n"                               \
  "}\n"


// Entries are told apart only by position: inserting one moves every later index, a missing comma
// joins two neighbours into one string, and a short list leaves null pointers at the end without a
// compile error. Skinned entries call skin() straight after begin(), since it replaces P, N, B0
// and B1 before anything reads them; bone 2 uses vc[46] to vc[48], 40 + 3 x 2. The shadow cube
// entries write 256 x ratio squared, so half the radius gives 64, which pshadowcube divides back
// to 0.25. Unlike the register list above, vkwdwater reads vc[4-15] as three chained matrices and
// vc[16] as the eye position.
const char* const g_builtinVertexShaderCode[kBuiltinVertexCodeCount] = {
    // dirlight
    "// dirlight\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vColor0 = threeLights(N);\n"
    "}\n",
    // texgen
    "// texgen\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = projector(P);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vColor0 = threeLights(N);\n"
    "}\n",
    // cubic
    "// cubic\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vColor0 = threeLights(N);\n"
    "  vTexCoord1 = uvOf(inTexCoord0);\n"
    "  vec3 e = eyeVector();\n"
    "  vTexCoord0 = vec4(toWorld(2.0 * dot(e, N) * N - e), 0.0);\n"
    "}\n",
    // prelit
    "// prelit\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vColor0 = inColor0;\n"
    "}\n",
    // pretex
    "// pretex\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = projector(P);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vColor0 = vc[17];\n"
    "  vColor1 = vec4(0.0);\n"
    "}\n",
    // vlmap
    "// vlmap\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = inTexCoord3;\n"
    "  vColor0 = vc[17];\n"
    "}\n",
    // vlmap2
    "// vlmap2\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = vec4(N.xy, 0.0, 1.0);\n"
    "  vColor0 = vc[17];\n"
    "}\n",
    // vomnin
    "// vomnin\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vColor0 = vec4(omniDiffuse(), vc[17].a);\n"
    "}\n",
    // tlvertex
    "// tlvertex\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = vec4((inPosition.xy - vc[26].xy) * vc[26].zw, (inPosition.z - vc[27].x) * vc[27].y,\n"
    "                     1.0);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vColor0 = inColor0;\n"
    "}\n",
    // shdwbkfc
    "// shdwbkfc\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = projector(P);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vColor0 = vec4(1.0, 1.0, 1.0, 1.0 - clamp(vTexCoord0.w * vc[18].x, 0.0, 1.0));\n"
    "}\n",
    // vspecmap
    "// vspecmap\n" VERTEX_COMMON
    "float specular(vec3 e, vec3 direction) {\n"
    "  vec3 h = normalize(e - direction);\n"
    "  return pow(max(-dot(h, N), 0.0), 16.0);\n"
    "}\n"
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vec3 e = normalize(eyeVector());\n"
    "  vec3 rgb = specular(e, vc[8].xyz) * vc[19].rgb + specular(e, vc[9].xyz) * vc[24].rgb +\n"
    "             specular(e, vc[10].xyz) * vc[25].rgb;\n"
    "  vColor0 = vec4(rgb, fogOf(gl_Position.z) * vc[17].a);\n"
    "}\n",
    // prelitsp
    "// prelitsp\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vec4 c = gl_Position;\n"
    "  vTexCoord0 = vec4((c.x + c.z) * 0.5, (c.y + c.z) * 0.5, 0.0, 1.0);\n"
    "  vFog = max(c.z * vc[18].x + vc[18].y, vc[18].w);\n"
    "  vColor0 = vc[17];\n"
    "}\n",
    // vstencil
    "// vstencil\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "}\n",
    // membrane
    "// membrane\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = vec4(1.0 + dot(N, normalize(eyeVector())) * vc[28].w, 1.0, 0.0, 1.0);\n"
    "  vColor0 = vc[17];\n"
    "}\n",
    // vrefmap
    "// vrefmap\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vFog = max(gl_Position.z * vc[18].x + vc[18].y, vc[18].w);\n"
    "  vColor0 = threeLights(N);\n"
    "  vec4 c = gl_Position;\n"
    "  vTexCoord0 = vec4((c.x + c.z) * 0.5, (c.z - c.y) * 0.5, c.z, c.w);\n"
    "}\n",
    // vomniprj
    "// vomniprj\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = projector(P);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vColor0 = vec4(omniDiffuse(), dot(N, vc[14].xyz) <= 0.0 ? vc[17].a : 0.0);\n"
    "}\n",
    // vrefmapl
    "// vrefmapl\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vFog = max(gl_Position.z * vc[18].x + vc[18].y, vc[18].w);\n"
    "  vColor0 = inColor0;\n"
    "  vec4 c = gl_Position;\n"
    "  vTexCoord0 = vec4((c.x + c.z) * 0.5, (c.z - c.y) * 0.5, c.z, c.w);\n"
    "}\n",
    // vlmbds
    "// vlmbds\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vTexCoord2 = vTexCoord0;\n"
    "  vTexCoord3 = inTexCoord3;\n"
    "  // The vertex types carry no second normal: it reads as an absent element,\n"
    "  // zero.\n"
    "  const vec3 normal1 = vec3(0.0);\n"
    "  vec3 l = tangentFrame(normal1);\n"
    "  vec3 h = tangentFrame(normalize(normalize(eyeVector()) + normal1));\n"
    "  vTexCoord4 = vec4(l, 0.0);\n"
    "  vTexCoord5 = vec4(h, 0.0);\n"
    "}\n",
    // vplbds
    "// vplbds\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vTexCoord2 = vTexCoord0;\n"
    "  vColor0 = inColor0;\n"
    "  // The vertex types carry no second normal: it reads as an absent element,\n"
    "  // zero.\n"
    "  const vec3 normal1 = vec3(0.0);\n"
    "  vec3 l = tangentFrame(normal1);\n"
    "  vec3 h = tangentFrame(normalize(normalize(eyeVector()) + normal1));\n"
    "  vTexCoord3 = vec4(l, 0.0);\n"
    "  vTexCoord4 = vec4(h, 0.0);\n"
    "}\n",
    // vbs
    "// vbs\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vTexCoord2 = vTexCoord0;\n"
    "  vTexCoord3 = vec4(tangentFrame(vc[8].xyz), 0.0);\n"
    "  vTexCoord4 = vec4(tangentFrame(normalize(normalize(eyeVector()) + vc[8].xyz)), 0.0);\n"
    "  vColor0 = vec4(fogOf(gl_Position.z) * vc[17].a * vc[19].rgb, 1.0);\n"
    "}\n",
    // vomnibs
    "// vomnibs\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vTexCoord2 = vTexCoord0;\n"
    "  vec3 L = vc[8].xyz - P.xyz;\n"
    "  float attenuation = max(1.0 - length(L) / vc[8].w, 0.0);\n"
    "  L /= vc[8].w;\n"
    "  vec3 n = normalize(cross(B0, B1));\n"
    "  if (dot(n, N) < 0.0) n = -n;\n"
    "  vec3 frameL = vec3(dot(L, B0), dot(L, B1), dot(L, n));\n"
    "  vec3 h = normalize(normalize(eyeVector()) + L);\n"
    "  vTexCoord3 = vec4(frameL, 0.0);\n"
    "  vColor0 = vec4(0.5 + 0.5 * vec3(dot(h, B0), dot(h, B1), dot(h, n)), 1.0);\n"
    "  vColor1 = vec4(dot(L, N) * attenuation * vc[19].rgb * fogOf(gl_Position.z) * vc[17].a, 1.0);\n"
    "}\n",
    // vglass
    "// vglass\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vColor0 = threeLights(N);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = vec4(toWorld(eyeVector()), 0.0);\n"
    "  vTexCoord2 = screenOf(gl_Position);\n"
    "  vTexCoord3 = vec4(toWorld(B0), 0.0);\n"
    "  vTexCoord4 = vec4(toWorld(B1), 0.0);\n"
    "  vTexCoord5 = vec4(toWorld(N), 0.0);\n"
    "}\n",
    // vwater
    "// vwater\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vColor0 = threeLights(N);\n"
    "  vec3 e = normalize(eyeVector());\n"
    "  float facing = abs(dot(N, e));\n"
    "  vColor1 = vec4(0.0, 0.0, 0.0, pow(1.0 / (1.0 + facing), 4.0));\n"
    "  vec3 r = 2.0 * facing * N - e;\n"
    "  r.y = max(r.y, vc[35].w);\n"
    "  r = normalize(r);\n"
    "  vec3 q = P.xyz + r * ((vc[35].y - P.y) / r.y);\n"
    "  q += (vc[4].xyz - q) * vc[35].z;\n"
    "  q.y = vc[35].x;\n"
    "  vTexCoord0 = screenOf(transform(vec4(q, 1.0)));\n"
    "}\n",
    // vglass_reflect
    "// vglass_reflect\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vec3 e = normalize(eyeVector());\n"
    "  vTexCoord0 = vec4(toWorld(2.0 * dot(e, N) * N - e), 0.0);\n"
    "  vTexCoord1 = uvOf(inTexCoord0);\n"
    "  vTexCoord2 = uvOf(inTexCoord3);\n"
    "  float f = 1.0 / (1.0 + abs(dot(N, e)));\n"
    "  vColor0 = vec4(inColor0.rgb, inColor0.a * f * f);\n"
    "}\n",
    // vheat_shimmer
    "// vheat_shimmer\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = screenOf(gl_Position);\n"
    "  vColor0 = vec4(dot(N, normalize(eyeVector())) * vc[17].a * inColor0.a, 0.0, 0.0, 0.0);\n"
    "}\n",
    // dirlight_bone
    "// dirlight_bone\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  skin(false);\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vColor0 = threeLights(N);\n"
    "}\n",
    // texgen_bone
    "// texgen_bone\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  skin(false);\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = projector(P);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vColor0 = threeLights(N);\n"
    "}\n",
    // membrane_bone
    "// membrane_bone\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  skin(false);\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = vec4(1.0 + dot(N, normalize(eyeVector())) * vc[28].w, 1.0, 0.0, 1.0);\n"
    "  vColor0 = vc[17];\n"
    "}\n",
    // vtranslucent
    "// vtranslucent\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  transformAndFog();\n"
    "  vColor0 = threeLights(N);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = uvOf(inTexCoord3);\n"
    "}\n",
    // vdirect_light_prelit
    "// vdirect_light_prelit\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord2 = uvOf(inTexCoord0);\n"
    "  vTexCoord3 = projector(P);\n"
    "  vTexCoord4 = vec4(vTexCoord3.z, 0.5, 0.0, 1.0);\n"
    "  vColor0 = vec4(vc[19].rgb * inColor0.rgb, fogOf(gl_Position.z) * vc[17].a * inColor0.a);\n"
    "  vec3 D = P.xyz - vc[8].xyz;\n"
    "  vTexCoord5 = vec4(dot(vc[9].xyz, D), dot(vc[10].xyz, D), dot(vc[11].xyz, D), 0.0) / vc[8].w;\n"
    "}\n",
    // vdistortion
    "// vdistortion\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = screenOf(gl_Position);\n"
    "  vColor0 = vec4(vc[17].a * inColor0.a, 0.0, 0.0, 0.0);\n"
    "}\n",
    // vdistortion_bone
    "// vdistortion_bone\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  skin(false);\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vTexCoord1 = screenOf(gl_Position);\n"
    "  vColor0 = vec4(vc[17].a, 0.0, 0.0, 0.0);\n"
    "}\n",
    // vshadowmap
    "// vshadowmap\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  vTexCoord0 = vec4(dot(P, vc[14]), 0.0, 0.0, 1.0);\n"
    "  vec4 v = transform(P);\n"
    "  gl_Position = vec4(dot(vc[20], v), dot(vc[21], v), dot(vc[22], v), dot(vc[23], v));\n"
    "}\n",
    // vshadowmap_bone
    "// vshadowmap_bone\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  skin(false);\n"
    "  vTexCoord0 = vec4(dot(P, vc[14]), 0.0, 0.0, 1.0);\n"
    "  vec4 v = transform(P);\n"
    "  gl_Position = vec4(dot(vc[20], v), dot(vc[21], v), dot(vc[22], v), dot(vc[23], v));\n"
    "}\n",
    // vshadowcube
    "// vshadowcube\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  float ratio = min(length(P.xyz - vc[4].xyz) / vc[8].w, 1.0);\n"
    "  vTexCoord0 = vec4(256.0 * ratio * ratio, 0.0, 0.0, 1.0);\n"
    "}\n",
    // vshadowcube_bone
    "// vshadowcube_bone\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  skin(true);\n"
    "  gl_Position = transform(P);\n"
    "  float ratio = min(length(P.xyz - vc[4].xyz) / vc[8].w, 1.0);\n"
    "  vTexCoord0 = vec4(256.0 * ratio * ratio, 0.0, 0.0, 1.0);\n"
    "}\n",
    // vmodel_decal
    "// vmodel_decal\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  skin(false);\n"
    "  transformAndFog();\n"
    "  vTexCoord0 = projector(P);\n"
    "  vTexCoord1 = vTexCoord0;\n"
    "  vTexCoord2 = vec4(toWorld(N), 0.0);\n"
    "  vTexCoord3 = vec4(toWorld(normalize(eyeVector())), 0.0);\n"
    "  vColor0 = vec4(toWorld(B0), 0.0);\n"
    "  vColor1 = vec4(toWorld(B1), 0.0);\n"
    "}\n",
    // vparticle
    "// vparticle\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord2 = uvOf(inTexCoord0);\n"
    "  vTexCoord3 = projector(P);\n"
    "  vTexCoord4 = vec4(fogOf(gl_Position.z) * vc[17].a, 0.0, 0.0, 1.0);\n"
    "  vColor0 = vc[17] * inColor0;\n"
    "}\n",
    // vmetaball
    "// vmetaball\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = vec4(inTexCoord0.xy, 0.0, 1.0);\n"
    "  vTexCoord0 = vec4(N, 0.0);\n"
    "  vTexCoord1 = P;\n"
    "  vTexCoord2 = vec4(B0.xy, 0.0, 1.0);\n"
    "  vTexCoord4 = vc[27];\n"
    "}\n",
    // v4bit
    "// v4bit\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = vec4((inPosition.xy - vc[26].xy) * vc[26].zw, (inPosition.z - vc[27].x) * vc[27].y,\n"
    "                     1.0);\n"
    "  vTexCoord0 = uvOf(inTexCoord0);\n"
    "  vColor0 = inColor0;\n"
    "}\n",
    // vcheap_shadow
    "// vcheap_shadow\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord0 = projector(P);\n"
    "}\n",
    // vkwdwater
    "// vkwdwater\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vec4 c = gl_Position;\n"
    "  float fog = min(max(length(c.xyz) * vc[18].x + vc[18].y, vc[18].w), 1.0);\n"
    "  float t = vc[35].w * 0.01;\n"
    "  float f = t - trunc(t);\n"
    "  vec2 ground = P.xz * vc[35].x;\n"
    "  vTexCoord1 = vec4(ground + vec2(1.6 * f, 0.0), c.x, c.z);\n"
    "  vTexCoord2 = vec4(ground * 2.0 + vec2(3.2 * f, 0.0), 0.0, 1.0);\n"
    "  vTexCoord3 = vec4(ground * 4.0 + vec2(1.6 * f, 0.0), 0.0, 1.0);\n"
    "  vTexCoord4 = vec4(ground * 8.0 + vec2(0.8 * f, 0.0), 0.0, 1.0);\n"
    "  vec4 w = vec4(dot(vc[4], P), dot(vc[5], P), dot(vc[6], P), dot(vc[7], P));\n"
    "  vec4 r = vec4(dot(vc[8], w), dot(vc[9], w), dot(vc[10], w), dot(vc[11], w));\n"
    "  vTexCoord5 = vec4(dot(vc[12], r), dot(vc[13], r), dot(vc[14], r), dot(vc[15], r));\n"
    "  vTexCoord6 = vec4((c.x + c.w) * 0.5, (c.w - c.y) * 0.5, 1.0, c.w);\n"
    "  // Water vertices carry the tangent in the first binormal element.\n"
    "  vec3 tangent = B0;\n"
    "  vec3 bitangent = cross(tangent, N);\n"
    "  vec3 eye = vc[16].xyz - P.xyz;\n"
    "  vTexCoord0 = vec4(dot(eye, tangent), dot(eye, bitangent), dot(eye, N), 0.0);\n"
    "  vTexCoord7 = vec4(eye.x, eye.y, 0.0, fog);\n"
    "}\n",
    // vdirect_light: the light passes of geometry without vertex colours
    // (set meshes, plain models). As vdirect_light_prelit, but the colour is
    // the light's, scaled by how squarely the surface faces the light's
    // position; the projector and fall-off textures shape the spot.
    "// vdirect_light\n" VERTEX_COMMON
    "void main() {\n"
    "  begin();\n"
    "  gl_Position = transform(P);\n"
    "  vTexCoord2 = uvOf(inTexCoord0);\n"
    "  vTexCoord3 = projector(P);\n"
    "  vTexCoord4 = vec4(vTexCoord3.z, 0.5, 0.0, 1.0);\n"
    "  vec3 L = vc[8].xyz - P.xyz;\n"
    "  float facing = max(dot(normalize(N), L) / max(length(L), 1e-6), 0.0);\n"
    "  vColor0 = vec4(vc[19].rgb * facing, fogOf(gl_Position.z) * vc[17].a);\n"
    "  vec3 D = P.xyz - vc[8].xyz;\n"
    "  vTexCoord5 = vec4(dot(vc[9].xyz, D), dot(vc[10].xyz, D), dot(vc[11].xyz, D), 0.0) / vc[8].w;\n"
    "}\n",
};

// Position is the index here too, and each entry must read the varyings as its vertex shader
// packed them. In pcheap_shadow 16 taps sit 1 or 3 texels from the centre on each axis: 4 shadowed
// taps give 0.25 x pc[2], and a fully lit pixel is discarded. In the 13-tap blurs k = 6 is the
// unshifted centre and the ends lie at -1 and +1 times the step. In pkwdwater four flat texels
// (0.5, 0.5, 1) sum to (2, 2, 4), and doubling less 4 leaves (0, 0, 4), straight up;
// pkwdwater_plain subtracts (2, 2, 0) to get the same from two.
const char* const g_builtinPixelShaderCode[kBuiltinPixelCodeCount] = {
    // decal
    "// decal\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() { fragColor = fogged(texture(s0, vTexCoord0.xy) * vColor0); }\n",
    // decalkil
    "// decalkil\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  killRule();\n"
    "  fragColor = fogged(textureProj(s0, vTexCoord0) * vColor0);\n"
    "}\n",
    // model_decalkil
    "// model_decalkil\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "vec3 lightTerm(vec3 n, vec3 l, vec3 e, vec3 colour) {\n"
    "  return (clamp(dot(n, l), 0.0, 1.0) + pow(clamp(dot(n, normalize(l + e)), 0.0, 1.0), 16.0)) * colour;\n"
    "}\n"
    "void main() {\n"
    "  if (dot(pc[9].xyz, vTexCoord2.xyz) >= 0.0) {\n"
    "    fragColor = vec4(0.0);\n"
    "    return;\n"
    "  }\n"
    "  killRule();\n"
    "  vec3 b = 2.0 * textureProj(s1, vTexCoord1).xyz - 1.0;\n"
    "  vec3 n = b.x * vColor0.xyz + b.y * vColor1.xyz + b.z * normalize(vTexCoord2.xyz);\n"
    "  vec3 e = vTexCoord3.xyz;\n"
    "  vec3 light = pc[0].rgb + lightTerm(n, pc[5].xyz, e, pc[1].rgb) +\n"
    "               lightTerm(n, pc[6].xyz, e, pc[3].rgb) + lightTerm(n, pc[7].xyz, e, pc[4].rgb);\n"
    "  vec4 t = textureProj(s0, vTexCoord0);\n"
    "  fragColor = vec4(light * t.rgb, t.a);\n"
    "}\n",
    // pdecal_projected
    "// pdecal_projected\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() { fragColor = textureProj(s0, vTexCoord0) * vColor0; }\n",
    // pgloss
    "// pgloss\n" PIXEL_COMMON
    "uniform samplerCube s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  fragColor = vec4(texture(s0, vTexCoord0.xyz).rgb * vColor0.rgb,\n"
    "                   texture(s1, vTexCoord1.xy).z * vColor0.a);\n"
    "}\n",
    // plmap
    "// plmap\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  vec4 light = texture(s1, vTexCoord1.xy) + vec4(pc[0].rgb, 0.0);\n"
    "  fragColor = fogged(texture(s0, vTexCoord0.xy) * vColor0 * light);\n"
    "}\n",
    // pstencil
    "// pstencil\n" PIXEL_COMMON
    "void main() { fragColor = vec4(0.0, 0.0, 0.0, 1.0); }\n",
    // pblkwht
    "// pblkwht\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  float t = dot(texture(s0, vTexCoord0.xy).rgb, vColor0.rgb);\n"
    "  fragColor = vec4(t < 0.0 ? vec3(1.0) : pc[0].rgb * (1.0 - clamp(4.0 * t, 0.0, 1.0)), 1.0);\n"
    "}\n",
    // pbs
    "// pbs\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "void main() {\n"
    "  vec3 n = 2.0 * (texture(s0, vTexCoord0.xy).xyz - 0.5);\n"
    "  vec4 gloss = texture(s1, vTexCoord1.xy);\n"
    "  vec4 diffuseMap = texture(s2, vTexCoord2.xy);\n"
    "  vec3 specular = pow(clamp(dot(n, vTexCoord4.xyz), 0.0, 1.0), gloss.w * pc[3].x) * gloss.rgb;\n"
    "  vec3 diffuse = clamp(dot(n, vTexCoord3.xyz), 0.0, 1.0) * diffuseMap.rgb;\n"
    "  fragColor = vec4((specular + diffuse) * vColor0.rgb, diffuseMap.a);\n"
    "}\n",
    // plmap2
    "// plmap2\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  fragColor = fogged(texture(s0, vTexCoord0.xy) * vColor0 * 2.0 * texture(s1, vTexCoord1.xy));\n"
    "}\n",
    // plmbds2
    "// plmbds2\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "uniform sampler2D s3;\n"
    "void main() {\n"
    "  vec3 n = 2.0 * (texture(s0, vTexCoord0.xy).xyz - 0.5);\n"
    "  vec4 d = texture(s2, vTexCoord2.xy);\n"
    "  vec3 m = texture(s3, vTexCoord3.xy).rgb;\n"
    "  vec3 a = pc[0].rgb;\n"
    "  vec3 l = normalize(vTexCoord4.xyz);\n"
    "  vec3 h = normalize(vTexCoord5.xyz);\n"
    "  vec3 rgb = d.rgb * (a + clamp(dot(n, l), 0.0, 1.0) * (2.0 * m - a)) +\n"
    "             pow(clamp(dot(n, h), 0.0, 1.0), 32.0) * texture(s1, vTexCoord1.xy).rgb * 2.0 * m;\n"
    "  fragColor = vec4(rgb, d.a);\n"
    "}\n",
    // pplbds2
    "// pplbds2\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "void main() {\n"
    "  vec3 n = 2.0 * (texture(s0, vTexCoord0.xy).xyz - 0.5);\n"
    "  vec4 d = texture(s2, vTexCoord2.xy);\n"
    "  vec3 m = vColor0.rgb;\n"
    "  vec3 a = pc[0].rgb;\n"
    "  vec3 l = normalize(vTexCoord3.xyz);\n"
    "  vec3 h = normalize(vTexCoord4.xyz);\n"
    "  vec3 rgb = d.rgb * (a + clamp(dot(n, l), 0.0, 1.0) * (2.0 * m - a)) +\n"
    "             pow(clamp(dot(n, h), 0.0, 1.0), 32.0) * texture(s1, vTexCoord1.xy).rgb * 2.0 * m;\n"
    "  fragColor = vec4(rgb, d.a);\n"
    "}\n",
    // pprelit2
    "// pprelit2\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec4 c = 2.0 * texture(s0, vTexCoord0.xy) * vColor0;\n"
    "  fragColor = vec4(c.rgb * vFog + (1.0 - vFog) * pc[22].rgb, c.a);\n"
    "}\n",
    // pglass
    "// pglass\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "uniform sampler2D s3;\n"
    "uniform samplerCube s4;\n"
    "void main() {\n"
    "  vec3 b = 2.0 * texture(s0, vTexCoord0.xy).xyz - 1.0;\n"
    "  vec3 n = b.x * normalize(vTexCoord3.xyz) + b.y * normalize(vTexCoord4.xyz) +\n"
    "           b.z * normalize(vTexCoord5.xyz);\n"
    "  vec3 e = normalize(vTexCoord1.xyz);\n"
    "  vec3 screen = textureProj(s3, vec4(vTexCoord2.xy + 2.0 * b.xy, vTexCoord2.zw)).rgb;\n"
    "  vec4 d = texture(s2, vTexCoord0.xy) * vColor0;\n"
    "  vec3 base = mix(screen, d.rgb, texture(s2, vTexCoord0.xy).a * vColor0.a);\n"
    "  float en = dot(e, n);\n"
    "  float fresnel = 1.0 / pow(1.0 + en, 4.0);\n"
    "  vec3 reflected = texture(s4, 2.0 * en * n - e - base).rgb;\n"
    "  fragColor = vec4(base + texture(s1, vTexCoord0.xy).rgb * fresnel * reflected, 1.0);\n"
    "}\n",
    // pwater
    "// pwater\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  fragColor = vColor0 + vColor1.a * (textureProj(s0, vTexCoord0) - vColor0);\n"
    "}\n",
    // pheat_shimmer
    "// pheat_shimmer\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  vec2 offset = (texture(s0, vTexCoord0.xy).xy - 0.5) * vColor0.x * 0.06;\n"
    "  fragColor = texture(s1, vTexCoord1.xy / vTexCoord1.w + offset);\n"
    "}\n",
    // pglass_reflect
    "// pglass_reflect\n" PIXEL_COMMON
    "uniform samplerCube s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "void main() {\n"
    "  vec3 rgb = texture(s0, vTexCoord0.xyz).rgb * texture(s1, vTexCoord1.xy).rgb;\n"
    "  fragColor = vec4(rgb, texture(s2, vTexCoord2.xy).z) * vColor0;\n"
    "}\n",
    // pdirect_light_prelit
    "// pdirect_light_prelit\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "void main() {\n"
    "  fragColor = texture(s0, vTexCoord2.xy) * vColor0 * textureProj(s1, vTexCoord3) *\n"
    "              texture(s2, vTexCoord4.xy);\n"
    "}\n",
    // pdirect_light_prelit_shadowmap
    "// pdirect_light_prelit_shadowmap\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "uniform sampler2D s3;\n"
    "void main() {\n"
    "  float stored = textureProj(s3, vTexCoord3).r;\n"
    "  if (stored <= vTexCoord4.x - 1.0 / 256.0) {\n"
    "    fragColor = vec4(0.0);\n"
    "    return;\n"
    "  }\n"
    "  fragColor = texture(s0, vTexCoord2.xy) * vColor0 * textureProj(s1, vTexCoord3) *\n"
    "              texture(s2, vTexCoord4.xy);\n"
    "}\n",
    // pparticle
    "// pparticle\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "uniform sampler2D s3;\n"
    "void main() {\n"
    "  vec3 light = pc[0].rgb;\n"
    "  if (textureProj(s3, vTexCoord3).r > vTexCoord3.z - 1.0 / 256.0) {\n"
    "    light += textureProj(s1, vTexCoord3).rgb * texture(s2, vTexCoord3.zz).rgb * pc[1].rgb;\n"
    "  }\n"
    "  vec4 t = texture(s0, vTexCoord2.xy);\n"
    "  fragColor = vec4(light * t.rgb * vColor0.rgb, t.a * vColor0.a);\n"
    "}\n",
    // ptranslucent
    "// ptranslucent\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  vec4 t = texture(s0, vTexCoord0.xy);\n"
    "  fragColor = vec4(t.rgb * vColor0.rgb, t.a * vColor0.a * texture(s1, vTexCoord1.xy).z);\n"
    "}\n",
    // pshadowmap
    "// pshadowmap\n" PIXEL_COMMON
    "void main() { fragColor = vec4(vTexCoord0.x); }\n",
    // pshadowcube
    "// pshadowcube\n" PIXEL_COMMON
    "void main() { fragColor = vec4(vTexCoord0.x / 256.0); }\n",
    // pdepth
    "// pdepth\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  float d = texture(s0, vTexCoord0.xy).r;\n"
    "  float nearClip = pc[4].x;\n"
    "  float farClip = pc[4].y;\n"
    "  float v = nearClip / (farClip - d * (farClip - nearClip));\n"
    "  fragColor = d == 1.0 ? vec4(0.0, 0.0, 1.0, 1.0) : vec4(1.0 - v, v, 0.0, 1.0);\n"
    "}\n",
    // pdepth_of_field
    "// pdepth_of_field\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() { fragColor = texture(s0, vTexCoord0.xy); }\n",
    // pmetaball
    "// pmetaball\n" PIXEL_COMMON
    "void main() { fragColor = vec4(1.0); }\n",
    // pmetaball_2ndpass
    "// pmetaball_2ndpass\n" PIXEL_COMMON
    "void main() { fragColor = vec4(1.0); }\n",
    // pmetaball_3rdpass
    "// pmetaball_3rdpass\n" PIXEL_COMMON
    "void main() { fragColor = vec4(1.0); }\n",
    // pexport_constant_value
    "// pexport_constant_value\n" PIXEL_COMMON
    "void main() { discard; }\n",
    // paverage_4x4
    "// paverage_4x4\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int i = 0; i < 16; ++i) sum += texture(s0, vTexCoord0.xy + pc[5 + i].xy);\n"
    "  fragColor = sum * 0.0625;\n"
    "}\n",
    // pmodulate
    "// pmodulate\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  vec4 p = max(texture(s0, vTexCoord0.xy), vec4(0.0, 0.0, 0.0, 1.0)) * texture(s1, vTexCoord0.xy);\n"
    "  fragColor = any(isinf(p.rgb)) ? vec4(0.0, 0.0, 0.0, 1.0) : p;\n"
    "}\n",
    // pbright_pass_filter
    "// pbright_pass_filter\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec4 t = texture(s0, vTexCoord0.xy);\n"
    "  fragColor = max(((t - 0.5) * pc[5].x + 0.5) * pc[5].y - pc[6].x, 0.0);\n"
    "}\n",
    // pgaussian_blur
    "// pgaussian_blur\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec2 step = vec2(4.0 * pc[7].x, 0.0);\n"
    "  fragColor = 0.5 * (texture(s0, vTexCoord0.xy - step) + texture(s0, vTexCoord0.xy + step));\n"
    "}\n",
    // pDoubleVision
    "// pDoubleVision\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec2 step = vec2(4.0 * pc[7].x, 0.0);\n"
    "  fragColor = 0.5 * (texture(s0, vTexCoord0.xy - step) + texture(s0, vTexCoord0.xy + step));\n"
    "}\n",
    // pRadialBlur
    "// pRadialBlur\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec2 uv = vTexCoord0.xy;\n"
    "  vec2 direction = uv - pc[62].xy;\n"
    "  float s = clamp((length(direction) - pc[63].x) / (pc[64].x - pc[63].x), 0.0, 1.0);\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int k = 0; k < 13; ++k) {\n"
    "    sum += texture(s0, uv + direction * (float(k - 6) / 6.0 * s * pc[60].x));\n"
    "  }\n"
    "  fragColor = mix(sum / 13.0, pc[61], s);\n"
    "}\n",
    // pScopeView
    "// pScopeView\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec2 uv = vTexCoord0.xy;\n"
    "  vec2 offset = uv - pc[65].xy;\n"
    "  float d = length(vec2(offset.x * pc[67].x, offset.y));\n"
    "  vec4 image = texture(s0, uv);\n"
    "  float L = dot(image.rgb, vec3(0.299, 0.587, 0.114));\n"
    "  fragColor = d <= pc[66].x ? image : pc[68].x * image + (1.0 - pc[68].x) * vec4(L, L, L, 1.0);\n"
    "}\n",
    // pMotionBlur
    "// pMotionBlur\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int k = 0; k < 13; ++k) {\n"
    "    sum += texture(s0, vTexCoord0.xy + float(k - 6) / 6.0 * pc[69].x * pc[70].xy);\n"
    "  }\n"
    "  fragColor = sum / 13.0;\n"
    "}\n",
    // pColourOverlay
    "// pColourOverlay\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() { fragColor = texture(s0, vTexCoord0.xy) + pc[71].x * pc[72]; }\n",
    // pbloom
    "// pbloom\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int i = 0; i < 15; ++i) sum += texture(s0, vTexCoord0.xy + pc[5 + i].xy) * pc[22 + i];\n"
    "  fragColor = sum;\n"
    "}\n",
    // phdr_composite
    "// phdr_composite\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  vec4 screen = texture(s0, vTexCoord0.xy);\n"
    "  vec3 rgb = ((screen.rgb - 0.5) * pc[5].x + 0.5) * pc[5].y / pc[6].x +\n"
    "             texture(s1, vTexCoord0.xy).rgb * pc[4].x;\n"
    "  fragColor = vec4(rgb, screen.a);\n"
    "}\n",
    // pUnderwaterRipple
    "// pUnderwaterRipple\n" PIXEL_COMMON
    "void main() { fragColor = vec4(0.0); }\n",
    // p4bit
    "// p4bit\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  fragColor = texture(s1, vec2(0.0, texture(s0, vTexCoord0.xy).g)) * vColor0;\n"
    "}\n",
    // paverage_2x2
    "// paverage_2x2\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int i = 0; i < 4; ++i) sum += texture(s0, vTexCoord0.xy + pc[5 + i].xy);\n"
    "  fragColor = sum * 0.25;\n"
    "}\n",
    // ycrcb_to_rgb
    "// ycrcb_to_rgb\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "void main() {\n"
    "  float Y = texture(s0, vTexCoord0.xy).r;\n"
    "  float Cr = texture(s1, vTexCoord0.xy).r;\n"
    "  float Cb = texture(s2, vTexCoord0.xy).r;\n"
    "  fragColor = vec4(1.16412 * Y + 1.59579 * Cr - 0.870655,\n"
    "                   1.16412 * Y - 0.813477 * Cr - 0.391449 * Cb + 0.529705,\n"
    "                   1.16412 * Y + 2.01782 * Cb - 1.08167, vColor0.a);\n"
    "}\n",
    // pcheap_shadow
    "// pcheap_shadow\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec2 p = vTexCoord0.xy / vTexCoord0.w;\n"
    "  float z = vTexCoord0.z;\n"
    "  if (z < 0.0 || z > 1.0 || any(lessThan(p, vec2(0.0))) || any(greaterThan(p, vec2(1.0)))) discard;\n"
    "  float texel = 1.0 / pc[58].x;\n"
    "  float lit = 0.0;\n"
    "  for (int i = 0; i < 4; ++i) {\n"
    "    for (int j = 0; j < 4; ++j) {\n"
    "      vec2 tap = p + vec2(float(2 * i - 3), float(2 * j - 3)) * texel;\n"
    "      lit += texture(s0, tap).r >= z - 1.0 / 128.0 ? 1.0 : 0.0;\n"
    "    }\n"
    "  }\n"
    "  if (lit / 16.0 > 0.999) discard;\n"
    "  fragColor = (1.0 - lit / 16.0) * pc[2];\n"
    "}\n",
    // pradial_blur
    "// pradial_blur\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  vec2 q = vTexCoord0.xy + 0.5 * pc[49].zw;\n"
    "  vec4 sum = vec4(0.0);\n"
    "  for (int k = 0; k < 12; ++k) {\n"
    "    sum += texture(s0, mix(pc[59].xy, q, pc[59].z + pc[59].w * float(k) / 12.0));\n"
    "  }\n"
    "  vec3 rgb = mix(texture(s0, q).rgb, sum.rgb / 12.0 * vColor0.rgb, texture(s1, q).r) * pc[2].rgb;\n"
    "  fragColor = vec4(rgb, sum.a * pc[2].a / 12.0);\n"
    "}\n",
    // pkwdwater
    "// pkwdwater\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "void main() {\n"
    "  vec3 sum = texture(s0, vTexCoord1.xy).xyz + texture(s0, vTexCoord2.xy).xyz +\n"
    "             texture(s0, vTexCoord3.xy).xyz + texture(s0, vTexCoord4.xy).xyz;\n"
    "  vec3 n = normalize(2.0 * sum - 4.0);\n"
    "  n.xy *= 0.02 + 0.03 * clamp(1.0 - pc[31].z, 0.0, 1.0);\n"
    "  vec3 e = normalize(vTexCoord0.xyz);\n"
    "  float c = max(dot(e, n), 0.0);\n"
    "  float fresnel = max(0.8 * pow(1.0 - c, 5.0) + 0.2, 0.5);\n"
    "  vec2 screen = vTexCoord6.xy / vTexCoord6.w;\n"
    "  vec4 R = texture(s1, clamp(screen + n.xy, 0.002, 0.998));\n"
    "  vec4 r1 = texture(s2, screen);\n"
    "  vec4 r2 = texture(s2, screen + 0.02 * n.xy);\n"
    "  vec4 refraction = mix(r1, r2, r2.a);\n"
    "  vec4 water = mix(pc[26], refraction, min(clamp(2.0 / vTexCoord1.w, 0.0, 1.0), 0.8));\n"
    "  water = mix(water, pc[30], 1.0 - c);\n"
    "  if (vTexCoord7.y > 0.0) water = mix(water, R, R.a * 0.7 * fresnel);\n"
    "  fragColor = vec4(mix(pc[22].rgb, water.rgb, vTexCoord7.w), 1.0);\n"
    "}\n",
    // punderwatersquiggle
    "// punderwatersquiggle\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "void main() {\n"
    "  vec2 uv = vTexCoord0.xy;\n"
    "  vec4 w = pc[12];\n"
    "  if (uv.x > 2.0 * w.y && uv.x < 1.0 - 2.0 * w.y) {\n"
    "    uv.x += w.y * (sin(6.28318531 * (uv.y + w.z * w.w)) + 0.15 * sin(32.0 * uv.y + 4.0 * w.z * w.w));\n"
    "  }\n"
    "  fragColor = vec4(texture(s0, uv).rgb, 1.0);\n"
    "}\n",
    // pscenedesaturate
    "// pscenedesaturate\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "void main() {\n"
    "  vec3 image = texture(s0, vTexCoord0.xy).rgb;\n"
    "  if (texture(s1, vTexCoord0.xy).a > 0.0) {\n"
    "    fragColor = vec4(image, 1.0);\n"
    "    return;\n"
    "  }\n"
    "  float L = dot(image, vec3(0.3, 0.59, 0.11));\n"
    "  float hi = clamp(pc[31].x, 0.6, 0.9);\n"
    "  float lo = clamp(pc[31].y, 0.2, 0.4);\n"
    "  float k = lo + (hi - lo) * (1.0 + sin(pc[31].w - 1.57079633)) * 0.5;\n"
    "  fragColor = vec4(L + k * (image - L), 1.0);\n"
    "}\n",
    // pdirect_light_prelit_shadowcube: the light pass of a light with a cube
    // shadow map. texcoord5 is the way from the light to the pixel over the
    // light's radius, in the light's axes (cObjectToLight, vc[9-11], the
    // frame the cube's faces are drawn in); the cube map (s3) holds, along each way, the nearest
    // caster's distance ratio squared ("pshadowcube"). As 17, but 0 where
    // the pixel's own ratio squared, scaled by cShadowBias.x (pc[4]), lies
    // beyond the stored one.
    "// pdirect_light_prelit_shadowcube\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "uniform samplerCube s3;\n"
    "void main() {\n"
    "  float ratio = min(length(vTexCoord5.xyz), 1.0);\n"
    "  float stored = texture(s3, vTexCoord5.xyz).r;\n"
    "  if (stored < ratio * ratio * pc[4].x) {\n"
    "    fragColor = vec4(0.0);\n"
    "    return;\n"
    "  }\n"
    "  fragColor = texture(s0, vTexCoord2.xy) * vColor0 * textureProj(s1, vTexCoord3) *\n"
    "              texture(s2, vTexCoord4.xy);\n"
    "}\n",
    // pkwdwater_plain: the lake surface of pkwdwater with half its texture
    // reads, for a software renderer, where each read costs the processor
    // (the variant of key 80): the bump map's two coarser scales, the two
    // finer ones taken as flat (the texel (0.5, 0.5, 1)); the displaced
    // refraction read alone, without the undisplaced one it is mixed with by
    // its alpha; the Fresnel term's fifth power as products.
    "// pkwdwater_plain\n" PIXEL_COMMON
    "uniform sampler2D s0;\n"
    "uniform sampler2D s1;\n"
    "uniform sampler2D s2;\n"
    "void main() {\n"
    "  vec3 sum = texture(s0, vTexCoord1.xy).xyz + texture(s0, vTexCoord2.xy).xyz;\n"
    "  vec3 n = normalize(2.0 * sum - vec3(2.0, 2.0, 0.0));\n"
    "  n.xy *= 0.02 + 0.03 * clamp(1.0 - pc[31].z, 0.0, 1.0);\n"
    "  vec3 e = normalize(vTexCoord0.xyz);\n"
    "  float c = max(dot(e, n), 0.0);\n"
    "  float g = 1.0 - c;\n"
    "  float g2 = g * g;\n"
    "  float fresnel = max(0.8 * g2 * g2 * g + 0.2, 0.5);\n"
    "  vec2 screen = vTexCoord6.xy / vTexCoord6.w;\n"
    "  vec4 R = texture(s1, clamp(screen + n.xy, 0.002, 0.998));\n"
    "  vec4 refraction = texture(s2, screen + 0.02 * n.xy);\n"
    "  vec4 water = mix(pc[26], refraction, min(clamp(2.0 / vTexCoord1.w, 0.0, 1.0), 0.8));\n"
    "  water = mix(water, pc[30], 1.0 - c);\n"
    "  if (vTexCoord7.y > 0.0) water = mix(water, R, R.a * 0.7 * fresnel);\n"
    "  fragColor = vec4(mix(pc[22].rgb, water.rgb, vTexCoord7.w), 1.0);\n"
    "}\n",
};
