#include "drawn_art.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "render_fixtures/texture_writer.h"
#include "sys/win32/glyph_rasteriser.h"

namespace drawn_art {

namespace {

constexpr const char* kBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

SPicture blank(int32_t width, int32_t height, uint32_t argb = 0) {
  SPicture p;
  p.width = width;
  p.height = height;
  p.argb.assign(static_cast<size_t>(width) * height, argb);
  return p;
}

// colour (its own alpha times coverage) laid over the texel, straight alpha.
void blend(SPicture& p, int32_t x, int32_t y, uint32_t colour, float coverage) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height || coverage <= 0.0f) return;
  uint32_t& dst = p.argb[static_cast<size_t>(y) * p.width + x];
  const float sa = static_cast<float>(colour >> 24) / 255.0f * std::min(coverage, 1.0f);
  const float da = static_cast<float>(dst >> 24) / 255.0f;
  const float oa = sa + da * (1.0f - sa);
  if (oa <= 0.0f) return;
  uint32_t out = static_cast<uint32_t>(std::lround(oa * 255.0f)) << 24;
  for (int32_t shift = 0; shift < 24; shift += 8) {
    const float s = static_cast<float>((colour >> shift) & 0xFF);
    const float d = static_cast<float>((dst >> shift) & 0xFF);
    const float c = (s * sa + d * da * (1.0f - sa)) / oa;
    out |= static_cast<uint32_t>(std::clamp(std::lround(c), 0L, 255L)) << shift;
  }
  dst = out;
}

// Fills what inside(x, y) holds, 4 x 4 samples a texel for soft edges.
template <typename Inside>
void fill(SPicture& p, uint32_t colour, Inside inside) {
  for (int32_t y = 0; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      int32_t hits = 0;
      for (int32_t sy = 0; sy < 4; ++sy) {
        for (int32_t sx = 0; sx < 4; ++sx) {
          if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) ++hits;
        }
      }
      blend(p, x, y, colour, static_cast<float>(hits) / 16.0f);
    }
  }
}

bool inPolygon(const std::vector<std::pair<float, float>>& corners, float x, float y) {
  bool in = false;
  for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
    const auto [xi, yi] = corners[i];
    const auto [xj, yj] = corners[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

float distanceToEdges(const std::vector<std::pair<float, float>>& corners, float x, float y) {
  float best = 1e9f;
  for (size_t i = 0, j = corners.size() - 1; i < corners.size(); j = i++) {
    const auto [ax, ay] = corners[j];
    const auto [bx, by] = corners[i];
    const float dx = bx - ax, dy = by - ay;
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    best = std::min(best, std::hypot(x - ax - t * dx, y - ay - t * dy));
  }
  return best;
}

bool inRoundedRect(float x, float y, float left, float top, float right, float bottom, float radius) {
  const float cx = std::clamp(x, left + radius, right - radius);
  const float cy = std::clamp(y, top + radius, bottom - radius);
  return x >= left && x < right && y >= top && y < bottom && std::hypot(x - cx, y - cy) <= radius;
}

// A line of text, its middle at (centreX, centreY), in a bold face of
// height pixels, with a dark rim of rim pixels when rim > 0; false when the
// font is missing.
bool text(SPicture& p, const char* line, float centreX, float centreY, int32_t pixels, uint32_t colour,
          int32_t rim = 0, uint32_t rimColour = 0xFF000000u) {
  CGlyphRasteriser raster;
  if (!raster.open(kBoldFont, pixels)) return false;
  std::vector<SGlyphImage> glyphs;
  int32_t width = 0;
  for (const char* c = line; *c != 0; ++c) {
    SGlyphImage g;
    if (!raster.render(static_cast<unsigned char>(*c), &g)) continue;
    width += g.width;
    glyphs.push_back(std::move(g));
  }
  const int32_t left = static_cast<int32_t>(std::lround(centreX - width / 2.0f));
  const int32_t top = static_cast<int32_t>(std::lround(centreY - raster.lineHeight() / 2.0f));
  auto stamp = [&](int32_t ox, int32_t oy, uint32_t argb) {
    int32_t x0 = left + ox;
    for (const SGlyphImage& g : glyphs) {
      for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
          const uint8_t c = g.coverage[static_cast<size_t>(y) * g.width + x];
          if (c != 0) blend(p, x0 + x, top + oy + y, argb, c / 255.0f);
        }
      }
      x0 += g.width;
    }
  };
  for (int32_t oy = -rim; oy <= rim; ++oy) {
    for (int32_t ox = -rim; ox <= rim; ++ox) {
      if (ox != 0 || oy != 0) stamp(ox, oy, rimColour);
    }
  }
  stamp(0, 0, colour);
  return true;
}

uint32_t mix(uint32_t a, uint32_t b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  uint32_t out = 0;
  for (int32_t shift = 0; shift < 32; shift += 8) {
    const float ca = static_cast<float>((a >> shift) & 0xFF);
    const float cb = static_cast<float>((b >> shift) & 0xFF);
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

// A fish seen from the side facing right, its body an ellipse about
// (cx, cy) of half length l and half height h, its tail fork to the left.
void fish(SPicture& p, float cx, float cy, float l, float h, uint32_t colour) {
  fill(p, colour, [&](float x, float y) {
    const float ex = (x - cx) / l, ey = (y - cy) / h;
    if (ex * ex + ey * ey <= 1.0f) return true;
    const float tx = cx - l * 0.8f - x;  // into the tail, leftwards
    return tx >= 0.0f && tx <= l * 0.55f && std::abs(y - cy) <= h * 0.2f + tx * 1.1f &&
           std::abs(y - cy) >= tx * 0.5f - h * 0.15f;
  });
  // The eye.
  fill(p, 0xFF10202Cu, [&](float x, float y) { return std::hypot(x - (cx + l * 0.62f), y - (cy - h * 0.2f)) < h * 0.14f; });
}

}  // namespace

std::vector<uint8_t> textureFile(const SPicture& picture) {
  std::vector<uint8_t> texels;
  texels.reserve(picture.argb.size() * 4);
  for (uint32_t argb : picture.argb) {
    for (int32_t shift = 0; shift < 32; shift += 8) texels.push_back(static_cast<uint8_t>(argb >> shift));
  }
  render_fixtures::STextureHeader header;
  header.format = 3;
  header.width = picture.width;
  header.height = picture.height;
  render_fixtures::CTextureWriter writer;
  writer.file(header, texels);
  return writer.bytes;
}

SPicture cursor() {
  // The tip at the top-left texel: the HUD draws the texture's corner at
  // the mouse position.
  const std::vector<std::pair<float, float>> arrow = {{0.5f, 0.5f},   {0.5f, 24.0f},  {6.5f, 18.5f}, {11.0f, 28.5f},
                                                      {15.0f, 26.8f}, {10.6f, 17.2f}, {18.0f, 17.2f}};
  SPicture p = blank(32, 32, 0x00000000u);
  fill(p, 0xFF101010u, [&](float x, float y) { return inPolygon(arrow, x, y); });
  fill(p, 0xFFFFFFFFu, [&](float x, float y) { return inPolygon(arrow, x, y) && distanceToEdges(arrow, x, y) > 1.4f; });
  return p;
}

SPicture titleLogo() {
  // Drawn 4:1 over the profiles window.
  SPicture p = blank(512, 128, 0x00000000u);
  fill(p, 0xFFD8B048u, [](float x, float y) { return inRoundedRect(x, y, 4, 8, 508, 120, 24); });
  fill(p, 0xFF14384Eu, [](float x, float y) { return inRoundedRect(x, y, 10, 14, 502, 114, 19); });
  // Water lines under the letters and a leaping bass at the left.
  fill(p, 0xFF1E5878u, [](float x, float y) { return inRoundedRect(x, y, 10, 84, 502, 114, 19) && y > 84; });
  fish(p, 70.0f, 56.0f, 42.0f, 20.0f, 0xFF7CC08Cu);
  text(p, "VELLICOR", 290.0f, 58.0f, 64, 0xFFF4D46Cu, 3, 0xFF0A1A24u);
  return p;
}

SPicture retailerLogo() {
  SPicture p = blank(64, 64, 0x00000000u);
  fill(p, 0xFFE8C040u, [](float x, float y) { return std::hypot(x - 32.0f, y - 32.0f) < 31.0f; });
  fill(p, 0xFF1E5A30u, [](float x, float y) { return std::hypot(x - 32.0f, y - 32.0f) < 27.0f; });
  text(p, "KWD", 32.0f, 32.0f, 19, 0xFFFFFFFFu, 1, 0xFF0C2814u);
  return p;
}

SPicture menuHints() {
  // Each half is a bar drawn 4:1: the upper the back key, the lower the
  // select key.
  SPicture p = blank(256, 128, 0x00000000u);
  const char* const lines[2][2] = {{"Esc", "Back"}, {"Enter", "Select"}};
  for (int32_t half = 0; half < 2; ++half) {
    const float top = 64.0f * half;
    fill(p, 0xD0102030u, [&](float x, float y) { return inRoundedRect(x, y, 4, top + 6, 252, top + 58, 14); });
    fill(p, 0xFFE8C040u, [&](float x, float y) { return inRoundedRect(x, y, 14, top + 14, 104, top + 50, 8); });
    text(p, lines[half][0], 59.0f, top + 32.0f, 22, 0xFF102030u);
    text(p, lines[half][1], 178.0f, top + 32.0f, 28, 0xFFFFFFFFu, 1, 0xFF000000u);
  }
  return p;
}

SPicture lakePreview(int32_t index, uint32_t water) {
  constexpr int32_t kW = 128, kH = 64;
  SPicture p = blank(kW, kH, 0xFF000000u);
  const float phase = 1.7f * static_cast<float>(index);
  auto hills = [&](float x) { return 20.0f + 3.0f * std::sin(x * 0.07f + phase) + 2.0f * std::sin(x * 0.19f + 2.0f * phase); };
  auto trees = [&](float x) { return hills(x) + 4.0f + 1.5f * std::sin(x * 0.9f + phase) * std::sin(x * 0.31f); };
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      uint32_t c = mix(0xFF6FA8DCu, 0xFFD6E8F4u, fy / 26.0f);  // the sky
      if (fy > hills(fx)) c = mix(0xFF6A8A9Au, 0xFF587868u, (fy - hills(fx)) / 4.0f);
      if (fy > trees(fx)) c = 0xFF2E5A2Eu;
      if (fy >= 28.0f) {
        // The water, darker toward the viewer, with ripples of the sky.
        c = mix(mix(water, 0xFFB0D0E8u, 0.25f), mix(water, 0xFF000000u, 0.35f), (fy - 28.0f) / 36.0f);
        if (std::sin(fx * 0.35f + fy * 1.7f + phase) > 0.93f) c = mix(c, 0xFFFFFFFFu, 0.35f);
      }
      // A point of the near shore at one side, turns about.
      const float sx = index % 2 == 0 ? fx : kW - 1 - fx;
      const float shore = 64.0f - 0.012f * (sx - 2.0f) * (sx - 2.0f) * (1.0f + 0.3f * std::sin(phase));
      if (fy > std::max(shore, 44.0f) && sx < 48.0f) c = mix(0xFF6B8A3Au, 0xFF4A6A28u, (fy - 44.0f) / 20.0f);
      p.argb[static_cast<size_t>(y) * kW + x] = c;
    }
  }
  // The sun's glint on the water.
  const float sunX = 80.0f + 20.0f * std::sin(phase);
  fill(p, 0x90FFF8E0u, [&](float x, float y) { return std::abs(x - sunX) < 6.0f - (y - 30.0f) * 0.15f && y > 29.0f && y < 46.0f && std::fmod(y, 3.0f) < 1.2f; });
  return p;
}

SPicture leftRightArrows() {
  // The left half the left arrow, the right half the right one; white, so
  // the button's colour tints them.
  SPicture p = blank(64, 64, 0x00FFFFFFu);
  const std::vector<std::pair<float, float>> left = {{4.0f, 32.0f}, {28.0f, 10.0f}, {28.0f, 54.0f}};
  const std::vector<std::pair<float, float>> right = {{60.0f, 32.0f}, {36.0f, 10.0f}, {36.0f, 54.0f}};
  for (const auto* arrow : {&left, &right}) {
    fill(p, 0xFF202020u, [&](float x, float y) { return inPolygon(*arrow, x, y); });
    fill(p, 0xFFFFFFFFu, [&](float x, float y) { return inPolygon(*arrow, x, y) && distanceToEdges(*arrow, x, y) > 2.5f; });
  }
  return p;
}

SPicture scrollArrow() {
  // Pointing up the texture; the windows turn it over for the arrow below.
  SPicture p = blank(64, 64, 0x00FFFFFFu);
  const std::vector<std::pair<float, float>> arrow = {{32.0f, 6.0f}, {60.0f, 40.0f}, {44.0f, 40.0f},
                                                      {44.0f, 58.0f}, {20.0f, 58.0f}, {20.0f, 40.0f}, {4.0f, 40.0f}};
  fill(p, 0xFF202020u, [&](float x, float y) { return inPolygon(arrow, x, y); });
  fill(p, 0xFFF0E8C8u, [&](float x, float y) { return inPolygon(arrow, x, y) && distanceToEdges(arrow, x, y) > 3.0f; });
  return p;
}

SPicture trophyRoomTitle() {
  // Drawn 6.4:1 at the top of the aquarium's tanks (stretched a quarter
  // taller than it is drawn here).
  SPicture p = blank(512, 64, 0x00000000u);
  fill(p, 0xFFD8B048u, [](float x, float y) { return inRoundedRect(x, y, 4, 3, 508, 61, 14); });
  fill(p, 0xFF14384Eu, [](float x, float y) { return inRoundedRect(x, y, 9, 7, 503, 57, 11); });
  fish(p, 58.0f, 32.0f, 30.0f, 10.0f, 0xFF7CC08Cu);
  fish(p, 454.0f, 32.0f, 30.0f, 10.0f, 0xFF7CC08Cu);
  text(p, "Trophy Room", 256.0f, 32.0f, 36, 0xFFF4D46Cu, 2, 0xFF0A1A24u);
  return p;
}

static SPicture trophyKeys(const char* const* lines, int32_t count) {
  // Drawn 8:1 along the bottom of the trophy nodes. The menu hints stand
  // over its right fifth, so the keys keep to the rest.
  SPicture p = blank(1024, 128, 0x00000000u);
  fill(p, 0xC8102030u, [](float x, float y) { return inRoundedRect(x, y, 4, 6, 1020, 122, 18); });
  const float step = 40.0f;
  const float first = 64.0f - step * static_cast<float>(count - 1) / 2.0f;
  for (int32_t i = 0; i < count; ++i) {
    text(p, lines[i], 400.0f, first + step * static_cast<float>(i), 26, 0xFFFFFFFFu, 1, 0xFF000000u);
  }
  return p;
}

SPicture trophyOverviewKeys() {
  const char* const lines[] = {"Left / Right: choose a trophy     Up: look closer",
                               "Page Up / Page Down: next room     Esc: the tanks"};
  return trophyKeys(lines, 2);
}

SPicture trophyCloseUpKeys() {
  const char* const lines[] = {"Down: step back     Esc: leave"};
  return trophyKeys(lines, 1);
}

SPicture trophyArrows(uint32_t colour) {
  // The left half the left arrow, the right half the right one, each drawn
  // 64 by 64 pixels at its edge of the screen.
  SPicture p = blank(128, 64, 0x00FFFFFFu);
  const std::vector<std::pair<float, float>> left = {{6.0f, 32.0f},  {30.0f, 8.0f},  {30.0f, 22.0f},
                                                     {58.0f, 22.0f}, {58.0f, 42.0f}, {30.0f, 42.0f},
                                                     {30.0f, 56.0f}};
  const std::vector<std::pair<float, float>> right = [&left] {
    std::vector<std::pair<float, float>> mirrored;
    for (const auto& [x, y] : left) mirrored.push_back({128.0f - x, y});
    return mirrored;
  }();
  for (const auto* arrow : {&left, &right}) {
    fill(p, 0xFF102030u, [&](float x, float y) { return inPolygon(*arrow, x, y); });
    fill(p, colour, [&](float x, float y) { return inPolygon(*arrow, x, y) && distanceToEdges(*arrow, x, y) > 3.0f; });
  }
  // A little shade toward the bottom, as if lit from above.
  for (int32_t y = 32; y < p.height; ++y) {
    for (int32_t x = 0; x < p.width; ++x) {
      uint32_t& texel = p.argb[static_cast<size_t>(y) * p.width + x];
      if ((texel >> 24) == 0xFF) texel = mix(texel, 0xFF000000u, 0.006f * static_cast<float>(y - 32));
    }
  }
  return p;
}

SPicture mapFishMark() {
  // The HUD shows the left 56 and the middle 60 rows of it: an orange buoy
  // seen from above, a fish on it.
  SPicture p = blank(64, 64, 0x00FFFFFFu);
  fill(p, 0xFF301808u, [](float x, float y) { return std::hypot(x - 28.0f, y - 32.0f) < 26.0f; });
  fill(p, 0xFFE06010u, [](float x, float y) { return std::hypot(x - 28.0f, y - 32.0f) < 23.0f; });
  fish(p, 30.0f, 32.0f, 15.0f, 8.0f, 0xFFFFFFFFu);
  return p;
}

SPicture sonarFish() {
  // Facing right, outlined, so that it shows over the water's blue.
  SPicture p = blank(64, 64, 0x00F0A030u);
  fish(p, 34.0f, 32.0f, 27.0f, 15.0f, 0xFF202020u);
  fish(p, 34.0f, 32.0f, 24.0f, 12.0f, 0xFFF0A030u);
  return p;
}

SPicture boatFromAbove() {
  // The bow up the texture: the map turns it by the angler's yaw, so that
  // it points the way the boat goes.
  SPicture p = blank(64, 64, 0x00B0B0B0u);
  const std::vector<std::pair<float, float>> hull = {{32.0f, 2.0f},  {44.0f, 16.0f}, {46.0f, 30.0f},
                                                     {44.0f, 60.0f}, {20.0f, 60.0f}, {18.0f, 30.0f},
                                                     {20.0f, 16.0f}};
  fill(p, 0xFF101010u, [&](float x, float y) { return inPolygon(hull, x, y); });
  fill(p, 0xFFF0F0F0u, [&](float x, float y) { return inPolygon(hull, x, y) && distanceToEdges(hull, x, y) > 3.0f; });
  fill(p, 0xFF3070C0u, [](float x, float y) { return inRoundedRect(x, y, 25, 30, 39, 38, 2); });
  return p;
}

SPicture northArrow() {
  SPicture p = blank(64, 64, 0x00D03030u);
  const std::vector<std::pair<float, float>> arrow = {{32.0f, 2.0f}, {52.0f, 30.0f}, {12.0f, 30.0f}};
  fill(p, 0xFF101010u, [&](float x, float y) { return inPolygon(arrow, x, y); });
  fill(p, 0xFFD03030u, [&](float x, float y) { return inPolygon(arrow, x, y) && distanceToEdges(arrow, x, y) > 2.5f; });
  text(p, "N", 32.0f, 46.0f, 26, 0xFFFFFFFFu, 2, 0xFF101010u);
  return p;
}

SPicture startFlag() {
  // The dock's flag: a pole and a green pennant.
  SPicture p = blank(64, 64, 0x0030D030u);
  fill(p, 0xFF101010u, [](float x, float y) { return x >= 14.0f && x < 20.0f && y >= 4.0f && y < 60.0f; });
  const std::vector<std::pair<float, float>> flag = {{19.0f, 5.0f}, {58.0f, 19.0f}, {19.0f, 33.0f}};
  fill(p, 0xFF101010u, [&](float x, float y) { return inPolygon(flag, x, y); });
  fill(p, 0xFF30D030u, [&](float x, float y) { return inPolygon(flag, x, y) && distanceToEdges(flag, x, y) > 2.5f; });
  return p;
}

SPicture depthArrow() {
  // Pointing up the texture: the fish finder turns it over to point down
  // onto the bottom under the boat when the bottom lies low in its picture.
  SPicture p = blank(64, 64, 0x00F0F0A0u);
  const std::vector<std::pair<float, float>> arrow = {{32.0f, 4.0f},  {58.0f, 34.0f}, {42.0f, 34.0f},
                                                      {42.0f, 60.0f}, {22.0f, 60.0f}, {22.0f, 34.0f},
                                                      {6.0f, 34.0f}};
  fill(p, 0xFF101010u, [&](float x, float y) { return inPolygon(arrow, x, y); });
  fill(p, 0xFFF0F0A0u, [&](float x, float y) { return inPolygon(arrow, x, y) && distanceToEdges(arrow, x, y) > 3.0f; });
  return p;
}

SPicture waterTemperatureLabel() {
  // The fish finder stretches it over a tall strip at the picture's left,
  // the temperature printed under it with its unit: the words at the
  // strip's foot.
  SPicture p = blank(64, 256, 0x0070B0D0u);
  text(p, "WATER", 32.0f, 206.0f, 15, 0xFF70B0D0u, 1, 0xFF000000u);
  text(p, "TEMP", 32.0f, 226.0f, 15, 0xFF70B0D0u, 1, 0xFF000000u);
  return p;
}

namespace {

// A key cap: a gold rounded square from (left, top) to (right, bottom) with
// the key's word on it in dark letters of pixels height.
void keyCap(SPicture& p, float left, float top, float right, float bottom, const char* word, int32_t pixels) {
  fill(p, 0xFF102030u, [&](float x, float y) { return inRoundedRect(x, y, left - 1, top - 1, right + 1, bottom + 1, 5); });
  fill(p, 0xFFE8C040u, [&](float x, float y) { return inRoundedRect(x, y, left, top, right, bottom, 4); });
  text(p, word, (left + right) / 2.0f, (top + bottom) / 2.0f, pixels, 0xFF102030u);
}

// A cap holding a triangle pointing left (dir -1) or right (dir 1).
void arrowCap(SPicture& p, float left, float top, float right, float bottom, float dir) {
  fill(p, 0xFF102030u, [&](float x, float y) { return inRoundedRect(x, y, left - 1, top - 1, right + 1, bottom + 1, 7); });
  fill(p, 0xFFE8C040u, [&](float x, float y) { return inRoundedRect(x, y, left, top, right, bottom, 6); });
  const float cx = (left + right) / 2.0f, cy = (top + bottom) / 2.0f, r = (bottom - top) * 0.3f;
  const std::vector<std::pair<float, float>> tri = {
      {cx + dir * r, cy}, {cx - dir * r * 0.7f, cy - r}, {cx - dir * r * 0.7f, cy + r}};
  fill(p, 0xFF102030u, [&](float x, float y) { return inPolygon(tri, x, y); });
}

}  // namespace

SPicture garageArrowStrip() {
  // Drawn 8:1 along the bottom of the garage screen, over the menu hints:
  // its right third stays clear, where they stand.
  SPicture p = blank(1024, 128, 0x00102030u);
  fill(p, 0xC8102030u, [](float x, float y) { return inRoundedRect(x, y, 8, 22, 690, 106, 18); });
  arrowCap(p, 26, 36, 110, 92, -1.0f);
  arrowCap(p, 588, 36, 672, 92, 1.0f);
  text(p, "Left / Right: choose a boat", 349.0f, 64.0f, 30, 0xFFFFFFFFu, 1, 0xFF000000u);
  return p;
}

SPicture boatShopBackground() {
  // 64 texels a menu unit.
  SPicture p = blank(512, 256, 0x00203040u);
  fill(p, 0xFFD8B048u, [](float x, float y) { return inRoundedRect(x, y, 2, 2, 510, 254, 16); });
  fill(p, 0xFF203040u, [](float x, float y) { return inRoundedRect(x, y, 8, 8, 504, 248, 12); });
  fill(p, 0xFFD8B048u, [](float x, float y) { return x >= 201 && y >= 44 && y < 250; });
  for (int32_t y = 48; y < 246; ++y) {
    for (int32_t x = 205; x < 512; ++x) p.argb[static_cast<size_t>(y) * 512 + x] = 0x00000000u;
  }
  return p;
}

SPicture boatShopArm() {
  SPicture p = blank(128, 128, 0x001C2836u);
  fill(p, 0xFFD8B048u, [](float x, float y) { return inRoundedRect(x, y, 2, 2, 126, 126, 14); });
  fill(p, 0xFF1C2836u, [](float x, float y) { return inRoundedRect(x, y, 7, 7, 121, 121, 10); });
  return p;
}

SPicture garageCard() {
  // The garage's card, drawn 8 by 8 menu units: a dark card in a gold rim
  // with a clear window where the boat's picture shows through (0.7 by 0.35
  // of the card, its left edge 0.1535 in and its top 0.3285 down), the
  // figures' plate, light under the black "Top Speed:" and "Acceleration:"
  // labels with a dark well at its right for their white values (which
  // start 0.42 of the card in), and a mid-grey plate under the status, which
  // is black or white. The garage tells its text probe where the plates
  // stand (GarageUI::BoatSelection::kFiguresPlate and kStatusPlate).
  constexpr int32_t kSide = 512;
  SPicture p = blank(kSide, kSide, 0x001C2836u);
  fill(p, 0xFFD8B048u, [](float x, float y) { return inRoundedRect(x, y, 4, 4, 508, 508, 26); });
  fill(p, 0xFF1C2836u, [](float x, float y) { return inRoundedRect(x, y, 12, 12, 500, 500, 20); });
  const float wl = 0.1535f * kSide, wr = 0.8535f * kSide, wt = 0.3285f * kSide, wb = 0.6785f * kSide;
  fill(p, 0xFFD8B048u, [&](float x, float y) { return x >= wl - 4 && x < wr + 4 && y >= wt - 4 && y < wb + 4; });
  for (int32_t y = static_cast<int32_t>(wt); y < static_cast<int32_t>(wb); ++y) {
    for (int32_t x = static_cast<int32_t>(wl); x < static_cast<int32_t>(wr); ++x) {
      p.argb[static_cast<size_t>(y) * kSide + x] = 0x00000000u;
    }
  }
  fill(p, 0xFFE8DCC0u, [](float x, float y) { return inRoundedRect(x, y, 70, 114, 266, 162, 6); });
  fill(p, 0xFF101010u, [](float x, float y) { return inRoundedRect(x, y, 209, 118, 262, 158, 4); });
  fill(p, 0xFF6A7A8Au, [](float x, float y) { return inRoundedRect(x, y, 276, 126, 424, 154, 6); });
  return p;
}

SPicture boatPicture(const SBoatLook& look) {
  // The boat from its side, the bow to the right, on the water under a sky.
  constexpr int32_t kW = 256, kH = 128;
  SPicture p = blank(kW, kH, 0xFF000000u);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      const float fy = static_cast<float>(y);
      uint32_t c = mix(0xFF8EB8DEu, 0xFFDCE8F2u, fy / 72.0f);
      if (fy >= 72.0f) {
        c = mix(0xFF4A7EA4u, 0xFF1E4662u, (fy - 72.0f) / 56.0f);
        if (std::sin(static_cast<float>(x) * 0.21f + fy * 1.3f) > 0.94f) c = mix(c, 0xFFFFFFFFu, 0.3f);
      }
      p.argb[static_cast<size_t>(y) * kW + x] = c;
    }
  }
  const float length = 90.0f + 130.0f * look.length;
  const float stern = 128.0f - length / 2.0f, bow = 128.0f + length / 2.0f;
  const float deck = 60.0f, keel = 84.0f;
  const std::vector<std::pair<float, float>> hull = {{stern, deck - 1},   {bow - 18.0f, deck - 3},
                                                     {bow, deck - 1},      {bow - 26.0f, keel - 2},
                                                     {stern + 6.0f, keel}, {stern, keel - 8}};
  if (look.console) {
    // The console and its windscreen amidships.
    const float cx = stern + 0.52f * length;
    fill(p, 0xFF283038u, [&](float x, float y) { return inRoundedRect(x, y, cx - 12, deck - 16, cx + 10, deck, 2); });
    const std::vector<std::pair<float, float>> screen = {{cx - 4, deck - 16}, {cx + 10, deck - 16}, {cx + 16, deck - 6}};
    fill(p, 0xC0A8D8F0u, [&](float x, float y) { return inPolygon(screen, x, y); });
  } else {
    // Bench seats.
    for (float at : {0.35f, 0.65f}) {
      const float sx = stern + at * length;
      fill(p, 0xFF6A5030u, [&](float x, float y) { return x >= sx - 6 && x < sx + 6 && y >= deck - 5 && y < deck; });
    }
  }
  fill(p, 0xFF101418u, [&](float x, float y) { return inPolygon(hull, x, y); });
  fill(p, look.hull, [&](float x, float y) { return inPolygon(hull, x, y) && distanceToEdges(hull, x, y) > 1.5f; });
  fill(p, look.stripe, [&](float x, float y) {
    return inPolygon(hull, x, y) && distanceToEdges(hull, x, y) > 1.5f && y >= deck + 4 && y < deck + 8;
  });
  // The outboard at the stern.
  const float m = 6.0f + 6.0f * look.motor;
  fill(p, 0xFF181818u,
       [&](float x, float y) { return inRoundedRect(x, y, stern - 2 * m, deck - 14 - m, stern + 2, deck + 4, 4); });
  fill(p, 0xFF303438u, [&](float x, float y) { return x >= stern - m - 3 && x < stern - m + 3 && y >= deck && y < keel + 6; });
  return p;
}

SPicture equipmentPedestal() {
  // Drawn 15 by 15 menu units behind a store or tackle-box card, the
  // card's details laid over it in the same units (y up from its middle):
  // the select key's bar holds the card's "purchase?" or "equip?" (its
  // letters from -2.5 to -2.0 about x -5.19), the back key's bar lies below
  // it, where the store's carousel takes the mouse's click for it.
  constexpr int32_t kSide = 512;
  constexpr float kUnit = kSide / 15.0f;
  SPicture p = blank(kSide, kSide, 0xFF505050u);
  const auto px = [](float units) { return kSide / 2.0f + units * kUnit; };
  const auto py = [](float units) { return kSide / 2.0f - units * kUnit; };
  const float bars[2][2] = {{-1.92f, -2.62f}, {-3.55f, -4.25f}};
  for (const auto& bar : bars) {
    fill(p, 0xFF24303Cu,
         [&](float x, float y) { return inRoundedRect(x, y, px(-7.38f), py(bar[0]), px(-3.05f), py(bar[1]), 9); });
  }
  keyCap(p, px(-7.42f), py(-2.0f), px(-6.37f), py(-2.54f), "Enter", 10);
  keyCap(p, px(-7.3f), py(-3.63f), px(-6.36f), py(-4.17f), "Esc", 12);
  text(p, "Back", px(-5.05f), py(-3.9f), 16, 0xFFFFFFFFu, 1, 0xFF000000u);
  return p;
}

SPicture menuPanel() {
  // The kit's panel, drawn 16 by 16 menu units behind the statistics, the
  // options, the credits, the fishing tips and the dialogs' messages. Their
  // texts centre on a point a tenth of the panel's width right of its
  // middle and their titles start left of it, so the panel's left fifth is
  // a band of its own: the blue rest, where the texts stand, is the panel
  // they are centred on.
  constexpr int32_t kSide = 256;
  constexpr float kBand = 0.2f * kSide;
  SPicture p = blank(kSide, kSide, 0xFF305070u);
  fill(p, 0xFF1A2C40u, [](float x, float) { return x < kBand; });
  fill(p, 0xFFD8B048u, [](float x, float) { return x >= kBand && x < kBand + 2.0f; });
  for (int32_t i = 0; i < 4; ++i) {
    fish(p, kBand / 2.0f, 40.0f + 58.0f * static_cast<float>(i), 18.0f, 7.0f, 0xFF2E4A64u);
  }
  return p;
}

SPicture speedometerDial(bool eighty) {
  constexpr int32_t kSide = 256;
  constexpr float kTexel = kSide / 128.0f;
  SPicture p = blank(kSide, kSide, 0x00000000u);
  // The dial's rectangle is texels 0-122 by 0-123 of 128; its middle is
  // where the needle turns.
  const float cx = 61.0f * kTexel, cy = 61.5f * kTexel;
  const float radius = 60.0f * kTexel;
  const uint32_t face = eighty ? 0xFF503830u : 0xFF303850u;
  fill(p, 0xFFD8DCE4u, [&](float x, float y) { return std::hypot(x - cx, y - cy) < radius; });
  fill(p, face, [&](float x, float y) { return std::hypot(x - cx, y - cy) < radius - 2.5f * kTexel; });
  const float offset = eighty ? 40.0f : 30.0f;
  const int32_t top = eighty ? 80 : 60;
  const int32_t numbered = eighty ? 20 : 10;
  constexpr float kDegrees = 0.017453292f;
  for (int32_t mph = 0; mph <= top; mph += 5) {
    // Degrees clockwise from up, as the needle turns.
    const float angle = (4.0f * static_cast<float>(mph) - 4.0f * offset) * kDegrees;
    const float ux = std::sin(angle), uy = -std::cos(angle);
    const bool major = mph % 10 == 0;
    const float outer = radius - 4.0f * kTexel;
    const float inner = outer - (major ? 10.0f : 5.0f) * kTexel;
    const float half = (major ? 1.3f : 0.8f) * kTexel;
    const std::vector<std::pair<float, float>> mark = {
        {cx + ux * inner - uy * half, cy + uy * inner + ux * half},
        {cx + ux * outer - uy * half, cy + uy * outer + ux * half},
        {cx + ux * outer + uy * half, cy + uy * outer - ux * half},
        {cx + ux * inner + uy * half, cy + uy * inner - ux * half}};
    fill(p, 0xFFF4F4F4u, [&](float x, float y) { return inPolygon(mark, x, y); });
    if (mph % numbered == 0) {
      const float at = inner - 9.0f * kTexel;
      text(p, std::to_string(mph).c_str(), cx + ux * at, cy + uy * at, static_cast<int32_t>(10 * kTexel),
           0xFFFFFFFFu);
    }
  }
  text(p, "MPH", cx, cy + 26.0f * kTexel, static_cast<int32_t>(8 * kTexel), 0xFFB8C0D0u);
  if (!eighty) {
    fill(p, 0xFFF03030u, [&](float x, float y) {
      return x >= 123.0f * kTexel && x < 126.0f * kTexel && y >= 8.0f * kTexel && y < 72.0f * kTexel;
    });
  }
  return p;
}

SPicture legalScreen() {
  SPicture p = blank(512, 512, 0xFF102060u);
  struct SLine {
    const char* words;
    float y;
    int32_t pixels;
  };
  const SLine lines[] = {
      {"ORRINBROOK: VELLICOR", 120.0f, 30},
      {"Copyright Orrinbrook. All rights reserved.", 190.0f, 16},
      {"This game and its software are protected", 240.0f, 16},
      {"by copyright. Copying, hiring, lending or", 264.0f, 16},
      {"showing it in public without permission", 288.0f, 16},
      {"is prohibited.", 312.0f, 16},
      {"Its anglers, lakes and events are fictional.", 360.0f, 16},
      {"Any key or button goes on.", 430.0f, 14},
  };
  fill(p, 0xFFD8B048u, [](float x, float y) { return x >= 96.0f && x < 416.0f && y >= 148.0f && y < 150.0f; });
  for (const SLine& line : lines) text(p, line.words, 256.0f, line.y, line.pixels, 0xFFFFFFFFu);
  return p;
}

std::vector<uint8_t> drawnFile(const std::string& file) {
  if (file == "art\\ui\\speedo_new.tex") return textureFile(speedometerDial(false));
  if (file == "art\\ui\\speedo_new_80.tex") return textureFile(speedometerDial(true));
  if (file == "art\\ui\\loading_arrow.tex") return textureFile(depthArrow());
  if (file == "art\\ui\\WATER_TEMP_TXT_DIFF.tex") return textureFile(waterTemperatureLabel());
  if (file == "art\\MINI_MAPS\\BUOY_MARKER.tex") return textureFile(mapFishMark());
  if (file == "art\\ui\\minimap_fishicon.tex") return textureFile(sonarFish());
  if (file == "art\\equipment\\boat_sil_DIFF.tex") return textureFile(boatFromAbove());
  if (file == "art\\ui\\GPS_NORTH_DIFF.tex") return textureFile(northArrow());
  if (file == "art\\MINI_MAPS\\fish_start.tex") return textureFile(startFlag());
  if (file == "art\\menu\\leftright_arrows_pc.tex") return textureFile(leftRightArrows());
  if (file == "art\\ui\\kwd_scrollArrow.tex") return textureFile(scrollArrow());
  if (file == "art\\ui\\CURSOR_PC.tex") return textureFile(cursor());
  if (file == "art\\ui\\titlelogo.tex") return textureFile(titleLogo());
  if (file == "art\\world\\kwdlogo_diff.tex") return textureFile(retailerLogo());
  if (file == "art\\ui\\trophyintrohud_pc.tex") return textureFile(menuHints());
  if (file == "art\\ui\\trophyRoomTitle.tex") return textureFile(trophyRoomTitle());
  if (file == "art\\ui\\trophyHUD_pc.tex") return textureFile(trophyOverviewKeys());
  if (file == "art\\ui\\trophyHUDZoomed_pc.tex") return textureFile(trophyCloseUpKeys());
  if (file == "art\\ui\\TROPHYARROW_pc.tex") return textureFile(trophyArrows(0xFFF0F0F0u));
  if (file == "art\\ui\\TROPHYARROWHIGH_pc.tex") return textureFile(trophyArrows(0xFFF4D46Cu));
  if (file == "art\\ui\\GARAGEARROW_pc.tex") return textureFile(garageArrowStrip());
  if (file == "art\\ui\\kwd_boatGarage.tex") return textureFile(garageCard());
  if (file == "art\\ui\\MENU_GARAGE_BG_DIFF.tex") return textureFile(boatShopBackground());
  if (file == "art\\ui\\MENU_GARAGE_SELECTIONARM_DIFF.tex") return textureFile(boatShopArm());
  if (file == "art\\ui\\kwd_equipment_pc.tex") return textureFile(equipmentPedestal());
  if (file == "art\\ui\\kwd_statistics.tex") return textureFile(menuPanel());
  return {};
}

}  // namespace drawn_art
