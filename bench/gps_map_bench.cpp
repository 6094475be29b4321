// GPS map device benchmark: a plain program that prints microseconds per GPS
// screen draw (the fish gathered from 1,000 active actors, 200 of them fish,
// then the map, the dots and the arrow through CMini3D on the OpenGL device)
// beside a bare OpenGL loop drawing the same textured quads with a texture
// change before each, and their ratio.
// Run by hand: SDL_VIDEODRIVER=offscreen build/bench/bench_gps_map

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_graphics.h"

#include "base/io/file_system.h"
#include "core/gps_map_device.h"
#include "entity/startup_registrations.h"
#include "gamebase/game_actor.h"
#include "gps_device_content.h"
#include "panel_content.h"
#include "platform/main_window.h"
#include "render/mini3d.h"
#include "render/render_packet.h"
#include "render_fixtures/stock_content.h"
#include "services/engine_services.h"
#include "sys/d3d9/gl_bench_loop.h"

namespace {

// Compares the engine's way of drawing the GPS screen with plain OpenGL doing the same number of
// quads. main writes the materials into a temporary folder, lays out the actors and times
// gathering and drawing through MapDeviceScreen. It then shuts the engine's graphics down
// completely before the bare loop runs. The dot count worked out beforehand ties the two halves
// together, since it sets how many quads the bare loop draws.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kActors = 1000;
// Must divide kActors evenly: 1000 / 200 = 5 makes every fifth actor a fish, and a remainder would
// change the number of fish.
constexpr int32_t kFish = 200;
constexpr int32_t kFrames = 60;
constexpr int32_t kDrawsPerFrame = 20;

class CBenchActor : public CActor {
 public:
  explicit CBenchActor(CEntityClassType* type) : type(type) {}
  CEntityClassType* getClassType() const override { return type; }
  CEntityClassType* type;
};

// Backslashes in the name become slashes, so a\b.c is written as b.c in folder a under the current
// directory. A file that cannot be opened is skipped without a message.
void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string path = name;
  for (char& c : path) c = c == '\\' ? '/' : c;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

// The bare loop receives these vertices as raw bytes, so order and size matter: 12 bytes of
// position, 12 of integers and 8 of texture coordinates make 32 without padding.
struct SQuadVertex {
  float x, y, z;
  uint32_t reserved, colour, specular;
  float u, v;
};

}  // namespace

int main() {
  installEngineServices();
  // The last argument 0 keeps a driver already chosen in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  // The materials in a folder of their own.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vellicor_gps_bench";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  for (const render_fixtures::SContentFile& file : render_fixtures::stockTextureFiles()) writeFile(file.name, file.bytes);
  for (const render_fixtures::SContentFile& file : render_fixtures::stockMaterialFiles()) writeFile(file.name, file.bytes);
  for (const panel_content::SPanelPicture& picture : panel_content::panelPictures()) {
    writeFile(picture.file, panel_content::panelPictureFile(picture));
  }
  for (const auto& [name, bytes] : panel_content::panelMaterials()) writeFile(name, bytes);
  for (const auto& [name, bytes] : gps_device_content::gpsDeviceMaterials()) writeFile(name, bytes);
  for (const auto& [name, bytes] : gps_device_content::gpsDeviceTextures()) writeFile(name, bytes);
  // Done after the last file is written, so no path looked up earlier hides a new file.
  invalidateDiskPathCache();

  // 1,000 actors on a 400-ft lake: every fifth one a fish, on a 20 x 10 grid
  // of 20 ft around the hero in the middle.
  std::vector<std::unique_ptr<CBenchActor>> actors;
  // Borrowed pointers: the actors vector owns the objects and must outlive this list.
  std::vector<CActorBase*> list;
  int32_t fish = 0;
  for (int32_t i = 0; i < kActors; ++i) {
    const bool isFish = i % (kActors / kFish) == 0;
    actors.push_back(std::make_unique<CBenchActor>(isFish ? &g_entityClass_CFish : &g_entityClass_CActor));
    // Fish number 47 is in column 7 and row 2, so x is 150 and z is 140. The whole grid spans x 10
    // to 390 and z 100 to 280, within the lake.
    const float x = isFish ? 10.0f + 20.0f * static_cast<float>(fish % 20) : static_cast<float>(i % 400);
    const float z = isFish ? 100.0f + 20.0f * static_cast<float>(fish / 20) : static_cast<float>(i / 3);
    // Counted only after both coordinates have used the old value.
    if (isFish) ++fish;
    actors.back()->setPosition(CVector(x, 0.0f, z));
    list.push_back(actors.back().get());
  }
  SMapScreenScene scene;
  scene.lake = CBoundingBox(CVector(0, -20, 0), CVector(400, 0, 400));
  scene.hero = CVector(200, 0, 200);
  // Gathered once before timing just to count the dots. Neither the actors nor the hero move
  // afterwards, so the count holds for each timed draw.
  collectMapFish(scene, list.data(), static_cast<int32_t>(list.size()));
  int32_t dots = 0;
  for (const CVector& f : scene.fish) dots += MapDeviceScreen::showsFish(f, scene.hero) ? 1 : 0;
  // One quad for the map, one for each dot and one for the arrow.
  const int32_t quads = 1 + dots + 1;

  if (!startBenchGraphics(kWidth, kHeight)) return 1;
  CMini3D::allocTextureCache(64);
  CMini3D::cacheStockTextures();
  double engineSeconds = 0.0;
  {
    // The inner scope destroys the screen before the texture cache and device it draws with are
    // closed.
    MapDeviceScreen screen;
    screen.loadMaterials("WEED_LAKE");
    // Three corners at the same depth fix a rectangle 2.4 wide and 1.8 high.
    screen.corners[0] = CVector(-1.2f, 0.9f, 3.0f);
    screen.corners[1] = CVector(1.2f, 0.9f, 3.0f);
    screen.corners[2] = CVector(-1.2f, -0.9f, 3.0f);
    screen.showWholeLake(scene.lake);
    const auto start = std::chrono::steady_clock::now();
    for (int32_t f = 0; f < kFrames; ++f) {
      CMini3D::beginScene();
      CMini3D::clear(1 | 2);
      for (int32_t d = 0; d < kDrawsPerFrame; ++d) {
        // Repeated for each draw because gathering is part of the measured cost.
        collectMapFish(scene, list.data(), static_cast<int32_t>(list.size()));
        screen.draw(scene);
      }
      CMini3D::endScene();
      CMini3D::flip();
      // Reset once a frame, after the flip, so packets do not pile up over the 60 frames. Clear,
      // flip and this reset are timed too, spread over 20 draws.
      CRenderPacket::resetDynamicHeap();
    }
    engineSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  CMini3D::freeTextureCache();
  CMini3D::closeDevice();
  CRenderPacket::freePacketHeap();
  CMini3D::shutdown();
  shutdownMainWindow();

  // The same quads straight: one 4-vertex quad per draw, a texture change
  // before each.
  const SQuadVertex quad[4] = {{-1, 1, 3, 0, 0xFFFFFFFFu, 0, 0, 0},
                               {1, 1, 3, 0, 0xFFFFFFFFu, 0, 1, 0},
                               {1, -1, 3, 0, 0xFFFFFFFFu, 0, 1, 1},
                               {-1, -1, 3, 0, 0xFFFFFFFFu, 0, 0, 1}};
  // Two triangles that share the diagonal from corner 0 to corner 2.
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  // With 50 dots a screen has 52 quads, so each frame makes 20 x 52 = 1,040 draws.
  SBareGlShaderWorkload bare = {kFrames, kDrawsPerFrame * quads, kBareGlSwitchTexture, quad, sizeof quad,
                                indices, 6, kWidth, kHeight};
  const double bareSeconds = runBareGlShaderLoop(bare);

  const double draws = static_cast<double>(kFrames) * kDrawsPerFrame;
  // Divided by screens, not quads: 60 x 20 = 1,200, so 0.12 s gives 100 us. The bare time uses the
  // same divisor, which makes the ratio fair.
  const double engineUs = engineSeconds * 1e6 / draws;
  // A bare time of zero or less leaves 0 here, and the ratio below then prints 0 instead of
  // dividing by it.
  const double bareUs = bareSeconds > 0 ? bareSeconds * 1e6 / draws : 0.0;
  std::printf("%d actors, %d fish, %d dots: %d quads per screen; %d frames of %d screens, %dx%d\n", kActors, kFish,
              dots, quads, kFrames, kDrawsPerFrame, kWidth, kHeight);
  std::printf("%-40s %10s\n", "workload", "us/screen");
  std::printf("%-40s %10.2f\n", "MapDeviceScreen (gather + draw)", engineUs);
  std::printf("%-40s %10.2f\n", "bare OpenGL, same quads", bareUs);
  std::printf("%-40s %10.2f\n", "ratio", bareUs > 0 ? engineUs / bareUs : 0.0);
  // Steps out of the folder before deleting it, so the process is not left in a directory that is
  // gone.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
