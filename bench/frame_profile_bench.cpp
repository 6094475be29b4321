// Per-pass profile of the game's frames on the OpenGL device: the real game
// offscreen on the content builder's data, walked by the end-to-end runs'
// road helpers to the places a player sees (the profiles station and the
// main menu on the front end's yard, the trophy room as it opens on its
// first trophy node, the level select, the store, the first
// lake at the wheel, on the deck and retrieving a cast, the camera following
// the lure). At each place, once it has settled:
//   - frames a second: plain frames timed on the wall clock, as the player
//     gets them (update, drawing, present);
//   - the frame by pass: each pass (a shadow map, the water's reflection and
//     refraction, the main scene, the post-processing, the HUD, the present)
//     timed with a wait at its end (sys/d3d9/gpu_profile.h), with its draws,
//     triangles, pixels written (samples that passed the depth test) and
//     its target's size; averaged over a few frames;
//   - the frame by kind of object: the same with a wait at every change of
//     kind (sky, set geometry, trees, grass, water, each actor class,
//     effects), and for each, from a captured frame (sys/d3d9/draw_capture.h),
//     how many of its triangles lie off the screen or behind the eye and how
//     many cover less than a pixel, and the pixels its triangles cover.
// Before that, the same frame is drawn twice with the game's clock held,
// in full and with the work the engine leaves out as unseen
// (g_viewSwitches.skipUnseenWork), and the two pictures are compared pixel
// for pixel (--shots keeps both when they differ); so is the frame beside
// each reduced setting the game chose, drawn as a graphics card draws it
// (--shots keeps the place's frame and each picture that differs). With
// --ab SWITCH, frames drawn with the switch on and off by turns are timed
// by the drawing thread's processor.
// The waits make a profiled frame slower than a plain one (the software
// renderer rasterises at each wait): the frame rate is measured without them.
// Run by hand:
//   build/bench/bench_frame_profile [--window WxH] [--frames N] [--places a,b,...] [--no-kinds]
//     [--shots FOLDER] [--graphics KEY=VALUE]... [--ab SWITCH]...
// (--graphics: a key of the settings' [Graphics] section as a player would
// set it, e.g. normalShadowMaps=1 for the full shadow maps on any renderer.)
// (--places: any of profiles, menu, trophy, levels, store, wheel, deck, retrieve; all by default).
// The game's clock steps 1/32 s a frame (the virtual pad's cast is timed in
// frames); the frames are timed on the wall clock.

#include <cxxabi.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "angler/angler.h"
#include "base/io/temp_folder_test_util.h"
#include "content_builder.h"
#include "core/game.h"
#include "core/settings.h"
#include "core/foliage_install.h"
#include "core/game_test_support.h"
#include "foliage/foliage_layer.h"
#include "foliage/forest.h"
#include "frontend/menu_hero.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"
#include "render/device_textures.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "road_test_support.h"
#include "services/engine_services.h"
#include "sys/d3d9/draw_capture.h"
#include "sys/d3d9/gl_device.h"
#include "sys/d3d9/gpu_profile.h"
#include "sys/win32/window_events.h"
#include "view/base_view.h"

namespace {

using Clock = std::chrono::steady_clock;

struct SOptions {
  int32_t width = 800;
  int32_t height = 600;
  int32_t frames = 40;
  int32_t passFrames = 5;
  bool kinds = true;
  std::string shots;
  std::vector<std::string> graphics;  ///< extra [Graphics] keys, "key=value"
  std::set<std::string> places;
  std::vector<std::string> switches;  ///< --ab: the switches timed on and off
};
SOptions g_options;

double threadCpuMs() {
  timespec now = {};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

bool wanted(const char* place) { return g_options.places.empty() || g_options.places.count(place) != 0; }

std::string demangled(const char* name) {
  if (name == nullptr) return "";
  int status = 0;
  char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : name;
  std::free(plain);
  return out;
}

// ------------------------------------------------------------ triangle areas

struct SAreaStats {
  uint64_t triangles = 0;
  uint64_t offScreen = 0;  ///< wholly outside the view or behind the eye
  uint64_t tiny = 0;       ///< on the screen, less than a pixel
  double area = 0.0;       ///< pixels covered, overlaps counted again
};

void addTriangle(SAreaStats& stats, const float* a, const float* b, const float* c, const SCapturedDraw& op) {
  ++stats.triangles;
  const float* v[3] = {a, b, c};
  // Wholly outside one clip plane: nothing reaches the screen.
  for (int32_t axis = 0; axis < 2; ++axis) {
    bool allBelow = true;
    bool allAbove = true;
    for (const float* p : v) {
      allBelow = allBelow && p[axis] < -p[3];
      allAbove = allAbove && p[axis] > p[3];
    }
    if (allBelow || allAbove) {
      ++stats.offScreen;
      return;
    }
  }
  if (a[3] <= 0.0f && b[3] <= 0.0f && c[3] <= 0.0f) {
    ++stats.offScreen;
    return;
  }
  if (a[3] <= 0.0f || b[3] <= 0.0f || c[3] <= 0.0f) {
    // Crosses the eye plane: large on the screen.
    stats.area += 0.5 * op.viewport[2] * op.viewport[3];
    return;
  }
  double sx[3];
  double sy[3];
  for (int32_t i = 0; i < 3; ++i) {
    sx[i] = (v[i][0] / v[i][3] * 0.5 + 0.5) * op.viewport[2];
    sy[i] = (v[i][1] / v[i][3] * 0.5 + 0.5) * op.viewport[3];
  }
  const double area = std::fabs((sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0])) * 0.5;
  if (area < 1.0) ++stats.tiny;
  stats.area += std::min(area, static_cast<double>(op.viewport[2]) * op.viewport[3]);
}

void addOps(SAreaStats& stats, const SCapturedFrame& frame, uint32_t first, uint32_t end) {
  end = std::min<uint32_t>(end, static_cast<uint32_t>(frame.ops.size()));
  for (uint32_t o = first; o < end; ++o) {
    const SCapturedDraw& op = frame.ops[o];
    if (op.op != kCapturedDraw) continue;
    const uint32_t count = op.indexCount > 0 ? op.indexCount : op.vertexCount;
    auto vertex = [&](uint32_t i) -> const float* {
      const uint32_t local = op.indexCount > 0 ? frame.indices[op.firstIndex + i] : i;
      const size_t at = (static_cast<size_t>(op.firstVertex) + local) * 4;
      static const float kNothing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
      return at + 3 < frame.positions.size() ? &frame.positions[at] : kNothing;
    };
    if (op.mode == 4) {  // GL_TRIANGLES
      for (uint32_t i = 0; i + 2 < count; i += 3) addTriangle(stats, vertex(i), vertex(i + 1), vertex(i + 2), op);
    } else if (op.mode == 5) {  // GL_TRIANGLE_STRIP
      for (uint32_t i = 0; i + 2 < count; ++i) addTriangle(stats, vertex(i), vertex(i + 1), vertex(i + 2), op);
    } else if (op.mode == 6) {  // GL_TRIANGLE_FAN
      for (uint32_t i = 1; i + 1 < count; ++i) addTriangle(stats, vertex(0), vertex(i), vertex(i + 1), op);
    }
  }
}

// ------------------------------------------------------------ tables

struct SRow {
  double ms = 0.0;
  std::vector<double> frameMs;
  double draws = 0.0;
  double triangles = 0.0;
  double samples = 0.0;
  double clears = 0.0;
  double copies = 0.0;
  std::string target;
  SAreaStats area;
};

std::string targetName(const SGpuProfileSection& s) {
  char text[64];
  std::snprintf(text, sizeof text, "%dx%d%s%s", s.targetWidth, s.targetHeight, s.backBuffer ? " back" : "",
                s.targetFormat == 0x881A ? " f16" : "");
  return text;
}

void printPassTable(const char* place, const std::vector<SGpuProfile>& frames, double plainMs) {
  std::map<std::string, SRow> rows;
  std::vector<std::string> order;
  double total = 0.0;
  for (const SGpuProfile& frame : frames) {
    for (const SGpuProfileSection& s : frame.sections) {
      std::string name = s.pass[0] != '\0' ? s.pass : "(update, no pass)";
      if (rows.find(name) == rows.end()) order.push_back(name);
      SRow& row = rows[name];
      const double n = static_cast<double>(frames.size());
      row.frameMs.resize(frames.size());
      row.frameMs[&frame - frames.data()] += s.cpuMs;
      row.draws += s.draws / n;
      row.triangles += static_cast<double>(s.triangles) / n;
      row.samples += static_cast<double>(s.samples) / n;
      row.clears += s.clears / n;
      row.copies += s.copies / n;
      if (s.draws + s.clears + s.copies > 0) {
        const std::string t = targetName(s);
        if (row.target.find(t) == std::string::npos) row.target += (row.target.empty() ? "" : ", ") + t;
      }
    }
  }
  // A pass's time is its median over the frames (a frame may stall once).
  for (auto& [name, row] : rows) {
    std::vector<double> sorted = row.frameMs;
    std::sort(sorted.begin(), sorted.end());
    row.ms = sorted.empty() ? 0.0 : sorted[sorted.size() / 2];
    total += row.ms;
  }
  std::printf("\n%s, by pass (processor ms, the median of %zu frames, each pass waited for; %.1f ms a frame so, %.1f ms "
              "plain):\n",
              place, frames.size(), total, plainMs);
  std::printf("  %-34s %8s %6s %7s %9s %10s  %s\n", "pass", "ms", "share", "draws", "triangles", "pixels",
              "targets");
  for (const std::string& name : order) {
    const SRow& r = rows[name];
    std::printf("  %-34s %8.2f %5.1f%% %7.0f %9.0f %10.0f  %s%s\n", name.c_str(), r.ms, 100.0 * r.ms / total,
                r.draws, r.triangles, r.samples, r.target.c_str(),
                r.copies > 0 ? (" (" + std::to_string(static_cast<int>(r.copies)) + " copies)").c_str() : "");
  }
}

void printKindTable(const char* place, const SGpuProfile& timed, const SGpuProfile& captured,
                    const SCapturedFrame& capture) {
  std::map<std::string, SRow> rows;
  std::vector<std::string> order;
  double total = 0.0;
  auto key = [](const SGpuProfileSection& s) {
    std::string name = s.pass[0] != '\0' ? s.pass : "(update, no pass)";
    name += " | ";
    name += s.kind[0] != '\0' ? s.kind : "-";
    if (s.detail != nullptr) name += " " + demangled(s.detail);
    return name;
  };
  for (const SGpuProfileSection& s : timed.sections) {
    const std::string name = key(s);
    if (rows.find(name) == rows.end()) order.push_back(name);
    SRow& row = rows[name];
    row.ms += s.cpuMs;
    row.draws += s.draws;
    row.triangles += static_cast<double>(s.triangles);
    row.samples += static_cast<double>(s.samples);
    total += s.cpuMs;
  }
  for (const SGpuProfileSection& s : captured.sections) {
    const std::string name = key(s);
    if (rows.find(name) == rows.end()) order.push_back(name);
    addOps(rows[name].area, capture, s.firstOp, s.endOp);
  }
  std::printf("\n%s, by pass and kind (processor ms, one frame, a wait at each change of kind; %.1f ms so):\n", place, total);
  std::printf("  %-62s %8s %6s %6s %9s %10s %9s %9s %9s\n", "pass | kind", "ms", "share", "draws", "triangles",
              "pixels", "off-scr", "<1 px", "covered");
  for (const std::string& name : order) {
    const SRow& r = rows[name];
    if (r.ms < 0.05 && r.draws == 0 && r.area.triangles == 0) continue;
    std::printf("  %-62.62s %8.2f %5.1f%% %6.0f %9.0f %10.0f %9llu %9llu %9.0f\n", name.c_str(), r.ms,
                total > 0.0 ? 100.0 * r.ms / total : 0.0, r.draws, r.triangles, r.samples,
                static_cast<unsigned long long>(r.area.offScreen), static_cast<unsigned long long>(r.area.tiny),
                r.area.area);
  }
}

// ------------------------------------------------------------ switches

// The trees that miss a shadow map drawn into it all the same (the game's
// own choice kept aside meanwhile).
bool g_missedCastersDrawn = false;
std::function<bool()> g_gameCasterChoice;
void setMissedCastersLeftOut(bool on) {
  CForestGrassLayer* layer = gameFoliageLayer();
  if (layer == nullptr) return;
  if (!g_gameCasterChoice) g_gameCasterChoice = layer->castersCulledToMap;
  g_missedCastersDrawn = !on;
  layer->castersCulledToMap = on ? g_gameCasterChoice : std::function<bool()>([] { return false; });
}

// A choice the frame makes that --ab times on and off, frame by frame.
struct SSwitch {
  const char* name;
  const char* what;
  void (*set)(bool on);
  bool (*get)();
};

const SSwitch kSwitches[] = {
    {"sky", "the sky drawn after the opaque world (on) or first (off)",
     [](bool on) { g_viewSwitches.skyAfterWorld = on; }, [] { return g_viewSwitches.skyAfterWorld; }},
    {"watershader", "the lake surface's plain shader (on) or its full one (off)",
     [](bool on) { g_viewSwitches.plainWaterShader = on; }, [] { return g_viewSwitches.plainWaterShader; }},
    {"missedcasters", "trees that miss a shadow map left out of it (on) or drawn (off)",
     setMissedCastersLeftOut, [] { return !g_missedCastersDrawn; }},
    {"waterblend", "the lake surface drawn without blending (on) or blended (off)",
     [](bool on) { g_viewSwitches.unblendedWater = on; }, [] { return g_viewSwitches.unblendedWater; }},
};

const SSwitch* findSwitch(const std::string& name) {
  for (const SSwitch& one : kSwitches) {
    if (name == one.name) return &one;
  }
  return nullptr;
}

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ------------------------------------------------------------ the platform

class CProfilePlatform : public CRoadPlatform {
 public:
  void present() override {
    // On the way between the places the game draws few of its frames (the
    // road watches the game's state, not its pictures); at a place, all.
    if (CGame* game = getGame()) game->drawEveryNthFrame = m_place.empty() ? 4 : 1;
    if (m_place.empty()) {
      CRoadPlatform::present();
      return;
    }
    measureFrame();
  }

  /// Starts measuring at the next frames; done() says when it has ended.
  void measure(const char* place) {
    m_place = place;
    m_step = kSettle;
    m_frame = 0;
    m_plainFrames.clear();
    m_plainCpu.clear();
    m_passFrames.clear();
    m_last = Clock::now();
  }
  bool idle() const { return m_place.empty(); }

 private:
  enum EStep { kSettle, kPlain, kSwitched, kByPass, kByKind, kCaptured, kDone };

  // One presented frame of the measurement; the next frame's profile (or
  // capture) starts as this one ends.
  void measureFrame() {
    if (CGame* game = getGame()) game->frameLimitEnabled = false;
    if (gpuProfileOn()) {
      {
        const CGpuProfilePass presenting("present");
        CWindowFramePlatform::present();
      }
      endGpuProfile();
      if (drawCaptureOn()) endDrawCapture();
      if (m_step == kByPass) m_passFrames.push_back(m_profile);
      if (m_step == kByKind) m_kindFrame = m_profile;
      if (m_step == kCaptured) m_capturedFrame = m_profile;
    } else {
      CWindowFramePlatform::present();
    }
    const Clock::time_point now = Clock::now();
    ++m_frame;
    switch (m_step) {
      case kSettle:
        if (m_frame >= 10) {
          comparePictures();
          next();
        }
        break;
      case kPlain:
        m_plainFrames.push_back(std::chrono::duration<double, std::milli>(now - m_last).count());
        m_plainCpu.push_back(threadCpuMs() - m_lastCpu);
        if (m_frame >= g_options.frames) next();
        if (m_step == kSwitched) startSwitch(0);
        break;
      case kSwitched:
        switchedFrame();
        break;
      case kByPass:
        if (static_cast<int32_t>(m_passFrames.size()) >= g_options.passFrames) {
          next();
          if (!g_options.kinds) m_step = kDone;
        }
        break;
      case kByKind:
        if (m_frame > 1) next();
        break;
      case kCaptured:
        if (m_frame > 1) next();
        break;
      case kDone:
        break;
    }
    if (m_step == kByPass || m_step == kByKind || m_step == kCaptured) {
      m_profile = SGpuProfile{};
      m_profile.byKind = m_step != kByPass;
      if (m_step == kCaptured) beginDrawCapture(&m_capture);
      beginGpuProfile(&m_profile);
    }
    if (m_step == kDone) {
      report();
      m_place.clear();
    }
    m_last = Clock::now();
    m_lastCpu = threadCpuMs();
  }

  // The same frame drawn again, the game's clock held, in full and with
  // the work the engine leaves out as unseen (twice over: the two full
  // ones show what differs from one drawing to the next anyway). Every
  // pixel should be alike but where sub-pixel detail differs.
  void comparePictures() {
    CGame* game = getGame();
    if (game == nullptr) return;
    setPresentCapture(true);
    const SUnseenWorkPictures first = drawWithAndWithoutUnseenWork(*game, *this);
    const SUnseenWorkPictures second = drawWithAndWithoutUnseenWork(*game, *this);
    setPresentCapture(false);
    auto text = [](const SScreenDifference& d, size_t count) {
      return std::to_string(d.pixels) + " of " + std::to_string(count) + " pixels differ, by at most " +
             std::to_string(d.largest) + " in a channel";
    };
    const size_t count = first.full.pixels.size();
    m_comparison = "the frame drawn in full twice: " + text(differenceOf(first.full, second.full), count) +
                   "; in full and with the unseen work left out: " + text(differenceOf(first.full, first.cut), count);
    // The frame as drawn, to compare with another run's (another setting's)
    // picture of the same place.
    if (!g_options.shots.empty()) saveScreenPicture(first.cut, g_options.shots + "/" + m_place + ".png");
    if (!g_options.shots.empty() && first.full.pixels != first.cut.pixels) {
      saveScreenPicture(first.full, g_options.shots + "/" + m_place + "_full.png");
      saveScreenPicture(first.cut, g_options.shots + "/" + m_place + "_cut.png");
    }
    compareTreeShadows(*game, first.cut);
    compareHalfFloatMaster(*game, first.cut);
    if (g_viewSwitches.plainWaterShader) {
      g_viewSwitches.plainWaterShader = false;
      const SScreen full = drawAgain(*game);
      g_viewSwitches.plainWaterShader = true;
      addComparison("with the lake surface's full shader (the plain one here)", full, first.cut, "_full_water");
    }
    if (grassBladesShortened()) {
      const int32_t chosen = g_gameSettings.wholeGrassBlades;
      g_gameSettings.wholeGrassBlades = 1;
      const SScreen whole = drawAgain(*game);
      g_gameSettings.wholeGrassBlades = chosen;
      addComparison("with the grass's blades whole (shortened here)", whole, first.cut, "_whole_grass");
    }
  }

  // The frame drawn again, the game's clock held.
  SScreen drawAgain(CGame& game) {
    const float step = g_frameStep;
    g_frameStep = 0.0f;
    setPresentCapture(true);
    game.renderFrame();
    CWindowFramePlatform::present();
    SScreen drawn = readScreen();
    setPresentCapture(false);
    g_frameStep = step;
    return drawn;
  }

  // What a cut the game made changes: the frame as the player would have it
  // without the cut beside the frame as drawn.
  void addComparison(const char* what, const SScreen& full, const SScreen& asDrawn, const char* file) {
    const SScreenDifference d = differenceOf(full, asDrawn);
    size_t near = 0;  // by 8 or less in every channel
    for (size_t i = 0; i < full.pixels.size() && i < asDrawn.pixels.size(); ++i) {
      int32_t largest = 0;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t a = static_cast<int32_t>((full.pixels[i] >> shift) & 0xFF);
        const int32_t b = static_cast<int32_t>((asDrawn.pixels[i] >> shift) & 0xFF);
        largest = std::max(largest, a > b ? a - b : b - a);
      }
      if (largest > 0 && largest <= 8) ++near;
    }
    m_comparison += std::string("; ") + what + ": " + std::to_string(d.pixels) + " of " +
                    std::to_string(full.pixels.size()) + " pixels differ (" + std::to_string(near) +
                    " by 8 or less), by at most " + std::to_string(d.largest) + " in a channel";
    if (!g_options.shots.empty() && d.pixels > 0) saveScreenPicture(full, g_options.shots + "/" + m_place + file + ".png");
  }

  // The frame as drawn beside the same frame drawn into a half-float master
  // picture, when the game drew into an 8-bit one (a software renderer's
  // default): the master buffers made again, as a window's new size makes
  // them.
  void compareHalfFloatMaster(CGame& game, const SScreen& asDrawn) {
    if (g_renderer.masterBackBufferHalfFloat || g_rendererTable.APIDLLsetResolution == nullptr) return;
    const SRenderWindowRecord& main = g_renderer.renderWindows[0];
    // New master buffers size the render targets again, for the set now
    // loaded (its moon may ask for larger maps): the targets stay as the
    // game made them.
    const SRenderTargetConfig targets = renderTargetConfig;
    auto remake = [&main, &targets](int32_t halfFloat) {
      g_renderer.floatMasterBackBuffer = halfFloat;
      const SRenderWindowDesc desc = {main.width, main.height, 32, 1, main.window};
      char error[kRendererErrorSize] = "";
      renderLock();
      const bool made = g_rendererTable.APIDLLsetResolution(&desc, error) != 0;
      renderTargetConfig = targets;
      CMini3D::allocRenderTargets();
      renderUnlock();
      return made;
    };
    const int32_t chosen = g_renderer.floatMasterBackBuffer;
    if (!remake(1)) {
      remake(chosen);
      return;
    }
    const SScreen halfFloat = drawAgain(game);
    remake(chosen);
    const SScreenDifference d = differenceOf(halfFloat, asDrawn);
    size_t byOne = 0;
    for (size_t i = 0; i < halfFloat.pixels.size() && i < asDrawn.pixels.size(); ++i) {
      int32_t largest = 0;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t a = static_cast<int32_t>((halfFloat.pixels[i] >> shift) & 0xFF);
        const int32_t b = static_cast<int32_t>((asDrawn.pixels[i] >> shift) & 0xFF);
        largest = std::max(largest, a > b ? a - b : b - a);
      }
      if (largest == 1) ++byOne;
    }
    m_comparison += "; drawn into a half-float master picture (an 8-bit one here): " + std::to_string(d.pixels) +
                    " of " + std::to_string(halfFloat.pixels.size()) + " pixels differ (" + std::to_string(byOne) +
                    " by 1), by at most " + std::to_string(d.largest) + " in a channel";
    if (!g_options.shots.empty() && d.pixels > 0) {
      saveScreenPicture(halfFloat, g_options.shots + "/" + m_place + "_half_float.png");
    }
  }

  // The frame as the game draws it beside the same frame with the trees
  // taking the sun's shadow maps, when the game left them out (a software
  // renderer's default): what the player loses for the cut.
  void compareTreeShadows(CGame& game, const SScreen& asDrawn) {
    CForestGrassLayer* layer = gameFoliageLayer();
    CForest* forest = layer != nullptr ? layer->forest() : nullptr;
    if (forest == nullptr || forest->m_receiveShadowMaps) return;
    auto reload = [forest](bool receive) {
      forest->m_receiveShadowMaps = receive;
      renderLock();
      forest->loadEffect();
      renderUnlock();
    };
    reload(true);
    const SScreen shadowed = drawAgain(game);
    reload(false);
    const SScreenDifference d = differenceOf(shadowed, asDrawn);
    size_t near = 0;  // within 8 of 255 in every channel
    for (size_t i = 0; i < shadowed.pixels.size() && i < asDrawn.pixels.size(); ++i) {
      int32_t largest = 0;
      for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t a = static_cast<int32_t>((shadowed.pixels[i] >> shift) & 0xFF);
        const int32_t b = static_cast<int32_t>((asDrawn.pixels[i] >> shift) & 0xFF);
        largest = std::max(largest, a > b ? a - b : b - a);
      }
      if (largest > 0 && largest <= 8) ++near;
    }
    m_comparison += "; with the trees taking the shadow maps (left out here): " + std::to_string(d.pixels) + " of " +
                    std::to_string(shadowed.pixels.size()) + " pixels differ (" + std::to_string(near) +
                    " by 8 or less), by at most " + std::to_string(d.largest) + " in a channel";
    if (!g_options.shots.empty() && d.pixels > 0) {
      saveScreenPicture(shadowed, g_options.shots + "/" + m_place + "_tree_shadows.png");
      saveScreenPicture(asDrawn, g_options.shots + "/" + m_place + "_no_tree_shadows.png");
    }
  }

  void next() {
    m_step = static_cast<EStep>(m_step + 1);
    m_frame = 0;
  }

  // --ab: each switch in turn, its frames drawn on and off by turns (so
  // that both meet the same load), the drawing thread's processor time of
  // each frame kept by its side; the switch is left as the game set it.
  void startSwitch(size_t index) {
    m_switchIndex = index;
    m_switchOn.clear();
    m_switchOff.clear();
    if (index >= g_options.switches.size()) {
      next();
      return;
    }
    const SSwitch* one = findSwitch(g_options.switches[index]);
    m_switchWas = one->get();
    one->set(true);
  }

  void switchedFrame() {
    const SSwitch* one = findSwitch(g_options.switches[m_switchIndex]);
    const bool on = one->get();
    (on ? m_switchOn : m_switchOff).push_back(threadCpuMs() - m_lastCpu);
    one->set(!on);
    if (static_cast<int32_t>(m_switchOn.size() + m_switchOff.size()) < 2 * g_options.frames) return;
    one->set(m_switchWas);
    char line[256];
    std::snprintf(line, sizeof line, "%s: %.1f ms a frame on, %.1f off (the drawing thread's processor, median of %zu each)",
                  one->name, medianOf(m_switchOn), medianOf(m_switchOff), m_switchOn.size());
    m_switchLines.push_back(line);
    startSwitch(m_switchIndex + 1);
  }

  void report() {
    std::vector<double> sorted = m_plainFrames;
    std::sort(sorted.begin(), sorted.end());
    double sum = 0.0;
    for (double ms : m_plainFrames) sum += ms;
    const double mean = m_plainFrames.empty() ? 0.0 : sum / m_plainFrames.size();
    std::vector<double> cpu = m_plainCpu;
    std::sort(cpu.begin(), cpu.end());
    const double cpuMedian = cpu.empty() ? 0.0 : cpu[cpu.size() / 2];
    std::printf("\n== %s: %.2f frames a second (%.1f ms a frame over %zu frames; median %.1f, slowest %.1f), "
                "the drawing thread's processor %.1f ms a frame (median), window %dx%d\n",
                m_place.c_str(), mean > 0.0 ? 1000.0 / mean : 0.0, mean, m_plainFrames.size(),
                sorted.empty() ? 0.0 : sorted[sorted.size() / 2], sorted.empty() ? 0.0 : sorted.back(), cpuMedian,
                g_options.width, g_options.height);
    std::printf("  %s\n", m_comparison.c_str());
    for (const std::string& line : m_switchLines) std::printf("  switch %s\n", line.c_str());
    m_switchLines.clear();
    printPassTable(m_place.c_str(), m_passFrames, cpuMedian);
    if (g_options.kinds) printKindTable(m_place.c_str(), m_kindFrame, m_capturedFrame, m_capture);
    std::fflush(stdout);
    m_capture = SCapturedFrame{};
  }

  std::string m_place;
  std::string m_comparison;
  EStep m_step = kDone;
  int32_t m_frame = 0;
  Clock::time_point m_last;
  std::vector<double> m_plainFrames;
  std::vector<double> m_plainCpu;
  double m_lastCpu = 0.0;
  SGpuProfile m_profile;
  std::vector<SGpuProfile> m_passFrames;
  SGpuProfile m_kindFrame;
  SGpuProfile m_capturedFrame;
  SCapturedFrame m_capture;
  size_t m_switchIndex = 0;
  bool m_switchWas = false;
  std::vector<double> m_switchOn;
  std::vector<double> m_switchOff;
  std::vector<std::string> m_switchLines;
};

CProfilePlatform g_road;
CFishingPad g_hands;
/// The cast's frame while the pad plays it; -1 otherwise.
int32_t g_castFrame = -1;

/// A step that measures the place once ready and waits until it is measured.
void layMeasure(const char* place, std::function<bool()> ready) {
  if (!wanted(place)) return;
  g_road.add(std::move(ready), [place] { g_road.measure(place); }, std::string("measuring ") + place);
  g_road.add([] { return g_road.idle(); }, [] {}, std::string("measured ") + place);
}

// The trophy room's hero at the station named name, not flying.
bool trophyRoomHeroAt(const char* name) {
  CGame* game = getGame();
  CMenuHero* hero = game != nullptr ? asMenuHero(game->findActorByName("hero")) : nullptr;
  CMenuActor* station = roadStation(name);
  return onLevel("MAINMENU_AQUARIUM") && hero != nullptr && station != nullptr &&
         hero->getCurrentStation() == station && !hero->isTravelling();
}

bool anglerAtTheWheel() {
  return onLevel("AMISTAD") && heroAnglerState() == eAnglerStateDriving;
}

void layRoad() {
  layMeasure("profiles", [] { return standsAt("MenuStation_Profiles0"); });
  layNewProfile(g_road, "PROFILE");
  layMeasure("menu", [] { return standsAt("MenuStation_MainMenu0"); });
  if (wanted("trophy")) {
    // The main menu's fifth line, Trophy Room, which opens on its first
    // trophy node (a new profile's pedestals are empty, the tanks' fish
    // swim); Esc there flies to the tanks and Esc at the tanks leaves.
    for (int32_t i = 0; i < 4; ++i) {
      g_road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeDown, "the main menu, to Trophy Room");
    }
    g_road.addKey(IRoad::always, kScancodeReturn, "Trophy Room");
    static int32_t atNode = 0;
    layMeasure("trophy", [] { return onLevel("MAINMENU_AQUARIUM") && standsAt("node1") && ++atNode > 30; });
    g_road.addKey([] { return onLevel("MAINMENU_AQUARIUM") && standsAt("node1"); }, kScancodeEscape,
                  "the trophy node, to the tanks");
    g_road.addKey([] { return trophyRoomHeroAt("tank1"); }, kScancodeEscape,
                  "the tanks, out of the room");
  }
  g_road.addKey([] { return standsAt("MenuStation_MainMenu0"); }, kScancodeReturn, "the main menu, Career");
  layMeasure("levels", [] { return levelSelectReady(0); });
  g_road.addKey([] { return levelSelectReady(0); }, kScancodeReturn, "the level select, the first lake");
  layMeasure("store", [] { return onLevel("MAINMENU_KWD") && standsAt("store"); });
  layStoreToTheLake(g_road);
  // The lake's first frames settle (the camera flies to the boat).
  static int32_t settled = 0;
  layMeasure("wheel", [] { return anglerAtTheWheel() && ++settled > 60; });
  if (wanted("deck") || wanted("retrieve")) {
    g_road.addKey([] { return anglerAtTheWheel(); }, kScancodeSpace, "to the deck");
    static int32_t onDeck = 0;
    g_road.add([] { return heroAnglerState() == eAnglerStateBoatAim && ++onDeck > 90; }, [] {}, "on the deck");
    layMeasure("deck", [] { return true; });
  }
  if (wanted("retrieve")) {
    // The pad's cast from the deck; the camera then follows the lure down.
    g_road.add([] { return heroAnglerState() == eAnglerStateBoatAim; }, [] { g_castFrame = 0; }, "the cast");
    static int32_t retrieving = 0;
    layMeasure("retrieve", [] { return heroAnglerState() == eAnglerStateRetrieve && ++retrieving > 64; });
  }
  g_road.add(IRoad::always, [] { pushSyntheticWindowEvent(g_mainWindowHandle, ESyntheticWindowEvent::Close); },
             "the end");
}

bool parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--window" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &g_options.width, &g_options.height) != 2) return false;
      // The game takes no side under 320 from its settings: it would draw
      // 800 x 600 instead.
      if (g_options.width < 320 || g_options.height < 320) return false;
    } else if (arg == "--frames" && i + 1 < argc) {
      g_options.frames = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--graphics" && i + 1 < argc) {
      g_options.graphics.push_back(argv[++i]);
    } else if (arg == "--shots" && i + 1 < argc) {
      g_options.shots = argv[++i];
    } else if (arg == "--ab" && i + 1 < argc) {
      if (findSwitch(argv[++i]) == nullptr) return false;
      g_options.switches.push_back(argv[i]);
    } else if (arg == "--no-kinds") {
      g_options.kinds = false;
    } else if (arg == "--places" && i + 1 < argc) {
      std::string list = argv[++i];
      size_t start = 0;
      while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string one = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!one.empty()) g_options.places.insert(one);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  if (!parse(argc, argv)) {
    std::fprintf(stderr,
                 "usage: bench_frame_profile [--window WxH] [--frames N] [--places profiles,menu,trophy,levels,store,"
                 "wheel,deck,retrieve] [--no-kinds] [--shots FOLDER] [--graphics KEY=VALUE]... [--ab SWITCH]...\n");
    for (const SSwitch& one : kSwitches) std::fprintf(stderr, "  switch %s: %s\n", one.name, one.what);
    return 2;
  }
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("ALSOFT_DRIVERS", "null", 0);
  CTestWorkingFolder folder("vellicor_frame_profile");
  if (!folder.ok()) return 1;
  std::string error;
  if (!buildGameContentWithCatalogue(folder.path(), error)) {
    std::fprintf(stderr, "bench_frame_profile: %s\n", error.c_str());
    return 1;
  }
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
  setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
  writeSmallWindowSettings(folder.path(), g_options.width, g_options.height);
  {
    // The player's own choices, after the window's keys in [Graphics].
    std::ofstream settings(folder.path() + "/vellicor/settings.ini", std::ios::app);
    for (const std::string& line : g_options.graphics) settings << line << "\n";
  }
  const char* threads = getenv("LP_NUM_THREADS");
  std::printf("# bench_frame_profile: window %dx%d, LP_NUM_THREADS %s\n", g_options.width, g_options.height,
              threads != nullptr ? threads : "unset (the game sets 0 on the software renderer)");
  for (const std::string& line : g_options.graphics) std::printf("# [Graphics] %s\n", line.c_str());
  layRoad();
  g_road.eachFrame = [] {
    if (g_castFrame >= 0 && g_hands.castFrame(g_castFrame++)) g_castFrame = -1;
  };
  g_road.lastScreen = folder.path() + "/frame_profile_last_screen.png";
  g_road.secondsAllowed = 1800.0;
  const size_t laid = g_road.steps.size();
  if (wanted("retrieve") && !g_hands.plugIn()) {
    std::printf("# no virtual pad: the retrieve is not measured\n");
  }
  // The game's clock steps 1/32 s a frame, so that the pad's cast plays as
  // it is written whatever the frame rate; the frames are timed on the wall
  // clock all the same.
  int code = playGame(g_road, [](CGame&) {
    g_testClockTicks = 0;
    g_testClockStep = kFrameTimeTicks;
    setGameClock(steppingClock);
  });
  if (!g_road.steps.empty()) {
    std::printf("# stopped at %s (step %zu of %zu)\n", g_road.steps.front().stage.c_str(),
                laid - g_road.steps.size(), laid);
    code = 1;
  }
  return code == 0 ? 0 : 1;
}
