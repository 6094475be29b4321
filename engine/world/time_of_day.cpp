/*
 * Turns elapsed real time into a position in a six-phase game day and pushes the outcome into
 * gSkyBox, gPortalSet and CMini3D. A frame goes through update(): a pending reset, the clock step,
 * the phase decision, then layer fades, light direction and fog, in that order because the later
 * steps read phase, previousPhase and phaseChanged. Setters that need the whole scene rebuilt
 * raise dirty, and the next update() answers with reset(). The fade and clock rates are derived
 * from dayLength, so computeDurations() has to follow a change to it. The native functions at the
 * end unpack script arguments and work on the same object.
 */
#include "world/time_of_day.h"

#include <cmath>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/seam_registry.h"
#include "base/core/string_utils.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "script/script_value.h"
#include "script/script_vm.h"
#include "world/portal_set.h"
#include "world/sky_box.h"

namespace {

// Day fractions at which the phases begin.
constexpr float kDawnBegins = 0.22916667f;
constexpr float kSunriseBegins = 0.25695834f;
constexpr float kDayBegins = 0.28442046f;
constexpr float kSunsetBegins = 0.79212123f;
constexpr float kDuskBegins = 0.81958336f;
constexpr float kNightBegins = 0.8333333f;
// Night wraps around midnight, so its length is the sum of two pieces: (1 - 0.8333333) +
// 0.22916667 = 0.39583337.
constexpr float kNightShare = 0.39583337f;
// The clock runs at these shares of its base speed by night and by day.
constexpr float kNightSpeed = 12.75f;
constexpr float kDaySpeed = 0.63f;
// The same instant as kDuskBegins, in seconds: 0.81958336 x 86400 = 70812. It ends the half turn
// in updateMoonDirection().
constexpr float kDuskSecond = 70812.0f;
constexpr float kPi = 3.14159265f;
// Layers 0-5 (one per phase) and 8-19 (two more per phase).
constexpr int32_t kPhaseLayers = 20;
// These two lie outside the per-phase numbering, so reset() hides them and showPhaseLayers() shows
// them by name. Slot 20 is also beyond the loop over kPhaseLayers.
constexpr int32_t kNightLayers[2] = {20, 7};

// Indexed by phase number, so the order must match the kTod enumerators.
const char* const kPhaseNames[kTodPhases] = {"dawn", "sunrise", "day", "sunset", "dusk", "night"};

// Both pointers may be null, and each call through them is preceded by a null test.
STodScreenFade s_fade = {nullptr, nullptr};

CVector v255(float r, float g, float b) { return CVector(r / 255.0f, g / 255.0f, b / 255.0f); }

int32_t roundInt(float v) { return static_cast<int32_t>(std::lround(v)); }

TOD s_tod;

}  // namespace

TOD* const gTOD = &s_tod;

void setTodScreenFade(const STodScreenFade& fade) { s_fade = fade; }

// The condition holds only when both hooks are set; one alone does not count as connected.
const CSeamRegistration kTodFadeSeam("the time of day's screen fade",
                                     [] { return s_fade.fadeToColor != nullptr && s_fade.timeRemaining != nullptr; });

// Touches only the object's own members, so building the static instance does not depend on
// gSkyBox or gPortalSet. dirty stays 0: the first update() resets only if a setter asked for it.
TOD::TOD() {
  struct SDefaults {
    CVector moon, ambient, fog, ranges;
  };
  // Rows follow the phase numbers. Moon and fog colours stay at 0-255, while ambient goes through
  // v255 to 0-1; mixing the two scales up would make a colour 255 times too strong or too weak.
  const SDefaults defaults[kTodPhases] = {
      {{87, 68, 77}, v255(48, 44, 56), {87, 68, 77}, {15, 600, 0.6f}},
      {{172, 81, 57}, v255(70, 80, 96), {172, 81, 57}, {15, 700, 0.5f}},
      {{217, 202, 161}, v255(140, 150, 155), {217, 202, 161}, {15, 800, 0.4f}},
      {{241, 66, 9}, v255(39, 46, 58), {58, 69, 86}, {15, 700, 0.5f}},
      {{1, 1, 1}, v255(43, 51, 57), {107, 100, 103}, {15, 600, 0.6f}},
      {{57, 76, 81}, v255(6, 22, 40), {110, 113, 130}, {15, 500, 0.7f}},
  };
  for (int32_t p = 0; p < kTodPhases; ++p) {
    phaseInfo[p] = TODPhaseRenderInfo{0, defaults[p].moon, defaults[p].ambient, defaults[p].fog, defaults[p].ranges};
  }
  computeDurations();
  // 18:31:00 in seconds: 18 x 3600 + 31 x 60 = 66660. It must agree with the setTimeOfDay call
  // below, which sets the running clock but not the start time.
  startTime = 66660.0f;
  setTimeOfDay(18, 31, 0, 0);
  phaseChanged = 0;
}

// Rebuilds the values that depend on dayLength. With 30 minutes a day has 1800 real seconds, so
// one real second is 86400 / 1800 = 48 game seconds before the day or night speed is applied.
// dayLength is a divisor here and must not be 0.
void TOD::computeDurations() {
  phaseLength[kTodDawn] = 0.027791664f;
  phaseLength[kTodSunrise] = kDayBegins - kSunriseBegins;
  phaseLength[kTodDay] = kSunsetBegins - kDayBegins;
  phaseLength[kTodSunset] = kDuskBegins - kSunsetBegins;
  phaseLength[kTodDusk] = kNightBegins - kDuskBegins;
  phaseLength[kTodNight] = kNightShare;
  // Real seconds the phase lasts at the slower daytime speed. For day: 0.50770077 x 1800 / 0.63 =
  // 1450.57.
  for (int32_t p = kTodDawn; p <= kTodDusk; ++p) phaseFadeTime[p] = phaseLength[p] * dayLength * 60.0f / kDaySpeed;
  phaseFadeTime[kTodNight] = dayLength * 60.0f * kNightShare / kNightSpeed;
  dayLengthSeconds = dayLength * 60.0f;
  secondsPerDay = kSecondsPerDay;
  realSecondsPerGameSecond = dayLengthSeconds / kSecondsPerDay;
  gameSecondsPerRealSecond = kSecondsPerDay / dayLengthSeconds;
}

// Each range includes its lower bound and excludes its upper one, so a boundary value belongs to
// the phase that begins there. Fractions below dawn, and those of 1 or more, are night. Calling
// this is not a pure query: it overwrites phase, so a caller that needs the old one must save it
// first, as processPhase() does.
int32_t TOD::processTOD(float f) {
  int32_t result = kTodUnknown;
  if (f >= kDawnBegins && f < kSunriseBegins) {
    result = kTodDawn;
  } else if (f >= kSunriseBegins && f < kDayBegins) {
    result = kTodSunrise;
  } else if (f >= kDayBegins && f < kSunsetBegins) {
    result = kTodDay;
  } else if (f >= kSunsetBegins && f < kDuskBegins) {
    result = kTodSunset;
  } else if (f >= kDuskBegins && f < kNightBegins) {
    result = kTodDusk;
  } else if (f >= kNightBegins || f < kDawnBegins) {
    result = kTodNight;
  } else {
    // Reached only by a NaN, for which every comparison above is false.
    FATAL_ERROR("Captain, there is a flaw in the space-time continuum in TOD::processTOD()!");
    return kTodUnknown;
  }
  phase = result;
  return result;
}

namespace {

void splitSeconds(float s, int32_t& h, int32_t& m, int32_t& sec, int32_t& ms) {
  // Works on the nearest whole second, and the hour is taken modulo a day, so 86400 gives 0:00:00.
  // For 66660: 66660 / 3600 = 18, then 3060 / 60 = 31, remainder 0.
  const int64_t w = std::llround(s);
  h = static_cast<int32_t>((w % 86400) / 3600);
  m = static_cast<int32_t>((w % 3600) / 60);
  sec = static_cast<int32_t>(w % 60);
  ms = static_cast<int32_t>(std::lround((s - std::floor(s)) * 1000.0f));
}

}  // namespace

// Refreshes the split fields of both the clock and the start time from their seconds. It leaves
// phase alone; that follows in processPhase() or reset().
void TOD::setTime(float s) {
  time = s;
  splitSeconds(s, hour, minute, second, millisecond);
  splitSeconds(startTime, startHour, startMinute, startSecond, startMillisecond);
}

void TOD::setTimeOfDay(int32_t h, int32_t m, int32_t s, int32_t ms) {
  hour = h;
  minute = m;
  second = s;
  millisecond = ms;
  time = static_cast<float>(h * 3600 + m * 60 + s) + static_cast<float>(ms) / 1000.0f;
  processTOD(time / kSecondsPerDay);
  // Adding 5 modulo 6 steps one phase back without going negative: dawn gives (0 + 5) % 6 = 5,
  // night. Neither dirty nor phaseChanged is raised here, so a caller that wants the scene rebuilt
  // has to raise dirty itself.
  previousPhase = (phase + 5) % kTodPhases;
}

void TOD::setDayLength(float minutes) {
  // Written as a negated comparison so that a NaN is turned away along with 0 and negative
  // lengths.
  if (!(minutes > 0.0f)) return;
  dayLength = minutes;
  computeDurations();
  dirty = 1;
}

// Sets the start time and moves the running clock to it. The layers vanish at once, and the reset
// that dirty requests for the next update() shows those of the new phase. Empty sky slots return
// null and are skipped.
void TOD::setStartTOD(int32_t h, int32_t m, int32_t s) {
  startHour = h;
  startMinute = m;
  startSecond = s;
  startMillisecond = 0;
  startTime = static_cast<float>(h * 3600 + m * 60 + s);
  setTimeOfDay(h, m, s, 0);
  for (int32_t i = 0; i < kPhaseLayers; ++i) {
    if (SkyBoxLayerInfo* layer = gSkyBox->getLayer(i)) {
      layer->enabled = 0;
      layer->shown = 0;
      layer->alpha = 0.0f;
    }
  }
  dirty = 1;
}

void TOD::setCrossFadeDuration(float seconds) {
  // The test is on the stored value: once 0, every later call is ignored.
  if (crossFadeDuration > 0.0f) crossFadeDuration = seconds;
}

void TOD::update(float dt) {
  if (dirty) {
    reset();
    dirty = 0;
  }
  // The speed comes from the phase known before the step, so a frame that crosses a boundary runs
  // wholly at the old speed. One real second by day is 48 x 0.63 = 30.24 game seconds, by night 48
  // x 12.75 = 612.
  time += dt * gameSecondsPerRealSecond * (phase == kTodNight ? kNightSpeed : kDaySpeed);
  // Strictly greater: exactly 86400 stays as it is, still counts as night, and wraps on the next
  // step.
  if (time > kSecondsPerDay) {
    time = std::fmod(time, kSecondsPerDay);
    ++dayCount;
  }
  setTime(time);
  // Has to precede the fades and the fog, which act on the phaseChanged it sets for this update.
  processPhase();
  CMini3D::beginScene();
  startPhaseFades();
  updateMoonDirection();
  gSkyBox->setBillboardDirection(kSkyMoonBillboardLayer, moonDirection.x, moonDirection.y, moonDirection.z);
  updateSkyFog();
  // Comes after the fades and the billboard direction, so the sky advances with this frame's
  // settings.
  gSkyBox->update(dt);
  CMini3D::endScene();
}

// Compares the phase before and after the clock step. An ordinary change raises phaseChanged for a
// single update, because the next call finds the phases equal and clears it. Dusk takes its own
// path: it darkens the screen instead of requesting a cross-fade.
void TOD::processPhase() {
  dayFraction = time / kSecondsPerDay;
  const int32_t old = phase;
  const int32_t p = processTOD(dayFraction);
  if (p != kTodDusk) {
    if (p == old) {
      phaseChanged = 0;
    } else {
      phaseChanged = 1;
      previousPhase = old;
    }
    return;
  }
  // The flag makes the fade start once. Returning here leaves the check of the remaining time to
  // the next update. At the default day length dusk lasts about 39.3 real seconds, ample for the
  // 2.5 second fade.
  if (!duskFadeActive) {
    if (s_fade.fadeToColor != nullptr) s_fade.fadeToColor(kTodDuskFadeSeconds, kTodDuskFadeColour);
    duskFadeActive = 1;
    return;
  }
  // Without a timer the remaining time counts as 0, so the jump cannot wait forever.
  const float remaining = s_fade.timeRemaining != nullptr ? s_fade.timeRemaining() : 0.0f;
  if (remaining <= 0.0f) {
    // setTime() does not change phase, so it is set by hand. phaseChanged is cleared to keep
    // startPhaseFades() from cross-fading over the jump; dirty has the next update rebuild the
    // scene while the screen fades back.
    setTime(kTodSunriseSecond);
    phase = kTodSunrise;
    phaseChanged = 0;
    dirty = 1;
    duskFadeActive = 0;
    if (s_fade.fadeToColor != nullptr) s_fade.fadeToColor(kTodDuskFadeSeconds, 0x00000000u);
  }
}

float TOD::findXFadeTime() const {
  if (phase < 0 || phase >= kTodPhases) {
    FATAL_ERROR("Captain, there is a flaw in the space-time continuum in TOD::findXFadeTime()!");
    return -1.0f;
  }
  // By day the window is 30 x 0.63 = 18.9 seconds. By night it is 30 x 12.75 = 382.5, longer than
  // the night's 55.88 seconds, so the result is half the phase, 27.94.
  const float window = crossFadeDuration * (phase == kTodNight ? kNightSpeed : kDaySpeed);
  const float length = phaseFadeTime[phase];
  return length < window ? shortFadeShare * length : window;
}

// Runs only in the update in which the phase changed. Each phase p owns layers p, 2p + 8 and 2p +
// 9: going from day (2) to sunset (3) brings in 3, 14 and 15 and takes out 2, 12 and 13.
void TOD::startPhaseFades() {
  if (!phaseChanged) return;
  const float x = findXFadeTime();
  // Sets light and fog to the start of the blend before updateSkyFog() launches the timed fog
  // ramp. In the opposite order this immediate fog would replace the ramp.
  preFadeLight();
  gSkyBox->fadeLayer(phase, 1.0f, x);
  gSkyBox->fadeLayer(previousPhase, 0.0f, x);
  gSkyBox->fadeLayer(2 * phase + 8, 1.0f, x);
  gSkyBox->fadeLayer(2 * phase + 9, 1.0f, x);
  gSkyBox->fadeLayer(2 * previousPhase + 8, 0.0f, x);
  gSkyBox->fadeLayer(2 * previousPhase + 9, 0.0f, x);
}

float TOD::phaseStartSecond(int32_t p) const {
  switch (p) {
    case kTodDawn: return 19800.0f;
    case kTodSunrise: return kTodSunriseSecond;
    case kTodDay: return kDayBegins * 24.0f * 60.0f * 60.0f;
    case kTodSunset: return kSunsetBegins * 24.0f * 60.0f * 60.0f;
    case kTodDusk: return kDuskSecond;
    // Night needs two starts because it spans midnight. At 01:00 a start of 72000 would lie ahead
    // of the clock and give a negative blend, so the hours after midnight count from 0.
    default: return time > 72000.0f && time < kSecondsPerDay ? 72000.0f : 0.0f;
  }
}

// Places ambient and fog at the point of the cross-fade that the clock has reached. It evaluates
// the blend once per call and does not animate it; reset() and startPhaseFades() are the callers.
void TOD::preFadeLight() {
  const float x = findXFadeTime();
  if (phase < 0 || phase >= kTodPhases) {
    FATAL_ERROR("Captain, there is a flaw in the space-time continuum in TOD::preFadeLight()!");
    return;
  }
  const float start = phaseStartSecond(phase);
  const TODPhaseRenderInfo& current = phaseInfo[phase];
  // Dawn has no lower index and stands in for itself, so its ambient does not blend, while its fog
  // colour rises from black.
  const int32_t before = phase == kTodDawn ? kTodDawn : phase - 1;
  const CVector previousAmbient = phaseInfo[before].ambientColor;
  const CVector previousFog = phase == kTodDawn ? CVector(0.0f, 0.0f, 0.0f) : phaseInfo[before].fogColor;
  // Seconds relative to the end of the blend, at the base rate of 48: negative while blending, 0
  // or more afterwards. The time since the start is then x - |e|.
  const float e = (time - (start + x * gameSecondsPerRealSecond)) * realSecondsPerGameSecond;
  const float k = x - std::fabs(e);
  // A cross-fade of no length has nothing to blend (and would divide by 0).
  if (e >= 0.0f || !(x > 0.0f)) {
    gPortalSet->setAmbient(current.ambientColor.x, current.ambientColor.y, current.ambientColor.z, 0.0f);
    gPortalSet->setFog(roundInt(current.fogColor.x), roundInt(current.fogColor.y), roundInt(current.fogColor.z),
                       current.fogRanges.x, current.fogRanges.y, current.fogRanges.z, 0.0f);
    return;
  }
  // Goes from 0 at the phase's start to 1 at the end of the window. For sunset, starting at about
  // 68439.27 with x = 18.9, a clock of 68460.24 gives (20.97 / 48) / 18.9, about 0.023.
  const float t = k / x;
  const CVector a = previousAmbient + (current.ambientColor - previousAmbient) * t;
  gPortalSet->setAmbient(a.x, a.y, a.z, 0.0f);
  const CVector c = previousFog + (current.fogColor - previousFog) * t;
  const CVector& fromRanges = phaseInfo[previousPhase].fogRanges;
  const CVector r = fromRanges + (current.fogRanges - fromRanges) * t;
  gPortalSet->setFog(roundInt(c.x), roundInt(c.y), roundInt(c.z), r.x, r.y, r.z, 0.0f);
}

void TOD::updateMoonDirection() {
  // The angle is 0 at sunrise, pi at dusk, and runs on beyond both at other hours. Halfway, at
  // 46506.6, it is pi / 2.
  const float a = (time - kTodSunriseSecond) / (kDuskSecond - kTodSunriseSecond) * kPi;
  const float c = std::cos(a), s = std::sin(a);
  // A rotation about the x axis, in rows. The base direction (0, 0, 1) becomes (0, -sin a, cos a),
  // so the light stays in the y-z plane.
  const float rotation[9] = {1, 0, 0, 0, c, -s, 0, s, c};
  std::memcpy(moonRotation, rotation, sizeof(moonRotation));
  const CVector& b = moonBaseDirection;
  moonDirection = CVector(rotation[0] * b.x + rotation[1] * b.y + rotation[2] * b.z,
                          rotation[3] * b.x + rotation[4] * b.y + rotation[5] * b.z,
                          rotation[6] * b.x + rotation[7] * b.y + rotation[8] * b.z);
}

void TOD::updateSkyFog() {
  static SMaterialVariable maxDistance = {1, -1, "skyfog_maxdist", {}};
  static SMaterialVariable colour = {4, -1, "skyfog_colour", {}};
  bool present = true;
  CMini3D::lockRender();
  for (SMaterialVariable* v : {&maxDistance, &colour}) {
    // Creates the variable if it is not there yet, then looks it up again. Unless both are found,
    // no values are written, but the fog ramp below still starts.
    if (CMini3D::findMaterialVariable(v) == nullptr) CMini3D::setMaterialVariable(v);
    present = present && CMini3D::findMaterialVariable(v) != nullptr;
  }
  CMini3D::unlockRender();
  if (present) {
    int32_t r = 0, g = 0, b = 0;
    float begin = 0.0f, end = 0.0f, maximum = 0.0f, left = 0.0f;
    // Reads the fog the set has now, so on a phase change the variables receive the blend from
    // preFadeLight() and not the target of the ramp started below.
    gPortalSet->getFogParameters(r, g, b, begin, end, maximum, left);
    CMini3D::setMaterialVariableValues(&maxDistance, &end);
    const float values[4] = {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f,
                             static_cast<float>(b) / 255.0f, maximum};
    CMini3D::setMaterialVariableValues(&colour, values);
  }
  if (phaseChanged) {
    const TODPhaseRenderInfo& info = phaseInfo[phase];
    gPortalSet->setFog(roundInt(info.fogColor.x), roundInt(info.fogColor.y), roundInt(info.fogColor.z),
                       info.fogRanges.x, info.fogRanges.y, info.fogRanges.z, findXFadeTime());
  }
}

// Only switches layers on, so reset() must hide the other phases' layers first. Night shows 5, 18,
// 19, 20 and 7, plus the moon billboard that is shown in every phase.
void TOD::showPhaseLayers() {
  auto show = [](int32_t index) {
    if (SkyBoxLayerInfo* layer = gSkyBox->getLayer(index)) {
      layer->enabled = 1;
      layer->alpha = 1.0f;
      layer->shown = 1;
    }
  };
  show(phase);
  show(2 * phase + 8);
  show(2 * phase + 9);
  if (phase == kTodNight) {
    for (int32_t index : kNightLayers) show(index);
  }
  show(kSkyMoonBillboardLayer);
}

void TOD::reset() {
  gSkyBox->resetLayers();
  // Rebuilds time from the whole-second fields, so a fraction of a second is dropped, and derives
  // the phase for the steps below.
  setTimeOfDay(hour, minute, second, 0);
  // Hidden layers are also disabled: the sky resets and shows every enabled
  // layer when the drawn group changes, which would bring back the other
  // phases' layers (stars by day) on the first frame.
  // The night's billboard (20) beyond them too: the reset of every enabled
  // layer shows it, and by day the moon beside the sun read as a second sun.
  const auto hide = [](int32_t i) {
    if (SkyBoxLayerInfo* layer = gSkyBox->getLayer(i)) {
      layer->enabled = 0;
      layer->shown = 0;
      layer->alpha = 0.0f;
    }
  };
  // Covers slots 0 to 19, the moon billboard's included, so showPhaseLayers() has to come
  // afterwards to bring that one back.
  for (int32_t i = 0; i < kPhaseLayers; ++i) hide(i);
  for (int32_t i : kNightLayers) hide(i);
  processTOD(time / kSecondsPerDay);
  previousPhase = (phase + 5) % kTodPhases;
  showPhaseLayers();
  updateMoonDirection();
  gSkyBox->setBillboardDirection(kSkyMoonBillboardLayer, moonDirection.x, moonDirection.y, moonDirection.z);
  preFadeLight();
  // A clock set to dusk must start its own screen fade, even if an earlier one was interrupted.
  duskFadeActive = 0;
  // A step this tiny lets the sky take over the new state with practically no time passing.
  gSkyBox->update(1e-30f);
}

int32_t TOD::phaseOfName(const char* name) {
  for (int32_t p = 0; p < kTodPhases; ++p) {
    if (name != nullptr && strcmpNoCase(name, kPhaseNames[p]) == 0) return p;
  }
  // kTodUnknown is 6, one past the end of phaseInfo, so a result must be checked before it is used
  // as an index.
  return kTodUnknown;
}

const char* TOD::phaseName(int32_t p) { return p >= 0 && p < kTodPhases ? kPhaseNames[p] : ""; }

void TOD::setPhaseColor(int32_t p, int32_t r, int32_t g, int32_t b) {
  if (p < 0 || p >= kTodPhases) return;
  phaseInfo[p].moonColor = CVector(float(r), float(g), float(b));
  // The current phase's colour reaches the set at once; the rest follows from the reset at the
  // next update.
  if (p == phase) gPortalSet->setMoonBaseColor(r, g, b);
  dirty = 1;
}

// Unlike its two neighbours this does not raise dirty. The current phase is applied directly, and
// another phase's value is read when preFadeLight() next needs it.
void TOD::setPhaseAmbient(int32_t p, int32_t r, int32_t g, int32_t b) {
  if (p < 0 || p >= kTodPhases) return;
  phaseInfo[p].ambientColor = v255(float(r), float(g), float(b));
  if (p == phase) {
    const CVector& a = phaseInfo[p].ambientColor;
    gPortalSet->setOutdoorAmbient(a.x, a.y, a.z, 0.0f);
  }
}

void TOD::setPhaseFog(int32_t p, int32_t r, int32_t g, int32_t b, float begin, float end, float maximum) {
  if (p < 0 || p >= kTodPhases) return;
  phaseInfo[p].fogColor = CVector(float(r), float(g), float(b));
  phaseInfo[p].fogRanges = CVector(begin, end, maximum);
  dirty = 1;
}

// ---------------------------------------------------------------- script

namespace {

const SMirtoObjectType kTodType = {"TOD", nullptr};
const SMirtoObjectType kTodPhaseType = {"TODPhaseRenderInfo", nullptr};
// The script global is bound to this variable's address, so it needs static storage.
uint32_t s_todRef = 0;

// The offset is where the object sits in the argument block: a result comes first, so it is 0 for
// void methods, 4 after a reference and 12 after a vector. On null the script error is set and the
// caller does nothing more.
TOD* todOf(CMirtoArgs& args, int32_t offset, const char* method) {
  auto* tod = static_cast<TOD*>(args.getObject(offset, &kTodType));
  if (tod == nullptr) setNullObjectError("TOD", method);
  return tod;
}

CVector splitAsVector(float seconds) {
  int32_t h = 0, m = 0, s = 0, ms = 0;
  splitSeconds(seconds, h, m, s, ms);
  return CVector(float(h), float(m), float(s));
}

void nativeSetCurTOD(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 0, "setCurTOD")) {
    tod->setTimeOfDay(args.getInt(4), args.getInt(8), args.getInt(12), 0);
    // setTimeOfDay() does not ask for a rebuild, so without this the old phase's layers would
    // stay.
    tod->dirty = 1;
  }
}

void nativeGetCurTOD(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 12, "getCurTOD")) {
    // Brings the fields into their normal range before they are read: a clock set to 7:75 holds
    // 29700 seconds and reads back as 8:15.
    tod->setTime(tod->time);
    args.setVector(0, CVector(float(tod->hour), float(tod->minute), float(tod->second)));
  }
}

void nativeSetStartTOD(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 0, "setStartTOD")) tod->setStartTOD(args.getInt(4), args.getInt(8), args.getInt(12));
}

void nativeGetStartTOD(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 12, "getStartTOD")) args.setVector(0, splitAsVector(tod->startTime));
}

void nativeSetDayLength(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 0, "setDayLength")) tod->setDayLength(args.getFloat(4));
}

void nativeGetPhaseColor(CMirtoArgs& args) {
  TOD* tod = todOf(args, 12, "getPhaseColor");
  if (tod == nullptr) return;
  const int32_t p = TOD::phaseOfName(args.getString(16));
  // phaseOfName() gives no negative value, so the upper bound is the only test needed; an unknown
  // name yields a zero vector.
  args.setVector(0, p < kTodPhases ? tod->phaseInfo[p].moonColor : CVector(0.0f, 0.0f, 0.0f));
}

void nativeSetPhaseColor(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 0, "setPhaseColor")) {
    tod->setPhaseColor(TOD::phaseOfName(args.getString(4)), args.getInt(8), args.getInt(12), args.getInt(16));
  }
}

void nativeSetPhaseAmbient(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 0, "setPhaseAmbient")) {
    tod->setPhaseAmbient(TOD::phaseOfName(args.getString(4)), args.getInt(8), args.getInt(12), args.getInt(16));
  }
}

void nativeSetPhaseFog(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 0, "setPhaseFog")) {
    tod->setPhaseFog(TOD::phaseOfName(args.getString(4)), args.getInt(8), args.getInt(12), args.getInt(16),
                     args.getFloat(20), args.getFloat(24), args.getFloat(28));
  }
}

void nativeGetPhaseRenderInfo(CMirtoArgs& args) {
  TOD* tod = todOf(args, 4, "getPhaseRenderInfo");
  if (tod == nullptr) return;
  // The reference leads to the live record, not to a copy, so a change made through it bypasses
  // the setters and their dirty flag.
  const int32_t p = TOD::phaseOfName(args.getString(8));
  // An unknown name gives the script's null.
  args.setRaw(0, p < kTodPhases ? MirtoVirtualMachine::getObjectRef(&tod->phaseInfo[p],
                                                                   static_cast<int32_t>(sizeof(TODPhaseRenderInfo)),
                                                                   &kTodPhaseType)
                                 : 0u);
}

void nativeSetCrossFadeDuration(CMirtoArgs& args) {
  if (TOD* tod = todOf(args, 0, "setCrossFadeDuration")) tod->setCrossFadeDuration(args.getFloat(4));
}

}  // namespace

void registerTODPhaseScriptClass() {
  MirtoVirtualMachine::declareClass("TODPhaseRenderInfo", nullptr, static_cast<int32_t>(sizeof(TODPhaseRenderInfo)));
  // The offsets mirror the C++ struct: a 4-byte string value, then four vectors of 12 bytes, 52 in
  // total. A change to the struct's layout has to be repeated here.
  MirtoVirtualMachine::declareMember("TODPhaseRenderInfo", "string phaseName", 0);
  MirtoVirtualMachine::declareMember("TODPhaseRenderInfo", "vector moonColor", 4);
  MirtoVirtualMachine::declareMember("TODPhaseRenderInfo", "vector ambientColor", 16);
  MirtoVirtualMachine::declareMember("TODPhaseRenderInfo", "vector fogColor", 28);
  MirtoVirtualMachine::declareMember("TODPhaseRenderInfo", "vector fogRanges", 40);
  // The names as script texts; the machine's string heap is fresh at start-up,
  // so whatever an earlier machine left in the slots is not released.
  for (int32_t p = 0; p < kTodPhases; ++p) {
    gTOD->phaseInfo[p].phaseName = 0;
    CMirtoString(String(kPhaseNames[p])).storeInto(reinterpret_cast<uint8_t*>(&gTOD->phaseInfo[p].phaseName));
  }
}

void registerTODScript() {
  MirtoVirtualMachine::declareClass("TOD", nullptr, -1);
  struct SMethod {
    const char* declaration;
    MirtoNativeFunction function;
  };
  // The argument offsets hard-coded in each native function follow from its declaration, so a
  // changed parameter list means changed offsets there.
  static const SMethod kMethods[] = {
      {"void setCurTOD(int hour, int minute, int second)", nativeSetCurTOD},
      {"vector getCurTOD()", nativeGetCurTOD},
      {"void setStartTOD(int hour, int minute, int second)", nativeSetStartTOD},
      {"vector getStartTOD()", nativeGetStartTOD},
      {"void setDayLength(float dayLength)", nativeSetDayLength},
      {"vector getPhaseColor(string phaseName)", nativeGetPhaseColor},
      {"void setPhaseColor(string phaseName, int r, int g, int b)", nativeSetPhaseColor},
      {"void setPhaseAmbient(string phaseName, int r, int g, int b)", nativeSetPhaseAmbient},
      {"void setPhaseFog(string phaseName, int r, int g, int b, float beginDistance, float endDistance, float "
       "maxValue)",
       nativeSetPhaseFog},
      {"@TODPhaseRenderInfo getPhaseRenderInfo(string phaseName)", nativeGetPhaseRenderInfo},
      {"void setCrossFadeDuration(float fadeTime)", nativeSetCrossFadeDuration},
  };
  for (const SMethod& m : kMethods) MirtoVirtualMachine::declareNative("TOD", m.declaration, m.function);
  s_todRef = MirtoVirtualMachine::getObjectRef(gTOD, 0, &kTodType);
  MirtoVirtualMachine::declareGlobal("@TOD gTOD", &s_todRef, 4, nullptr, nullptr);
}
