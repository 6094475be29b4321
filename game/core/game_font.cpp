/*
 * Queues text draws until flush moves them to lastFlushed, replacing the previous batch.
 */
#include "core/game_font.h"

#include <cstring>

bool CBitFont::load(const char* name) {
  fileName = name;
  return true;
}

void CBitFont::flush() {
  lastFlushed.swap(queued);
  queued.clear();
}

int32_t CBitFont::getTextWidth(const char* text) {
  // Four bytes at scale 1.5 give 40 * 1.5 = 60.
  return static_cast<int32_t>(static_cast<float>(strlen(text) * 10) * m_scale);
}

void CBitFont::drawText(int32_t x, int32_t y, const char* text, uint32_t color, uint32_t shadowColor) {
  queued.push_back({x, y, text, color});
}
