/*
 * Builds the save folder's path from environment variables alone, without touching the disk; a
 * failure leaves an empty string in a usable buffer.
 */
#include "sys/win32/saved_games_folder.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kGameFolder = "KWD Vellicor";

bool isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

}  // namespace

bool getSavedGamesFolder(char* out, int32_t size) {
  if (out == nullptr || size <= 0) return false;
  out[0] = 0;
  int written;
  // The XDG rules ignore a relative data home.
  const char* dataHome = getenv("XDG_DATA_HOME");
  if (isAbsolute(dataHome)) {
    written = snprintf(out, static_cast<size_t>(size), "%s/%s", dataHome, kGameFolder);
  } else {
    const char* home = getenv("HOME");
    if (!isAbsolute(home)) return false;
    written = snprintf(out, static_cast<size_t>(size), "%s/.local/share/%s", home, kGameFolder);
  }
  // snprintf returns the full length without the terminator, so written == size is already a cut
  // path: "/data/KWD Vellicor" has 18 characters and needs a size of 19.
  if (written < 0 || written >= size) {
    out[0] = 0;
    return false;
  }
  return true;
}
