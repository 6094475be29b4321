/*
 * Holds the one device pointer the foliage layer draws with and sets render states on it directly,
 * so the state helpers do nothing while no device is set. Reports are formatted into a bounded
 * list, while internal errors go to a message box that waits for the user. The helpers write to
 * the device and not to g_stateCache, so applyFoliageStateBlock has to follow foliage drawing: it
 * puts the captured state back and then rewrites the cache to match.
 */
#include "foliage/foliage_device.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "render/render_state_cache.h"
#include "sys/win32/message_box.h"

namespace {

IRenderDevice* g_foliageDevice = nullptr;
std::vector<std::string> g_reports;
constexpr size_t kKeptReports = 64;

// Text longer than 2047 characters is cut, which leaves room for the terminator.
std::string formatText(const char* format, va_list arguments) {
  char text[2048];
  std::vsnprintf(text, sizeof text, format, arguments);
  return text;
}

void state(uint32_t id, uint32_t value) {
  if (g_foliageDevice != nullptr) g_foliageDevice->setRenderState(id, value);
}

}  // namespace

void setFoliageDevice(IRenderDevice* device) { g_foliageDevice = device; }
IRenderDevice* foliageDevice() { return g_foliageDevice; }

void foliageReport(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = formatText(format, arguments);
  va_end(arguments);
  // The oldest report makes room before the new one goes in: the 65th report drops the first, and
  // the size stays at 64.
  if (g_reports.size() == kKeptReports) g_reports.erase(g_reports.begin());
  g_reports.push_back(std::move(text));
}

const std::vector<std::string>& foliageReports() { return g_reports; }
void clearFoliageReports() { g_reports.clear(); }

void showFoliageError(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::string text = formatText(format, arguments);
  va_end(arguments);
  messageBox(text.c_str(), "ArborKit INTERNAL ERROR", MB_OK | MB_ICONERROR);
}

void setAlphaBlending(bool on) {
  if (on) {
    state(kRsAlphaBlendEnable, 1);
    state(kRsSrcBlend, kBlendSrcAlpha);
    state(kRsDestBlend, kBlendInvSrcAlpha);
  } else {
    // The blend factors stay as they were; switching blending on sets both again.
    state(kRsAlphaBlendEnable, 0);
  }
}

void setAlphaFunction(int32_t function, float reference) {
  // A reference of 84.9 becomes 84, since the cast drops the fraction.
  state(kRsAlphaRef, static_cast<uint32_t>(static_cast<int32_t>(reference)));
  state(kRsAlphaFunc, function == 1 ? kCmpGreater : kCmpLess);
}

void setAlphaTesting(bool on) { state(kRsAlphaTestEnable, on ? 1 : 0); }

void setFaceCulling(int32_t mode) {
  state(kRsCullMode, mode == 2 ? kCullCcw : mode == 1 ? kCullCw : kCullNone);
}

void setFillMode(int32_t mode) { state(kRsFillMode, mode == 1 ? kFillWireframe : kFillSolid); }

void initRenderStates() {
  state(kRsZEnable, 1);
  state(kRsZWriteEnable, 1);
  state(kRsZFunc, kCmpLessEqual);
  state(kRsLighting, 0);
  state(kRsFogEnable, 0);
  state(kRsAlphaBlendEnable, 0);
  state(kRsAlphaTestEnable, 0);
  // state() checks the device itself, but the sampler calls below use the pointer directly.
  if (g_foliageDevice == nullptr) return;
  for (uint32_t sampler = 0; sampler < 4; ++sampler) {
    g_foliageDevice->setSamplerState(sampler, kSsMinFilter, kFilterPoint);
    g_foliageDevice->setSamplerState(sampler, kSsMagFilter, kFilterPoint);
    g_foliageDevice->setSamplerState(sampler, kSsAddressU, kTextureAddressWrap);
    g_foliageDevice->setSamplerState(sampler, kSsAddressV, kTextureAddressWrap);
    g_foliageDevice->setSamplerState(sampler, kSsAddressW, kTextureAddressWrap);
    g_foliageDevice->setSamplerState(sampler, kSsMipFilter, kFilterNone);
    // Element index 0 has no sampler state of its own here: the stage's
    // texture coordinates are the shader's.
    g_foliageDevice->setSamplerState(sampler, kSsMipMapLodBias, 0);
  }
}

void unbindTextureStage(uint32_t stage) {
  if (g_foliageDevice != nullptr) g_foliageDevice->setTexture(stage, nullptr);
}

HRESULT applyFoliageStateBlock(IRenderStateBlock* block) {
  if (block == nullptr) return kErrInvalidCall;
  const HRESULT result = block->apply();
  const SDeviceState& state = block->state();
  // The shadows are filled from the captured block and not read back from the device, so
  // block->state() must describe what apply() has just set.
  std::memcpy(g_stateCache.renderStateShadow, state.renderStates, sizeof(state.renderStates));
  std::memcpy(g_stateCache.samplerStateShadow, state.samplerStates, sizeof(state.samplerStates));
  for (uint32_t sampler = 0; sampler < kMaxSamplers; ++sampler) {
    g_stateCache.boundTextures[sampler] = state.textures[sampler];
  }
  // The effect bound its own programs: the renderer chooses again.
  g_stateCache.currentVertexShader = nullptr;
  g_stateCache.currentPixelShader = nullptr;
  g_stateCache.lastVertexType = -1;
  g_stateCache.constantsDirty = 1;
  return result;
}
