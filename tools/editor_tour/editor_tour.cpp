// A walk through the editor tools as a new user meets them: a warning, a
// text entry, a yes/no/cancel bar, integer entry, a 200-item pick list and
// the file browser, each driven by keys and mouse clicks pushed into SDL's
// queue as the devices would deliver them, with a screenshot (PPM) after
// each step. Text is drawn with a font of solid blocks, so words show as bars.
// Screenshots wait one frame after a window opens: the frame lock that saves
// the screen behind it makes the next present show the picture before it.
//
// Run under Xvfb at 1024 x 768, e.g.
//   xvfb-run -s "-screen 0 1024x768x24" build/tools/editor_tour/editor_tour out
// (SDL_VIDEODRIVER=offscreen works too). Pass "fullscreen" as a second
// argument for the editor's full-screen behaviour (drawn confirmations, the
// software pointer).

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "font_writer.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/texture_cache.h"
#include "render_fixtures/stock_content.h"
#include "render_fixtures/texture_writer.h"
#include "sys/d3d9/gl_device.h"
#include "sys/win32/window_events.h"
#include "tools/editor_tools.h"
#include "tools/file_browser.h"
#include "tools/pick_list.h"

namespace {

std::string g_out;
int32_t g_shot = 0;
std::deque<std::function<void()>> g_script;

void screenshot(const char* what) {
  char name[256];
  std::snprintf(name, sizeof(name), "%s/%02d_%s.ppm", g_out.c_str(), ++g_shot, what);
  FILE* file = std::fopen(name, "wb");
  if (file == nullptr) return;
  std::fprintf(file, "P6\n%d %d\n255\n", screenWidth, screenHeight);
  for (int32_t y = 0; y < screenHeight; ++y) {
    for (int32_t x = 0; x < screenWidth; ++x) {
      uint32_t c = 0;
      readPresentedPixel(g_mainWindowHandle, x, y, &c);
      const unsigned char rgb[3] = {static_cast<unsigned char>(c >> 16),
                                    static_cast<unsigned char>(c >> 8), static_cast<unsigned char>(c)};
      std::fwrite(rgb, 1, 3, file);
    }
  }
  std::fclose(file);
  std::printf("screenshot %s\n", name);
}

void step(int32_t) {
  if (g_script.empty()) {
    pushSyntheticQuit();
    return;
  }
  auto next = g_script.front();
  g_script.pop_front();
  if (next) next();
}

void key(int32_t scancode) {
  pushSyntheticKey(g_mainWindowHandle, scancode, true);
  pushSyntheticKey(g_mainWindowHandle, scancode, false);
}
void type(const char* text) { pushSyntheticText(g_mainWindowHandle, text); }

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// Stock textures and a block font: every printable character a 7 x 12 block.
void writeContent() {
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    std::string path = file.name;
    for (char& c : path) c = c == '\\' ? '/' : c;
    writeFile(path, file.bytes);
  }
  render_fixtures::CTextureWriter writer;
  writer.file({3, 64, 64, 0, 0, 0, 0}, std::vector<uint8_t>(64 * 64 * 4, 0xFF));
  writeFile("art/blocks.tex", writer.bytes);
  font_writer::SFontHeader h;
  h.height = 12;
  h.lineGap = 3;
  h.spacing = 1;
  h.tallestGlyph = 12;
  h.widestGlyph = 7;
  std::vector<font_writer::SGlyphLine> glyphs;
  for (int32_t c = 33; c < 127; ++c) {
    const char s[2] = {static_cast<char>(c), 0};
    glyphs.push_back(font_writer::glyphFor(s, 0, 0, 7, c == 'j' || c == 'g' || c == 'y' ? 12 : 9,
                                           c == 'j' || c == 'g' || c == 'y' ? 0 : 0));
  }
  std::filesystem::create_directories("data");
  font_writer::writeFontFile("data/blocks.fnt", font_writer::fontVersion3(h, glyphs));
  std::filesystem::create_directories("lake/sub");
  writeFile("lake/a.lvl", {'1'});
  writeFile("lake/b.lvl", {'2', '2'});
  writeFile("lake/sub/c.lvl", {'3'});
  invalidateDiskPathCache();
}

}  // namespace

int main(int argc, char** argv) {
  g_out = std::filesystem::absolute(argc > 1 ? argv[1] : "editor_tour_shots").string();
  const bool fullScreen = argc > 2 && std::string(argv[2]) == "fullscreen";
  std::filesystem::create_directories(g_out);
  const std::filesystem::path work = std::filesystem::temp_directory_path() / "vellicor_editor_tour";
  std::filesystem::create_directories(work);
  std::filesystem::current_path(work);
  writeContent();

  CMini3D::resetRenderState();
  CMini3D::init();
  displayMode = 1;
  gameResolutionWidth = 1024;
  gameResolutionHeight = 768;
  createMainWindow();
  String error;
  if (!CMini3D::startGraphics(&error)) {
    std::fprintf(stderr, "no graphics: %s\n", error.c_str());
    return 1;
  }
  setPresentCapture(true);
  CMini3D::allocTextureCache(32);
  CMini3D::cacheStockTextures();
  CBitFont font;
  font.load("blocks.fnt");
  font.createTexture();
  font.setSpaceWidth(7);
  CBitFont::setDefaultFont(&font);
  if (fullScreen) displayMode = 0;
  g_toolQuietMode = 0;
  setEditorFrameHook(step);
  CMini3D::beginScene();
  CMini3D::clearWithColour(1 | 2, 0xFF305070);
  CMini3D::endScene();
  CMini3D::flip();

  g_script = {nullptr, [] { screenshot("warning"); key(kScancodeReturn); }};
  CEditorTools::showWarning("The lake has no water level set.");

  char name[64] = "Bass Lake";
  g_script = {nullptr, [] { screenshot("text_entry_start"); type("Pike Pond"); },
              [] { screenshot("text_entry_typed"); key(kScancodeReturn); }};
  const int32_t entered = CEditorTools::inputString("Lake name", name, 30, 1, false);
  std::printf("text entry: %d \"%s\"\n", entered, name);

  g_script = {nullptr, [] { screenshot("yes_no_cancel"); type("n"); }};
  const int32_t answer = CEditorTools::askYesAllNoCancel("Save the changes to %s?", name);
  std::printf("yes/all/no/cancel: %d\n", answer);

  int32_t count = 3;
  g_toolQuietMode = 1;  // the refusal is logged; the entry is asked again
  g_script = {[] { type("0"); key(kScancodeReturn); },
              [] { screenshot("integer_again"); type("7"); key(kScancodeReturn); }};
  const int32_t took = CEditorTools::enterInt("Fish per school", &count, true, 1, 10, 1);
  g_toolQuietMode = 0;
  std::printf("integer: %d %d\n", took, count);

  CPickList list;
  for (int32_t i = 0; i < 200; ++i) list.addf("lure %03d\t%d g", i, 5 + i % 40);
  g_script = {nullptr, [] { screenshot("pick_list"); type("lure"); },
              [] { key(kScancodeDown); },
              [] { screenshot("pick_list_moved"); key(kScancodeReturn); }, nullptr};
  std::printf("pick list: %d\n", list.run("Choose a lure", 0, 0));

  char path[kMaxPath] = {};
  g_script = {nullptr, [] { screenshot("browser"); key(kScancodeDown); }, [] { key(kScancodeDown); },
              [] { key(kScancodeDown); }, [] { key(kScancodeReturn); }, nullptr,
              [] { screenshot("browser_subfolder"); key(kScancodeReturn); }, nullptr};
  const int32_t browsed = CEditorTools::browseFile("Open a lake", "*.lvl", path, sizeof(path), 0);
  std::printf("browser: %d %s\n", browsed, path);

  setEditorFrameHook(nullptr);
  CBitFont::setDefaultFont(nullptr);
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CMini3D::shutdown();
  shutdownMainWindow();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(work);
  return 0;
}
