#pragma once

// The boat electronics: a square device screen that slides up from below
// the screen and shows either a GPS map of the lake around the angler or a
// fish-finder (sonar) picture of the water across the boat. Two controls
// open, zoom, switch and close it. Opening it shows the reputation meter and,
// in tournament and invitational levels, the live-well window (pinned while
// the map is open), and tells the level script through "void
// OnMapDeviceOpen()", "void OnMapDeviceClose()" and "void showObjective()".
//
// The element's state is the device's: inactive closed, activating opening,
// active open, deactivating closing; openFraction follows it and drives the
// slide. The sonar draws into render texture 1 from update; the screen is
// drawn from draw. Distances in feet, angles in radians. Main thread only.

#include <cstdint>

#include "base/core/qx_array.h"
#include "base/math/vector.h"
#include "hud/hud_element.h"
#include "hud/hud_sources.h"
#include "render/texture_cache.h"

class CMaterialGen3;
class HUDReputationMeter;
class HUDTournamentWellDisplayWindow;

/// The two controls of the device on the hero's control map.
constexpr int32_t eControlFishFinder = 19;
constexpr int32_t eControlGPSMap = 20;
/// Key-table entries of the top-row "1" (the map) and "2" (the sonar).
constexpr int32_t kMapKey = 2;
constexpr int32_t kFishFinderKey = 3;

/// Samples across the boat's 200-foot sonar line.
constexpr int32_t kSonarSamples = 100;
/// The radius a spawner without a territory node gets on the map: the
/// sonar's reach test then sees its fish within 100 + this many feet.
constexpr float kDefaultSpawnerRadius = 50.0f;

/// Feet from the boat the fish finder sees fish: half its line across.
constexpr float kSonarReach = 100.0f;

/// The fish a spawner keeps at the most it would put in: its initial count
/// times its limit (the weight the fish finder sizes its icon by).
int32_t fishKept(const SHudSpawner& spawner);
/// The map marks a spawner's place as one where fish are: it keeps more
/// than half as many fish as the lake's richest place (most), so that the
/// marks pick out the few places fish gather rather than every territory
/// over the lake; and when it is awake, some of its fish are still there.
bool marksFish(const SHudSpawner& spawner, int32_t most);

/// One fish spawner on the map (24 bytes in the list).
struct SMapMarker {
  CVector position;
  int32_t initSpawnCount;
  int32_t maxSpawns;
  float radius;  ///< feet
};
static_assert(sizeof(SMapMarker) == 24);

/// Set when a keyboard map key has been taken; cleared when neither key is
/// down, so that a held key acts once.
extern uint8_t mapKeyLatch;

/// The part of the map window that shows the lake: the display rectangle
/// and texture rectangle cut to the texture's [0, 1] square.
struct SMapClip {
  float x0, y0, x1, y1;
  float uMin, vMin, uMax, vMax;
};
/// Cuts the map window (display x0..x1, y0..y1 showing texture uMin..uMax,
/// vMin..vMax) to the part inside the map texture; false when none of the
/// window lies over the lake.
bool clipMapToLake(float x0, float y0, float x1, float y1, float uMin, float vMin, float uMax, float vMax,
                   SMapClip* clip);
/// The texture coordinate the map's edge is read at: a small part of a
/// texel inside it, so that filtering does not blend in the far edge.
constexpr float kMapEdgeInset = 1.0f / 2048.0f;
/// The map window as it is drawn, in up to nine pieces: the part over the
/// lake (clipMapToLake's) and, around it, the bands of the window past the
/// map texture's edges, each showing the edge it lies beyond stretched
/// across it (the texture's outermost column or row, a corner piece its
/// corner texel), so the land at the map's edge goes on past it. The
/// pieces' count; 0 for an empty window.
int32_t mapPieces(float x0, float y0, float x1, float y1, float uMin, float vMin, float uMax, float vMax,
                  SMapClip pieces[9]);

/// The sonar's spike filter, in place over samples 1 to count - 2 in
/// ascending order (a replaced sample is the next one's left neighbour): a
/// sample s with |s| >= 0.01 whose differences to both neighbours exceed 20 %
/// of s and have the same sign becomes the neighbours' mean.
void filterSonarSpikes(float* samples, int32_t count);
/// The depth pointer's y in a picture of height h for depth d on scale D:
/// h - h (1 - d / D)^2.
float sonarPointerY(float h, float depth, float scale);
/// The depth text's y for a text of pixel height g in a picture of height
/// h: 1.5 g above the pointer, never above 0.5 g nor below h - 1.5 g.
float sonarDepthTextY(float pointerY, float g, float h);
/// A depth scale the sonar can divide by: finite, not 0 and not the
/// navigation mesh's "nothing loaded" value.
bool isUsableSonarScale(float scale);

/// The most fish icons the record of a sonar picture keeps.
constexpr int32_t kMaxSonarFishIcons = 16;
/// A fish icon on the sonar picture, pixels of the picture: its centre
/// across (half the picture's width lies under the boat's line), its top
/// edge and its side.
struct SSonarFishIcon {
  float x, top, side;
};

/// The device screen's square and its display rectangle, pixels.
struct SFishFinderLayout {
  float centreX, centreY, side;
  float x0, y0, x1, y1;
};

/// A row of the device's legend: its icon (none: text only), the icon's
/// texture rectangle's right edge and the text.
struct SFinderLegendRow {
  STextureRef* icon = nullptr;
  float u1 = 0.0f;
  char text[48] = {};
};
constexpr int32_t kFinderLegendRows = 6;

class HUDFishFinder : public CHudElement {
 public:
  HUDFishFinder();
  ~HUDFishFinder() override;

  /// The base reset; disabled in a front-end level; closed at once, open
  /// fraction 0, not zoomed out.
  void reset() override;
  void onStateEnter(EHudElementState state, float seconds) override;
  /// The map window follows the angler; the slide advances; the sonar is
  /// measured and drawn in fish-finder mode.
  void update(float dt) override;
  void processInput(float dt) override;
  /// Loads the nine textures and the map materials (nothing in a front-end
  /// level); true in every case.
  bool loadResources(String* error, uint32_t flags) override;
  void draw() override;
  /// Drops the materials and textures and empties the marker list.
  void release() override;

  void openMap();
  void closeMap();
  /// One press of the map key (map) or of the fish-finder key: a closed or
  /// closing device opens in that mode (the fish finder only in a boat);
  /// an open or opening one switches mode, and the key of the mode shown
  /// zooms the map out, or closes the whole lake's map or the fish finder.
  void pressDeviceKey(bool map, bool inBoat);
  void setMapBounds(float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
  /// Measures the depths and draws the sonar picture into render texture 1.
  void renderSonar();
  void drawSonarImage(float x0, float y0, float x1, float y1);
  void drawMap(float x0, float y0, float x1, float y1, float uMin, float vMin, float uMax, float vMax);
  void drawSpawnerMarkers(float x0, float y0, float x1, float y1);
  /// Beside the screen, what its marks are: on the map the fish marks (in
  /// arcade difficulty), the dock's start marker, the boat and north, the
  /// map's scale and its keys; on the fish finder its fish and its reach.
  /// Left of the screen when the right side lacks the room.
  void drawLegend(const SFishFinderLayout& l);
  /// The legend's rows for the mode shown; their count. The fish finder's
  /// fish row stands only while its picture shows fish, and the depth it
  /// gives is the bottom's under the boat, named so beside the HUD's
  /// "Depth", which is the lure's.
  int32_t legendRows(SFinderLegendRow rows[kFinderLegendRows]);
  /// The screen's place for the current open fraction and zoom.
  SFishFinderLayout layout() const;
  /// The fish marks show on the map: arcade difficulty, not in an
  /// invitational level.
  bool showsFishMarks();
  /// Where world point p lies on the map drawn in x0..x1 by y0..y1 for the
  /// current window (north up); false when it does not lie strictly inside.
  bool mapPoint(const CVector& p, float x0, float y0, float x1, float y1, float* sx, float* sy) const;
  /// Where the boat lies on the map drawn in x0..x1 by y0..y1: the centre
  /// on the near map (it follows the boat), its place on the whole lake.
  void boatPoint(float x0, float y0, float x1, float y1, float* sx, float* sy);
  /// The map window's side, feet: 1200, zoomed out twice zoomedRadius.
  float mapFeetAcross() const;
  /// The map icons' size against the near map's: 1, or less zoomed out so
  /// that they keep their size on the screen.
  float iconScale() const;
  /// The boat icon's turn on the map, radians clockwise on the screen: the
  /// angler's yaw (0 without one), so that its nose, up in the picture,
  /// points where the angler faces.
  float boatIconRotation();

  uint8_t refill = 1;          ///< re-measure all samples every frame
  uint8_t fishFinderMode = 0;  ///< 0 GPS map, 1 sonar
  CVector startPosition = CVector(0, 0, 0);  ///< written by the angler at set-up
  QXArray<SMapMarker> spawnerMarkers;
  CMaterialGen3* gpsMapMaterial = nullptr;
  CMaterialGen3* mapDotMaterial = nullptr;      ///< loaded, never drawn
  CMaterialGen3* playerArrowMaterial = nullptr;  ///< loaded, never drawn
  CVector mapMin = CVector(0, 0, 0);
  CVector mapMax = CVector(0, 0, 0);
  uint8_t mapBoundsSet = 1;
  uint8_t zoomedOut = 0;
  /// Zoomed out, half the map's side, feet: half the lake's larger extent
  /// (measured every update); 1800 about the angler without a lake's bounds.
  float zoomedRadius = 1800.0f;
  float openFraction = 0.0f;  ///< 0 closed to 1 open
  float openTime = 1.0f;      ///< seconds for a full slide
  STextureRef screenTexture = {};
  STextureRef northTexture = {};
  STextureRef fishIconTexture = {};
  STextureRef waterTempLabelTexture = {};
  STextureRef depthArrowTexture = {};
  STextureRef startMarkerTexture = {};
  STextureRef startArrowTexture = {};
  STextureRef spawnerMarkerTexture = {};
  STextureRef boatTexture = {};
  float depthSamples[kSonarSamples] = {};  ///< feet of water; kSonarNoGround where none
  /// The fish icons on the last sonar picture drawn, in drawing order.
  SSonarFishIcon sonarFish[kMaxSonarFishIcons] = {};
  int32_t sonarFishCount = 0;

  /// The elements the device shows with it (set by the root).
  HUDReputationMeter* reputationMeter = nullptr;
  HUDTournamentWellDisplayWindow* liveWellWindow = nullptr;
};
