#include "text_layout_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <fnmatch.h>
#include <unistd.h>

#include "base/core/threads.h"
#include "platform/main_window.h"
#include "render/mini3d_state.h"
#include "road_test_support.h"
#include "sys/d3d9/gl_device.h"

namespace {

std::string rectText(const STextProbeRect& r) {
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "(%.0f,%.0f)-(%.0f,%.0f)", r.left, r.top, r.right, r.bottom);
  return buffer;
}

bool valid(const STextProbeRect& r) { return r.left <= r.right && r.top <= r.bottom; }

// How far a text may have moved since the last frame and still stand.
constexpr float kStill = 0.5f;

bool inside(const STextProbeRect& inner, const STextProbeRect& outer, float slack) {
  return inner.left >= outer.left - slack && inner.top >= outer.top - slack && inner.right <= outer.right + slack &&
         inner.bottom <= outer.bottom + slack;
}

bool overlap(const STextProbeRect& a, const STextProbeRect& b, float slack) {
  const float w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const float h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > slack && h > slack;
}

// Whether an edge of a rectangle overlapping a text runs through the
// text's middle half, across or along it.
bool edgeThroughMiddle(const STextProbeRect& text, const STextProbeRect& picture) {
  const float w = text.right - text.left;
  const float h = text.bottom - text.top;
  const auto within = [](float edge, float from, float to) { return edge > from && edge < to; };
  const bool across = picture.left < text.right && picture.right > text.left;
  const bool along = picture.top < text.bottom && picture.bottom > text.top;
  const float top = text.top + 0.25f * h;
  const float bottom = text.bottom - 0.25f * h;
  const float left = text.left + 0.25f * w;
  const float right = text.right - 0.25f * w;
  return (across && (within(picture.top, top, bottom) || within(picture.bottom, top, bottom))) ||
         (along && (within(picture.left, left, right) || within(picture.right, left, right)));
}

std::string surfaceName(int32_t surface) {
  return surface < 0 ? "the screen" : "render texture " + std::to_string(surface);
}

void toStandardError(const std::string& line) { std::fprintf(stderr, "text layout: %s\n", line.c_str()); }

std::string colourText(uint32_t colour, bool alpha) {
  char buffer[16];
  if (alpha) {
    std::snprintf(buffer, sizeof buffer, "#%08X", colour);
  } else {
    std::snprintf(buffer, sizeof buffer, "#%06X", colour & 0xFFFFFFu);
  }
  return buffer;
}

std::string ratioText(float ratio) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f:1", static_cast<double>(ratio));
  return buffer;
}

// A channel's share of the light it gives, from its sRGB value.
struct SLinearTable {
  float value[256];
  SLinearTable() {
    for (int32_t i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      value[i] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
  }
};
const SLinearTable g_linear;

float luminance(uint32_t rgb) {
  return 0.2126f * g_linear.value[(rgb >> 16) & 0xFF] + 0.7152f * g_linear.value[(rgb >> 8) & 0xFF] +
         0.0722f * g_linear.value[rgb & 0xFF];
}

// colour (ARGB) drawn by its alpha over rgb, as the blending does it.
uint32_t blendOver(uint32_t colour, uint32_t rgb) {
  const uint32_t a = colour >> 24;
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const uint32_t c = (colour >> shift) & 0xFF;
    const uint32_t b = (rgb >> shift) & 0xFF;
    out |= ((c * a + b * (255 - a) + 127) / 255) << shift;
  }
  return out;
}

// What a picture does to what lies under it: hides it when drawn opaque or
// blended by an alpha of half or more.
bool hides(int32_t blend, uint32_t colour) {
  return blend == 0 || (blend == 1 && (colour >> 24) >= CTextLayoutCheck::kCoverAlpha);
}

bool readMainWindow(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* pixels) {
  // While a level loads the device's context follows the render lock
  // between the main thread and the loading screen's, which presents its
  // own frames: only the thread holding the lock reads, and what it reads
  // is its own frame.
  const SMini3DState& s = g_mini3d;
  if (s.renderLockEnabled != 0 && (s.renderLockDepth == 0 || s.renderLockOwner != getCurrentThreadId())) return false;
  return readPresentedArea(g_mainWindowHandle, x, y, width, height, pixels);
}

CTextLayoutCheck* g_check = nullptr;

// The faults the check finds that another branch of the work mends, each
// named: every run tells them and passes. Each goes when its mend lands;
// none stands now.
const std::vector<CTextLayoutCheck::SKnownFault> kKnownTextFaults;

}  // namespace

CTextLayoutCheck::SCostClock::SCostClock(std::atomic<double>& total)
    : m_total(total), m_start(std::chrono::steady_clock::now()) {}

CTextLayoutCheck::SCostClock::~SCostClock() {
  const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
  m_total.fetch_add(spent);
}

std::string CTextLayoutCheck::describe(const SFault& f) {
  std::string line = "\"" + f.text + "\" " + f.rule;
  if (!f.other.empty()) line += " " + f.other;
  line += ": " + f.where + "; first on frame " + std::to_string(f.first) + ", on " + std::to_string(f.frames) +
          (f.frames == 1 ? " frame" : " frames");
  if (!f.known.empty()) line += " (known, mended elsewhere: " + f.known + ")";
  return line;
}

CTextLayoutCheck::SFrame& CTextLayoutCheck::frameOfThisThread() { return m_frames[std::this_thread::get_id()]; }

void CTextLayoutCheck::text(const char* text, const STextProbeRect& rect, uint32_t colour,
                            const STextProbePlace& place, const STextProbeInk& ink) {
  const SCostClock clock(m_seconds);
  std::lock_guard<std::mutex> lock(m_mutex);
  SFrame& frame = frameOfThisThread();
  SText t;
  t.text = text != nullptr ? text : "";
  t.rect = rect;
  t.colour = colour;
  t.place = place;
  t.ink = ink;
  t.box = frame.open.empty() ? -1 : frame.open.back();
  t.drawn = ink.queue == nullptr ? ++frame.drawing : -1;
  if (place.surface >= 0) m_surfaces[place.surface].push_back(t);
  frame.texts.push_back(std::move(t));
}

void CTextLayoutCheck::queueDrawn(const void* queue) {
  const SCostClock clock(m_seconds);
  std::lock_guard<std::mutex> lock(m_mutex);
  SFrame& frame = frameOfThisThread();
  const int64_t now = ++frame.drawing;
  for (SText& t : frame.texts) {
    if (t.drawn < 0 && t.ink.queue == queue) t.drawn = now;
  }
}

void CTextLayoutCheck::picture(const char* name, const STextProbeRect& rect, uint32_t colour, int32_t blend,
                               const STextProbePlace& place, bool overlay) {
  const SCostClock clock(m_seconds);
  std::lock_guard<std::mutex> lock(m_mutex);
  SFrame& frame = frameOfThisThread();
  SPicture p;
  p.name = name != nullptr ? name : "";
  p.rect = rect;
  p.colour = colour;
  p.blend = blend;
  p.place = place;
  p.overlay = overlay;
  p.drawn = ++frame.drawing;
  frame.pictures.push_back(std::move(p));
}

void CTextLayoutCheck::openBox(const char* name, const STextProbeRect& rect, const STextProbePlace& place) {
  std::lock_guard<std::mutex> lock(m_mutex);
  SFrame& frame = frameOfThisThread();
  SBox box;
  box.name = name != nullptr ? name : "";
  box.rect = rect;
  box.place = place;
  box.parent = frame.open.empty() ? -1 : frame.open.back();
  frame.open.push_back(static_cast<int32_t>(frame.boxes.size()));
  frame.boxes.push_back(std::move(box));
}

void CTextLayoutCheck::closeBox() {
  std::lock_guard<std::mutex> lock(m_mutex);
  SFrame& frame = frameOfThisThread();
  if (!frame.open.empty()) frame.open.pop_back();
}

void CTextLayoutCheck::surfaceBegun(int32_t index) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_surfaces[index].clear();
}

void CTextLayoutCheck::surfaceShown(int32_t index, const STextProbeRect& uv, const STextProbeRect& shown) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto found = m_surfaces.find(index);
  if (found == m_surfaces.end()) return;
  for (const SText& t : found->second) {
    if ((t.colour >> 24) < kSeenAlpha) continue;
    const STextProbeRect& v = t.place.viewport;
    const float w = v.right - v.left;
    const float h = v.bottom - v.top;
    if (!(w > 0.0f) || !(h > 0.0f)) continue;
    // The picture's shown part in the surface's pixels (a texture
    // rectangle may run either way).
    STextProbeRect part;
    part.left = v.left + std::min(uv.left, uv.right) * w;
    part.right = v.left + std::max(uv.left, uv.right) * w;
    part.top = v.top + std::min(uv.top, uv.bottom) * h;
    part.bottom = v.top + std::max(uv.top, uv.bottom) * h;
    if (!inside(t.rect, part, kSlack)) {
      fault("is cut where its picture is shown", t.text, "",
            "text " + rectText(t.rect) + " in " + surfaceName(index) + ", shown part " + rectText(part) +
                " on the screen at " + rectText(shown));
    }
    // A picture shown smaller than it was drawn shrinks its words with it:
    // a font's line that comes out lower than kMinShownHeight pixels on the
    // screen is a speck, not a number.
    const float partHeight = part.bottom - part.top;
    if (!t.ink.image && partHeight > 0.0f) {
      const float onScreen = (t.rect.bottom - t.rect.top) * std::fabs(shown.bottom - shown.top) / partHeight;
      if (onScreen < kMinShownHeight) {
        fault("is too small where its picture is shown", t.text, "",
              "text " + rectText(t.rect) + " in " + surfaceName(index) + " is " +
                  std::to_string(static_cast<int32_t>(onScreen)) + " pixels high on the screen at " +
                  rectText(shown));
      }
    }
  }
}

void CTextLayoutCheck::frameEnded() {
  const SCostClock clock(m_seconds);
  std::lock_guard<std::mutex> lock(m_mutex);
  SFrame& mine = frameOfThisThread();
  ++m_frameNumber;
  mine.open.clear();
  // A frame that drew no text (one the game did not draw) leaves the last
  // one to stand against.
  if (mine.texts.empty()) {
    mine.boxes.clear();
    mine.pictures.clear();
    mine.drawing = 0;
    mine.drawnAgain = false;
    return;
  }
  for (SText& t : mine.texts) {
    // Glyphs still queued are drawn as the frame ends.
    if (t.drawn < 0) t.drawn = ++mine.drawing;
    const SText* last = standing(t, mine.lastTexts);
    t.stoodAt = last != nullptr ? static_cast<int32_t>(last - mine.lastTexts.data()) : -1;
    t.peakAlpha = std::max(t.colour >> 24, last != nullptr ? last->peakAlpha : 0u);
    const bool same = last != nullptr && last->colour == t.colour && last->ink.shadow == t.ink.shadow;
    t.colourHeld = same ? last->colourHeld + (mine.drawnAgain ? 0 : 1) : 0;
  }
  check(mine);
  mine.lastTexts.swap(mine.texts);
  mine.lastBoxes.swap(mine.boxes);
  mine.lastPictures.swap(mine.pictures);
  mine.texts.clear();
  mine.boxes.clear();
  mine.pictures.clear();
  mine.drawing = 0;
  mine.drawnAgain = false;
}

const CTextLayoutCheck::SText* CTextLayoutCheck::standing(const SText& text, const std::vector<SText>& last) {
  for (const SText& l : last) {
    if (l.place.surface == text.place.surface && l.text == text.text && inside(l.rect, text.rect, kStill) &&
        inside(text.rect, l.rect, kStill)) {
      return &l;
    }
  }
  return nullptr;
}

bool CTextLayoutCheck::stands(const SPicture& picture, const std::vector<SPicture>& last) {
  for (const SPicture& l : last) {
    if (l.place.surface == picture.place.surface && inside(l.rect, picture.rect, kStill) &&
        inside(picture.rect, l.rect, kStill) && l.name == picture.name) {
      return true;
    }
  }
  return false;
}

bool CTextLayoutCheck::stands(const SBox& box, const std::vector<SBox>& last) {
  for (const SBox& l : last) {
    if (l.place.surface == box.place.surface && l.name == box.name && inside(l.rect, box.rect, kStill) &&
        inside(box.rect, l.rect, kStill)) {
      return true;
    }
  }
  return false;
}

void CTextLayoutCheck::check(SFrame& frame) {
  const auto within = [&frame](int32_t box, int32_t ancestor) {
    for (int32_t b = box; b >= 0; b = frame.boxes[static_cast<size_t>(b)].parent) {
      if (b == ancestor) return true;
    }
    return false;
  };
  const size_t count = frame.texts.size();
  std::vector<bool> seen(count, false);
  std::vector<bool> steady(count, false);
  for (size_t i = 0; i < count; ++i) {
    const SText& t = frame.texts[i];
    // Wholly off its surface a text is not seen at all (a carousel's far
    // cards beyond the screen's edges); partly off, it is cut.
    seen[i] = (t.colour >> 24) >= kSeenAlpha && valid(t.rect) && overlap(t.rect, t.place.viewport, 0.0f) &&
              t.stoodAt >= 0;
    // Its colour read once it holds at the most it was shown with: a text
    // fading in or out is not what the player is meant to read.
    const int32_t held = (t.colour >> 24) == 0xFF ? 1 : kSeeThroughHeld;
    steady[i] = seen[i] && t.colourHeld >= held && (t.colour >> 24) == t.peakAlpha;
  }
  std::vector<bool> pictureStands(frame.pictures.size(), false);
  for (size_t p = 0; p < frame.pictures.size(); ++p) {
    const SPicture& picture = frame.pictures[p];
    pictureStands[p] = !picture.overlay && valid(picture.rect) && hides(picture.blend, picture.colour) &&
                       stands(picture, frame.lastPictures);
  }
  std::vector<bool> boxStands(frame.boxes.size(), false);
  for (size_t b = 0; b < frame.boxes.size(); ++b) {
    boxStands[b] = valid(frame.boxes[b].rect) && stands(frame.boxes[b], frame.lastBoxes);
  }
  for (size_t i = 0; i < count; ++i) {
    SText& t = frame.texts[i];
    if (!seen[i]) continue;
    // Read on the screen: a text drawn into a render texture is part of
    // that picture (the sonar's), which the screen may show in part, faint.
    const bool onScreen = t.place.surface < 0;
    bool overlaid = false;
    for (const SPicture& picture : frame.pictures) {
      overlaid = overlaid || (picture.overlay && picture.place.surface == t.place.surface &&
                              picture.drawn > t.drawn && overlap(t.rect, picture.rect, 0.0f));
    }
    uint32_t around = 0;
    const bool read = steady[i] && onScreen && !overlaid && !t.ink.image;
    const float contrast = read ? contrastAround(t, &around) : 0.0f;
    // Hard to read on two frames in a row: a single frame is a flash (the
    // last frame of a level going black as the next one's load begins).
    t.hardToRead = contrast > 0.0f && contrast < kMinContrast;
    if (t.hardToRead && t.stoodAt >= 0 && frame.lastTexts[static_cast<size_t>(t.stoodAt)].hardToRead) {
      fault("is hard to read on what lies behind it", t.text, "",
            "contrast " + ratioText(contrast) + " (under " + ratioText(kMinContrast) + "): " +
                colourText(t.colour, true) +
                (t.ink.shadow != 0 ? " with a shadow " + colourText(t.ink.shadow, true) : std::string()) + " on " +
                colourText(around, false) + " around it, text " + rectText(t.rect) + " on " +
                surfaceName(t.place.surface));
    }
    if (keepTexts) {
      const std::string box = t.box >= 0 ? frame.boxes[static_cast<size_t>(t.box)].name : "";
      if (m_textIndex.emplace(t.text + "\n" + box, true).second) {
        m_texts.push_back("\"" + t.text + "\" in " + (box.empty() ? "no box" : "\"" + box + "\"") + ": text " +
                          rectText(t.rect) + (t.box >= 0 ? ", box " + rectText(frame.boxes[static_cast<size_t>(t.box)].rect)
                                                          : std::string()) +
                          " on " + surfaceName(t.place.surface) + " " + rectText(t.place.viewport) + ", frame " +
                          std::to_string(m_frameNumber) + ", " + colourText(t.colour, true) +
                          (contrast > 0.0f ? " on " + colourText(around, false) + ", contrast " + ratioText(contrast)
                                           : std::string(", contrast not read")));
      }
    }
    for (size_t p = 0; p < frame.pictures.size(); ++p) {
      const SPicture& picture = frame.pictures[p];
      if (!pictureStands[p] || picture.place.surface != t.place.surface) continue;
      if (!overlap(t.rect, picture.rect, kSlack)) continue;
      if (picture.drawn < t.drawn) {
        // Under the text, a flat picture (untextured: it covers all of its
        // rectangle) must not have an edge through the words' middle half
        // (a bar's fill run through the number at its end); its edge in the
        // glyphs' cells' margins (a row's highlight a pixel short of the
        // cells' foot) cuts nothing.
        if (onScreen && picture.name.empty() && edgeThroughMiddle(t.rect, picture.rect)) {
          fault("is crossed by the edge of a flat picture under it", t.text, "",
                "text " + rectText(t.rect) + ", picture " + rectText(picture.rect) + " " +
                    colourText(picture.colour, true) + " on " + surfaceName(t.place.surface));
        }
        continue;
      }
      bool drawnAgain = false;
      for (const SText& u : frame.texts) {
        drawnAgain = drawnAgain || (u.drawn > picture.drawn && u.text == t.text && u.place.surface == t.place.surface &&
                                    inside(u.rect, t.rect, kSlack) && inside(t.rect, u.rect, kSlack));
      }
      if (!drawnAgain) {
        fault("is under a picture drawn after it", t.text,
              "\"" + (picture.name.empty() ? std::string("an untextured quad") : picture.name) + "\"",
              "text " + rectText(t.rect) + ", picture " + rectText(picture.rect) + " " +
                  colourText(picture.colour, true) + " on " + surfaceName(t.place.surface));
      }
    }
    // A font's text on the screen (a message, a HUD label) stands on
    // something of its own: a box (a message's, a panel's) or a picture
    // drawn under it that holds it whole. Bare on the world, the sky, the
    // water or a wall behind it changes as the camera moves, and is at
    // times as pale as the words. The menus' own texts are drawn on their
    // windows, buttons and cards. A picture fading with its words (a
    // panel see-through as the boat moves off) still holds them when it is
    // as opaque as they are. Bare on two frames in a row, as a text hard to
    // read: one frame is a flash.
    if (onScreen && t.box < 0 && !t.ink.image && t.ink.queue != nullptr) {
      bool onPicture = false;
      for (const SPicture& picture : frame.pictures) {
        const bool asOpaque = picture.blend == 1 && (picture.colour >> 24) >= (t.colour >> 24);
        onPicture = onPicture || (!picture.overlay && picture.place.surface == t.place.surface &&
                                  picture.drawn < t.drawn && (hides(picture.blend, picture.colour) || asOpaque) &&
                                  inside(t.rect, picture.rect, kSlack));
      }
      t.bare = !onPicture;
      if (t.bare && frame.lastTexts[static_cast<size_t>(t.stoodAt)].bare) {
        fault("stands on the world with no box", t.text, "", "text " + rectText(t.rect));
      }
    }
    if (!inside(t.rect, t.place.viewport, kSlack)) {
      fault("is off its surface", t.text, "",
            "text " + rectText(t.rect) + ", " + surfaceName(t.place.surface) + " " + rectText(t.place.viewport));
    }
    if (t.box >= 0) {
      const SBox& box = frame.boxes[static_cast<size_t>(t.box)];
      if (valid(box.rect) && !inside(t.rect, box.rect, kSlack)) {
        fault("is outside its box", t.text, "\"" + box.name + "\"",
              "text " + rectText(t.rect) + ", box " + rectText(box.rect));
      }
    }
    for (size_t j = i + 1; j < count; ++j) {
      const SText& u = frame.texts[j];
      if (!seen[j] || u.place.surface != t.place.surface) continue;
      // The same words drawn twice in one place are one text to the eye.
      if (u.text == t.text && inside(u.rect, t.rect, kSlack) && inside(t.rect, u.rect, kSlack)) continue;
      if (overlap(t.rect, u.rect, kSlack)) {
        fault("is over another text", t.text, "\"" + u.text + "\"",
              "text " + rectText(t.rect) + ", other " + rectText(u.rect));
      }
    }
    for (size_t b = 0; b < frame.boxes.size(); ++b) {
      const SBox& box = frame.boxes[b];
      if (box.place.surface != t.place.surface || !boxStands[b]) continue;
      if (within(t.box, static_cast<int32_t>(b))) continue;
      // Wholly inside, the text is drawn on the box (a window's own words
      // drawn after its panel); partly, it runs over the box's edge.
      if (overlap(t.rect, box.rect, kSlack) && !inside(t.rect, box.rect, kSlack)) {
        fault("runs over the edge of a box it is not in", t.text, "\"" + box.name + "\"",
              "text " + rectText(t.rect) + ", box " + rectText(box.rect) + " on " + surfaceName(t.place.surface) +
                  " " + rectText(t.place.viewport));
      }
    }
  }
}

float CTextLayoutCheck::contrastRatio(uint32_t a, uint32_t b) {
  const float la = luminance(a);
  const float lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

float CTextLayoutCheck::contrastAround(const SText& t, uint32_t* around) {
  if (readFrame == nullptr) return 0.0f;
  const SCostClock clock(m_pixelSeconds);
  // The text with its shadow and a margin around it: the glyphs and their
  // shadow are a small part of it, what lies behind and around them the
  // most.
  STextProbeRect extent = t.rect;
  if (t.ink.shadow != 0) {
    extent.left += std::min(0.0f, t.ink.shadowDx);
    extent.right += std::max(0.0f, t.ink.shadowDx);
    extent.top += std::min(0.0f, t.ink.shadowDy);
    extent.bottom += std::max(0.0f, t.ink.shadowDy);
  }
  const STextProbeRect& v = t.place.viewport;
  const int32_t left = std::max(static_cast<int32_t>(std::floor(extent.left)) - kMargin, static_cast<int32_t>(std::ceil(v.left)));
  const int32_t top = std::max(static_cast<int32_t>(std::floor(extent.top)) - kMargin, static_cast<int32_t>(std::ceil(v.top)));
  const int32_t right = std::min(static_cast<int32_t>(std::ceil(extent.right)) + kMargin, static_cast<int32_t>(std::floor(v.right)));
  const int32_t bottom =
      std::min(static_cast<int32_t>(std::ceil(extent.bottom)) + kMargin, static_cast<int32_t>(std::floor(v.bottom)));
  if (right - left < 2 || bottom - top < 2) return 0.0f;
  const int32_t width = right - left;
  const int32_t height = bottom - top;
  m_pixels.resize(static_cast<size_t>(width) * height);
  if (!readFrame(left, top, width, height, m_pixels.data())) return 0.0f;
  // A shadow counts for the text where it is as wide as the glyphs'
  // strokes, which grow with the text's height.
  int32_t lines = 1;
  for (char c : t.text) lines += c == '\n' ? 1 : 0;
  const float lineHeight = (t.rect.bottom - t.rect.top) / static_cast<float>(lines);
  const float shadowOffset = std::max(std::fabs(t.ink.shadowDx), std::fabs(t.ink.shadowDy));
  const bool shadowCounts = t.ink.shadow != 0 && shadowOffset >= kShadowCounts * lineHeight;
  m_ratios.resize(m_pixels.size());
  for (size_t i = 0; i < m_pixels.size(); ++i) {
    const uint32_t behind = m_pixels[i] & 0xFFFFFFu;
    float ratio = contrastRatio(blendOver(t.colour, behind), behind);
    if (shadowCounts) ratio = std::max(ratio, contrastRatio(blendOver(t.ink.shadow, behind), behind));
    m_ratios[i] = ratio;
  }
  // The middle of the area: half of what lies behind and around the text
  // contrasts with it less than this.
  m_order.resize(m_pixels.size());
  for (size_t i = 0; i < m_order.size(); ++i) m_order[i] = static_cast<uint32_t>(i);
  const auto middle = m_order.begin() + static_cast<std::ptrdiff_t>(m_order.size() / 2);
  std::nth_element(m_order.begin(), middle, m_order.end(),
                   [this](uint32_t a, uint32_t b) { return m_ratios[a] < m_ratios[b]; });
  *around = m_pixels[*middle] & 0xFFFFFFu;
  return m_ratios[*middle];
}

void CTextLayoutCheck::fault(const std::string& rule, const std::string& text, const std::string& other,
                             const std::string& where) {
  // A text whose numbers change is one text.
  std::string words = text;
  for (char& c : words) c = c >= '0' && c <= '9' ? '#' : c;
  const std::string key = rule + "\n" + words + "\n" + other;
  const auto found = m_faultIndex.find(key);
  const auto isKnown = [&](const SKnownFault& k) {
    return rule == k.rule && fnmatch(k.text, words.c_str(), FNM_NOESCAPE) == 0;
  };
  if (found != m_faultIndex.end()) {
    SFault& f = m_faults[found->second];
    if (f.last != m_frameNumber) ++f.frames;
    f.last = m_frameNumber;
    return;
  }
  SFault f;
  f.rule = rule;
  f.text = text;
  f.other = other;
  f.where = where;
  f.first = m_frameNumber;
  f.last = m_frameNumber;
  f.frames = 1;
  for (const SKnownFault& k : known) {
    if (isKnown(k)) f.known = k.fault;
  }
  m_faultIndex[key] = m_faults.size();
  m_faults.push_back(f);
  (onFirst != nullptr ? onFirst : toStandardError)(describe(f));
  // To look at by hand: the frame on which a fault was first met.
  if (const char* folder = f.known.empty() ? getenv("TEXT_LAYOUT_SHOTS") : nullptr) {
    char name[64];
    std::snprintf(name, sizeof name, "/%d-%03zu.png", static_cast<int>(getpid()), m_faults.size());
    saveScreenPicture(readScreen(), folder + std::string(name));
  }
}

std::vector<CTextLayoutCheck::SFault> CTextLayoutCheck::faultsThatAre(bool known) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<SFault> out;
  for (const SFault& f : m_faults) {
    if (f.known.empty() != known) out.push_back(f);
  }
  return out;
}

std::vector<std::string> CTextLayoutCheck::textsChecked() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_texts;
}

int64_t CTextLayoutCheck::framesChecked() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frameNumber;
}

bool CTextLayoutCheck::showed(const char* prefix) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string wanted = prefix != nullptr ? prefix : "";
  for (const SText& t : frameOfThisThread().lastTexts) {
    if ((t.colour >> 24) >= kSeenAlpha && t.text.compare(0, wanted.size(), wanted) == 0) return true;
  }
  return false;
}

void CTextLayoutCheck::nextFrameDrawnAgain() {
  std::lock_guard<std::mutex> lock(m_mutex);
  frameOfThisThread().drawnAgain = true;
}

void textLayoutNextFrameDrawnAgain() {
  if (g_check != nullptr) g_check->nextFrameDrawnAgain();
}

bool lastFrameShowed(const char* prefix) { return g_check != nullptr && g_check->showed(prefix); }

void checkTextLayout() {
  if (g_check != nullptr) return;
  g_check = new CTextLayoutCheck();
  g_check->known.assign(std::begin(kKnownTextFaults), std::end(kKnownTextFaults));
  g_check->keepTexts = getenv("TEXT_LAYOUT_TEXTS") != nullptr;
  g_check->readFrame = readMainWindow;
  setTextProbe(g_check);
}

int textLayoutExitCode(int code) {
  if (g_check == nullptr) return code;
  if (getenv("TEXT_LAYOUT_COST") != nullptr) {
    std::fprintf(stderr, "text layout: %lld frames checked in %.3f s, %.3f s of it reading pixels\n",
                 static_cast<long long>(g_check->framesChecked()), g_check->secondsSpent(),
                 g_check->secondsReadingPixels());
  }
  if (const char* folder = getenv("TEXT_LAYOUT_TEXTS")) {
    const std::string path = folder + ("/" + std::to_string(getpid()) + "-texts.txt");
    if (FILE* out = std::fopen(path.c_str(), "w")) {
      for (const std::string& line : g_check->textsChecked()) std::fprintf(out, "%s\n", line.c_str());
      std::fclose(out);
    }
  }
  for (const CTextLayoutCheck::SFault& f : g_check->knownFaults()) {
    std::fprintf(stderr, "text layout: known: %s\n", CTextLayoutCheck::describe(f).c_str());
  }
  const std::vector<CTextLayoutCheck::SFault> faults = g_check->faults();
  if (faults.empty()) return code;
  std::fprintf(stderr, "text layout: %zu faults over %lld frames (the run's own exit code was %d):\n",
               faults.size(), static_cast<long long>(g_check->framesChecked()), code);
  for (const CTextLayoutCheck::SFault& f : faults) std::fprintf(stderr, "  %s\n", CTextLayoutCheck::describe(f).c_str());
  return kTextLayoutFaultExit;
}
