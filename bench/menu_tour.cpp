// A kit menu tried as a new player tries it: a main window of buttons (one
// locked, one with the retailer's logo), an options window with two sliders
// and "Invert Aim", a text window, a carousel, and a button that asks a
// yes/no question through the modal dialog. A short script drives it with
// keys through the window layer and a virtual pad under the menu bindings,
// prints what changed after every step and saves a screenshot (PPM) of each.
// Run by hand under Xvfb:
//   SDL_VIDEODRIVER=x11 xvfb-run -s "-screen 0 800x600x24" build/bench/menu_tour out/

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/math/scalar_math.h"
#include "font_content.h"
#include "menu_content.h"
#include "platform/control_map.h"
#include "platform/controllers.h"
#include "platform/key_state.h"
#include "platform/main_window.h"
#include "render/bit_font.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/render_packet.h"
#include "render/renderer_start.h"
#include "render_fixtures/stock_content.h"
#include "sound/sound_binary_load.h"
#include "sound/sound_test_writer.h"
#include "sys/input/virtual_joystick.h"
#include "sys/win32/window_events.h"
#include "ui/menu_carousel.h"
#include "ui/menu_input.h"
#include "ui/menu_text.h"
#include "ui/modal_dialog.h"
#include "ui/option_items.h"
#include "ui/textured_ui.h"

namespace {

using VJ = CVirtualJoystick;

// Both the device size and the pixel counts that screenshot copies, so the back buffer it locks
// must be at least this large.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr float kPlane = 10.0f;  // menu x -10..10 spans the screen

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

// The game's content the menus need, as loose files in the working folder:
// stock textures, the kit's textures, the bitmap fonts, the scroll sound.
bool writeContent(std::vector<std::string>* fontFiles) {
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) {
    if (!writeFile(file.name, file.bytes)) return false;
  }
  for (const SMenuTexture& texture : menuTextures()) {
    if (!writeFile(texture.file, menuTextureFile(texture))) return false;
  }
  // The menu draws a glyph 0.5 menu units high and advances it by its
  // width / 64, so its fonts want glyphs about 32 pixels high; the game's
  // fonts are rendered at their 12-pixel base size, so the tour renders the
  // four menu faces at 32 pixels under the same names.
  struct SFace {
    const char* name;
    const char* file;
  };
  // font_text and font_hud share one face but are built twice, since each name needs its own
  // description and page files.
  const SFace faces[] = {{"ui\\font_titles", "DejaVuSans-Bold.ttf"},
                         {"ui\\font_text", "DejaVuSans.ttf"},
                         {"ui\\font_small", "DejaVuSansCondensed.ttf"},
                         {"ui\\font_hud", "DejaVuSans.ttf"}};
  for (const SFace& face : faces) {
    SBuiltFont font;
    std::string error;
    // The face is read from an absolute system path, so a machine without the DejaVu fonts there
    // stops here, and main then ends with "no content".
    if (!buildBitmapFont(face.name, std::string("/usr/share/fonts/truetype/dejavu/") + face.file, 32, &font,
                         error)) {
      std::fprintf(stderr, "fonts: %s\n", error.c_str());
      return false;
    }
    if (!writeFile(font.file, std::vector<uint8_t>(font.description.begin(), font.description.end()))) return false;
    for (const SBuiltFontPage& page : font.pages) {
      if (!writeFile(page.file, page.bytes)) return false;
    }
    fontFiles->push_back(font.name + ".fnt");
  }
  CSoundBinaryTestWriter bank;
  STestSoundDefinition scroll;
  scroll.name = "menu_scroll";
  bank.definitions.push_back(scroll);
  if (!writeFile("sound\\ui.snb", bank.build())) return false;
  // The files above were written with plain stdio, so the cached view of the disk is dropped
  // before the first read through the game's file system.
  invalidateDiskPathCache();
  String soundError;
  // The sound bank is loaded here as well as written, so writeContent also answers false when the
  // bank is refused.
  return readSoundBinary("sound\\ui.snb", soundError, nullptr);
}

// The back buffer as a PPM picture.
void screenshot(const std::string& path) {
  // The scene is ended here, ahead of the early return below, so a caller must not end it again;
  // frame calls endScene itself just for the pictures it doesn't save.
  CMini3D::endScene();
  IRenderTexture* target = g_renderer.masterBackBuffer;
  SLockedRect locked = {};
  // With no back buffer or a failed lock no picture is written, yet the tour goes on and still
  // prints that step.
  if (target == nullptr || target->lockRect(0, &locked, nullptr, kLockReadOnly) != kResultOk) return;
  SSurfaceDesc desc = {};
  target->getLevelDesc(0, &desc);
  const bool halfFloat = desc.format == kFmtA16B16G16R16F;
  // Clamps to 0..1 before scaling, since a half-float target can hold values outside that range:
  // 0.5 gives lround(127.5) = 128, and 1.7 gives 255.
  auto byte = [](float v) { return static_cast<uint8_t>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : std::lround(v * 255.0f)); };
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out != nullptr) {
    std::fprintf(out, "P6 %d %d 255\n", kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
      // Rows are found by the locked pitch and not by width times pixel size, because a surface
      // may pad its rows.
      const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + y * locked.pitch;
      for (int32_t x = 0; x < kWidth; ++x) {
        uint8_t rgb[3];
        if (halfFloat) {
          // A half-float pixel is 8 bytes, four 16-bit channels with red first; the fourth is read
          // but left out of the PPM.
          uint16_t h[4];
          std::memcpy(h, row + x * 8, sizeof h);
          for (int32_t k = 0; k < 3; ++k) rgb[k] = byte(halfToFloat(h[k]));
        } else {
          // Otherwise a pixel is taken as 4 bytes with red in bits 16 to 23: 0xFF101820 is written
          // as 0x10, 0x18, 0x20.
          uint32_t c = 0;
          std::memcpy(&c, row + x * 4, 4);
          rgb[0] = static_cast<uint8_t>(c >> 16);
          rgb[1] = static_cast<uint8_t>(c >> 8);
          rgb[2] = static_cast<uint8_t>(c);
        }
        std::fwrite(rgb, 1, 3, out);
      }
    }
    std::fclose(out);
  }
  target->unlockRect(0);
}

// The tour's screens: one window current at a time, as menu owners keep them.
class CTour;

// A kit button that runs a stored function when pressed, so CTour can wire its menu with lambdas
// instead of a class per button.
class CTourButton : public GenericTexturedUI::Button {
 public:
  // Rows are 1.25 * 64 = 80 units apart, starting at 64: row 1 lies at 144 and row 6 at 544.
  CTourButton(CUIElement* parent, int32_t row, const char* text, std::function<void()> action)
      : Button(parent, 0, 64 * (1.25f * row + 1.0f), text), m_action(std::move(action)) {}
  void onPress() override {
    // Calling an empty std::function throws, so a button without an action does nothing.
    if (m_action) m_action();
  }

 private:
  std::function<void()> m_action;
};

// Differs from its base in the locked answer alone. The script counts this row as a stop for Down,
// so making it unfocusable would shift every later step.
class CLockedButton : public CTourButton {
 public:
  using CTourButton::CTourButton;
  bool isLocked() override { return true; }
};

// Turns the window's cancel event into a call of the owner's function. m_back is called without a
// check here and in the two classes below, so it must not be empty.
class CBackWindow : public GenericTexturedUI::BlankWindow {
 public:
  CBackWindow(CUIElement* parent, std::function<void()> back) : BlankWindow(parent), m_back(std::move(back)) {}
  void onCancel() override { m_back(); }

 private:
  std::function<void()> m_back;
};

class CBackText : public GenericTexturedUI::TextWindow {
 public:
  CBackText(CUIElement* parent, std::function<void()> back) : TextWindow(parent, 0), m_back(std::move(back)) {}
  void onCancel() override { m_back(); }

 private:
  std::function<void()> m_back;
};

class CCard : public MenuCarouselItem {
 public:
  CCard(MenuCarousel* carousel, const char* name, uint32_t colour)
      : MenuCarouselItem(carousel), m_name(name), m_colour(colour) {}
  void draw(float x, float y, float z, float s) override {
    CMini3D::selectTexture(&GenericTexturedUI::kitTemplates().panel, 0);
    // The quad starts at its corner, so half the size is subtracted to centre it on x, y: at s = 2
    // it is 6 by 8 and starts at x - 3, y - 4.
    drawQuad(x - 1.5f * s, y - 2.0f * s, z, 3.0f * s, 4.0f * s, m_colour, true);
  }
  void drawInfo(float x, float y, float z, float s) override {
    drawCentredText(x, y + 5.0f * s, z - 1.0f, s, m_name, 0xFFFFFFFFu, 0, 1);
  }
  // The pointer is kept, not the text, so the name must outlive the card; CTour passes string
  // literals.
  const char* m_name;

 private:
  uint32_t m_colour;
};

class CTourCarousel : public MenuCarousel {
 public:
  CTourCarousel(CUIElement* parent, std::function<void()> back) : MenuCarousel(parent), m_back(std::move(back)) {}
  void onCancel() override { m_back(); }

 private:
  std::function<void()> m_back;
};

// The callback takes no argument, so the answer is read from the global dialog, which must already
// hold its result when it calls back.
void questionAnswered() {
  std::printf("    the question's callback reads result %d\n", g_modalDialog.result);
}

// Owns the root of the element tree and decides which window is current. The button lambdas hold
// this and the option items hold the address of changed, so a CTour must stay where it was built.
class CTour {
 public:
  CTour() {
    main = new GenericTexturedUI::Window(&root);
    main->setTitle("Tour");
    first = new CTourButton(main, 0, "Fish Now", [] {});
    auto* store = new CTourButton(main, 1, "KWD Store", [] {});
    store->logoInLabel = 1;
    new CLockedButton(main, 2, "Trophy Room", [] {});
    // The lambda captures this and reads options and music when pressed. Both are still null at
    // this point and are set further down in the constructor; capturing the pointers by value
    // would keep the nulls.
    new CTourButton(main, 3, "Options", [this] { show(options, music); });
    new CTourButton(main, 4, "Read Me", [this] { show(text, text); });
    new CTourButton(main, 5, "Tackle", [this] { show(carousel, carousel); });
    quit = new CTourButton(main, 6, "Quit Tour", [this] {
      g_modalDialog.show(1, questionAnswered, "Quit", "Leave the tour?", main, quit, 0, 0, 1);
    });
    // Each way back focuses the first button, not the one that opened the window, so the script
    // counts its Down presses from row 0 after each cancel.
    auto back = [this] { show(main, first); };
    options = new CBackWindow(&root, back);
    options->setTitle("Options");
    // The script relies on the order music, sound, invert: two Downs from the music slider reach
    // Invert Aim.
    music = new CUISlider(options, 64 * 1, 64 * 4, 64 * 8, 48, 0.0f, "Music Volume");
    sound = new CUISlider(options, 64 * 1, 64 * 5.5f, 64 * 8, 48, 0.0f, "Sound Volume");
    invert = new CUIOnOffOption(options, 64 * 1, 64 * 7, "Invert Aim");
    // The casts give the braced list a single element type; three different pointer types would
    // not compile in this loop.
    for (CUIOptionItem* item : {static_cast<CUIOptionItem*>(music), static_cast<CUIOptionItem*>(sound),
                                static_cast<CUIOptionItem*>(invert)}) {
      item->setChangedFlag(&changed);
    }
    text = new CBackText(&root, back);
    std::string readme;
    for (int i = 1; i <= 20; ++i) {
      readme += "Line " + std::to_string(i) + ": cast near cover, let the lure fall, reel slowly.\n";
    }
    text->setText(readme.c_str());
    carousel = new CTourCarousel(&root, back);
    const char* names[] = {"Spinnerbait", "Crankbait", "Jig", "Worm", "Topwater", "Spoon"};
    // Each card multiplies the base colour, so the first is 0xFF302010 and the fifth 0xFFF0A050.
    // For the sixth, red overflows to 0x120; the carry falls into alpha, which is already 0xFF,
    // and leaves 0xFF20C060.
    for (int i = 0; i < 6; ++i) new CCard(carousel, names[i], 0xFF000000u | (0x302010u * (i + 1)));
    String error;
    CStrList errors;
    carousel->cacheResources(error, errors);
    // Comes last because show needs the windows and the button it focuses to exist.
    show(main, first);
  }

  // Opens the given window and closes the other three, then moves the focus. The focus element
  // should belong to that window; the text window and the carousel are passed as their own focus
  // because they handle the keys themselves.
  void show(CUIWindow* window, CUIElement* focus) {
    for (CUIWindow* w : {static_cast<CUIWindow*>(main), static_cast<CUIWindow*>(options),
                         static_cast<CUIWindow*>(text), static_cast<CUIWindow*>(carousel)}) {
      if (w != nullptr) w->open = w == window ? 1 : 0;
    }
    root.setFocus(focus);
  }

  std::string focusName() const {
    // The dialog keeps a separate tree with its own focus, so while it is open the answer comes
    // from there. A null focus passes through the casts below, which give null for null, and ends
    // as "none".
    CUIElement* f = g_modalDialog.open != 0 && g_modalDialog.root != nullptr ? g_modalDialog.root->focused : root.focused;
    if (auto* b = dynamic_cast<GenericTexturedUI::Button*>(f)) return b->label;
    if (auto* s = dynamic_cast<CUISlider*>(f)) return s->label.c_str();
    if (auto* o = dynamic_cast<CUIOnOffOption*>(f)) return o->label.c_str();
    if (f == text) return "text window";
    if (f == carousel) return "carousel";
    return f == nullptr ? "none" : "?";
  }

  CUIContainer root{nullptr};
  GenericTexturedUI::Window* main = nullptr;
  CTourButton* first = nullptr;
  CTourButton* quit = nullptr;
  CBackWindow* options = nullptr;
  CUISlider* music = nullptr;
  CUISlider* sound = nullptr;
  CUIOnOffOption* invert = nullptr;
  CBackText* text = nullptr;
  CTourCarousel* carousel = nullptr;
  uint8_t changed = 0;
};

// Binds the six menu controls to buttons of controller 0, the one the virtual pad is expected to
// be.
SControlMap menuMap() {
  SControlMap map;
  map.controller = 0;
  map.entries.setCount(32);
  // Every slot is filled first, so a control the tour doesn't bind reads as unassigned. The
  // eControlMenu values used below must stay under 32.
  for (int32_t i = 0; i < 32; ++i) map.entries[i] = {-1, eControlType_Unassigned, -1};
  map.entries[eControlMenuOK] = {kButtonA, eControlType_Button, -1};
  map.entries[eControlMenuCancel] = {kButtonB, eControlType_Button, -1};
  map.entries[eControlMenuUp] = {kButtonDPadUp, eControlType_Button, -1};
  map.entries[eControlMenuDown] = {kButtonDPadDown, eControlType_Button, -1};
  map.entries[eControlMenuLeft] = {kButtonDPadLeft, eControlType_Button, -1};
  map.entries[eControlMenuRight] = {kButtonDPadRight, eControlType_Button, -1};
  return map;
}

}  // namespace

int main(int argc, char** argv) {
  // Made absolute before chdir below, so a relative argument still means the folder the tour was
  // started from.
  const std::string outFolder = std::filesystem::absolute(argc > 1 ? argv[1] : "menu_tour_shots").string();
  std::filesystem::create_directories(outFolder);
  // A writable array, because mkdtemp replaces the X's in place; the resulting name is used again
  // to remove the folder at the end.
  char folder[] = "/tmp/vellicor_menu_tour.XXXXXX";
  std::vector<std::string> fontFiles;
  // The order matters: writeContent uses relative names, so it may run only once the new folder is
  // the working folder.
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0 || !writeContent(&fontFiles)) {
    std::fprintf(stderr, "no content\n");
    return 1;
  }
  // SDL drops joystick events while its window lacks focus unless this is set, and under a bare
  // Xvfb no window manager hands out focus. It must be set before SDL's joystick side starts.
  setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::allocTextureCache(128);
  CMini3D::cacheStockTextures();
  if (!VJ::initSdl()) {
    std::fprintf(stderr, "no joystick subsystem\n");
    return 1;
  }
  VJ pad = VJ::pad(0x045E, 0x028E);
  initInput();
  SControlMap map = menuMap();

  // setMenuFont is given raw pointers, so each font lives in its own allocation; stored by value,
  // the fonts would move when the vector grows.
  std::vector<std::unique_ptr<CBitFont>> fonts;
  auto font = [&](const char* name) -> CBitFont* {
    fonts.push_back(std::make_unique<CBitFont>());
    fonts.back()->load(name);
    fonts.back()->createTexture();
    return fonts.back().get();
  };
  setMenuFont(0, font("ui\\font_titles.fnt"));
  setMenuFont(1, font("ui\\font_text.fnt"));
  setMenuFont(2, font("ui\\font_small.fnt"));
  setMenuFont(3, font("ui\\font_hud.fnt"));
  setMenuFont(4, font("ui\\font_hud.fnt"));
  String error;
  CStrList warnings;
  // The dialog is set up only after the kit's resources are cached, and a failure of either is
  // reported through the same string.
  if (!GenericTexturedUI::cacheKitResources(&error) || !g_modalDialog.setup(error, warnings)) {
    std::fprintf(stderr, "kit: %s\n", error.c_str());
    return 1;
  }

  int shot = 0;
  {
    // The enclosing block destroys the tour before the dialog, fonts and device it draws with are
    // released.
    CTour tour;
    // Runs one step of 1/30 second: input, update, draw, then an optional picture before the flip.
    auto frame = [&](bool save, const char* what) {
      waitWhilePaused();
      // An open dialog takes all the input, while the tree behind it is still updated and drawn.
      // The check comes before the input, so a press that opens the dialog gives it its first
      // update in the next frame.
      if (g_modalDialog.open != 0) {
        g_modalDialog.update(1.0f / 30.0f);
        g_modalDialog.processInput(&map);
      } else {
        uiDispatchInput(&tour.root, &map);
      }
      tour.root.update(1.0f / 30.0f);
      CMini3D::beginScene();
      CMini3D::clearWithColour(1 | 2, 0xFF101820);
      const float position[3] = {0.0f, 0.0f, 0.0f};
      const float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
      CMini3D::setClipPlanes(1.0f, 1000.0f);
      CMini3D::setFieldOfView(1.0f, 0);
      CMini3D::setCameraPosition(position);
      CMini3D::setViewMatrix(orientation);
      CMini3D::setMatrixTranslationFromCamera(position);
      // The tree in the plane's own frame, as the game draws menus (titles
      // lie at depth 0 of that frame); the carousel's circle of radius 20
      // further away, so its front card stands in front of the plane.
      const float angles[3] = {0.0f, 0.0f, 0.0f};
      // The depth is 10 for the windows and 10 + 25 = 35 while the carousel is open.
      const float plane[3] = {0.0f, 0.0f, tour.carousel->open != 0 ? kPlane + 25.0f : kPlane};
      CMini3D::pushAngles(angles, plane);
      tour.root.draw(0.0f, 0.0f, 0.0f, 1.0f);
      // The pop must match the push above before the dialog is drawn, since the dialog gets its
      // own position and angles.
      CMini3D::popMatrix();
      g_modalDialog.draw(position, angles);
      if (save) {
        char name[64];
        // The counter rises before use, so the first file is step_01.ppm and its number matches
        // the printed line.
        std::snprintf(name, sizeof name, "/step_%02d.ppm", ++shot);
        screenshot(outFolder + name);
        std::printf("%2d %-40s focus %-14s music %.1f sound %.1f invert %d carousel %d text line %d dialog %d\n",
                    shot, what, tour.focusName().c_str(), tour.music->value, tour.sound->value, tour.invert->value,
                    tour.carousel->index, tour.text->firstLine, g_modalDialog.open);
      } else {
        CMini3D::endScene();
      }
      CMini3D::flip();
      CRenderPacket::resetDynamicHeap();
    };
    // Runs 12 unsaved frames and one saved, about 0.43 seconds of menu time, so that movement can
    // play out before the picture is taken.
    auto settle = [&](const char* what) {
      for (int i = 0; i < 12; ++i) frame(false, what);
      frame(true, what);
    };
    // Press and release fall in separate frames, so the input code sees each change, and one idle
    // frame follows. Without the gap, repeated taps of the same key could merge.
    auto tapKey = [&](int32_t scancode) {
      pushSyntheticKey(g_mainWindowHandle, scancode, true);
      frame(false, "");
      pushSyntheticKey(g_mainWindowHandle, scancode, false);
      frame(false, "");
      frame(false, "");
    };
    // The same three-frame rhythm as tapKey, but through the pad's state and the control map
    // instead of window events.
    auto tapPad = [&](VJ::EPadButton button) {
      pad.setPadButton(button, true);
      frame(false, "");
      pad.setPadButton(button, false);
      frame(false, "");
      frame(false, "");
    };

    settle("the main window opens");
    tapKey(kScancodeDown);
    settle("key Down: focus moves");
    tapPad(VJ::ePad_DPadDown);
    settle("pad Down: the locked button");
    // One more Down goes from the locked row 2 to Options in row 3.
    tapPad(VJ::ePad_DPadDown);
    tapKey(kScancodeReturn);
    settle("Options, Enter: the options window");
    tapKey(kScancodeRight);
    settle("key Right: the music slider steps");
    tapPad(VJ::ePad_DPadRight);
    tapKey(kScancodeDown);
    tapKey(kScancodeDown);
    tapKey(kScancodeLeft);
    settle("pad Right, Down twice, Left: Invert Aim off");
    // Escape returns to Fish Now in row 0, so the five Downs reach Tackle in row 5.
    tapKey(kScancodeEscape);
    tapKey(kScancodeDown);
    tapKey(kScancodeDown);
    tapKey(kScancodeDown);
    tapKey(kScancodeDown);
    tapKey(kScancodeDown);
    tapPad(VJ::ePad_A);
    settle("Escape, down to Tackle, pad A: carousel");
    tapKey(kScancodeRight);
    tapPad(VJ::ePad_DPadRight);
    settle("key and pad Right: the carousel turns");
    tapPad(VJ::ePad_B);
    // After B the focus is on row 0 again; four Downs reach Read Me in row 4, and the three after
    // Enter scroll its text.
    for (int i = 0; i < 4; ++i) tapKey(kScancodeDown);
    tapKey(kScancodeReturn);
    for (int i = 0; i < 3; ++i) tapKey(kScancodeDown);
    settle("pad B, down to Read Me, Enter, Down x3");
    tapKey(kScancodeEscape);
    tapKey(kScancodeUp);
    tapKey(kScancodeReturn);
    settle("Escape, Up (wraps) to Quit Tour, Enter");
    tapKey(kScancodeDown);
    settle("key Down: No focused");
    tapKey(kScancodeReturn);
    settle("Enter on No: focus back on the asker");
  }
  // The dialog lets go of its resources while the device still exists, and the global is then
  // reset to a fresh object.
  g_modalDialog.release();
  g_modalDialog = CModalDialog();
  // The slots hold raw pointers into fonts, so they are cleared before the fonts are destroyed.
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
  fonts.clear();
  shutdownInput();
  // The virtual pad belongs to SDL's joystick side, so it is detached before quitSdl.
  pad.detach();
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();
  VJ::quitSdl();
  // The screenshots survive this because outFolder is an absolute path of its own, outside the
  // temporary folder by default.
  std::filesystem::remove_all(folder);
  std::printf("%d screenshots in %s\n", shot, outFolder.c_str());
  return 0;
}
