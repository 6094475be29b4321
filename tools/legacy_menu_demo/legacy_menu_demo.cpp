// A small window that shows the legacy menu kit at work: a CMenuList of
// items (texts, an on/off toggle, a slider, a choice from a table) inside a
// CMenuFrame. Up and down move the selection, left and right (or Enter)
// change the selected item's value, Escape closes the window. Each change is
// printed on stdout.
//
// It writes the fonts and the kit's textures into a scratch folder and runs
// there. Under X (or Xvfb):
//   SDL_VIDEODRIVER=x11 build/tools/legacy_menu_demo/legacy_menu_demo
// Options: --frames N closes after N frames; --keys SEQ presses keys before
// the first frames, one a frame (u d l r e: up, down, left, right, Enter).

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench_graphics.h"
#include "font_content.h"
#include "hud/legacy_menu_item.h"
#include "hud/legacy_menu_lists.h"
#include "legacy_menu_textures.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "services/engine_services.h"
#include "ui/menu_text.h"

namespace {

constexpr int32_t kWidth = 800;
constexpr int32_t kHeight = 600;

bool writeFile(std::string name, const void* bytes, size_t size) {
  for (char& c : name) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(name).parent_path());
  FILE* out = std::fopen(name.c_str(), "wb");
  if (out == nullptr) return false;
  const bool ok = std::fwrite(bytes, 1, size, out) == size;
  return std::fclose(out) == 0 && ok;
}

// The text font and the kit's textures, loose in the working folder.
bool writeAssets(std::string& error) {
  std::vector<SBuiltFont> fonts;
  if (!buildGameFonts(&fonts, error)) return false;
  for (const SBuiltFont& font : fonts) {
    if (!writeFile(font.file, font.description.data(), font.description.size())) return false;
    for (const SBuiltFontPage& page : font.pages) {
      if (!writeFile(page.file, page.bytes.data(), page.bytes.size())) return false;
    }
  }
  for (const auto& [name, bytes] : legacyMenuTextures()) {
    if (!writeFile(name, bytes.data(), bytes.size())) return false;
  }
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    if (!writeFile(file.name, file.bytes.data(), file.bytes.size())) return false;
  }
  return true;
}

int32_t keyOf(char c) {
  switch (c) {
    case 'u':
      return kLegacyKeyUp;
    case 'd':
      return kLegacyKeyDown;
    case 'l':
      return kLegacyKeyLeft;
    case 'r':
      return kLegacyKeyRight;
    case 'e':
      return kLegacyKeyEnter;
    default:
      return -1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  installEngineServices();
  int32_t frameLimit = -1;
  std::string keys;
  for (int32_t i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--frames") == 0) frameLimit = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--keys") == 0) keys = argv[i + 1];
  }
  char folder[] = "/tmp/legacy_menu_demo.XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) return 1;
  std::string assetError;
  if (!writeAssets(assetError)) {
    std::fprintf(stderr, "can't write the fonts and textures: %s\n", assetError.c_str());
    return 1;
  }
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  setTextureRecoveryHook(makeMissingTexture);
  CMini3D::allocTextureCache(64);
  CMini3D::cacheStockTextures();
  CBitFont font;
  if (!font.load("ui\\font_text.fnt")) {
    std::fprintf(stderr, "can't load ui\\font_text.fnt\n");
    return 1;
  }
  font.createTexture();
  setMenuFont(3, &font);
  reloadLegacyMenuTextures();

  // The bound values the items edit.
  uint32_t optionBits = 0;
  float volume = 0.5f;
  int32_t difficulty = 1;

  CMenuFrame frame;
  frame.setRect(220.0f, 170.0f, 360.0f, 260.0f);
  frame.setColour2(0xE0183048u);

  CTextItem title;
  title.setText("Legacy menu kit", 0);
  title.setColour1(0xFFFFD060u);
  title.setSize(300.0f, 24.0f);
  CTextItem start;
  start.setText("Start", 0);
  start.active = 1;
  start.setSize(300.0f, 24.0f);
  CTextToggle sound;
  sound.setTexts("Sound off", "Sound on");
  sound.bindBit(&optionBits, 1u << 4);
  sound.setSize(300.0f, 24.0f);
  CSliderWithText slider;
  slider.bind(kMenuDataFloat, &volume);
  slider.step = 0.05f;
  slider.setSize(200.0f, 24.0f);
  CEnumeratedTextItem level;
  level.bind(kMenuDataInt, &difficulty);
  level.setSize(300.0f, 24.0f);
  level.addPair("Easy", 0);
  level.addPair("Normal", 1);
  level.addPair("Hard", 2);
  level.setTexts("Difficulty", "", true);
  level.refreshText();
  CTextItem quit;
  quit.setText("Quit", 0);
  quit.active = 1;
  quit.setSize(300.0f, 24.0f);

  CMenuList list;
  list.setRect(250.0f, 200.0f, 300.0f, 220.0f);
  for (CMenuItem* item : std::initializer_list<CMenuItem*>{&title, &start, &sound, &slider, &level, &quit}) {
    list.addItem(item);
  }
  list.setSelection(1);
  list.layout();
  // The toggle ends at its x: it sits right-aligned on the list's edge.
  sound.setPosition(550.0f, sound.y);

  const char* names[6] = {"title", "Start", "Sound", "Volume", "Difficulty", "Quit"};
  int32_t shownSelection = -1;
  clearKeys();
  for (int32_t frameNumber = 0; frameLimit < 0 || frameNumber < frameLimit; ++frameNumber) {
    pumpMessages();
    if (legacyKeyPressed(kKeyEscape) || quitRequested != 0) break;
    if (static_cast<size_t>(frameNumber) < keys.size()) {
      const int32_t key = keyOf(keys[static_cast<size_t>(frameNumber)]);
      if (key >= 0) pressKey(key);
    }
    list.processInput();
    if (list.getSelection() != shownSelection || list.wasChanged()) {
      shownSelection = list.getSelection();
      std::printf("selected %s; sound %s, volume %.2f, difficulty %d\n", names[shownSelection],
                  (optionBits & 0x10) != 0 ? "on" : "off", static_cast<double>(volume), difficulty);
      std::fflush(stdout);
    }
    CMini3D::beginScene();
    CMini3D::setViewport(0, 0, kWidth, kHeight);
    CMini3D::clearWithColour(1 | 2, 0xFF305868);
    frame.draw(false);
    list.draw(true);
    CBitFont::flushAll();
    CMini3D::endScene();
    CMini3D::flip();
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CMini3D::shutdown();
  shutdownMainWindow();
  std::filesystem::remove_all(folder);
  return 0;
}
