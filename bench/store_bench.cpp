// The store's rod carousel: milliseconds per frame (input, update and draw)
// of a CommonInventoryCarousel of 24 skinned rods, each wearing a skin, with
// the heap allocations counted per frame after the first. The models are the
// sample skinned figure drawn through the game's card-model drawer into a
// recording device (no packets reach a GPU), so the figure is the menu's and
// the drawer's own work: placement, skin palettes, text layout. Then
// milliseconds per loadIconTable of 10,000 records beside reading the same
// file's bytes alone through the same stream. Run by hand:
//   build/bench/bench_store

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "allocation_counter.h"
#include "anim/anim_cache.h"
#include "base/core/engine_string.h"
#include "base/core/str_list.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "bfm_writer/sample_character.h"
#include "catalogue_writer.h"
#include "core/inventory.h"
#include "core/item_model_host.h"
#include "font_writer.h"
#include "services/engine_services.h"
#include "store/inventory_carousel.h"
#include "icon_writer.h"
#include "render/bit_font.h"
#include "ui/menu_text.h"
#include "gamebase/game_base.h"
#include "platform/renderer_table.h"
#include "render/mini3d.h"
#include "render/mini3d_state.h"
#include "render/texture_cache.h"
#include "scene/render_context.h"
#include "skinned/deformable_model_cache.h"

namespace {

constexpr int32_t kRods = 24;
constexpr int32_t kFrames = 2000;

// Creates the missing parent folders and replaces an existing file. Errors aren't reported here;
// they show up when the file is loaded.
void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Raised by the recording device's select calls from the first frame on, so it covers kFrames + 1
// frames.
int64_t g_materialsSelected = 0;

// Adds nothing beyond the inherited constructors, so the frames measured are those of
// CommonInventoryCarousel.
class CRodCarousel : public CommonInventoryCarousel {
 public:
  using CommonInventoryCarousel::CommonInventoryCarousel;
};

}  // namespace

int main() {
  installEngineServices();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "bench_store";
  // Clears what an earlier run left behind. From current_path() on, the relative paths below lie
  // in this folder.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) writeBytes(file.path, file.bytes);
  const std::string skin = std::string(bfm_writer::kSampleMaterial) + "_rd";
  // A second pass stores the sample material's bytes again under the skin's name, so the skin is a
  // material file of its own: a material X gives both materials/X.mtb and materials/X_rd.mtb.
  for (const bfm_writer::SSampleFile& file : bfm_writer::sampleCharacterFiles()) {
    if (file.path == std::string("materials/") + bfm_writer::kSampleMaterial + ".mtb") {
      writeBytes("materials/" + skin + ".mtb", file.bytes);
    }
  }
  // Must follow the writes above, or a lookup could work from paths remembered before the files
  // existed.
  invalidateDiskPathCache();
  activateAnimCaches();
  CDeformableModelCache::setActive(true);
  CMini3D::allocTextureCache(64);
  setTextureRecoveryHook(makeMissingTexture);
  installGameItemModelHost();

  std::vector<SCatalogueItemDef> rods;
  for (int32_t i = 0; i < kRods; ++i) {
    // The number makes the names distinct, which matters because the containers below refer to the
    // rods by name.
    SCatalogueItemDef rod = makeCatalogueItem(1, "Bench Spinning Rod " + std::to_string(i), 50.0 + i);
    rod.modelName = "hero";
    rod.skinned = 1;
    rod.skins = {skin};
    rods.push_back(rod);
  }
  CCatalogueWriter w;
  // The count given here has to match the number of item() calls in the loop below, one per rod.
  w.header(2, kRods);
  // Both categories list the same 24 rods in the same order, so position i means rod i in either
  // container.
  SCatalogueCategoryDef shop{"Rods", {}}, box{"Rods", {}};
  for (const SCatalogueItemDef& rod : rods) {
    w.item(rod);
    shop.entries.push_back({rod.name, 0, 1});
    box.entries.push_back({rod.name, -1, 0});
  }
  w.containers({{"Shop", 0, {shop}}, {"Tackle Box", 0, {box}}});
  writeBytes("data/tarvo.inb", w.bytes);
  invalidateDiskPathCache();
  CInventory inventory;
  if (!inventory.loadCatalogue("tarvo.inb", "data")) {
    std::fprintf(stderr, "catalogue not loaded\n");
    return 1;
  }
  // Points at a local of main(), so it is cleared again before main() returns.
  gInventory = &inventory;

  // One font of 16-pixel glyphs as every menu font, so the details panel's
  // text is laid out and drawn as in the game.
  font_writer::SFontHeader header;
  header.spacing = 0;
  header.height = 16;
  header.lineGap = 0;
  header.tallestGlyph = 16;
  header.widestGlyph = 16;
  std::vector<font_writer::SGlyphLine> glyphs;
  // The range '!' to '~' is 94 printable characters. The space has no glyph and gets its width
  // from setSpaceWidth() below.
  for (int32_t c = '!'; c <= '~'; ++c) {
    const char text[2] = {static_cast<char>(c), 0};
    // Glyphs sit in a grid of 16 columns with 16-pixel cells: 'A' is 32 places after '!', so it
    // lands in column 0 of row 2, at x = 0, y = 32.
    glyphs.push_back(font_writer::glyphFor(text, ((c - '!') % 16) * 16, ((c - '!') / 16) * 16, 16, 16));
  }
  std::filesystem::create_directories("data/ui");
  font_writer::writeFontFile("data/ui/bench.fnt", font_writer::fontVersion3(header, glyphs));
  invalidateDiskPathCache();
  CBitFont font;
  // The name is relative to the data folder and uses the engine's backslash, while the file was
  // written as data/ui/bench.fnt.
  if (!font.load("ui\\bench.fnt")) {
    std::fprintf(stderr, "font not loaded\n");
    return 1;
  }
  font.createTexture();
  font.setScale(1.0f);
  font.setSpaceWidth(16);
  // All the slots share this one local font, so they are reset before it is destroyed.
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, &font);

  setCardModelDrawer(&gameCardModelDrawer());
  CUIContainer root(nullptr);
  auto* carousel = new CRodCarousel(&root, 0);
  // The items are handed to the carousel as their parent and no pointer is kept here; they must
  // exist before cacheResources() loads what the cards need.
  for (int32_t i = 0; i < kRods; ++i) new CommonInvCarouselItem(carousel, 2, i, inventory.getItem(0, 0, i), 0);
  String error;
  CStrList warnings;
  if (!carousel->cacheResources(error, warnings)) {
    std::fprintf(stderr, "cards not cached: %s\n", error.c_str());
    return 1;
  }
  // Opened and fully faded in by hand, so the measured frames show the carousel in its steady
  // state and not an opening animation.
  carousel->open = 1;
  carousel->fade = 1.0f;
  root.setFocus(carousel);

  // A recording device: every call answered, nothing drawn.
  g_rendererTable.APIDLLsetVertexShaderConstants = [](const float*, int32_t) { return 0; };
  g_rendererTable.APIDLLsetShaderConstant = [](int32_t, const float*, int32_t) { return 0; };
  // No real device is created, so the ready flag is set by hand to go with the stubbed calls.
  g_mini3d.deviceReady = 1;
  // Starts from the default operations and replaces just the ones that would need a device or
  // loaded textures.
  SContextDrawOps ops = defaultContextDrawOps();
  ops.select = [](CMaterialGen3*) { ++g_materialsSelected; };
  // Shares the counting function, so materials chosen by either route add to the same total.
  ops.selectOrBlack = ops.select;
  ops.selectWhiteDiffuse = [] {};
  ops.renderPacketList = [](CRenderPacket* const*, int32_t) {};
  ops.texturesLoaded = [](const CMaterialGen3*) { return true; };
  setContextDrawOps(ops);

  // One frame in the order input, update, draw, at a fixed step of 1/60 s. The front rod follows
  // from the frame number: frames 0 to 29 show rod 0, frame 30 moves to rod 1, and after 720
  // frames the cycle starts over.
  auto frame = [&](int32_t i) {
    carousel->index = (i / 30) % kRods;  // a new rod to the front every half second
    uiDispatchInput(&root, nullptr);
    root.update(1.0f / 60.0f);
    root.draw(0.0f, 0.0f, 0.0f, 1.0f);
  };
  // An untimed first frame takes the one-time setup, so its cost and allocations stay out of the
  // averages.
  frame(0);
  const int64_t allocationsBefore = allocationCount();
  const auto start = std::chrono::steady_clock::now();
  for (int32_t i = 1; i <= kFrames; ++i) frame(i);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  const int64_t allocations = allocationCount() - allocationsBefore;
  // The divisors differ on purpose: time and allocations leave out frame 0, but the material
  // counter had already run during it.
  std::printf("store rod carousel, %d skinned rods: %.4f ms per frame, %.2f heap allocations per frame, "
              "%.2f materials selected per frame\n",
              kRods, ms / kFrames, static_cast<double>(allocations) / kFrames,
              static_cast<double>(g_materialsSelected) / (kFrames + 1));

  // The icon table: 10,000 records of seven values and a 64-byte name.
  constexpr uint32_t kIcons = 10000;
  std::vector<SIconRecordDef> records(kIcons);
  for (uint32_t r = 0; r < kIcons; ++r) {
    for (uint32_t j = 0; j < 7; ++j) records[r].values[j] = r + j;
    records[r].name = "ui\\icon_" + std::to_string(r) + ".tga";
  }
  // Kept after writing, because its size sets the length of the plain read that is compared below.
  const std::vector<uint8_t> icons = writeIconTable(records);
  writeBytes("data/icons.dat", icons);
  invalidateDiskPathCache();
  constexpr int32_t kLoads = 200;
  auto loadStart = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kLoads; ++i) {
    // Checking the count on each load also shows that a load replaces the table: if records were
    // appended, the second pass would find 20,000 and stop.
    if (!loadIconTable("data\\icons.dat") || iconTableCount() != static_cast<int32_t>(kIcons)) {
      std::fprintf(stderr, "icon table not loaded\n");
      return 1;
    }
  }
  const double loadMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - loadStart).count() / kLoads;
  // Allocated once outside the clock, so the loop below times opening, reading and closing the
  // file and no parsing or record storage.
  std::vector<uint8_t> buffer(icons.size());
  auto readStart = std::chrono::steady_clock::now();
  for (int32_t i = 0; i < kLoads; ++i) {
    CInStreamFile file;
    if (!file.open("data\\icons.dat", true)) return 1;
    file.read(buffer.data(), static_cast<int32_t>(buffer.size()));
    file.close();
  }
  const double readMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - readStart).count() / kLoads;
  std::printf("loadIconTable, %u records: %.3f ms per load; the bytes alone: %.3f ms\n", kIcons, loadMs, readMs);

  // Teardown detaches the globals from what main() owns: first the drawer and the fonts, then the
  // widgets under root. The delete loop ends because a deleted child takes itself off root's list.
  // The inventory pointer goes last, after the items that were built from it.
  setCardModelDrawer(nullptr);
  for (int32_t i = 0; i < kMenuFontCount; ++i) setMenuFont(i, nullptr);
  while (root.firstChild != nullptr) delete root.firstChild;
  gInventory = nullptr;
  return 0;
}
