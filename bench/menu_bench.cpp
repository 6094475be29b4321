// The menu kit on the OpenGL device (SDL's offscreen driver on Mesa when run
// headless): microseconds per 1,000 characters through the menu's drawText
// and draw calls per frame, beside the bit font's own queued printing of the
// same text in the same run; milliseconds to wrap a 40 KB text into a text
// window; milliseconds per frame (input, update, draw; the present not
// counted) of a
// nine-button window, an options window, a text window and a 12-item
// carousel. A plain program that prints a table. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_menu

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "font_writer.h"
#include "platform/main_window.h"
#include "platform/renderer_table.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render/texture_entry.h"
#include "render_fixtures/stock_content.h"
#include "ui/menu_carousel.h"
#include "ui/menu_text.h"
#include "ui/option_items.h"
#include "ui/textured_ui.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 120;
constexpr int32_t kLines = 20;
constexpr int32_t kLineLength = 50;
constexpr int32_t kPageSide = 256;
// Depth at which the menu text and trees are drawn; it has to stay between the clip planes that
// placeCamera sets, 1 and 1000.
constexpr float kPlane = 20.0f;

int32_t (*g_realQuadList)(const CVertexDescription*, const void*, int32_t, uint32_t) = nullptr;
int64_t g_drawCalls = 0;

// Stands in for the renderer table's quad entry and passes arguments and result through unchanged.
// Only draws that go through that entry are counted.
int32_t countingQuadList(const CVertexDescription* description, const void* vertices, int32_t count,
                         uint32_t flags) {
  ++g_drawCalls;
  return g_realQuadList(description, vertices, count, flags);
}

bool writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  // Content names may use backslashes: "ui\\a.tga" becomes "ui/a.tga", so that the parent folder
  // can be split off and created.
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return true;
}

// A fixed-width font of printable ASCII (8 x 12 cells) and the stock
// textures, in the working folder.
bool writeBenchContent() {
  std::vector<font_writer::SGlyphLine> glyphs;
  // The loop ends safely even where char is signed: '~' is 126, so the last increment gives 127.
  // The space is left out and gets no glyph.
  for (char c = '!'; c <= '~'; ++c) {
    const char key[2] = {c, 0};
    const int32_t i = c - '!';
    // Sixteen glyphs to a row, with one pixel between the 8 x 12 cells. 'A' has i = 32, so it
    // lands in column 0 of row 2, at (0, 26). The 94 glyphs end at x 143 and y 77, well inside a
    // 256-pixel page.
    glyphs.push_back(font_writer::glyphFor(key, i % 16 * 9, i / 16 * 13, 8, 12));
  }
  font_writer::SFontHeader header;
  header.spacing = 1;
  header.height = 12;
  header.lineGap = 4;
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    if (!writeFile(file.name, file.bytes)) return false;
  }
  std::filesystem::create_directories("data");
  invalidateDiskPathCache();
  return font_writer::writeFontFile("data/bench.fnt", font_writer::fontVersion3(header, glyphs));
}

// Fills one 256 x 256 image, 262,144 bytes, with a single colour and enters it in the texture
// cache under ref. lastMip stays 0 from the zeroed entry, so there is one level only.
void flatTexture(STextureRef* ref, uint32_t colour) {
  const size_t bytes = static_cast<size_t>(kPageSide) * kPageSide * 4;
  auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
  for (size_t i = 0; i < bytes; i += 4) std::memcpy(pixels + i, &colour, 4);
  STextureEntry image = {};
  image.format = 3;
  image.width = kPageSide;
  image.height = kPageSide;
  image.pixels = pixels;
  CMini3D::setTextureFromMemory(ref, &image);
}

void linkKit() {
  GenericTexturedUI::SKitTemplates& t = GenericTexturedUI::kitTemplates();
  STextureRef* refs[] = {&t.menu3Buttons, &t.menu4Buttons, &t.menu6Buttons, &t.menu6ButtonsAlt,
                         &t.button,       &t.buttonHighlight, &t.header,   &t.panel,
                         &t.leftRightArrows, &t.minimapArrow, &t.logo,    &t.scrollArrow,
                         &t.headerLine,   &t.dialogBackground, &t.sliderBar, &t.sliderButton};
  uint32_t colour = 0xFF203040u;
  for (STextureRef* ref : refs) {
    // Only a template without a cached texture gets a flat one. The colour advances either way, so
    // a template's colour does not depend on which others were found. Fifteen steps from the first
    // colour never carry into the alpha byte.
    if (CMini3D::findTextureEntry(ref) == nullptr) flatTexture(ref, colour);
    colour += 0x00081018u;
  }
}

// Puts the camera at the origin with identity axes, so the coordinates given to the draw calls are
// already relative to the camera.
void placeCamera() {
  const float position[3] = {0.0f, 0.0f, 0.0f};
  const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CMini3D::setClipPlanes(1.0f, 1000.0f);
  CMini3D::setFieldOfView(1.0f, 0);
  CMini3D::setCameraPosition(position);
  CMini3D::setViewMatrix(orientation);
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  CMini3D::setMatrixTranslationFromCamera(origin);
}

struct SFrameResult {
  double msPerFrame;
  double drawCallsPerFrame;
};

// kFrames frames of body between a cleared scene and the present; the time
// runs from the body to the end of the scene (which flushes the font
// queues), the present not counted.
SFrameResult timeFrames(const std::function<void()>& body) {
  // The counter runs on through all workloads and is never reset, so a run's calls are the
  // difference from this starting value.
  const int64_t calls = g_drawCalls;
  double seconds = 0.0;
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    placeCamera();
    const auto start = std::chrono::steady_clock::now();
    body();
    CMini3D::endScene();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  }
  return {seconds * 1000.0 / kFrames, static_cast<double>(g_drawCalls - calls) / kFrames};
}

std::vector<std::string> benchLines() {
  std::vector<std::string> lines;
  for (int32_t l = 0; l < kLines; ++l) {
    std::string line;
    for (int32_t i = 0; i < kLineLength; ++i) line += static_cast<char>('!' + (l * 7 + i * 13) % 94);
    lines.push_back(line);
  }
  return lines;
}

// Builds words of 3 to 9 equal letters, "aaa bbbb ccccc" and so on, with a newline after each
// fortieth word. The size is tested before a word is added, so the text ends at 40,000 bytes or up
// to 9 more.
std::string fortyKilobytes() {
  std::string text;
  int32_t word = 0;
  while (text.size() < 40000) {
    text += std::string(3 + word % 7, static_cast<char>('a' + word % 26));
    text += (++word % 40 == 0) ? "\n" : " ";
  }
  return text;
}

// A carousel card: one textured quad where the circle puts it.
class CBenchCard : public MenuCarouselItem {
 public:
  using MenuCarouselItem::MenuCarouselItem;
  void draw(float x, float y, float z, float s) override {
    CMini3D::selectTexture(&GenericTexturedUI::kitTemplates().panel, 0);
    // The quad is 3 x 4 units at scale 1; starting half of that before x and y centres the card on
    // the given point.
    drawQuad(x - 1.5f * s, y - 2.0f * s, z, 3.0f * s, 4.0f * s, 0xFFFFFFFFu, true);
  }
  void drawInfo(float x, float y, float z, float s) override {
    drawText(x - 6.0f * s, y + 6.0f * s, z, s, 0xFFFFFFFFu, "Spinnerbait, 3/8 oz", 0, 1, 2);
  }
};

// One menu frame of a tree: input from the focused element up, the update,
// the draw on the plane.
SFrameResult timeTree(CUIContainer& root) {
  return timeFrames([&] {
    uiDispatchInput(&root, nullptr);
    // A fixed step instead of measured time gives each run the same animation: 120 frames cover 2
    // seconds of menu time.
    root.update(1.0f / 60.0f);
    root.draw(0.0f, 0.0f, kPlane, 1.0f);
  });
}

}  // namespace

int main() {
  char folder[] = "/tmp/vellicor_bench_menu.XXXXXX";
  // The order matters: mkdtemp fills in the array in place, chdir enters the new folder, and only
  // then are files written by relative path. If either of the first two fails, nothing is written
  // to the caller's folder.
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0 || !writeBenchContent()) {
    std::fprintf(stderr, "no working folder\n");
    return 1;
  }
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::allocTextureCache(64);
  CMini3D::cacheStockTextures();
  STextureRef page = {};
  page.setName("bench.tga");
  flatTexture(&page, 0xFFFFFFFFu);
  linkKit();
  // The real entry must be saved before the next line replaces it. Saved afterwards, it would be
  // the counter itself, which would then call itself without end.
  g_realQuadList = g_rendererTable.APIDLLquadList;
  g_rendererTable.APIDLLquadList = countingQuadList;

  const std::vector<std::string> lines = benchLines();
  SFrameResult empty = {}, menuText = {}, fontText = {}, nine = {}, options = {}, textWindow = {}, carousel = {};
  double wrapMs = 0.0;
  {
    // The enclosing block ends the life of the font and the menu trees before the texture cache
    // and the device are shut down.
    CBitFont font;
    font.load("bench.fnt");
    font.createTexture();
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &font);

    // An empty body gives the cost of the frame itself, which is later taken off the two text
    // rows.
    empty = timeFrames([] {});
    menuText = timeFrames([&] {
      for (int32_t l = 0; l < kLines; ++l) {
        drawText(-9.0f, 6.0f - 0.5f * l, kPlane, 0.6f, 0xFFFFFFFFu, lines[l].c_str(), 0, 1, 2);
      }
    });
    fontText = timeFrames([&] {
      // Rows are 16 pixels apart, the font's height of 12 plus its line gap of 4, so the last one
      // starts at y = 308.
      for (int32_t l = 0; l < kLines; ++l) font.print(lines[l].c_str(), 4, 4 + 16 * l, 0xFFFFFFFF);
    });

    {
      CUIContainer root(nullptr);
      auto* window = new GenericTexturedUI::Window(&root);
      window->setTitle("Main Menu");
      window->open = 1;
      const char* labels[] = {"Quick Fish", "Career", "Tournament", "Options", "Statistics",
                              "Leaderboard", "Credits", "KWD Store", "Quit"};
      GenericTexturedUI::Button* first = nullptr;
      for (int32_t i = 0; i < 9; ++i) {
        // Buttons are 76.8 units apart, so the ninth sits at 614.4.
        auto* button = new GenericTexturedUI::Button(window, 0, 64 * (1.2f * i), labels[i]);
        if (i == 7) button->logoInLabel = 1;
        if (first == nullptr) first = button;
      }
      root.setFocus(first);
      nine = timeTree(root);
    }
    {
      CUIContainer root(nullptr);
      auto* window = new GenericTexturedUI::BlankWindow(&root);
      window->setTitle("Options");
      window->open = 1;
      uint8_t changed = 0;
      CUISlider* music = new CUISlider(window, 64, 64 * 4, 64 * 8, 64, 0.0f, "Music Volume");
      new CUISlider(window, 64, 64 * 5, 64 * 8, 64, 0.0f, "Sound Volume");
      new CUISlider(window, 64, 64 * 6, 64 * 8, 64, 0.0f, "Brightness");
      new CUIOnOffOption(window, 64, 64 * 7, "Invert Aim");
      for (CUIElement* e = window->firstChild; e != nullptr; e = e->nextSibling) {
        // The cast is unchecked, so each child of this window has to be a CUIOptionItem. All the
        // items share the one flag byte, which has to outlive the timed frames.
        static_cast<CUIOptionItem*>(e)->setChangedFlag(&changed);
      }
      root.setFocus(music);
      options = timeTree(root);
    }
    // Built before the clock starts, so that making the text does not count as wrapping time.
    const std::string big = fortyKilobytes();
    {
      CUIContainer root(nullptr);
      auto* window = new GenericTexturedUI::TextWindow(&root, 0);
      window->open = 1;
      constexpr int32_t kWraps = 20;
      const auto start = std::chrono::steady_clock::now();
      // Setting the same text 20 times evens out the timing, and the last call leaves the window
      // filled for the frame run below.
      for (int32_t i = 0; i < kWraps; ++i) window->setText(big.c_str());
      wrapMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() /
               kWraps;
      root.setFocus(window);
      textWindow = timeTree(root);
    }
    {
      CUIContainer root(nullptr);
      auto* ring = new MenuCarousel(&root);
      for (int32_t i = 0; i < 12; ++i) new CBenchCard(ring);
      STextureRef pedestal = {};
      pedestal.setName("ui\\kwd_equipment_pc.tga");
      flatTexture(&pedestal, 0xFF808080u);
      String error;
      CStrList errors;
      // Called once the twelve cards and the pedestal texture are in place, and before the ring is
      // opened and timed.
      ring->cacheResources(error, errors);
      ring->open = 1;
      ring->index = 5;
      root.setFocus(ring);
      carousel = timeTree(root);
    }
    // The slots were given the address of a local font, so they are cleared before it goes out of
    // scope.
    for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
  }
  // The real entry goes back before the shutdown calls, and textures are freed while the device is
  // still open.
  g_rendererTable.APIDLLquadList = g_realQuadList;
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  // The path is absolute, so it still resolves although the process is standing in that folder.
  std::filesystem::remove_all(folder);

  // Twenty lines of 50 make 1,000 characters. A text frame that takes 0.5 ms longer than the empty
  // one therefore prints as 500.0 us per 1,000 characters.
  const double characters = static_cast<double>(kLines) * kLineLength;
  std::printf("Menu text, %d frames of %d lines of %d characters (%dx%d)\n", kFrames, kLines, kLineLength,
              kWidth, kHeight);
  std::printf("  %-34s %16s %16s\n", "", "us / 1000 chars", "draw calls/frame");
  // Each row less an empty frame of the same run.
  std::printf("  %-34s %16.1f %16.1f\n", "drawText (one quad per character)",
              (menuText.msPerFrame - empty.msPerFrame) * 1000.0 / characters * 1000.0,
              menuText.drawCallsPerFrame);
  std::printf("  %-34s %16.1f %16.1f\n", "CBitFont::print (queued)",
              (fontText.msPerFrame - empty.msPerFrame) * 1000.0 / characters * 1000.0,
              fontText.drawCallsPerFrame);
  std::printf("  %-34s %16.3f ms\n", "empty frame", empty.msPerFrame);
  // The timed string is out of scope here; the generator is deterministic, so a second call gives
  // the same size.
  std::printf("\nTextWindow::setText of a %zu-byte text: %.3f ms\n", fortyKilobytes().size(), wrapMs);
  std::printf("\nMenu frames (input, update, draw; present not counted), %d frames\n", kFrames);
  std::printf("  %-34s %10s %16s\n", "", "ms/frame", "draw calls/frame");
  // Unlike the text rows, these figures still include the cost of an empty frame.
  std::printf("  %-34s %10.3f %16.1f\n", "nine-button window", nine.msPerFrame, nine.drawCallsPerFrame);
  std::printf("  %-34s %10.3f %16.1f\n", "options window", options.msPerFrame, options.drawCallsPerFrame);
  std::printf("  %-34s %10.3f %16.1f\n", "text window", textWindow.msPerFrame, textWindow.drawCallsPerFrame);
  std::printf("  %-34s %10.3f %16.1f\n", "12-item carousel", carousel.msPerFrame, carousel.drawCallsPerFrame);
  return 0;
}
