// Fuzz target: bitmap font description files (".fnt", versions 1 to 3),
// written as "data\fuzz.fnt" and loaded on the drawing layer started over the
// recording device, where every page the font names is the 64 x 64
// placeholder of a missing texture. A loaded font then lays text out: every
// glyph looked up by its key, strings of its glyphs measured, printed in
// every alignment with a shadow and flushed, cut into lines and wrapped, at
// scales, pixel heights, spacings and line gaps taken from the input's last
// byte. A finding is a crash, a sanitizer report or a fatal error other than
// the reader's refusals of a damaged file (run with -detect_leaks=0: what a
// refused file leaves behind is the fatal error's to free, which ends the
// process).

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "render/bit_font.h"
#include "render/mini3d_test_util.h"
#include "render/texture_cache.h"

namespace {

const char* const kExpected[] = {
    "fuzz.fnt is corrupt",
    "Invalid font firstChar/lastChar *",
    "Invalid ASCII character *",
    "Too many textures for font fuzz.fnt - had *",
    nullptr,
};

// The drawing layer on the recording device with a texture cache whose
// missing textures are placeholders, started once for the run.
class CFontWorld : public CMini3DTest {
 public:
  void TestBody() override {}
  void start() {
    SetUp();
    fuzz::enterScratchFolder("fuzz_font");
    setTextureRecoveryHook(makeMissingTexture);
    CMini3D::allocTextureCache(64);
    startGraphics();
  }
};

void layOut(CBitFont& font, uint8_t seed) {
  std::string text;
  for (int32_t i = 0; i < font.glyphCount() && text.size() < 400; ++i) {
    const SBitFontGlyph& glyph = font.glyphs()[i];
    const size_t length = glyph.key[0] == 0 ? 0 : strnlen(reinterpret_cast<const char*>(glyph.key), 4);
    font.getGlyph(reinterpret_cast<const char*>(glyph.key));
    text.append(reinterpret_cast<const char*>(glyph.key), length);
    if (i % 7 == 6) text += (i % 14 == 13) ? '\n' : ' ';
  }
  text += " gj\n\xC3\xA9 end";
  const char* s = text.c_str();
  font.setScale(0.5f + float(seed % 4));
  if ((seed & 4) != 0) font.setPixelHeight(float(seed % 40) - 4.0f);
  if ((seed & 8) != 0) font.setLineGap(int32_t(seed % 17) - 3);
  if ((seed & 16) != 0) font.setSpacing(int32_t(seed % 9) - 2);
  font.getStringWidth(s);
  font.getStringHeight(s);
  font.getStringHeight("one line");
  font.getTextWidth(s);
  font.getLineHeight();
  for (const char* c = s; *c != '\0'; ++c) {
    font.getCharWidth(c);
    font.getCharPixelHeight(c);
    font.getCharPixelWidth(c);
    font.getCharPixelOffset(c);
  }
  font.print(s, 10, 20, 0xFFFFFFFFu, 0xFF000000u);
  font.printRightAligned(600, 40, 0xFF00FF00u, 0, s);
  font.printCentered(320, 60, 0xFF0000FFu, 0x80000000u, s);
  font.printCenteredBetween(100, 500, 80, 0xFFFFFFFFu, 0, s);
  font.printCenteredInClip(100, 0xFFFFFFFFu, 0, s);
  font.drawText(5, 5, s, 0xFFFFFFFFu, 0xFF000000u);
  font.flush();
  char line[64];
  int32_t consumed = 0;
  const uint32_t flags = seed & 127u;
  font.fitLine(s, line, sizeof line, float(20 + seed), flags, &consumed);
  char lines[8][48];
  font.splitLines(s, &lines[0][0], 8, 48, float(30 + seed));
  char wrapped[512];
  font.wrapText(s, wrapped, sizeof wrapped, float(40 + seed));
  CBitFont::flushAll();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 18) return 0;
  static CFontWorld* world = [] {
    CFontWorld* made = new CFontWorld;
    made->start();
    return made;
  }();
  (void)world;
  fuzz::g_expectedFatals = kExpected;
  if (!fuzz::writeScratchFile("data/fuzz.fnt", data, size)) return 0;
  {
    CBitFont font;
    try {
      if (font.load("fuzz.fnt")) {
        font.createTexture();
        layOut(font, size > 0 ? data[size - 1] : 0);
      }
    } catch (const fuzz::SExpectedFatal&) {
    }
  }
  g_recordingLog.clear();
  return 0;
}
