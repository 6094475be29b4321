/*
 * Holds the forest and grass effects as raw string literals and returns them as name and text
 * pairs, next to deliberately broken texts and the names a compiled forest effect must offer. The
 * forest effect is spread over ten files: ArborKit.fx includes the other nine, Utility.fx declares
 * the parameters and the arb helpers, and the part files build shaders and techniques on them. The
 * grass effect stands alone with its own parameters. Defines from the caller switch optional
 * layers on and set array lengths. Renaming a parameter or technique means changing the texts that
 * use it and the name lists.
 */
#include "foliage_writer/foliage_effect_files.h"

namespace foliage_writer {
namespace {

// Each default applies only when the caller has not set the define, and the range checks come
// after the defaults, so given and default values pass the same test: NUM_WIND_MATRICES 32 is
// accepted, 33 stops at #error. The lower bound of 1 matters because Utility.fx uses these numbers
// as array lengths and the shaders use them as the divisor of mod(). Feature switches such as
// USE_FOG or TREES_RECEIVE_SHADOWS get no default here; left undefined, they take the #else branch
// or drop their block.
const char* const kCompileCommands = R"(// Defaults for the defines the forest does not give.
#ifndef NUM_WIND_MATRICES
#define NUM_WIND_MATRICES 4
#endif
#ifndef MAX_NUM_LEAF_ANGLES
#define MAX_NUM_LEAF_ANGLES 8
#endif
#ifndef NUM_360_IMAGES
#define NUM_360_IMAGES 1
#endif
#if NUM_WIND_MATRICES < 1 || NUM_WIND_MATRICES > 32
#error NUM_WIND_MATRICES out of range
#endif
#if MAX_NUM_LEAF_ANGLES < 1 || MAX_NUM_LEAF_ANGLES > 64
#error MAX_NUM_LEAF_ANGLES out of range
#endif
#if NUM_360_IMAGES < 1 || NUM_360_IMAGES > 64
#error NUM_360_IMAGES out of range
#endif
)";

// The include order carries the dependencies. CompileCommands.fx goes first because the array
// lengths in Utility.fx are its defines; Utility.fx goes before the parts because they call its
// arb functions and read its parameters. Branch.fx stands ahead of Frond.fx, whose technique names
// BranchVS, and Leaf.fx ahead of LeafShadows.fx, which reuses both leaf vertex shaders. A new part
// file needs a line here and an entry of the same name in foliageEffectFiles().
const char* const kArborKit = R"(// The forest effect: every tree part and its shadows.
#include "CompileCommands.fx"
#include "Utility.fx"
#include "Branch.fx"
#include "Frond.fx"
#include "Leaf.fx"
#include "Billboard.fx"
#include "Overlay.fx"
#include "FrondBranchShadows.fx"
#include "LeafShadows.fx"
)";

// Rotation example: a quarter turn has trig (1, 0, -1), so arbInstance takes (1, 0, 0) to (0, 0,
// 1) before scale and position. Packed wind 2.49 means slot 2 with weight 0.49 / 0.98 = 0.5; the
// 0.98 keeps full weight below the next integer. Slot 3 with offset 2 and four matrices wraps to
// 1. A fog factor of 1 is clear and g_vFogParams.w is its floor: with y 1000 and z 800, distance
// 600 gives 0.5. Received shadow halves only the diffuse term, and its ramp moves from the detail
// map at 0 to the wide map at 1.
const char* const kUtility = R"(// The forest's constants and the code every tree part shares.
@parameter float4x4 g_mModelViewProj
@parameter float4 g_vTreePos
@parameter float4 g_vTreeRotationTrig
@parameter float g_fTreeScale
@parameter float4x4 g_amWindMatrices NUM_WIND_MATRICES
@parameter float g_fWindMatrixOffset
@parameter float4 g_vLightDir
@parameter float4 g_vLightDiffuse
@parameter float4 g_vMaterialAmbient
@parameter float4 g_vMaterialDiffuse
@parameter float g_fAmbientScale
@parameter float g_fDiffuseScale
@parameter float4 g_vCameraAngles
@parameter float4 g_vCameraAzimuthTrig
@parameter float4 g_vSelfShadowMotion
@parameter float4 g_vFogColor
@parameter float4 g_vFogParams
@parameter float4 g_vBranchLodValues
@parameter float4 g_avLeafAngles MAX_NUM_LEAF_ANGLES
@parameter float4 g_vLeafAngleScalars
@parameter float g_fLeafLightingAdjust
@parameter float4 g_v360TexCoords NUM_360_IMAGES
@parameter float g_fBillboardLightAdjust
@parameter float g_fBillboardOverallBrightness
@parameter float g_fSpecialAzimuth
@parameter float4x4 g_amBBNormals
@parameter float4x4 g_amBBBinormals
@parameter float4x4 g_amBBTangents
@parameter float4x4 g_mTrapezoidalFromClip
@parameter float4x4 g_mDetailTrapezoidalFromClip
@parameter float4x4 g_mWorldToLightWithProjection
@parameter float4x4 g_mWorldToLightWithoutProjection
@parameter float4 g_vShadowMapSize
@parameter float4 g_vShadowBias
@parameter float4 g_vShadowDetailDistanceRamp
@texture g_tSelfShadowMap
@texture g_tCompositeDiffuseLeafMap
@texture g_tCompositeNormalLeafMap
@texture g_tBranchDiffuseMap
@texture g_tBranchNormalMap
@texture g_tBranchDetailMap
@texture g_tBillboardDiffuseMap
@texture g_tBillboardNormalMap
@texture g_tTrapezoidalShadowMap
@texture g_tTrapezoidalShadowDetailMap
@shared
// Instance rotation about the up axis (y) from (sin, cos, -sin), then scale
// and position.
vec3 arbInstance(vec3 p) {
  vec3 r = vec3(p.x * g_vTreeRotationTrig.y + p.z * g_vTreeRotationTrig.z, p.y,
                p.x * g_vTreeRotationTrig.x + p.z * g_vTreeRotationTrig.y);
  return r * g_fTreeScale + g_vTreePos.xyz;
}
// Wind: the vertex bent by its matrix (index offset per instance), by weight.
vec3 arbWind(vec3 p, float index, float weight) {
  int m = int(mod(index + g_fWindMatrixOffset, float(NUM_WIND_MATRICES)));
  vec3 bent = (g_amWindMatrices(m) * vec4(p, 1.0)).xyz;
  return mix(p, bent, weight);
}
// A direction turned as arbInstance turns positions, without scale.
vec3 arbTurn(vec3 d) {
  return vec3(d.x * g_vTreeRotationTrig.y + d.z * g_vTreeRotationTrig.z, d.y,
              d.x * g_vTreeRotationTrig.x + d.z * g_vTreeRotationTrig.y);
}
// A packed wind value: the matrix slot in its integer part, the weight
// (scaled by 0.98) in its fraction.
vec3 arbPackedWind(vec3 p, float windValue) { return arbWind(p, floor(windValue), fract(windValue) / 0.98); }
vec4 arbClip(vec3 world) { return vec4(world, 1.0) * g_mModelViewProj; }
float arbSignedDiffuse(vec3 normal) { return dot(normalize(normal), -g_vLightDir.xyz) * g_fDiffuseScale; }
float arbDiffuse(vec3 normal) { return max(arbSignedDiffuse(normal), 0.0); }
vec4 arbLit(vec4 texel, float diffuse, float shadow) {
  vec3 colour = texel.rgb * (g_vMaterialAmbient.rgb * (1.0 + g_fAmbientScale) +
                             g_vMaterialDiffuse.rgb * g_vLightDiffuse.rgb * diffuse * shadow);
  return vec4(colour, texel.a);
}
float arbFogFactor(float distance) {
#ifdef USE_FOG
  return clamp((g_vFogParams.y - distance) / max(g_vFogParams.z, 0.0001), g_vFogParams.w, 1.0);
#else
  return 1.0;
#endif
}
vec4 arbFog(vec4 colour, float factor) {
  return vec4(mix(g_vFogColor.rgb, colour.rgb, factor), colour.a);
}
float arbReceivedShadow(vec4 lightPosition) {
#ifdef TREES_RECEIVE_SHADOWS
  vec4 trapezoid = lightPosition * g_mTrapezoidalFromClip;
  vec2 uv = trapezoid.xy / max(trapezoid.w, 0.0001) * vec2(0.5, -0.5) + 0.5;
  float depth = texture(g_tTrapezoidalShadowMap, uv).r;
  vec4 detail = lightPosition * g_mDetailTrapezoidalFromClip;
  vec2 detailUv = detail.xy / max(detail.w, 0.0001) * vec2(0.5, -0.5) + 0.5;
  float detailDepth = texture(g_tTrapezoidalShadowDetailMap, detailUv).r;
  float z = lightPosition.z / max(lightPosition.w, 0.0001);
  float near = z - g_vShadowBias.y > detailDepth ? 0.5 : 1.0;
  float far = z - g_vShadowBias.x > depth ? 0.5 : 1.0;
  float ramp = clamp(lightPosition.w * g_vShadowDetailDistanceRamp.x + g_vShadowDetailDistanceRamp.y,
                     0.0, 1.0);
  return mix(near, far, ramp) + 0.0 * g_vShadowMapSize.x;
#else
  return 1.0;
#endif
}
float arbSelfShadow(vec2 uv) {
#ifdef SELF_SHADOW_LAYER
  return texture(g_tSelfShadowMap, uv + g_vSelfShadowMotion.xy).r;
#else
  return 1.0;
#endif
}
@end
)";

// The two winds are chained: the second matrix bends what the first has already bent, so swapping
// them changes the shape. Both act in the tree's own space, before arbInstance turns, scales and
// places the vertex. Diffuse leaves BranchVS signed because FrondPS shares this shader: a value of
// -0.6 is 0 on bark but 0.6 on a frond. The detail layer blends over the bark by its own alpha and
// leaves the bark's alpha alone. The normal map's blue channel only scales the diffuse term.
// Fading multiplies the alpha by g_vBranchLodValues.x, so 0.5 halves it.
const char* const kBranch = R"(// Branches: bark with normal and detail layers, fading with the LOD.
@vertex BranchVS
// Position w: self-shadow u; set 0: normal, self-shadow v; set 1: u, v,
// packed wind 1 and 2; set 2 (branches): detail u, v, normal-map u, v
// (fronds: the tangent).
in vec4 inPosition;
in vec4 inTexCoord0;
in vec4 inTexCoord1;
in vec4 inTexCoord2;
out vec4 vUv;
out vec2 vShadowUv;
out float vDiffuse;
out float vFog;
out vec4 vLight;
void main() {
  vec3 world = arbInstance(arbPackedWind(arbPackedWind(inPosition.xyz, inTexCoord1.z), inTexCoord1.w));
  gl_Position = arbClip(world);
  vUv = vec4(inTexCoord1.xy, inTexCoord2.xy);
  vShadowUv = vec2(inPosition.w, inTexCoord0.w);
  // Signed: bark takes the lit side only, fronds either face.
  vDiffuse = arbSignedDiffuse(arbTurn(inTexCoord0.xyz));
  vFog = arbFogFactor(gl_Position.w);
  vLight = vec4(world, 1.0) * g_mWorldToLightWithProjection;
}
@end
@pixel BranchPS
in vec4 vUv;
in vec2 vShadowUv;
in float vDiffuse;
in float vFog;
in vec4 vLight;
void main() {
  vec4 texel = texture(g_tBranchDiffuseMap, vUv.xy);
#ifdef BRANCH_DETAIL_LAYER
  vec4 detail = texture(g_tBranchDetailMap, vUv.zw);
  texel.rgb = mix(texel.rgb, detail.rgb, detail.a);
#endif
#ifdef BRANCH_NORMAL_MAPPING
  float bump = texture(g_tBranchNormalMap, vUv.xy).b;
#else
  float bump = 1.0;
#endif
  vec4 lit = arbLit(texel, max(vDiffuse, 0.0) * bump, arbSelfShadow(vShadowUv) * arbReceivedShadow(vLight));
#ifdef INTERMEDIATE_FRONDBRANCH_FADING
  lit.a = texel.a * g_vBranchLodValues.x;
#endif
  fragColor = arbFog(lit, vFog);
}
@end
@technique Branches
@pass
@vs BranchVS
@ps BranchPS
)";

// There is no vertex shader here: the technique pairs BranchVS with FrondPS, so the inputs below
// must keep the names and types of BranchVS's outputs. Only vUv.xy is sampled, because for fronds
// the second pair comes from the tangent and holds no texture coordinates. Alpha passes through
// from the composite map unchanged, as neither arbLit nor arbFog alters it.
const char* const kFrond = R"(// Fronds: the composite leaf-and-frond map on branch geometry.
@pixel FrondPS
in vec4 vUv;
in vec2 vShadowUv;
in float vDiffuse;
in float vFog;
in vec4 vLight;
void main() {
  vec4 texel = texture(g_tCompositeDiffuseLeafMap, vUv.xy);
#ifdef FROND_NORMAL_MAPPING
  float bump = texture(g_tCompositeNormalLeafMap, vUv.xy).b;
#else
  float bump = 1.0;
#endif
  // A frond is a ribbon seen from both sides: the light falls on one face
  // or the other, and lights it either way.
  fragColor = arbFog(arbLit(texel, abs(vDiffuse) * bump, arbSelfShadow(vShadowUv) * arbReceivedShadow(vLight)), vFog);
}
@end
@technique Fronds
@pass
@vs BranchVS
@ps FrondPS
)";

// A card's wind moves only its centre, and its corners are added after arbInstance, so the tree's
// rotation cannot turn it away from the camera; that is why g_fTreeScale is applied to the corners
// separately. With size (2, 1) and pivot (0, 0), corner 0 lies at (1, 0.5); pivot y -0.5 raises it
// to 1 and puts the lower edge at the centre. A mesh leaf likewise bends only its position, then
// adds the rocked vertex along its axes, so it stays rigid. Its y axis is the cross product of z
// and x, which must therefore be perpendicular unit vectors.
const char* const kLeaf = R"(// Leaf cards (camera-facing corners rocked by the leaf angles) and leaf meshes.
@vertex LeafCardVS
// Position w: the corner (0 to 3, in the order (+,+), (-,+), (-,-), (+,-));
// set 0: u, v, packed wind 1 and 2; set 1: width, height, pivot offset;
// set 2: the card's two angles (radians), the leaf angle index, dimming.
in vec4 inPosition;
in vec3 inNormal;
in vec4 inTexCoord0;
in vec4 inTexCoord1;
in vec4 inTexCoord2;
out vec2 vUv;
out float vDiffuse;
out float vFog;
out vec4 vLight;
void main() {
  int corner = int(inPosition.w + 0.5);
  vec2 unit = vec2(corner == 0 || corner == 3 ? 0.5 : -0.5, corner < 2 ? 0.5 : -0.5);
  vec2 local = (unit - inTexCoord1.zw) * inTexCoord1.xy;
  int angle = int(mod(inTexCoord2.z, float(MAX_NUM_LEAF_ANGLES)));
  vec4 rock = g_avLeafAngles(angle) * g_vLeafAngleScalars;
  float spin = inTexCoord2.x + rock.x;
  vec2 turned = vec2(local.x * cos(spin) - local.y * sin(spin), local.x * sin(spin) + local.y * cos(spin));
  vec2 corner2 = turned * g_fTreeScale;
  // The kit's camera direction is the negated third view column, so the
  // azimuth a points back at the viewer: the camera's right across the
  // ground is (-sin a, 0, cos a).
  float azimuth = g_vCameraAngles.x;
  vec3 offset = vec3(-corner2.x * sin(azimuth), corner2.y, corner2.x * cos(azimuth));
  vec3 bent = arbWind(inPosition.xyz, floor(inTexCoord0.z), fract(inTexCoord0.z) / 0.98);
  vec3 world = arbInstance(bent) + offset;
  gl_Position = arbClip(world);
  vUv = inTexCoord0.xy;
  vDiffuse = (arbDiffuse(inNormal) + g_fLeafLightingAdjust) * inTexCoord2.w;
  vFog = arbFogFactor(gl_Position.w);
  vLight = vec4(world, 1.0) * g_mWorldToLightWithProjection;
}
@end
@vertex LeafMeshVS
// Position: the mesh vertex in the leaf's frame, packed wind 1 in w; set 0:
// u, v, leaf angle index, dimming; sets 1 and 2: the leaf orientation's
// first and third columns; set 3: the leaf's position, packed wind 2.
in vec4 inPosition;
in vec3 inNormal;
in vec4 inTexCoord0;
in vec3 inTexCoord1;
in vec3 inTexCoord2;
in vec4 inTexCoord3;
out vec2 vUv;
out float vDiffuse;
out float vFog;
out vec4 vLight;
void main() {
  vec3 axisX = inTexCoord1;
  vec3 axisZ = inTexCoord2;
  vec3 axisY = cross(axisZ, axisX);
  int angle = int(mod(inTexCoord0.z, float(MAX_NUM_LEAF_ANGLES)));
  float rock = dot(g_avLeafAngles(angle).xy, g_vLeafAngleScalars.xy);
  // The leaf rocks about its own x axis.
  vec3 local = vec3(inPosition.x, inPosition.y * cos(rock) - inPosition.z * sin(rock),
                    inPosition.y * sin(rock) + inPosition.z * cos(rock));
  vec3 leaf = arbPackedWind(arbPackedWind(inTexCoord3.xyz, inPosition.w), inTexCoord3.w);
  vec3 world = arbInstance(leaf + axisX * local.x + axisY * local.y + axisZ * local.z);
  gl_Position = arbClip(world);
  vUv = inTexCoord0.xy;
  vec3 normal = axisX * inNormal.x + axisY * inNormal.y + axisZ * inNormal.z;
  vDiffuse = (arbDiffuse(arbTurn(normal)) + g_fLeafLightingAdjust) * inTexCoord0.w;
  vFog = arbFogFactor(gl_Position.w);
  vLight = vec4(world, 1.0) * g_mWorldToLightWithProjection;
}
@end
@pixel LeafPS
in vec2 vUv;
in float vDiffuse;
in float vFog;
in vec4 vLight;
void main() {
  vec4 texel = texture(g_tCompositeDiffuseLeafMap, vUv);
#ifdef LEAF_NORMAL_MAPPING
  float bump = texture(g_tCompositeNormalLeafMap, vUv).b;
#else
  float bump = 1.0;
#endif
  fragColor = arbFog(arbLit(texel, vDiffuse * bump, arbReceivedShadow(vLight)), vFog);
}
@end
@technique LeafCards
@pass
@vs LeafCardVS
@ps LeafPS
@technique LeafMeshes
@pass
@vs LeafMeshVS
@ps LeafPS
)";

// The vertex already holds the tree's world position, so arbInstance is not applied. With width
// 10, height 20 and scale 0.5, corner 0 lies 2.5 to the right and 10 above the base, while corners
// 2 and 3 stay at base height. For the 360-degree images, eight images and an angle sum of half a
// turn give step 4, which is added to the first image. floor() with mod() also wraps small
// negative angles: -0.1 radians gives -1, then image step 7. The image count is raised to at least
// 1 so that mod() never divides by zero. Billboards2 skips lighting and uses brightness alone.
const char* const kBillboard = R"(// Billboards: one camera-facing image (or one of the 360-degree images) per tree.
@vertex BillboardVS
// Position: the tree's base and w the corner (0 to 3, in the order (+,+),
// (-,+), (-,-), (+,-)); set 0: width, height, rotation, fade; set 1: scale,
// first image, image count, the kit's third value.
in vec4 inPosition;
in vec4 inTexCoord0;
in vec4 inTexCoord1;
out vec2 vUv;
out float vFog;
out vec3 vNormal;
void main() {
  int corner = int(inPosition.w + 0.5);
  vec2 unit = vec2(corner == 0 || corner == 3 ? 0.5 : -0.5, corner < 2 ? 1.0 : 0.0);
  vec2 size = inTexCoord0.xy * inTexCoord1.x;
  // The trig holds (sin, cos, -sin) of minus the kit's camera azimuth (which
  // points back at the viewer): the camera's right across the ground is
  // (x, 0, y) of it.
  vec3 right = vec3(g_vCameraAzimuthTrig.x, 0.0, g_vCameraAzimuthTrig.y);
  vec3 world = inPosition.xyz + right * (unit.x * size.x) + vec3(0.0, unit.y * size.y, 0.0);
  gl_Position = arbClip(world);
  int images = max(int(inTexCoord1.z + 0.5), 1);
#ifdef SUPPORT_360_BILLBOARDS
  int turn = int(mod(floor((g_vCameraAngles.x + g_fSpecialAzimuth) / 6.2831853 * float(images)),
                     float(images)));
#else
  int turn = 0;
#endif
  int image = int(mod(inTexCoord1.y + float(turn), float(NUM_360_IMAGES)));
  // Each image's rectangle: corner 0's (u, v) and the extent back to corner 2.
  vec4 cell = g_v360TexCoords(image);
  vec2 along = vec2(corner == 0 || corner == 3 ? 0.0 : 1.0, corner < 2 ? 0.0 : 1.0);
  vUv = cell.xy - along * cell.zw;
  vFog = arbFogFactor(gl_Position.w);
  vNormal = (g_amBBNormals * vec4(0.0, 0.0, 1.0, 0.0)).xyz +
            (g_amBBBinormals * vec4(0.0, 0.0, 0.0, 0.0)).xyz +
            (g_amBBTangents * vec4(0.0, 0.0, 0.0, 0.0)).xyz + 0.0 * inTexCoord0.w;
}
@end
@pixel Billboard1PS
in vec2 vUv;
in float vFog;
in vec3 vNormal;
void main() {
  vec4 texel = texture(g_tBillboardDiffuseMap, vUv);
#ifdef BILLBOARD_NORMAL_MAPPING
  vec3 n = texture(g_tBillboardNormalMap, vUv).xyz * 2.0 - 1.0;
  float diffuse = max(dot(n + vNormal * 0.0, -g_vLightDir.xyz), 0.0);
#else
  float diffuse = 1.0;
#endif
  float light = (diffuse + g_fBillboardLightAdjust) * g_fBillboardOverallBrightness;
  fragColor = arbFog(vec4(texel.rgb * light * g_vLightDiffuse.rgb + g_vMaterialAmbient.rgb * texel.rgb,
                          texel.a), vFog);
}
@end
@pixel Billboard2PS
in vec2 vUv;
in float vFog;
in vec3 vNormal;
void main() {
  vec4 texel = texture(g_tBillboardDiffuseMap, vUv);
  fragColor = arbFog(vec4(texel.rgb * g_fBillboardOverallBrightness, texel.a), vFog);
}
@end
@technique Billboards1
@pass
@vs BillboardVS
@ps Billboard1PS
@technique Billboards2
@pass
@vs BillboardVS
@ps Billboard2PS
)";

// ArborKit.fx includes this text, so the forest effect compiles only when the caller defines
// NO_OVERLAY. CompileCommands.fx supplies no default for it, and without the define preprocessing
// stops at the #error.
const char* const kOverlay = R"(// Overlay layer: not drawn by this game (NO_OVERLAY).
#ifndef NO_OVERLAY
#error the overlay layer is not made
#endif
)";

// The vertex path repeats BranchVS's two winds and instance placement, so the shadow sways with
// the drawn tree; a change to the bending in one must be made in the other. The depth written is
// the one produced by whatever matrix g_mModelViewProj holds, so the shadow map's transform has to
// be set before these techniques run. Bark writes alpha 1. Fronds pass on the texture's alpha
// without a discard, which leaves the cutting of their outline to the render state.
const char* const kFrondBranchShadows = R"(// Branch and frond depth into the shadow map.
@vertex BranchShadowVS
// The layout of BranchVS.
in vec4 inPosition;
in vec4 inTexCoord1;
out vec2 vUv;
void main() {
  gl_Position = arbClip(arbInstance(arbPackedWind(arbPackedWind(inPosition.xyz, inTexCoord1.z), inTexCoord1.w)));
  vUv = inTexCoord1.xy;
}
@end
@pixel BranchShadowPS
in vec2 vUv;
void main() { fragColor = vec4(gl_FragCoord.z, 0.0, 0.0, 1.0); }
@end
@pixel FrondShadowPS
in vec2 vUv;
void main() {
  fragColor = vec4(gl_FragCoord.z, 0.0, 0.0, texture(g_tCompositeDiffuseLeafMap, vUv).a);
}
@end
@technique BranchShadows
@pass
@vs BranchShadowVS
@ps BranchShadowPS
@technique FrondShadows
@pass
@vs BranchShadowVS
@ps FrondShadowPS
)";

// Both techniques run the vertex shaders of Leaf.fx, so wind and rocking match the visible leaves
// without a second copy of that code. The pixel shader reads only vUv but declares the whole set
// of values those shaders send. Cards are still turned by g_vCameraAngles.x, so the shape of a
// card's shadow depends on the azimuth set when the pass is drawn.
const char* const kLeafShadows = R"(// Leaf depth into the shadow map, cut out by the leaf texture's alpha.
@pixel LeafShadowPS
in vec2 vUv;
in float vDiffuse;
in float vFog;
in vec4 vLight;
void main() {
  fragColor = vec4(gl_FragCoord.z, 0.0, 0.0, texture(g_tCompositeDiffuseLeafMap, vUv).a);
}
@end
@technique LeafCardShadows
@pass
@vs LeafCardVS
@ps LeafShadowPS
@technique LeafMeshShadows
@pass
@vs LeafMeshVS
@ps LeafShadowPS
)";

// Set 1 of each vertex holds the corner index, throw, width and height. The throw is applied
// without testing the corner, so it must be 0 on the lower corners or the root would slide. Shrink
// example: far LOD 100 and transition 20 give 1 up to distance 100, 0.5 at 110 and 0 from 120.
// Distance is taken at the foot, so the four corners share one shrink and one fog value. The
// sway's phase shifts by 1 radian per 10 units of x + z. The light sum is capped at 1 before it
// multiplies the vertex colour.
const char* const kGrassKit = R"(// The grass effect: each blade's four vertices sit at its foot; corner k
// of the frame's unit quad spreads them to a camera-facing blade of its
// width and height, shrunk to nothing over the transition past the far LOD
// distance, its top corners swayed along the wind by the blade's throw.
@parameter float4x4 g_mModelViewProj
@parameter float g_fTime
@parameter float g_fGrassPeriod
@parameter float4 g_avUnitizedGrassBillboard 4
@parameter float4 g_vWindDirection
@parameter float g_fGrassShrinkTransitionLength
@parameter float g_fGrassFarLod
@parameter float4 g_vAmbientColour
@parameter float4 g_vDiffuseDir
@parameter float4 g_vDiffuseColour
@parameter float4 g_vBBNormal
@parameter float4 g_vFogParams
@parameter float4 g_vFogColor
@texture g_tDiffuseMap
@vertex GrassVS
in vec3 inPosition;
in vec2 inTexCoord0;
in vec4 inTexCoord1;
in vec4 inColor0;
out vec2 vUv;
out vec4 vColour;
out float vFog;
void main() {
  vec4 foot = vec4(inPosition, 1.0) * g_mModelViewProj;
  float distance = foot.w;
  float shrink = clamp((g_fGrassFarLod + g_fGrassShrinkTransitionLength - distance) /
                       max(g_fGrassShrinkTransitionLength, 0.0001), 0.0, 1.0);
  vec4 corner = g_avUnitizedGrassBillboard(int(inTexCoord1.x + 0.5));
  float width = inTexCoord1.z * shrink;
  float height = inTexCoord1.w * shrink;
  float sway = inTexCoord1.y * shrink * sin(g_fTime * g_fGrassPeriod + (inPosition.x + inPosition.z) * 0.1);
  vec3 world = inPosition + vec3(corner.x * width, corner.y * height, corner.z * width) +
               g_vWindDirection.xyz * sway;
  gl_Position = vec4(world, 1.0) * g_mModelViewProj;
  vUv = inTexCoord0;
  vColour = inColor0;
#ifdef USE_LIGHTING
  vColour.rgb *= min(g_vAmbientColour.rgb +
                     g_vDiffuseColour.rgb * max(dot(g_vBBNormal.xyz, g_vDiffuseDir.xyz), 0.0), vec3(1.0));
#endif
#ifdef USE_FOG
  vFog = max(clamp((g_vFogParams.y - distance) / max(g_vFogParams.z, 0.0001), 0.0, 1.0), g_vFogParams.w);
#else
  vFog = 1.0;
#endif
}
@end
@pixel GrassPS
in vec2 vUv;
in vec4 vColour;
in float vFog;
void main() {
  vec4 texel = texture(g_tDiffuseMap, vUv) * vColour;
  fragColor = vec4(mix(g_vFogColor.rgb, texel.rgb, vFog), texel.a);
}
@end
@technique GrassKit
@pass
@vs GrassVS
@ps GrassPS
)";

}  // namespace

std::vector<SEffectFile> foliageEffectFiles() {
  return {{"CompileCommands.fx", kCompileCommands},
          {"ArborKit.fx", kArborKit},
          {"Utility.fx", kUtility},
          {"Branch.fx", kBranch},
          {"Leaf.fx", kLeaf},
          {"Frond.fx", kFrond},
          {"Billboard.fx", kBillboard},
          {"Overlay.fx", kOverlay},
          {"FrondBranchShadows.fx", kFrondBranchShadows},
          {"LeafShadows.fx", kLeafShadows},
          {"GrassKit.fx", kGrassKit}};
}

// Here the name field labels the fault and is not a file name. Each text keeps the rest well
// formed, so that the refusal comes from the named fault: the bad #if expression still has its
// #endif, for instance. The array of 65 float4x4 needs 65 * 4 = 260 registers, where 64 would fill
// 256 exactly. The repeated parameter case uses one @parameter and one @texture, since both kinds
// share one set of names.
std::vector<SEffectFile> damagedEffectFiles() {
  // A valid pair of shaders named VS and PS, put before the technique cases so that a missing
  // shader is not what gets them refused.
  const std::string pass = "@vertex VS\nvoid main() {}\n@end\n@pixel PS\nvoid main() {}\n@end\n";
  return {
      {"unterminated #if", "#ifdef A\n@parameter float a\n"},
      {"#endif without #if", "#endif\n"},
      {"#error", "#error broken\n"},
      {"missing include", "#include \"Nowhere.fx\"\n"},
      {"bad #if expression", "#if (1 +\n#endif\n"},
      {"array length zero", "@parameter float4 a 0\n"},
      {"array past 256 registers", "@parameter float4x4 a 65\n"},
      {"unknown type", "@parameter half4 a\n"},
      {"repeated parameter", "@parameter float a\n@texture a\n"},
      {"seventeen textures",
       [] {
         // Numbered names t0 to t16 keep the repeated-name check out of the way; the count of 17
         // is one past the sixteen pixel samplers of Direct3D 9.
         std::string text;
         for (int i = 0; i < 17; ++i) text += "@texture t" + std::to_string(i) + "\n";
         return text;
       }()},
      {"shader block without @end", "@vertex VS\nvoid main() {}\n"},
      {"technique without pass", pass + "@technique T\n"},
      {"pass naming a missing shader", pass + "@technique T\n@pass\n@vs VS\n@ps Other\n"},
      {"pass outside a technique", pass + "@pass\n"},
      {"unknown render state", pass + "@technique T\n@pass\n@vs VS\n@ps PS\n@state Bogus 1\n"},
      {"unknown directive", "@bogus\n"},
  };
}

// The names must match the @technique lines letter for letter. They are not in the order the texts
// declare them: LeafCardShadows stands before FrondShadows here. The static vector is built on the
// first call and lives until the program ends, so callers may keep the reference.
const std::vector<std::string>& forestTechniqueNames() {
  static const std::vector<std::string> names = {
      "Branches",    "Fronds",        "LeafCards",       "LeafMeshes",   "Billboards1",
      "Billboards2", "BranchShadows", "LeafCardShadows", "FrondShadows", "LeafMeshShadows"};
  return names;
}

// Covers each @parameter and @texture of Utility.fx, with textures and numeric constants in one
// list because both are looked up by name. GrassKit.fx's own names, such as g_fTime, do not belong
// here. A parameter added to Utility.fx for the forest to set needs an entry too.
const std::vector<std::string>& forestConstantNames() {
  static const std::vector<std::string> names = {
      "g_mModelViewProj", "g_vTreePos", "g_vTreeRotationTrig", "g_fTreeScale",
      "g_amWindMatrices", "g_fWindMatrixOffset", "g_vLightDir", "g_vLightDiffuse",
      "g_vMaterialAmbient", "g_vMaterialDiffuse", "g_fAmbientScale", "g_fDiffuseScale",
      "g_tSelfShadowMap", "g_tCompositeDiffuseLeafMap", "g_tCompositeNormalLeafMap",
      "g_vCameraAngles", "g_vCameraAzimuthTrig", "g_vSelfShadowMotion", "g_vFogColor",
      "g_vFogParams", "g_vBranchLodValues", "g_tBranchDiffuseMap", "g_tBranchNormalMap",
      "g_tBranchDetailMap", "g_avLeafAngles", "g_vLeafAngleScalars", "g_fLeafLightingAdjust",
      "g_tBillboardDiffuseMap", "g_tBillboardNormalMap", "g_v360TexCoords",
      "g_fBillboardLightAdjust", "g_fBillboardOverallBrightness", "g_fSpecialAzimuth",
      "g_amBBNormals", "g_amBBBinormals", "g_amBBTangents", "g_mTrapezoidalFromClip",
      "g_mDetailTrapezoidalFromClip", "g_mWorldToLightWithProjection",
      "g_mWorldToLightWithoutProjection", "g_tTrapezoidalShadowMap",
      "g_tTrapezoidalShadowDetailMap", "g_vShadowMapSize", "g_vShadowBias",
      "g_vShadowDetailDistanceRamp"};
  return names;
}

}  // namespace foliage_writer
