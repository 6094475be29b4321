// The developer's frame meters (CGame::drawFrameStatistics).

#include <cstdio>

#include "core/frame_platform.h"
#include "core/game.h"
#include "core/game_font.h"

bool gShowFrameStats = false;
bool gFrameRateSpikeMode = false;

namespace {

constexpr uint32_t kBlack = 0xFF000000u;
// A green dark enough for the white words drawn over the fill to reach the
// 3:1 a text needs to be read (a brighter 0x00B000 gives them 2.9:1).
constexpr uint32_t kGreen = 0xFF008000u;
constexpr uint32_t kRed = 0xFFB00000u;

void drawMeter(int32_t x, int32_t y, int32_t width, int32_t height, float value, float fullScale) {
  IFramePlatform& platform = framePlatform();
  platform.fillRect(x, y, x + width - 1, y + height - 1, kBlack);
  // Not limited to the width: an overfull meter runs past its right edge.
  const int32_t fill = static_cast<int32_t>(static_cast<float>(width) * value / fullScale);
  platform.fillRect(x, y, x + fill - 1, y + height - 1, value < fullScale ? kGreen : kRed);
  platform.outlineRect(x, y, x + width - 1, y + height - 1, kBlack);
}

}  // namespace

void CGame::drawFrameStatistics() {
  if (!gShowFrameStats || gDebugFont == nullptr) return;
  IFramePlatform& platform = framePlatform();
  int32_t left = 0;
  int32_t top = 0;
  int32_t lastColumn = 0;
  platform.viewportBounds(left, top, lastColumn);
  const int32_t width = (lastColumn - left) / 3;
  const int32_t h = static_cast<int32_t>(static_cast<float>(gDebugFont->getLineHeight()) * gDebugFont->getScale());
  const int32_t barHeight = h + 4;
  const int32_t rowStep = h + 7;
  gDebugFont->setScale(1.3f);
  const int32_t x = left + 5;
  int32_t y = top + 5;
  int32_t vertices = 0;
  int32_t polygons = 0;
  platform.frameCounts(vertices, polygons);
  const float step = clampedStep;
  char text[128];
  // A zero step has no frame rate; it prints as 0.00.
  snprintf(text, sizeof text, "Time: %.1fms (%.2f FPS)", static_cast<double>(step) * 1000.0,
           step > 0.0f ? 1.0 / static_cast<double>(step) : 0.0);
  const struct {
    float value;
    float fullScale;
  } rows[3] = {{step, 0.033783782f}, {static_cast<float>(vertices), 700000.0f}, {static_cast<float>(polygons), 350000.0f}};
  for (int32_t row = 0; row < 3; ++row) {
    drawMeter(x, y, width, barHeight, rows[row].value, rows[row].fullScale);
    if (row == 1) snprintf(text, sizeof text, "Vert: %d", vertices);
    if (row == 2) snprintf(text, sizeof text, "Poly: %d", polygons);
    gDebugFont->drawText(x + 2, y + 1, text, 0xFFFFFFFFu, kBlack);
    y += rowStep;
  }
}
