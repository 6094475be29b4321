// The front end's screens on the OpenGL device (SDL's offscreen driver on
// Mesa when run headless): milliseconds per frame of the statistics window
// (its report rebuilt at every draw, as the window does) beside the same
// rows drawn from a report built once, in the same run; of a 200-line
// credits roll; and of the level select's carousel with 16 lakes. Each
// frame is the draw and the end of the scene (which flushes the font
// queues); the present is not counted. A plain program that prints a table.
// Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_front_end_screens

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/io/file_system.h"
#include "core/levels_list.h"
#include "core/profile.h"
#include "core/statistics.h"
#include "font_writer.h"
#include "menus/level_select.h"
#include "menus/main_menu_windows.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render/texture_entry.h"
#include "render_fixtures/stock_content.h"
#include "services/engine_services.h"
#include "ui/menu_text.h"
#include "ui/textured_ui.h"

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 240;
constexpr int32_t kPageSide = 64;

bool writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
  return true;
}

// A fixed-width font of printable ASCII (8 x 12 cells), the stock textures
// and a 200-line credits file, in the working folder.
bool writeBenchContent() {
  std::vector<font_writer::SGlyphLine> glyphs;
  for (char c = '!'; c <= '~'; ++c) {
    const char key[2] = {c, 0};
    const int32_t i = c - '!';
    glyphs.push_back(font_writer::glyphFor(key, i % 16 * 9, i / 16 * 13, 8, 12));
  }
  font_writer::SFontHeader header;
  header.spacing = 1;
  header.height = 12;
  header.lineGap = 4;
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    if (!writeFile(file.name, file.bytes)) return false;
  }
  std::string credits;
  for (int32_t i = 0; i < 200; ++i) credits += "Credit line " + std::to_string(i) + " of the bench roll\r\n";
  if (!writeFile("data/Credits.txt", std::vector<uint8_t>(credits.begin(), credits.end()))) return false;
  invalidateDiskPathCache();
  return font_writer::writeFontFile("data/bench.fnt", font_writer::fontVersion3(header, glyphs));
}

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

void placeCamera() {
  const float position[3] = {0.0f, 0.0f, 0.0f};
  const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  CMini3D::setClipPlanes(1.0f, 1000.0f);
  CMini3D::setFieldOfView(1.0f, 0);
  CMini3D::setCameraPosition(position);
  CMini3D::setViewMatrix(orientation);
  CMini3D::setMatrixTranslationFromCamera(position);
}

double msPerFrame(const std::function<void()>& body) {
  double seconds = 0.0;
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    placeCamera();
    const auto start = std::chrono::steady_clock::now();
    body();
    CBitFont::flushAll();
    CMini3D::endScene();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  }
  return seconds * 1000.0 / kFrames;
}

// Statistics with every kind of row: species, legendary catches, lakes.
void fillStatistics(CStatistics& st) {
  for (int32_t i = 0; i < 47; ++i) st.counters[i] = 3 + i;
  for (int32_t i = 0; i < 11; ++i) st.totals[i] = 1.5f * static_cast<float>(i + 1);
  for (int32_t i = 0; i < 10; ++i) st.lakes[i].weight = 2.0f * static_cast<float>(i);
}

}  // namespace

int main() {
  installEngineServices();
  const std::string folder = (std::filesystem::temp_directory_path() / "vellicor_bench_front_end_screens").string();
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  if (!writeBenchContent()) {
    std::fprintf(stderr, "could not write the bench content in %s\n", folder.c_str());
    return 1;
  }
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::allocTextureCache(128);
  CMini3D::cacheStockTextures();
  // The font's page: a white texture under the name the font asks for.
  STextureRef page = {};
  page.setName("bench.tga");
  flatTexture(&page, 0xFFFFFFFFu);
  CBitFont font;
  if (!font.load("bench.fnt")) {
    std::fprintf(stderr, "could not load the bench font\n");
    return 1;
  }
  font.createTexture();
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &font);
  GenericTexturedUI::SKitTemplates& kit = GenericTexturedUI::kitTemplates();
  flatTexture(&kit.panel, 0xFF304050u);
  flatTexture(&kit.headerLine, 0xFFF0C040u);
  flatTexture(&kit.scrollArrow, 0xFF80C0F0u);

  // Statistics: the window rebuilds its report at every draw.
  CStatistics stats;
  fillStatistics(stats);
  CUIContainer root(nullptr);
  auto* statistics = new MainMenuUI::StatisticsWindow(&root, kit.panel);
  statistics->fade = 1.0f;
  statistics->statistics = &stats;
  statistics->firstShownRow = 10;
  const double rebuilt = msPerFrame([&] { statistics->draw(0.0f, 0.0f, 30.0f, 1.0f); });
  ::StatisticsWindow once;
  MainMenuUI::buildStatisticsReport(stats, once);
  const double builtOnce = msPerFrame([&] {
    statistics->CUITexturedWindow::draw(0.0f, 0.0f, 30.0f, 1.0f);
    MainMenuUI::drawStatisticsRows(once, 10, 0.0f, 0.0f, 30.0f, 1.0f);
  });

  // Credits: 200 lines laid out, all of them placed inside the roll.
  auto* credits = new MainMenuUI::CreditsWindow(&root, kit.panel);
  credits->fade = 1.0f;
  credits->draw(0.0f, 0.0f, 30.0f, 1.0f);
  if (credits->lines.size() != 200) {
    std::fprintf(stderr, "the credits file gave %zu lines, not 200\n", credits->lines.size());
    return 1;
  }
  const float top = static_cast<float>(credits->rollTop);
  for (size_t i = 0; i < credits->lines.size(); ++i) {
    credits->lines[i].y = top + 1.0f + static_cast<float>(i % 250);
  }
  const double roll = msPerFrame([&] { credits->draw(0.0f, 0.0f, 30.0f, 1.0f); });

  // The level select with 16 lakes.
  std::string levels;
  for (int32_t i = 0; i < 16; ++i) {
    levels += "level L" + std::to_string(i) + " { name \"Lake " + std::to_string(i) + "\" filename L" +
              std::to_string(i) + ".lvl tfilename L" + std::to_string(i) + "_T.lvl }\n";
  }
  parseLevelsList(levels.c_str(), levels.size());
  CMS_BLevelSelect station;
  flatTexture(&station.itemLook, 0xFFC8B078u);
  for (int32_t i = 0; i < 16; ++i) flatTexture(&station.lakePictures[i], 0xFF2060A0u + 0x00040404u * i);
  CUIContainer selectRoot(&station);
  auto* carousel = new LevelSelectContainer(&selectRoot, &station);
  for (int32_t i = 0; i < 16; ++i) {
    auto* item = new LevelSelectItem(carousel, gLevels[i].name, i);
    item->fade = 1.0f;
  }
  carousel->open = 1;
  carousel->carousel.fade = 1.0f;
  int32_t frame = 0;
  const double select = msPerFrame([&] {
    carousel->carousel.index = frame++ / 30;
    carousel->carousel.update(1.0f / 60.0f, true);
    // The station 45 feet ahead, as its level places it before the camera.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    const float at[3] = {0.0f, -2.0f, 45.0f};
    CMini3D::pushTransform(identity, at);
    carousel->draw(0.0f, 0.0f, 0.0f, 1.0f);
    CMini3D::popMatrix();
  });

  std::printf("front end on the OpenGL device, %d x %d, %d frames each\n", kWidth, kHeight, kFrames);
  std::printf("  statistics, report rebuilt every draw  %8.3f ms/frame\n", rebuilt);
  std::printf("  statistics, report built once          %8.3f ms/frame\n", builtOnce);
  std::printf("  credits roll, 200 lines                %8.3f ms/frame\n", roll);
  std::printf("  level select, 16 lakes                 %8.3f ms/frame\n", select);
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
  return 0;
}
