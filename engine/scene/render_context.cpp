#include "scene/render_context.h"

uint8_t morphVertexBuffer[kMorphScratchVertices * kBoneVertexBytes];
uint16_t morphFaceBuffer[kMorphScratchFaces * 3];
uint32_t morphVertexCount = 0;
uint32_t morphFaceCount = 0;
uint8_t contextDrawActive = 0;
uint32_t contextSavedLightingMode = 0;
uint32_t contextSavedRenderFlags = 0;
uint32_t contextSavedCullMode = 0;

void SRenderPassFlags::setPassType(uint32_t) {}
void SRenderPassFlags::setDefaults() {}
uint32_t SRenderPassFlags::getShadowMode(const SLightShadowSwitches&) const { return 0; }
void setRenderPortalSetSource(const SRenderPortalSetSource&) {}
void SRenderContext::init() {}
void SRenderContext::setPassFlags(const SRenderPassFlags&) {}
void SRenderContext::updateInputIds() {}
void SRenderContext::applyPassLighting() {}
void renderMeshWithContext(const SRenderContext*, CMesh* const*, CMaterialGen3* const*, int32_t,
                           const float*) {}
void CDemonSet::renderBoneMesh(const SRenderContext*, CRenderPacket* const*, CMaterialGen3* const*,
                               int32_t, const SMorphWeights*) {}
void CDemonSet::renderBoneMeshSimple(const SRenderContext*, CRenderPacket* const*,
                                     CMaterialGen3* const*, int32_t) {}
void CDemonSet::renderBoneMeshWithParams(const SRenderContext*, CRenderPacket*, CMaterialGen3*,
                                         const SMorphWeights*) {}
