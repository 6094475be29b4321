/*
 * Holds the code that both device implementations can share: state names, format sizes, the choice
 * of render system factory, the shader token test and a state block. The state lists from the
 * header are expanded into switch cases, compile-time checks and the calls that restore a state
 * block, so a state added to a list reaches them all. The state block touches a device only
 * through IRenderDevice and a read callback, which fills in the snapshot that apply later replays.
 * The factory and the error code are plain globals without locking.
 */
#include "sys/d3d9/device.h"

#include <memory>

#include "sys/d3d9/gl_device.h"

namespace {

RenderSystemFactory g_factory = nullptr;
uint32_t g_renderSystemError = 0;

}  // namespace

const char* renderStateName(uint32_t state) {
  switch (state) {
#define RENDER_STATE_CASE(name, id) \
  case id:                          \
    return #name;
    RENDER_STATE_LIST(RENDER_STATE_CASE)
#undef RENDER_STATE_CASE
    default:
      return "?";
  }
}

const char* samplerStateName(uint32_t state) {
  switch (state) {
#define SAMPLER_STATE_CASE(name, id) \
  case id:                           \
    return #name;
    SAMPLER_STATE_LIST(SAMPLER_STATE_CASE)
#undef SAMPLER_STATE_CASE
    default:
      return "?";
  }
}

// State ids index the shadow arrays directly, so an id outside them must stop the build.
#define RENDER_STATE_CHECK(name, id) static_assert(id < kRenderStateCount);
RENDER_STATE_LIST(RENDER_STATE_CHECK)
#undef RENDER_STATE_CHECK
#define SAMPLER_STATE_CHECK(name, id) static_assert(id < kSamplerStateCount);
SAMPLER_STATE_LIST(SAMPLER_STATE_CHECK)
#undef SAMPLER_STATE_CHECK

uint32_t formatBytes(EFormat format) {
  switch (format) {
    case kFmtA8R8G8B8:
    case kFmtX8R8G8B8:
    case kFmtR32F:
    case kFmtG16R16F:
      return 4;
    case kFmtR8G8B8:
      return 3;
    case kFmtR5G6B5:
    case kFmtA4R4G4B4:
    case kFmtA1R5G5B5:
    case kFmtA8L8:
      return 2;
    case kFmtL8:
    case kFmtA8:
      return 1;
    case kFmtA16B16G16R16F:
      return 8;
    case kFmtA32B32G32R32F:
      return 16;
    // Block formats count per 4x4 block: an 8x8 kFmtDxt1 image has 4 blocks, hence 32 bytes.
    case kFmtDxt1:
      return 8;
    case kFmtDxt3:
    case kFmtDxt5:
      return 16;
    default:
      return 0;
  }
}

void setRenderSystemFactory(RenderSystemFactory factory) { g_factory = factory; }

IRenderSystem* createRenderSystem(uint32_t sdkVersion) {
  // Cleared first, so that a code left by an earlier call isn't taken for this one's; a factory
  // that fails reports through setRenderSystemError.
  g_renderSystemError = 0;
  return g_factory != nullptr ? g_factory(sdkVersion) : createGlRenderSystem(sdkVersion);
}

uint32_t getRenderSystemError() { return g_renderSystemError; }

void setRenderSystemError(uint32_t error) { g_renderSystemError = error; }

bool isShaderTokenStream(const void* code, size_t size) {
  if (code == nullptr || size < 4) {
    return false;
  }
  const auto* bytes = static_cast<const uint8_t*>(code);
  // Tokens lie in memory low byte first: 0xFFFE0300 is 00 03 FE FF, so bytes 2 and 3 are the upper
  // half. The version in the lower half isn't examined here.
  return bytes[3] == 0xFF && (bytes[2] == 0xFE || bytes[2] == 0xFF);
}

namespace {

class CDeviceStateBlock : public IRenderStateBlock {
 public:
  // The snapshot starts zeroed, so whatever read leaves unset stays 0 or null.
  CDeviceStateBlock(IRenderDevice* device, void (*read)(IRenderDevice*, SDeviceState*))
      : m_device(device), m_read(read), m_state(std::make_unique<SDeviceState>()) {
    m_device->addRef();
    m_read(m_device, m_state.get());
  }
  uint32_t addRef() override { return ++m_references; }
  uint32_t release() override {
    // The count is copied because the member is gone after the delete.
    const uint32_t left = --m_references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT capture() override {
    m_read(m_device, m_state.get());
    return kResultOk;
  }
  HRESULT apply() override {
    const SDeviceState& s = *m_state;
    HRESULT result = kResultOk;
    // Remembers the first failure and lets the remaining calls run, so one refused state doesn't
    // stop the rest from being restored.
    auto keep = [&result](HRESULT r) {
      if (failed(r) && !failed(result)) result = r;
    };
// Only listed ids are sent; gaps in the array, such as 10 to 13, are skipped.
#define APPLY_RENDER_STATE(name, id) keep(m_device->setRenderState(id, s.renderStates[id]));
    RENDER_STATE_LIST(APPLY_RENDER_STATE)
#undef APPLY_RENDER_STATE
    for (uint32_t sampler = 0; sampler < kMaxSamplers; ++sampler) {
#define APPLY_SAMPLER_STATE(name, id) \
  keep(m_device->setSamplerState(sampler, id, s.samplerStates[sampler][id]));
      SAMPLER_STATE_LIST(APPLY_SAMPLER_STATE)
#undef APPLY_SAMPLER_STATE
      keep(m_device->setTexture(sampler, s.textures[sampler]));
    }
    keep(m_device->setVertexShader(s.vertexShader));
    keep(m_device->setPixelShader(s.pixelShader));
    keep(m_device->setVertexDeclaration(s.declaration));
    keep(m_device->setViewport(s.viewport));
    for (uint32_t plane = 0; plane < 6; ++plane) keep(m_device->setClipPlane(plane, s.clipPlanes[plane]));
    // Counts are in registers of four floats: 256 registers read 1024 floats.
    keep(m_device->setVertexShaderConstantF(0, s.vertexConstants[0], 256));
    keep(m_device->setPixelShaderConstantF(0, s.pixelConstants[0], 256));
    keep(m_device->setVertexShaderConstantI(0, s.vertexConstantsI[0], kStateIntRegisters));
    keep(m_device->setPixelShaderConstantI(0, s.pixelConstantsI[0], kStateIntRegisters));
    keep(m_device->setVertexShaderConstantB(0, s.vertexConstantsB, kStateBoolRegisters));
    keep(m_device->setPixelShaderConstantB(0, s.pixelConstantsB, kStateBoolRegisters));
    for (uint32_t stream = 0; stream < kStateStreams; ++stream) {
      const SDeviceState::SStreamSource& source = s.streams[stream];
      keep(m_device->setStreamSource(stream, source.buffer, source.offset, source.stride));
    }
    keep(m_device->setIndices(s.indices));
    return result;
  }
  const SDeviceState& state() const override { return *m_state; }

 private:
  // Private, so that blocks end through release(), which also gives back the device reference
  // taken in the constructor.
  ~CDeviceStateBlock() override { m_device->release(); }

  uint32_t m_references = 1;
  IRenderDevice* m_device;
  void (*m_read)(IRenderDevice*, SDeviceState*);
  std::unique_ptr<SDeviceState> m_state;
};

}  // namespace

IRenderStateBlock* makeDeviceStateBlock(IRenderDevice* device,
                                        void (*read)(IRenderDevice* device, SDeviceState* state)) {
  return new CDeviceStateBlock(device, read);
}
