// Markup benchmark: a plain program that prints microseconds per parse and
// place of a 200-character text with colour tokens and wrapping, through a
// proportional font that measures the whole run on every call (as the bit
// font does: the markup measures after every added character).
// Run by hand: build/bench/bench_markup

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/markup_font.h"
#include "platform/markup_text.h"

namespace {

class CProportionalFont : public IMarkupFont {
 public:
  int32_t getTextWidth(const char* text) override {
    int32_t width = 0;
    for (const char* c = text; *c; ++c) width += 6 + (static_cast<unsigned char>(*c) % 5);
    return width;
  }
  int32_t getLineHeight() override { return 16; }
  float getScale() override { return 1.0f; }
  void drawText(int32_t, int32_t, const char*, uint32_t, uint32_t) override {}
};

// 200 characters: three colour tokens, a newline and enough words to wrap
// twice at a 640-pixel box (424 usable pixels).
const char kText[] =
    "@@color0xFFFFD040@@Big bass on the line! @@color0xFFFFFFFF@@Keep the rod tip up and "
    "let the drag work.@@nl@@Reel when it tires, ease off when it runs. @@color0xFF80FF80@@"
    "Landing net is all ready now!!";

}  // namespace

int main() {
  static_assert(sizeof kText - 1 == 200, "the benchmark text is 200 characters");
  CProportionalFont font;
  CMarkupText markup;
  markup.setFont(&font);
  char error[256];
  int32_t lines = 0;
  const int32_t rounds = 20000;
  // One untimed pass to fill caches and check the text parses.
  markup.clear();
  if (!markup.parse(kText, 640, error, sizeof error)) {
    fprintf(stderr, "parse failed: %s\n", error);
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < rounds; ++i) {
    markup.clear();
    markup.parse(kText, 640, error, sizeof error);
    markup.placeLines(320, 240, 640, eTextAlignX_Center, 1);
    lines += markup.runs().last().line;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  printf("markup parse + place, 200 characters, %d runs on %d lines: %.2f us per text\n",
         markup.runs().count(), markup.runs().last().line + 1, seconds * 1e6 / rounds);
  return lines > 0 ? 0 : 1;
}
