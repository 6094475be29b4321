/*
 * Cuts the stream of drawing calls into timed sections and appends the finished ones to the
 * caller's profile. Draws, clears and copies are counted into one open section held in a shared
 * state; a change of label or target closes it through cutSection, which also opens its successor.
 * beginGpuProfile has to run first, since the other entry points do nothing while the profile
 * pointer is null, and endGpuProfile files the last section. The state has no locking.
 */
#include "sys/d3d9/gpu_profile.h"

#include <SDL.h>

#define GL_GLEXT_PROTOTYPES 0
#include <GL/glcorearb.h>

#include <time.h>

#include <chrono>
#include <unordered_map>

#include "sys/d3d9/draw_capture_hook.h"

// Not owned, and doubles as the on switch: the caller's profile must stay alive until
// endGpuProfile sets this back to null.
SGpuProfile* g_gpuProfile = nullptr;

namespace {

using Clock = std::chrono::steady_clock;

struct SProfileGl {
  PFNGLFINISHPROC glFinish = nullptr;
  PFNGLGENQUERIESPROC glGenQueries = nullptr;
  PFNGLDELETEQUERIESPROC glDeleteQueries = nullptr;
  PFNGLBEGINQUERYPROC glBeginQuery = nullptr;
  PFNGLENDQUERYPROC glEndQuery = nullptr;
  PFNGLGETQUERYOBJECTUI64VPROC glGetQueryObjectui64v = nullptr;
};

// Holds the pointers only, so the strings must outlive the profile.
struct STag {
  const char* kind;
  const char* detail;
};

struct SProfileState {
  SProfileGl gl;
  // Zero means no query object was made; sections are then still timed, but their samples stay 0.
  GLuint query = 0;
  bool queryOpen = false;
  const char* pass = "";
  const char* kind = "";
  const char* detail = nullptr;
  // Its target fields outlive each cut, because cutSection copies them into the next section.
  SGpuProfileSection open;
  bool sectionOpen = false;
  Clock::time_point start;
  double startCpu = 0.0;
  std::unordered_map<const void*, STag> tags;
};

SProfileState g_state;

// The calling thread's processor time, ms: on a software renderer without
// threads of its own, the drawing's cost without the time the thread waited
// for a processor on a busy machine.
double threadCpuMs() {
  timespec now = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

// Read at both ends of a section, this gives a half-open range: 12 ops at the start and 20 at the
// end mean ops 12 to 19. Without a capture both ends are 0.
uint32_t captureOps() {
  return g_drawCapture != nullptr ? static_cast<uint32_t>(g_drawCapture->ops.size()) : 0u;
}

// Waits for the driver, then files the open section (when it drew or
// cleared anything) and opens the next with the current labels and the
// same target.
void cutSection() {
  if (g_gpuProfile == nullptr) return;
  SProfileState& s = g_state;
  if (s.gl.glFinish != nullptr) s.gl.glFinish();
  // Taken after the wait, so the driver's pending work counts, and before the query is read, so
  // that reading does not.
  const Clock::time_point now = Clock::now();
  if (s.sectionOpen) {
    SGpuProfileSection& section = s.open;
    section.ms = std::chrono::duration<double, std::milli>(now - s.start).count();
    section.cpuMs = threadCpuMs() - s.startCpu;
    if (s.queryOpen) {
      s.gl.glEndQuery(GL_SAMPLES_PASSED);
      GLuint64 samples = 0;
      // The single query object is reused by the next section, so its result has to be fetched
      // before glBeginQuery below.
      s.gl.glGetQueryObjectui64v(s.query, GL_QUERY_RESULT, &samples);
      section.samples = samples;
      s.queryOpen = false;
    }
    section.endOp = captureOps();
    // A section without any counted work is still filed if it took over 0.05 ms, so that its time
    // is not lost from the frame.
    if (section.draws + section.clears + section.copies > 0 || section.ms > 0.05) {
      g_gpuProfile->sections.push_back(section);
    }
  }
  SGpuProfileSection next;
  next.pass = s.pass;
  next.kind = g_gpuProfile->byKind ? s.kind : "";
  next.detail = g_gpuProfile->byKind ? s.detail : nullptr;
  next.target = s.open.target;
  next.targetWidth = s.open.targetWidth;
  next.targetHeight = s.open.targetHeight;
  next.targetFormat = s.open.targetFormat;
  next.backBuffer = s.open.backBuffer;
  next.firstOp = captureOps();
  s.open = next;
  s.sectionOpen = true;
  if (s.query != 0) {
    s.gl.glBeginQuery(GL_SAMPLES_PASSED, s.query);
    s.queryOpen = true;
  }
  // The clocks start last, which keeps the filing and query set-up above out of the new section's
  // time.
  s.start = Clock::now();
  s.startCpu = threadCpuMs();
}

}  // namespace

void beginGpuProfile(SGpuProfile* profile) {
  SProfileState& s = g_state;
  s = SProfileState{};
  s.gl.glFinish = reinterpret_cast<PFNGLFINISHPROC>(SDL_GL_GetProcAddress("glFinish"));
  s.gl.glGenQueries = reinterpret_cast<PFNGLGENQUERIESPROC>(SDL_GL_GetProcAddress("glGenQueries"));
  s.gl.glDeleteQueries = reinterpret_cast<PFNGLDELETEQUERIESPROC>(SDL_GL_GetProcAddress("glDeleteQueries"));
  s.gl.glBeginQuery = reinterpret_cast<PFNGLBEGINQUERYPROC>(SDL_GL_GetProcAddress("glBeginQuery"));
  s.gl.glEndQuery = reinterpret_cast<PFNGLENDQUERYPROC>(SDL_GL_GetProcAddress("glEndQuery"));
  s.gl.glGetQueryObjectui64v =
      reinterpret_cast<PFNGLGETQUERYOBJECTUI64VPROC>(SDL_GL_GetProcAddress("glGetQueryObjectui64v"));
  // The query is made only if it can also be begun, ended and read, so cutSection need test
  // nothing but the query name.
  if (s.gl.glGenQueries != nullptr && s.gl.glBeginQuery != nullptr && s.gl.glEndQuery != nullptr &&
      s.gl.glGetQueryObjectui64v != nullptr) {
    s.gl.glGenQueries(1, &s.query);
  }
  profile->sections.clear();
  g_gpuProfile = profile;
  // Needs the profile pointer set above. No section is open yet, so this files nothing and just
  // opens the first.
  cutSection();
}

void endGpuProfile() {
  if (g_gpuProfile == nullptr) return;
  SProfileState& s = g_state;
  s.pass = "";
  s.kind = "";
  s.detail = nullptr;
  cutSection();
  // cutSection has filed the last section but also opened another with its query running; that
  // query is ended here before its deletion, and the empty section is dropped.
  if (s.queryOpen) {
    s.gl.glEndQuery(GL_SAMPLES_PASSED);
    s.queryOpen = false;
  }
  if (s.query != 0 && s.gl.glDeleteQueries != nullptr) s.gl.glDeleteQueries(1, &s.query);
  s.query = 0;
  s.sectionOpen = false;
  s.tags.clear();
  g_gpuProfile = nullptr;
}

bool gpuProfileOn() { return g_gpuProfile != nullptr; }

CGpuProfilePass::CGpuProfilePass(const char* pass) {
  if (g_gpuProfile == nullptr || pass == nullptr) return;
  m_on = true;
  m_previous = g_state.pass;
  // Same address, no cut: nested scopes with one label share a section. The destructor then finds
  // the label unchanged and does not cut either.
  if (pass == m_previous) return;
  g_state.pass = pass;
  cutSection();
}

CGpuProfilePass::~CGpuProfilePass() {
  if (!m_on || g_gpuProfile == nullptr || g_state.pass == m_previous) return;
  g_state.pass = m_previous;
  cutSection();
}

CGpuProfileKind::CGpuProfileKind(const char* kind, const char* detail) {
  if (g_gpuProfile == nullptr || kind == nullptr) return;
  m_on = true;
  m_previous = g_state.kind;
  m_previousDetail = g_state.detail;
  if (kind == m_previous && detail == m_previousDetail) return;
  g_state.kind = kind;
  g_state.detail = detail;
  // The labels are stored even when kinds do not cut, so the destructor can restore them either
  // way.
  if (g_gpuProfile->byKind) cutSection();
}

CGpuProfileKind::~CGpuProfileKind() {
  if (!m_on || g_gpuProfile == nullptr) return;
  if (g_state.kind == m_previous && g_state.detail == m_previousDetail) return;
  g_state.kind = m_previous;
  g_state.detail = m_previousDetail;
  if (g_gpuProfile->byKind) cutSection();
}

void gpuProfileTag(const void* object, const char* kind, const char* detail) {
  if (g_gpuProfile == nullptr || object == nullptr) return;
  // Tagging the same address again replaces its earlier tag.
  g_state.tags[object] = STag{kind, detail};
}

bool gpuProfileTagOf(const void* object, const char** kind, const char** detail) {
  if (g_gpuProfile == nullptr) return false;
  const auto found = g_state.tags.find(object);
  if (found == g_state.tags.end()) return false;
  *kind = found->second.kind;
  *detail = found->second.detail;
  return true;
}

void gpuProfileTarget(const void* target, int32_t width, int32_t height, uint32_t format, bool backBuffer) {
  SProfileState& s = g_state;
  if (g_gpuProfile == nullptr || target == s.open.target) return;
  // A section that has drawn nothing yet takes the new target; otherwise it
  // is filed under its own and the next starts on the new one.
  if (s.open.draws + s.open.clears + s.open.copies > 0) cutSection();
  // Written only after the cut, which files the old section under its old target and copies that
  // target into the new one.
  s.open.target = target;
  s.open.targetWidth = width;
  s.open.targetHeight = height;
  s.open.targetFormat = format;
  s.open.backBuffer = backBuffer;
}

void gpuProfileDraw(uint64_t triangles) {
  if (g_gpuProfile == nullptr) return;
  ++g_state.open.draws;
  g_state.open.triangles += triangles;
}

void gpuProfileClear() {
  if (g_gpuProfile != nullptr) ++g_state.open.clears;
}

void gpuProfileCopy() {
  if (g_gpuProfile != nullptr) ++g_state.open.copies;
}
