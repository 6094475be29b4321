#include "platform/renderer_table.h"

#include <cstring>

SRendererTable g_rendererTable = {};
int32_t g_renderColorFormat = 32;
SViewportRect g_viewportRect = {0, 0, 0, 0};

const void* rendererEntry(int32_t n) {
  if (n < 0 || n >= kRendererEntryCount) {
    return nullptr;
  }
  // The table is a record of pointers in entry order (checked in the header).
  const void* entry = nullptr;
  std::memcpy(&entry, reinterpret_cast<const char*>(&g_rendererTable) + n * sizeof(void*),
              sizeof(void*));
  return entry;
}
