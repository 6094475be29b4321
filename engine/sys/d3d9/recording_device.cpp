/*
 * Provides a render system that draws nothing: its objects write calls as text lines to a shared
 * log and answer with results a test can steer. Installing it puts a factory in place; the system
 * it makes creates devices, and these create surfaces, textures, buffers and shaders. Most methods
 * first go through record, which logs the line and may replace success with a planned failure, and
 * only then change state or hand out an object. The log, planned failures, lost flag, bound
 * targets and constants are globals, so they outlive a single device and are shared by the
 * objects.
 */
#include "sys/d3d9/recording_device.h"

#include "sys/d3d9/sm3_decoder.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

SRecordingConfig g_recordingConfig;
SRecordingLog g_recordingLog;

// Compares only the start of each line. A bare method name also counts longer names that begin
// with it: "drawIndexedPrimitive" also takes in the drawIndexedPrimitiveUP lines, while a trailing
// space narrows it to the one method. An empty prefix counts every line.
int32_t SRecordingLog::count(const std::string& prefix) const {
  int32_t n = 0;
  for (const std::string& line : calls) {
    if (line.compare(0, prefix.size(), prefix) == 0) {
      ++n;
    }
  }
  return n;
}

// The mark is a size of calls taken earlier, so the result is what was logged after it. With 5
// lines and a mark of 3 it holds the last two; a mark at or past the end, as after a clear, gives
// an empty list.
std::vector<std::string> SRecordingLog::since(size_t mark) const {
  if (mark >= calls.size()) {
    return {};
  }
  return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(mark), calls.end());
}

// Needs the whole line, arguments included, unlike the prefix match of count.
bool SRecordingLog::contains(const std::string& line) const {
  for (const std::string& call : calls) {
    if (call == line) {
      return true;
    }
  }
  return false;
}

namespace {

// One planned failure. remaining counts down on calls of method and the entry is removed when it
// reaches zero, so it fires once.
struct SPendingFailure {
  std::string method;
  HRESULT result;
  int32_t remaining;
};

std::vector<SPendingFailure> g_failures;
bool g_deviceLost = false;
// Neither this count nor the serial is reset by an install, so compare it against a value taken
// beforehand.
int32_t g_liveObjects = 0;
int32_t g_nextSerial = 1;
// Keyed by object address; the entry goes when the object dies, because the allocator may give the
// same address to a later object.
std::map<const void*, std::string> g_labels;
float g_vertexRegisters[256][4];
float g_pixelRegisters[256][4];
// What the recorded calls set, for state blocks (constants live above).
SDeviceState g_recordedState;

// Copies whole registers of four floats into a register file, or nothing at all. The start test
// comes first because 256 - start would wrap round for a larger start. Start 250 with 6 registers
// is kept in full; with 7 the write is dropped, though the calling setter still returns what
// record gave it.
void keepConstants(float (*registers)[4], HRESULT result, uint32_t start, const float* data,
                   uint32_t count) {
  if (failed(result) || data == nullptr || start > 256 || count > 256 - start) {
    return;
  }
  std::memcpy(registers[start], data, sizeof(float) * 4 * count);
}
// The same rule for integer and boolean registers, held as one flat array: width is the number of
// ints per register, 4 for integer and 1 for boolean constants. Start 2 at width 4 begins at
// element 8.
void keepInts(int32_t* registers, uint32_t registerCount, uint32_t width, HRESULT result, uint32_t start,
              const int32_t* data, uint32_t count) {
  if (failed(result) || data == nullptr || start > registerCount || count > registerCount - start) {
    return;
  }
  std::memcpy(registers + static_cast<size_t>(start) * width, data, sizeof(int32_t) * width * count);
}
IRenderDevice* g_device = nullptr;
// Render targets of the device; a surface that dies while bound is unbound
// (binding holds no reference).
IRenderSurface* g_renderTargets[4] = {nullptr, nullptr, nullptr, nullptr};
IRenderSurface* g_depthSurface = nullptr;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  // vsnprintf cuts longer text to 511 characters plus the terminator.
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(buffer, sizeof(buffer), fmt, args);
  va_end(args);
  return buffer;
}

// Logs a call and answers whether a pending failure replaces its success.
// Token streams are validated as the OpenGL device validates them, so that
// a malformed one fails here too; other bytes are kept as they are. The
// reason of the last refusal is logged.
bool acceptTokenStream(const void* code, size_t size, bool pixel) {
  if (!isShaderTokenStream(code, size)) {
    return true;
  }
  sm3::SProgram program;
  std::string error;
  if (!sm3::decodeProgram(code, size, &program, &error)) {
    // Pushed straight to the log, not through record, so a refusal line follows its create line
    // and uses up no planned failure.
    g_recordingLog.calls.push_back("refused token stream: " + error);
    return false;
  }
  if (program.pixel != pixel) {
    g_recordingLog.calls.push_back("refused token stream: wrong shader kind");
    return false;
  }
  return true;
}

// The common path of the recorded calls. The line is logged before the outcome is settled, so
// failed calls show up too. The name passed here is what failRecordedCall has to match. With
// failures planned for calls 1 and 2 of a method, the first call fires one and lowers the other
// from 2 to 1, so the second call fails as well and the third succeeds.
HRESULT record(const char* method, const std::string& arguments) {
  g_recordingLog.calls.push_back(arguments.empty() ? std::string(method)
                                                   : std::string(method) + " " + arguments);
  // Every pending failure of this method counts the call; the first that
  // reaches its call fails it.
  HRESULT result = kResultOk;
  // The index moves on only when nothing was erased, since erase shifts the next entry into slot
  // i.
  for (size_t i = 0; i < g_failures.size();) {
    if (g_failures[i].method == method && --g_failures[i].remaining == 0) {
      // If two entries come due on the same call, the earlier planned one gives the result and
      // both are used up.
      if (result == kResultOk) {
        result = g_failures[i].result;
      }
      g_failures.erase(g_failures.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  return result;
}

std::string label(const void* object) { return recordingLabel(object); }

std::string rectText(const SRect* rect) {
  return rect == nullptr ? std::string("null")
                         : format("%d,%d,%d,%d", rect->left, rect->top, rect->right, rect->bottom);
}

// Reference counting shared by every recorded object. Objects owned by a
// container (the surfaces of a texture) are destroyed with the container.
template <class Interface>
class CRecorded : public Interface {
 public:
  // The label joins the kind with a serial shared by all kinds, such as texture#7. The key is the
  // address of this object, while lookups pass interface pointers, so the interface base has to
  // share that address.
  CRecorded(const char* kind, bool owned = false) : m_owned(owned) {
    ++g_liveObjects;
    g_labels[static_cast<const void*>(this)] = format("%s#%d", kind, g_nextSerial++);
  }
  ~CRecorded() override {
    --g_liveObjects;
    g_labels.erase(static_cast<const void*>(this));
  }
  uint32_t addRef() override { return ++m_references; }
  // Deletes the object at zero unless a container owns it. An owned surface may go from 0 to 1 and
  // back many times as callers fetch and release it; the container's unique_ptr destroys it.
  uint32_t release() override {
    // Without this an extra release of an owned surface would wrap the unsigned count.
    if (m_references == 0) {
      return 0;
    }
    const uint32_t left = --m_references;
    if (left == 0 && !m_owned) {
      delete this;
    }
    return left;
  }
  std::string name() const { return label(this); }

 protected:
  uint32_t m_references = 1;
  bool m_owned;
};

class CRecordingSurface : public CRecorded<IRenderSurface> {
 public:
  // A contained surface starts at zero because the container, not a caller, keeps it alive; a
  // separate one keeps the initial 1 for whoever created it.
  CRecordingSurface(const SSurfaceDesc& desc, bool owned)
      : CRecorded("surface", owned), m_desc(desc) {
    if (owned) {
      m_references = 0;
    }
  }
  ~CRecordingSurface() override {
    // The binding slots are plain pointers, so the dying surface takes itself out of every slot;
    // otherwise getRenderTarget would call addRef on freed memory.
    for (IRenderSurface*& target : g_renderTargets) {
      if (target == this) {
        target = nullptr;
      }
    }
    if (g_depthSurface == this) {
      g_depthSurface = nullptr;
    }
  }
  HRESULT getDesc(SSurfaceDesc* desc) override {
    *desc = m_desc;
    return kResultOk;
  }
  // Gives memory that stays with the surface, so what was written in one lock is there in the
  // next. The rectangle is not checked and must lie inside the surface. After a planned failure
  // locked is left untouched.
  HRESULT lockRect(SLockedRect* locked, const SRect* rect, uint32_t flags) override {
    const HRESULT result = record("lockRect", format("%s %s %u", name().c_str(),
                                                      rectText(rect).c_str(), flags));
    if (failed(result)) {
      return result;
    }
    // A format for which formatBytes gives 0 is stored at 4 bytes a pixel.
    const uint32_t bytes = formatBytes(m_desc.format) != 0 ? formatBytes(m_desc.format) : 4;
    if (m_pixels.empty()) {
      m_pixels.assign(static_cast<size_t>(m_desc.width) * m_desc.height * bytes, 0);
    }
    locked->pitch = static_cast<int32_t>(m_desc.width * bytes);
    // For a surface 16 pixels wide at 4 bytes the pitch is 64, so a rectangle at left 3, top 2
    // starts at 2 x 64 + 3 x 4 = 140.
    const size_t offset =
        rect == nullptr ? 0
                        : static_cast<size_t>(rect->top) * locked->pitch +
                              static_cast<size_t>(rect->left) * bytes;
    locked->bits = m_pixels.data() + offset;
    return kResultOk;
  }
  HRESULT unlockRect() override { return record("unlockRect", name()); }

 private:
  SSurfaceDesc m_desc;
  std::vector<uint8_t> m_pixels;
};

class CRecordingTexture : public CRecorded<IRenderTexture> {
 public:
  // Each level halves the one above by shifting and stops at 1: a 16 x 4 texture with five levels
  // gives 16 x 4, 8 x 2, 4 x 1, 2 x 1 and 1 x 1. The shift binds tighter than the comparison, so
  // the test is on the shifted size.
  CRecordingTexture(const SSurfaceDesc& desc, uint32_t levels) : CRecorded("texture") {
    for (uint32_t level = 0; level < levels; ++level) {
      SSurfaceDesc levelDesc = desc;
      levelDesc.width = desc.width >> level > 0 ? desc.width >> level : 1;
      levelDesc.height = desc.height >> level > 0 ? desc.height >> level : 1;
      m_levels.push_back(std::make_unique<CRecordingSurface>(levelDesc, true));
    }
  }
  uint32_t getLevelCount() override { return static_cast<uint32_t>(m_levels.size()); }
  HRESULT getLevelDesc(uint32_t level, SSurfaceDesc* desc) override {
    return level < m_levels.size() ? m_levels[level]->getDesc(desc) : kErrInvalidCall;
  }
  // Both failure paths null the output, a planned failure taking precedence over the level check.
  // On success the caller gets a reference it must release, though the surface lives only as long
  // as the texture.
  HRESULT getSurfaceLevel(uint32_t level, IRenderSurface** surface) override {
    const HRESULT result = record("getSurfaceLevel", format("%s %u", name().c_str(), level));
    if (failed(result) || level >= m_levels.size()) {
      *surface = nullptr;
      return failed(result) ? result : kErrInvalidCall;
    }
    m_levels[level]->addRef();
    *surface = m_levels[level].get();
    return kResultOk;
  }
  HRESULT lockRect(uint32_t level, SLockedRect* locked, const SRect* rect,
                   uint32_t flags) override {
    // A valid level is logged as lockRect by the surface and under the surface's label, not the
    // texture's; a level out of range leaves no line.
    return level < m_levels.size() ? m_levels[level]->lockRect(locked, rect, flags)
                                   : kErrInvalidCall;
  }
  HRESULT unlockRect(uint32_t level) override {
    return level < m_levels.size() ? m_levels[level]->unlockRect() : kErrInvalidCall;
  }

 private:
  std::vector<std::unique_ptr<CRecordingSurface>> m_levels;
};

class CRecordingCubeTexture : public CRecorded<IRenderCubeTexture> {
 public:
  CRecordingCubeTexture(const SSurfaceDesc& desc, uint32_t levels)
      : CRecorded("cubeTexture"), m_levelCount(levels) {
    // Surfaces lie face by face, with all levels of a face together. With 3 levels, face 2 level 1
    // is entry 2 x 3 + 1 = 7.
    for (uint32_t face = 0; face < 6; ++face) {
      for (uint32_t level = 0; level < levels; ++level) {
        SSurfaceDesc levelDesc = desc;
        levelDesc.width = desc.width >> level > 0 ? desc.width >> level : 1;
        levelDesc.height = levelDesc.width;
        m_surfaces.push_back(std::make_unique<CRecordingSurface>(levelDesc, true));
      }
    }
  }
  uint32_t getLevelCount() override { return m_levelCount; }
  HRESULT getCubeMapSurface(ECubeFace face, uint32_t level, IRenderSurface** surface) override {
    const HRESULT result =
        record("getCubeMapSurface", format("%s %u %u", name().c_str(), face, level));
    const uint32_t index = face * m_levelCount + level;
    if (failed(result) || face > 5 || level >= m_levelCount) {
      *surface = nullptr;
      return failed(result) ? result : kErrInvalidCall;
    }
    m_surfaces[index]->addRef();
    *surface = m_surfaces[index].get();
    return kResultOk;
  }
  HRESULT lockRect(ECubeFace face, uint32_t level, SLockedRect* locked, const SRect* rect,
                   uint32_t flags) override {
    if (face > 5 || level >= m_levelCount) {
      return kErrInvalidCall;
    }
    return m_surfaces[face * m_levelCount + level]->lockRect(locked, rect, flags);
  }
  HRESULT unlockRect(ECubeFace face, uint32_t level) override {
    if (face > 5 || level >= m_levelCount) {
      return kErrInvalidCall;
    }
    return m_surfaces[face * m_levelCount + level]->unlockRect();
  }

 private:
  uint32_t m_levelCount;
  std::vector<std::unique_ptr<CRecordingSurface>> m_surfaces;
};

class CRecordingVolumeTexture : public CRecorded<IRenderVolumeTexture> {
 public:
  // A single zeroed block with one pair of pitches serves all levels; lockBox logs the level but
  // answers the same for each.
  CRecordingVolumeTexture(uint32_t bytes, uint32_t rowPitch, uint32_t slicePitch, uint32_t levels)
      : CRecorded("volumeTexture"),
        m_pixels(bytes, 0),
        m_rowPitch(rowPitch),
        m_slicePitch(slicePitch),
        m_levelCount(levels) {}
  uint32_t getLevelCount() override { return m_levelCount; }
  HRESULT lockBox(uint32_t level, SLockedBox* locked, uint32_t flags) override {
    const HRESULT result = record("lockBox", format("%s %u %u", name().c_str(), level, flags));
    if (failed(result)) {
      return result;
    }
    *locked = {static_cast<int32_t>(m_rowPitch), static_cast<int32_t>(m_slicePitch),
               m_pixels.data()};
    return kResultOk;
  }
  HRESULT unlockBox(uint32_t level) override {
    return record("unlockBox", format("%s %u", name().c_str(), level));
  }

 private:
  std::vector<uint8_t> m_pixels;
  uint32_t m_rowPitch;
  uint32_t m_slicePitch;
  uint32_t m_levelCount;
};

// Vertex and index buffers: memory is taken at the first lock, so that the
// large dynamic buffers cost nothing in tests that never fill them.
template <class Interface>
class CRecordingBuffer : public CRecorded<Interface> {
 public:
  CRecordingBuffer(const char* kind, uint32_t length)
      : CRecorded<Interface>(kind), m_length(length) {}
  HRESULT lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) override {
    const HRESULT result =
        record("lock", format("%s %u %u %u", this->name().c_str(), offset, size, flags));
    // Written as a subtraction so that offset + size cannot overflow. In a buffer of 100 bytes,
    // offset 40 takes a size up to 60 and refuses 61.
    if (failed(result) || offset > m_length || size > m_length - offset) {
      *data = nullptr;
      return failed(result) ? result : kErrInvalidCall;
    }
    // Filled with zeros once; later locks see the earlier contents whatever the flags say.
    if (m_bytes.empty()) {
      m_bytes.assign(m_length, 0);
    }
    *data = m_bytes.data() + offset;
    return kResultOk;
  }
  HRESULT unlock() override { return record("unlock", this->name()); }
  // Stays empty until the first lock that succeeds.
  const std::vector<uint8_t>& bytes() const { return m_bytes; }

 private:
  uint32_t m_length;
  std::vector<uint8_t> m_bytes;
};

class CRecordingDeclaration : public CRecorded<IRenderVertexDeclaration> {
 public:
  CRecordingDeclaration() : CRecorded("declaration") {}
};
class CRecordingVertexShader : public CRecorded<IRenderVertexShader> {
 public:
  CRecordingVertexShader() : CRecorded("vertexShader") {}
};
class CRecordingPixelShader : public CRecorded<IRenderPixelShader> {
 public:
  CRecordingPixelShader() : CRecorded("pixelShader") {}
};

// Has one back buffer, owned by the chain, whatever count the parameters ask for; getBackBuffer
// logs the index and gives that buffer for any value.
class CRecordingSwapChain : public CRecorded<IRenderSwapChain> {
 public:
  CRecordingSwapChain(const SPresentParams& params, const char* kind = "swapChain")
      : CRecorded(kind),
        m_backBuffer(new CRecordingSurface(
            {params.backBufferFormat, kUsageRenderTarget, kPoolDefault, params.backBufferWidth,
             params.backBufferHeight},
            true)) {}
  HRESULT present(const SRect* source, const SRect* dest, HWND destWindow,
                  uint32_t flags) override {
    const HRESULT result =
        record("swapChainPresent", format("%s %s %s %p %u", name().c_str(),
                                          rectText(source).c_str(), rectText(dest).c_str(),
                                          static_cast<void*>(destWindow), flags));
    // The lost flag overrides a planned result, yet the planned failure has been counted by then.
    return g_deviceLost ? kErrDeviceLost : result;
  }
  HRESULT getBackBuffer(uint32_t index, IRenderSurface** surface) override {
    const HRESULT result = record("getBackBuffer", format("%s %u", name().c_str(), index));
    if (failed(result)) {
      *surface = nullptr;
      return result;
    }
    m_backBuffer->addRef();
    *surface = m_backBuffer.get();
    return kResultOk;
  }
  IRenderSurface* backBuffer() { return m_backBuffer.get(); }

 private:
  std::unique_ptr<CRecordingSurface> m_backBuffer;
};

class CRecordingDevice : public CRecorded<IRenderDevice> {
 public:
  // A new device binds its back buffer as target 0, so getRenderTarget works before any
  // setRenderTarget.
  explicit CRecordingDevice(const SPresentParams& params)
      : CRecorded("device"), m_implicit(new CRecordingSwapChain(params, "implicitSwapChain")) {
    g_renderTargets[0] = m_implicit->backBuffer();
    g_device = this;
  }
  ~CRecordingDevice() override {
    if (g_device == this) {
      g_device = nullptr;
    }
    // Frees the chain, and with it the back buffer, whose destructor clears its own slots. The
    // loop after it drops surfaces that callers may still hold.
    m_implicit->release();
    for (IRenderSurface*& target : g_renderTargets) {
      target = nullptr;
    }
    g_depthSurface = nullptr;
  }

  HRESULT testCooperativeLevel() override {
    const HRESULT result = record("testCooperativeLevel", "");
    return g_deviceLost ? kErrDeviceLost : result;
  }
  // Swaps the implicit chain for one of the new size. Releasing the old chain destroys its back
  // buffer and clears slots bound to it, so slot 0 is bound to the new one afterwards. Other
  // targets, the depth surface and the recorded states carry over. While the device is lost the
  // call is logged but the chain stays as it is.
  HRESULT reset(SPresentParams* params) override {
    const HRESULT result = record("reset", format("%ux%u windowed %u", params->backBufferWidth,
                                                  params->backBufferHeight, params->windowed));
    if (g_deviceLost) {
      return kErrDeviceLost;
    }
    if (!failed(result)) {
      m_implicit->release();
      m_implicit = new CRecordingSwapChain(*params, "implicitSwapChain");
      g_renderTargets[0] = m_implicit->backBuffer();
    }
    return result;
  }
  HRESULT present(const SRect* source, const SRect* dest, HWND destWindow) override {
    const HRESULT result = record("present", format("%s %s %p", rectText(source).c_str(),
                                                    rectText(dest).c_str(),
                                                    static_cast<void*>(destWindow)));
    return g_deviceLost ? kErrDeviceLost : result;
  }
  HRESULT getBackBuffer(uint32_t index, IRenderSurface** surface) override {
    return m_implicit->getBackBuffer(index, surface);
  }
  HRESULT createAdditionalSwapChain(SPresentParams* params, IRenderSwapChain** chain) override {
    const HRESULT result = record("createAdditionalSwapChain",
                                  format("%ux%u count %u", params->backBufferWidth,
                                         params->backBufferHeight, params->backBufferCount));
    *chain = failed(result) ? nullptr : new CRecordingSwapChain(*params);
    return result;
  }

  // Two ways to fail: a planned result, or a format missing from the configured textureFormats,
  // which gives kErrNotAvailable. The output is null in both cases. The parameter named format
  // hides the helper, hence ::format. Zero levels makes one level, while the log keeps the 0 that
  // was asked for.
  HRESULT createTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                        EFormat format, EPool pool, IRenderTexture** texture) override {
    HRESULT result =
        record("createTexture", ::format("%ux%u levels %u usage 0x%X format %u pool %u", width,
                                         height, levels, usage, format, pool));
    if (!failed(result) && !offersTexture(format)) {
      result = kErrNotAvailable;
    }
    *texture = failed(result) ? nullptr
                              : new CRecordingTexture({format, usage, pool, width, height},
                                                      levels == 0 ? 1 : levels);
    return result;
  }
  HRESULT createCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, EFormat format,
                            EPool pool, IRenderCubeTexture** texture) override {
    HRESULT result = record("createCubeTexture", ::format("%u levels %u usage 0x%X format %u",
                                                          edge, levels, usage, format));
    if (!failed(result) && !offersTexture(format)) {
      result = kErrNotAvailable;
    }
    *texture = failed(result) ? nullptr
                              : new CRecordingCubeTexture({format, usage, pool, edge, edge},
                                                          levels == 0 ? 1 : levels);
    return result;
  }
  // The format is not matched against the configured list here, so only a planned failure refuses
  // a volume. The pitches are in bytes: 8 x 4 x 2 at 4 bytes gives rows of 32, slices of 128 and
  // 256 in all.
  HRESULT createVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                              uint32_t usage, EFormat format, EPool pool,
                              IRenderVolumeTexture** texture) override {
    const HRESULT result =
        record("createVolumeTexture",
               ::format("%ux%ux%u levels %u usage 0x%X format %u", width, height, depth, levels,
                        usage, format));
    const uint32_t bytes = formatBytes(format) != 0 ? formatBytes(format) : 4;
    *texture = failed(result) ? nullptr
                              : new CRecordingVolumeTexture(width * height * depth * bytes,
                                                            width * bytes, width * height * bytes,
                                                            levels == 0 ? 1 : levels);
    return result;
  }
  HRESULT createDepthStencilSurface(uint32_t width, uint32_t height, EFormat format,
                                    uint32_t multiSample, bool discard,
                                    IRenderSurface** surface) override {
    const HRESULT result = record("createDepthStencilSurface",
                                  ::format("%ux%u format %u", width, height, format));
    *surface = failed(result)
                   ? nullptr
                   : new CRecordingSurface({format, kUsageDepthStencil, kPoolDefault, width,
                                            height},
                                           false);
    return result;
  }
  HRESULT createVertexBuffer(uint32_t length, uint32_t usage, EPool pool,
                             IRenderVertexBuffer** buffer) override {
    const HRESULT result = record("createVertexBuffer",
                                  ::format("%u usage 0x%X pool %u", length, usage, pool));
    *buffer = failed(result) ? nullptr
                             : new CRecordingBuffer<IRenderVertexBuffer>("vertexBuffer", length);
    return result;
  }
  HRESULT createIndexBuffer(uint32_t length, uint32_t usage, EFormat format, EPool pool,
                            IRenderIndexBuffer** buffer) override {
    const HRESULT result = record("createIndexBuffer", ::format("%u usage 0x%X format %u pool %u",
                                                                length, usage, format, pool));
    *buffer = failed(result) ? nullptr
                             : new CRecordingBuffer<IRenderIndexBuffer>("indexBuffer", length);
    return result;
  }
  HRESULT createVertexDeclaration(const SVertexElement* elements,
                                  IRenderVertexDeclaration** declaration) override {
    // The array must end with an element of type kDeclUnused, as the loop has no other stop. The
    // end mark is not counted: position, colour and end log as 2 elements.
    int32_t count = 0;
    while (elements[count].type != kDeclUnused) {
      ++count;
    }
    const HRESULT result = record("createVertexDeclaration", ::format("%d elements", count));
    *declaration = failed(result) ? nullptr : new CRecordingDeclaration();
    return result;
  }
  HRESULT createVertexShader(const void* code, size_t size, IRenderVertexShader** shader) override {
    HRESULT result = record("createVertexShader", ::format("%u bytes", unsigned(size)));
    // Decoding runs after the call is logged and only if no planned failure applied, so the log
    // shows the create line first and then any refusal.
    if (!failed(result) && !acceptTokenStream(code, size, false)) {
      result = kErrInvalidCall;
    }
    *shader = failed(result) ? nullptr : new CRecordingVertexShader();
    return result;
  }
  HRESULT createPixelShader(const void* code, size_t size, IRenderPixelShader** shader) override {
    HRESULT result = record("createPixelShader", ::format("%u bytes", unsigned(size)));
    if (!failed(result) && !acceptTokenStream(code, size, true)) {
      result = kErrInvalidCall;
    }
    *shader = failed(result) ? nullptr : new CRecordingPixelShader();
    return result;
  }

  // Null empties the slot. The surface gets no extra reference. An index of 4 or more is logged
  // and answered with record's result but bound nowhere.
  HRESULT setRenderTarget(uint32_t index, IRenderSurface* surface) override {
    const HRESULT result =
        record("setRenderTarget", ::format("%u %s", index, label(surface).c_str()));
    if (!failed(result) && index < 4) {
      g_renderTargets[index] = surface;
    }
    return result;
  }
  // Hands out a new reference that the caller must release. An empty slot and an index of 4 or
  // more both give kErrNotFound with a null output.
  HRESULT getRenderTarget(uint32_t index, IRenderSurface** surface) override {
    HRESULT result = record("getRenderTarget", ::format("%u", index));
    *surface = nullptr;
    if (failed(result)) {
      return result;
    }
    if (index >= 4 || g_renderTargets[index] == nullptr) {
      return kErrNotFound;
    }
    g_renderTargets[index]->addRef();
    *surface = g_renderTargets[index];
    return kResultOk;
  }
  HRESULT setDepthStencilSurface(IRenderSurface* surface) override {
    const HRESULT result = record("setDepthStencilSurface", label(surface));
    if (!failed(result)) {
      g_depthSurface = surface;
    }
    return result;
  }
  HRESULT getDepthStencilSurface(IRenderSurface** surface) override {
    const HRESULT result = record("getDepthStencilSurface", "");
    *surface = nullptr;
    if (failed(result)) {
      return result;
    }
    if (g_depthSurface == nullptr) {
      return kErrNotFound;
    }
    g_depthSurface->addRef();
    *surface = g_depthSurface;
    return kResultOk;
  }
  HRESULT stretchRect(IRenderSurface* source, const SRect* sourceRect, IRenderSurface* dest,
                      const SRect* destRect, uint32_t filter) override {
    return record("stretchRect", ::format("%s %s %s %s %u", label(source).c_str(),
                                          rectText(sourceRect).c_str(), label(dest).c_str(),
                                          rectText(destRect).c_str(), filter));
  }

  HRESULT beginScene() override { return record("beginScene", ""); }
  HRESULT endScene() override { return record("endScene", ""); }
  HRESULT clear(uint32_t rectCount, const SRect* rects, uint32_t flags, uint32_t color, float z,
                uint32_t stencil) override {
    return record("clear", ::format("%u 0x%X 0x%08X %g %u", rectCount, flags, color, z, stencil));
  }
  HRESULT setViewport(const SViewport& v) override {
    const HRESULT result = record("setViewport", ::format("%u %u %u %u %g %g", v.x, v.y, v.width,
                                                          v.height, v.minZ, v.maxZ));
    // Kept only when the call succeeded, so that a state block does not capture a value the caller
    // was told had failed.
    if (!failed(result)) g_recordedState.viewport = v;
    return result;
  }
  HRESULT setRenderState(uint32_t state, uint32_t value) override {
    const HRESULT result = record("setRenderState", ::format("%s %u", renderStateName(state), value));
    if (!failed(result) && state < kRenderStateCount) g_recordedState.renderStates[state] = value;
    return result;
  }
  HRESULT setSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
    const HRESULT result = record("setSamplerState",
                                  ::format("%u %s %u", sampler, samplerStateName(state), value));
    if (!failed(result) && sampler < kMaxSamplers && state < kSamplerStateCount) {
      g_recordedState.samplerStates[sampler][state] = value;
    }
    return result;
  }
  HRESULT setTexture(uint32_t sampler, IRenderBaseTexture* texture) override {
    const HRESULT result = record("setTexture", ::format("%u %s", sampler, label(texture).c_str()));
    if (!failed(result) && sampler < kMaxSamplers) g_recordedState.textures[sampler] = texture;
    return result;
  }
  HRESULT setClipPlane(uint32_t index, const float* p) override {
    const HRESULT result =
        record("setClipPlane", ::format("%u %g %g %g %g", index, p[0], p[1], p[2], p[3]));
    // 16 bytes are the four floats of one plane. p is read for the log line too, so it may not be
    // null even when the call is going to fail.
    if (!failed(result) && index < 6) std::memcpy(g_recordedState.clipPlanes[index], p, 16);
    return result;
  }
  HRESULT setVertexDeclaration(IRenderVertexDeclaration* declaration) override {
    const HRESULT result = record("setVertexDeclaration", label(declaration));
    if (!failed(result)) g_recordedState.declaration = declaration;
    return result;
  }
  HRESULT setVertexShader(IRenderVertexShader* shader) override {
    const HRESULT result = record("setVertexShader", label(shader));
    if (!failed(result)) g_recordedState.vertexShader = shader;
    return result;
  }
  HRESULT setPixelShader(IRenderPixelShader* shader) override {
    const HRESULT result = record("setPixelShader", label(shader));
    if (!failed(result)) g_recordedState.pixelShader = shader;
    return result;
  }
  HRESULT setVertexShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    const HRESULT result = record("setVertexShaderConstantF", ::format("%u %u", start, count));
    // Float registers go to their own global files, apart from g_recordedState; createStateBlock
    // joins the two.
    keepConstants(g_vertexRegisters, result, start, data, count);
    return result;
  }
  HRESULT setPixelShaderConstantF(uint32_t start, const float* data, uint32_t count) override {
    const HRESULT result = record("setPixelShaderConstantF", ::format("%u %u", start, count));
    keepConstants(g_pixelRegisters, result, start, data, count);
    return result;
  }
  HRESULT setVertexShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override {
    const HRESULT result = record("setVertexShaderConstantI", ::format("%u %u", start, count));
    keepInts(g_recordedState.vertexConstantsI[0], kStateIntRegisters, 4, result, start, data, count);
    return result;
  }
  HRESULT setPixelShaderConstantI(uint32_t start, const int32_t* data, uint32_t count) override {
    const HRESULT result = record("setPixelShaderConstantI", ::format("%u %u", start, count));
    keepInts(g_recordedState.pixelConstantsI[0], kStateIntRegisters, 4, result, start, data, count);
    return result;
  }
  HRESULT setVertexShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override {
    const HRESULT result = record("setVertexShaderConstantB", ::format("%u %u", start, count));
    keepInts(g_recordedState.vertexConstantsB, kStateBoolRegisters, 1, result, start, data, count);
    return result;
  }
  HRESULT setPixelShaderConstantB(uint32_t start, const int32_t* data, uint32_t count) override {
    const HRESULT result = record("setPixelShaderConstantB", ::format("%u %u", start, count));
    keepInts(g_recordedState.pixelConstantsB, kStateBoolRegisters, 1, result, start, data, count);
    return result;
  }
  HRESULT setStreamSource(uint32_t stream, IRenderVertexBuffer* buffer, uint32_t offset,
                          uint32_t stride) override {
    const HRESULT result =
        record("setStreamSource", ::format("%u %s %u %u", stream, label(buffer).c_str(), offset, stride));
    if (!failed(result) && stream < kStateStreams) g_recordedState.streams[stream] = {buffer, offset, stride};
    return result;
  }
  HRESULT setIndices(IRenderIndexBuffer* buffer) override {
    const HRESULT result = record("setIndices", label(buffer));
    if (!failed(result)) g_recordedState.indices = buffer;
    return result;
  }
  HRESULT drawIndexedPrimitive(EPrimitiveType type, int32_t baseVertex, uint32_t minIndex,
                               uint32_t vertexCount, uint32_t startIndex,
                               uint32_t primitiveCount) override {
    return record("drawIndexedPrimitive", ::format("%u %d %u %u %u %u", type, baseVertex,
                                                   minIndex, vertexCount, startIndex,
                                                   primitiveCount));
  }
  // Only the type, count and stride are logged; the vertex data is neither read nor kept.
  HRESULT drawPrimitiveUP(EPrimitiveType type, uint32_t primitiveCount, const void* vertices,
                          uint32_t stride) override {
    return record("drawPrimitiveUP", ::format("%u %u %u", type, primitiveCount, stride));
  }
  HRESULT drawIndexedPrimitiveUP(EPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t primitiveCount, const uint16_t* indices,
                                 const void* vertices, uint32_t stride) override {
    return record("drawIndexedPrimitiveUP", ::format("%u %u %u %u %u", type, minIndex,
                                                     vertexCount, primitiveCount, stride));
  }
  // Accepts only kStateBlockAll. The output is nulled first, so both refusals leave it null. The
  // callback captures nothing and reads the globals when it runs; the struct is copied before the
  // register files because that copy would otherwise overwrite the constants.
  HRESULT createStateBlock(uint32_t type, IRenderStateBlock** block) override {
    *block = nullptr;
    const HRESULT result = record("createStateBlock", ::format("%u", type));
    if (failed(result)) return result;
    if (type != kStateBlockAll) return kErrInvalidCall;
    *block = makeDeviceStateBlock(this, [](IRenderDevice*, SDeviceState* state) {
      *state = g_recordedState;
      std::memcpy(state->vertexConstants, g_vertexRegisters, sizeof(g_vertexRegisters));
      std::memcpy(state->pixelConstants, g_pixelRegisters, sizeof(g_pixelRegisters));
    });
    return kResultOk;
  }

 private:
  static bool offersTexture(EFormat format) {
    for (EFormat offered : g_recordingConfig.textureFormats) {
      if (offered == format) {
        return true;
      }
    }
    return false;
  }

  CRecordingSwapChain* m_implicit;
};

class CRecordingSystem : public CRecorded<IRenderSystem> {
 public:
  CRecordingSystem() : CRecorded("system") {}

  // The result of record is ignored, as the return type has no room for an error; a failure
  // planned for this method is used up without effect.
  uint32_t getAdapterCount() override {
    record("getAdapterCount", "");
    return static_cast<uint32_t>(g_recordingConfig.adapters.size());
  }
  HRESULT getAdapterIdentifier(uint32_t adapter, SAdapterIdentifier* identifier) override {
    HRESULT result = record("getAdapterIdentifier", format("%u", adapter));
    // Cleared before the checks, so a caller that goes on after a failure reads zeros and not old
    // bytes.
    std::memset(identifier, 0, sizeof(*identifier));
    if (failed(result)) {
      return result;
    }
    if (adapter >= g_recordingConfig.adapters.size() ||
        g_recordingConfig.adapters[adapter].identifierFails) {
      return kErrInvalidCall;
    }
    snprintf(identifier->description, sizeof(identifier->description), "%s",
             g_recordingConfig.adapters[adapter].description.c_str());
    return kResultOk;
  }
  bool getAdapterMonitorInfo(uint32_t adapter, SMonitorInfo* info) override {
    record("getAdapterMonitorInfo", format("%u", adapter));
    std::memset(info, 0, sizeof(*info));
    if (adapter >= g_recordingConfig.adapters.size()) {
      return false;
    }
    snprintf(info->deviceName, sizeof(info->deviceName), "%s",
             g_recordingConfig.adapters[adapter].monitorName.c_str());
    info->rect = g_recordingConfig.adapters[adapter].monitorRect;
    return true;
  }
  // The format is logged but does not filter: the count is that of the adapter's full mode list,
  // matching the range enumAdapterModes accepts. An unknown adapter has 0 modes.
  uint32_t getAdapterModeCount(uint32_t adapter, EFormat format) override {
    record("getAdapterModeCount", ::format("%u %u", adapter, format));
    return adapter < g_recordingConfig.adapters.size()
               ? static_cast<uint32_t>(g_recordingConfig.adapters[adapter].modes.size())
               : 0;
  }
  HRESULT enumAdapterModes(uint32_t adapter, EFormat format, uint32_t index,
                           SDisplayMode* mode) override {
    const HRESULT result = record("enumAdapterModes", ::format("%u %u %u", adapter, format, index));
    if (failed(result)) {
      return result;
    }
    if (adapter >= g_recordingConfig.adapters.size() ||
        index >= g_recordingConfig.adapters[adapter].modes.size()) {
      return kErrInvalidCall;
    }
    *mode = g_recordingConfig.adapters[adapter].modes[index];
    return kResultOk;
  }
  HRESULT getAdapterDisplayMode(uint32_t adapter, SDisplayMode* mode) override {
    const HRESULT result = record("getAdapterDisplayMode", format("%u", adapter));
    if (!failed(result)) {
      *mode = g_recordingConfig.desktopMode;
    }
    return result;
  }
  // Looks only for checkFormat in the configured depthFormats; adapter, usage and resource type
  // are logged without affecting the answer, so a texture format is refused unless it is listed
  // there too.
  HRESULT checkDeviceFormat(uint32_t adapter, EFormat adapterFormat, uint32_t usage,
                            EResourceType type, EFormat checkFormat) override {
    const HRESULT result = record("checkDeviceFormat", format("%u %u 0x%X %u %u", adapter,
                                                              adapterFormat, usage, type,
                                                              checkFormat));
    if (failed(result)) {
      return result;
    }
    for (EFormat offered : g_recordingConfig.depthFormats) {
      if (offered == checkFormat) {
        return kResultOk;
      }
    }
    return kErrNotAvailable;
  }
  HRESULT getDeviceCaps(uint32_t adapter, SDeviceCaps* caps) override {
    const HRESULT result = record("getDeviceCaps", format("%u", adapter));
    if (!failed(result)) {
      *caps = g_recordingConfig.caps;
    }
    return result;
  }
  HRESULT createDevice(uint32_t adapter, HWND focusWindow, uint32_t behaviourFlags,
                       SPresentParams* p, IRenderDevice** device) override {
    const HRESULT result = record(
        "createDevice",
        format("%u 0x%X %ux%u format %u count %u windowed %u depth %u flags %u refresh %u "
               "interval 0x%X",
               adapter, behaviourFlags, p->backBufferWidth, p->backBufferHeight,
               p->backBufferFormat, p->backBufferCount, p->windowed, p->autoDepthStencilFormat,
               p->flags, p->fullScreenRefreshRate, p->presentationInterval));
    *device = failed(result) ? nullptr : new CRecordingDevice(*p);
    return result;
  }
};

// A configured failure sets the error and returns before record, so it leaves no log line. The
// result of record is not looked at, so failRecordedCall cannot make this fail; createFails does
// that.
IRenderSystem* createRecordingSystem(uint32_t sdkVersion) {
  if (g_recordingConfig.createFails) {
    setRenderSystemError(g_recordingConfig.createError);
    return nullptr;
  }
  record("createRenderSystem", format("%u", sdkVersion));
  return new CRecordingSystem();
}

}  // namespace

// Config changes, failRecordedCall and setRecordedDeviceLost have to come after this call or they
// are wiped. Objects still alive from before stay counted and labelled, and the serials go on from
// where they were.
void installRecordingRenderSystem() {
  resetRecordingConfig();
  g_recordingLog.clear();
  g_failures.clear();
  g_deviceLost = false;
  std::memset(g_vertexRegisters, 0, sizeof(g_vertexRegisters));
  std::memset(g_pixelRegisters, 0, sizeof(g_pixelRegisters));
  g_recordedState = SDeviceState{};
  setRenderSystemFactory(createRecordingSystem);
}

// Withdraws only the factory: objects already created go on working and the log can still be read.
void uninstallRecordingRenderSystem() { setRenderSystemFactory(nullptr); }

void resetRecordingConfig() { g_recordingConfig = SRecordingConfig{}; }

// nth counts calls from now on, so 1 fails the next one. The method is the name given to record: a
// chain's present is "swapChainPresent", and a texture's lock counts as the "lockRect" of its
// surface.
void failRecordedCall(const std::string& method, HRESULT result, int32_t nth) {
  g_failures.push_back({method, result, nth});
}

// Makes testCooperativeLevel, reset and both presents return kErrDeviceLost until it is cleared
// here or by an install; other calls are not affected.
void setRecordedDeviceLost(bool lost) { g_deviceLost = lost; }

int32_t recordingLiveObjects() { return g_liveObjects; }

IRenderDevice* recordingDevice() { return g_device; }

// An address with no entry, such as that of a destroyed object or one made elsewhere, gives
// "unknown". The pointer is only compared, not followed, so the object need not be alive.
std::string recordingLabel(const void* object) {
  if (object == nullptr) {
    return "null";
  }
  auto found = g_labels.find(object);
  return found != g_labels.end() ? found->second : std::string("unknown");
}

// The mask keeps the index inside the 256 registers by wrapping: 256 reads register 0. The pointer
// leads into the live file, so later writes show through it.
const float* recordedVertexConstant(uint32_t reg) { return g_vertexRegisters[reg & 255]; }

const float* recordedPixelConstant(uint32_t reg) { return g_pixelRegisters[reg & 255]; }
