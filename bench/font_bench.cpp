// Screen text and HUD polygons on the OpenGL device (SDL's offscreen driver
// on Mesa when run headless): glyphs per second through CBitFont::print and
// the flush, beside a bare OpenGL loop drawing the same quads in the same
// batches on the same context (ratio); microseconds per CHUDPoly::draw.
// A plain program that prints a table. Run by hand:
//   SDL_VIDEODRIVER=offscreen build/bench/bench_font

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/io/file_system.h"
#include "font_writer.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/hud_poly.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render/texture_entry.h"
#include "render_fixtures/stock_content.h"
#include "sys/d3d9/gl_bench_loop.h"

namespace {

// Writes a font and the stock textures into a temporary folder, starts the device, then times text
// printed through CBitFont and quads drawn through CHUDPoly. The same strings feed timeFont and
// timeBare, so both sides draw 4,000 glyphs a frame and their times can be divided directly.
// timeBare works on the context the engine made current, so it has to run while the device is
// still open. The results are held in plain doubles and printed only after the engine has shut
// down.
constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 60;
constexpr int32_t kLines = 40;
constexpr int32_t kLineLength = 100;
constexpr int32_t kPolys = 20000;
constexpr int32_t kPageSide = 256;

// A fixed-width font of printable ASCII (8 x 12 cells) in "data".
bool writeBenchFont() {
  std::vector<font_writer::SGlyphLine> glyphs;
  for (char c = ' '; c <= '~'; ++c) {
    const char key[2] = {c, 0};
    // Cells sit 16 to a row with a one-pixel gap, hence the steps of 9 and 13. For 'A', i is 33,
    // which puts its cell at x 9, y 26.
    const int32_t i = c - ' ';
    glyphs.push_back(font_writer::glyphFor(key, i % 16 * 9, i / 16 * 13, 8, 12));
  }
  font_writer::SFontHeader header;
  header.spacing = 1;
  header.height = 12;
  header.lineGap = 4;
  std::filesystem::create_directories("data");
  // The stock textures the drawing layer caches at start.
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    std::string path = file.name;
    // With backslashes left in, a POSIX file system would take the whole string as one file name
    // and parent_path would find no folder to create.
    for (char& c : path) c = c == '\\' ? '/' : c;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fwrite(file.bytes.data(), 1, file.bytes.size(), out);
    std::fclose(out);
  }
  // Dropped after the textures are on disk and before the engine starts, so that no lookup is
  // answered from before they existed.
  invalidateDiskPathCache();
  return font_writer::writeFontFile("data/bench.fnt", font_writer::fontVersion3(header, glyphs));
}

void makePage(const char* name) {
  STextureRef ref = {};
  ref.setName(name);
  // The cache takes the pixels over.
  const size_t bytes = static_cast<size_t>(kPageSide) * kPageSide * 4;
  auto* pixels = static_cast<uint8_t*>(std::malloc(bytes));
  // All 262,144 bytes are 0xFF, so a glyph samples the same value wherever its cell falls on the
  // page.
  std::memset(pixels, 0xFF, bytes);
  STextureEntry image = {};
  image.format = 3;
  image.width = kPageSide;
  image.height = kPageSide;
  image.lastMip = 0;
  image.pixels = pixels;
  CMini3D::setTextureFromMemory(&ref, &image);
}

std::vector<std::string> benchText() {
  std::vector<std::string> lines;
  for (int32_t l = 0; l < kLines; ++l) {
    std::string line;
    for (int32_t i = 0; i < kLineLength; ++i) line += static_cast<char>('!' + (l * 7 + i * 13) % 94);
    lines.push_back(line);
  }
  return lines;
}

// Times whole frames, with the clear, the flush in endScene and the flip, not the print calls
// alone. The dynamic heap is reset after the flip, once the frame's drawing has been handed on.
double timeFont(CBitFont& font, const std::vector<std::string>& lines) {
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    CMini3D::beginScene();
    CMini3D::clear(1 | 2);
    for (int32_t l = 0; l < kLines; ++l) font.print(lines[static_cast<size_t>(l)].c_str(), 4, 4 + 16 * l, 0xFFFFFFFF);
    CMini3D::endScene();  // flushes every font
    CMini3D::flip();
    CRenderPacket::resetDynamicHeap();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same quads the font queues (pretransformed, 250 per draw) straight
// through OpenGL on the context the device made current.
double timeBare(const std::vector<std::string>& lines) {
  std::vector<SBitFontVertex> quads;
  for (int32_t l = 0; l < kLines; ++l) {
    float x = 4.0f;
    const float y = static_cast<float>(4 + 16 * l);
    for (size_t i = 0; i < lines[static_cast<size_t>(l)].size(); ++i) {
      // Direct3D 9 puts pixel centres at whole coordinates, so pretransformed quads are moved by
      // half a pixel to line texels up with pixels.
      const float left = x - 0.5f, top = y - 0.5f;
      quads.push_back({left, top, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 0});
      quads.push_back({left + 8, top, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 0});
      quads.push_back({left + 8, top + 12, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 0});
      quads.push_back({left, top + 12, 0.5f, 1.0f, 0xFFFFFFFF, 0, 0, 0});
      // The glyph width of 8 plus the header's spacing of 1; the line step of 16 is likewise
      // height 12 plus gap 4. If the font header changes, these must follow, or the two sides stop
      // drawing the same quads.
      x += 9.0f;
    }
  }
  std::vector<uint16_t> indices;
  // One index list serves all batches, because each draw passes its own first vertex. 250 quads
  // use vertices 0 to 999.
  for (uint16_t q = 0; q < 250; ++q) {
    for (uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(q * 4 + k));
  }
  CBareGlRing ring(kWidth, kHeight, 4u << 20, 1u << 20);
  if (!ring.ready()) return -1.0;
  // The clock starts after the quads and indices are built, so the bare figure holds no layout
  // work.
  const auto start = std::chrono::steady_clock::now();
  for (int32_t f = 0; f < kFrames; ++f) {
    for (size_t first = 0; first < quads.size(); first += 1000) {
      // 16,000 vertices make 16 full batches; the minimum covers a shorter last one if the line
      // constants change.
      const size_t count = std::min<size_t>(1000, quads.size() - first);
      ring.draw(&quads[first], static_cast<uint32_t>(count * sizeof(SBitFontVertex)), indices.data(),
                static_cast<uint32_t>(count / 4 * 6));
    }
    ring.finish();
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time runs through endScene, flip and the heap reset and is then divided by kPolys, so each
// polygon carries its share of the flush. Positions wrap at 1200 and 700 to stay inside the 1280 x
// 720 screen.
double microsecondsPerPoly(bool rotated) {
  CHUDPoly poly;
  poly.width = 40;
  poly.height = 20;
  poly.colour = 0x80FFFFFF;
  poly.rotation = rotated ? 0.3f : 0.0f;
  CMini3D::beginScene();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kPolys; ++i) {
    poly.x = static_cast<float>(i % 1200);
    poly.y = static_cast<float>(i % 700);
    poly.draw(1 + i % 4);
  }
  CMini3D::endScene();
  CMini3D::flip();
  CRenderPacket::resetDynamicHeap();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kPolys;
}

}  // namespace

int main() {
  char folder[] = "/tmp/vellicor_bench_font.XXXXXX";
  // The tests run in this order because writeBenchFont uses relative paths and must not write
  // before the change of folder.
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0 || !writeBenchFont()) {
    std::fprintf(stderr, "no working folder\n");
    return 1;
  }
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::allocTextureCache(64);
  CMini3D::cacheStockTextures();
  makePage("bench.tga");
  const std::vector<std::string> lines = benchText();
  double engine = 0.0;
  double bare = 0.0;
  double hudPlain = 0.0;
  double hudRotated = 0.0;
  {
    // The inner scope destroys the font before the texture cache and the device go away.
    CBitFont font;
    font.load("bench.fnt");
    font.createTexture();
    engine = timeFont(font, lines);
    bare = timeBare(lines);
    hudPlain = microsecondsPerPoly(false);
    hudRotated = microsecondsPerPoly(true);
  }
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  std::filesystem::remove_all(folder);

  const double glyphs = static_cast<double>(kFrames) * kLines * kLineLength;
  std::printf("Glyphs per second, %d frames of %d lines of %d glyphs (%dx%d)\n", kFrames, kLines,
              kLineLength, kWidth, kHeight);
  std::printf("  %-28s %14s %14s %8s\n", "", "engine", "bare GL", "ratio");
  // Glyph rates divide to bare / engine, so 1.00 is parity and 0.50 means the engine runs at half
  // the bare rate. A bare time of -1, from a ring that was not ready, prints as 0.
  std::printf("  %-28s %14.0f %14.0f %8.2f\n", "CBitFont::print + flush", glyphs / engine,
              bare > 0.0 ? glyphs / bare : 0.0, bare > 0.0 ? bare / engine : 0.0);
  std::printf("\nCHUDPoly::draw, %d polygons in one scene\n", kPolys);
  std::printf("  %-28s %10.2f us\n", "quad (rotation 0)", hudPlain);
  std::printf("  %-28s %10.2f us\n", "rotated (two triangles)", hudRotated);
  return 0;
}
