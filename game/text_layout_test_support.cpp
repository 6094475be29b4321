#include "text_layout_test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "road_test_support.h"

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

std::string surfaceName(int32_t surface) {
  return surface < 0 ? "the screen" : "render texture " + std::to_string(surface);
}

void toStandardError(const std::string& line) { std::fprintf(stderr, "text layout: %s\n", line.c_str()); }

CTextLayoutCheck* g_check = nullptr;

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
  return line;
}

CTextLayoutCheck::SFrame& CTextLayoutCheck::frameOfThisThread() { return m_frames[std::this_thread::get_id()]; }

void CTextLayoutCheck::text(const char* text, const STextProbeRect& rect, uint32_t colour,
                            const STextProbePlace& place, bool image) {
  const SCostClock clock(m_seconds);
  std::lock_guard<std::mutex> lock(m_mutex);
  SFrame& frame = frameOfThisThread();
  SText t;
  t.text = text != nullptr ? text : "";
  t.rect = rect;
  t.colour = colour;
  t.place = place;
  t.image = image;
  t.box = frame.open.empty() ? -1 : frame.open.back();
  if (place.surface >= 0) m_surfaces[place.surface].push_back(t);
  frame.texts.push_back(std::move(t));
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
    return;
  }
  check(mine);
  mine.lastTexts.swap(mine.texts);
  mine.lastBoxes.swap(mine.boxes);
  mine.texts.clear();
  mine.boxes.clear();
}

bool CTextLayoutCheck::stands(const SText& text, const std::vector<SText>& last) {
  for (const SText& l : last) {
    if (l.place.surface == text.place.surface && l.text == text.text && inside(l.rect, text.rect, kStill) &&
        inside(text.rect, l.rect, kStill)) {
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

void CTextLayoutCheck::check(const SFrame& frame) {
  const auto within = [&frame](int32_t box, int32_t ancestor) {
    for (int32_t b = box; b >= 0; b = frame.boxes[static_cast<size_t>(b)].parent) {
      if (b == ancestor) return true;
    }
    return false;
  };
  const size_t count = frame.texts.size();
  std::vector<bool> seen(count, false);
  for (size_t i = 0; i < count; ++i) {
    const SText& t = frame.texts[i];
    // Wholly off its surface a text is not seen at all (a carousel's far
    // cards beyond the screen's edges); partly off, it is cut.
    seen[i] = (t.colour >> 24) >= kSeenAlpha && valid(t.rect) && overlap(t.rect, t.place.viewport, 0.0f) &&
              stands(t, frame.lastTexts);
  }
  std::vector<bool> boxStands(frame.boxes.size(), false);
  for (size_t b = 0; b < frame.boxes.size(); ++b) {
    boxStands[b] = valid(frame.boxes[b].rect) && stands(frame.boxes[b], frame.lastBoxes);
  }
  for (size_t i = 0; i < count; ++i) {
    const SText& t = frame.texts[i];
    if (!seen[i]) continue;
    if (keepTexts) {
      const std::string box = t.box >= 0 ? frame.boxes[static_cast<size_t>(t.box)].name : "";
      if (m_textIndex.emplace(t.text + "\n" + box, true).second) {
        m_texts.push_back("\"" + t.text + "\" in " + (box.empty() ? "no box" : "\"" + box + "\"") + ": text " +
                          rectText(t.rect) + (t.box >= 0 ? ", box " + rectText(frame.boxes[static_cast<size_t>(t.box)].rect)
                                                          : std::string()) +
                          " on " + surfaceName(t.place.surface) + " " + rectText(t.place.viewport) + ", frame " +
                          std::to_string(m_frameNumber));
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

void CTextLayoutCheck::fault(const std::string& rule, const std::string& text, const std::string& other,
                             const std::string& where) {
  const std::string key = rule + "\n" + text + "\n" + other;
  const auto found = m_faultIndex.find(key);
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
  m_faultIndex[key] = m_faults.size();
  m_faults.push_back(f);
  (onFirst != nullptr ? onFirst : toStandardError)(describe(f));
  // To look at by hand: the frame on which a fault was first met.
  if (const char* folder = getenv("TEXT_LAYOUT_SHOTS")) {
    char name[64];
    std::snprintf(name, sizeof name, "/%d-%03zu.png", static_cast<int>(getpid()), m_faults.size());
    saveScreenPicture(readScreen(), folder + std::string(name));
  }
}

std::vector<CTextLayoutCheck::SFault> CTextLayoutCheck::faults() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_faults;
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

bool lastFrameShowed(const char* prefix) { return g_check != nullptr && g_check->showed(prefix); }

void checkTextLayout() {
  if (g_check != nullptr) return;
  g_check = new CTextLayoutCheck();
  g_check->keepTexts = getenv("TEXT_LAYOUT_TEXTS") != nullptr;
  setTextProbe(g_check);
}

int textLayoutExitCode(int code) {
  if (g_check == nullptr) return code;
  if (getenv("TEXT_LAYOUT_COST") != nullptr) {
    std::fprintf(stderr, "text layout: %lld frames checked in %.3f s\n",
                 static_cast<long long>(g_check->framesChecked()), g_check->secondsSpent());
  }
  if (const char* folder = getenv("TEXT_LAYOUT_TEXTS")) {
    const std::string path = folder + ("/" + std::to_string(getpid()) + "-texts.txt");
    if (FILE* out = std::fopen(path.c_str(), "w")) {
      for (const std::string& line : g_check->textsChecked()) std::fprintf(out, "%s\n", line.c_str());
      std::fclose(out);
    }
  }
  const std::vector<CTextLayoutCheck::SFault> faults = g_check->faults();
  if (faults.empty()) return code;
  std::fprintf(stderr, "text layout: %zu faults over %lld frames (the run's own exit code was %d):\n",
               faults.size(), static_cast<long long>(g_check->framesChecked()), code);
  for (const CTextLayoutCheck::SFault& f : faults) std::fprintf(stderr, "  %s\n", CTextLayoutCheck::describe(f).c_str());
  return kTextLayoutFaultExit;
}
