#pragma once

// The GPS map device's screen: the lake's map texture drawn over the screen
// rectangle of the device's model, a pulsing dot for every fish near the
// hero and an arrow for the hero's position and heading.
//
// Screen coordinates (u, v) run from the screen's top-left corner (0, 0)
// toward its top-right (u) and bottom-left (v) corners. The map rectangle is
// a world rectangle in x and z; world x grows with u, world z against v.
//
// MapDevice is the world actor levels place by class name: a skinned model
// whose bones "gps_tl", "gps_tr", "gps_bl" and "gps_br" mark the screen's
// corners; the screen is drawn after the model, in the model's space.
//
// Units: feet, seconds, radians. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "gamebase/game_actor.h"
#include "skinned/deformable_model_instance.h"

class CMaterialGen3;

/// Fish closer than this to the hero (horizontally, feet) get a dot.
constexpr float kMapDotRange = 40.0f;
/// Side of the zoomed map square around the device, feet.
constexpr float kMapZoomedSide = 400.0f;
/// The dots' blink: pulse x kMapPulseDecay^step; below kMapPulseRestart it
/// starts again at kMapPulseStart.
constexpr float kMapPulseDecay = 0.22f;
constexpr float kMapPulseRestart = 0.01f;
constexpr float kMapPulseStart = 4.0f;
/// The screen's layers: the map at kMapScreenLayer, the dots at their pulse
/// (in front of the map while the pulse is under kMapScreenLayer, behind it
/// while over: the blink), the arrow at kMapScreenLayer again. A layer value
/// v is drawn (v - 1) x kMapScreenLayerStep of the depth range from the
/// device's face (negative: nearer the eye). Whole depth-range offsets would
/// push the screen behind every other thing in the view: a distant buoy
/// would be drawn over it.
constexpr float kMapScreenLayer = 0.5f;
constexpr float kMapScreenLayerStep = 1.0f / 65536.0f;
/// Marker sizes as fractions of the screen.
constexpr float kMapDotSize = 0.03f;
constexpr float kMapArrowSize = 0.05f;
/// The arrow's u is kept this far inside the screen's left and right edges.
constexpr float kMapArrowMinU = 0.03535f;
constexpr float kMapArrowMaxU = 0.96465f;
/// Map material names shorter than this many characters are loaded.
constexpr size_t kMapMaterialNameLimit = 40;

/// One corner of a screen quad as the drawing layer's coloured polygon lists
/// take it (32 bytes).
struct SMapScreenVertex {
  float x, y, z;
  uint32_t reserved;
  uint32_t colour;
  uint32_t specular;
  float u, v;
};
static_assert(sizeof(SMapScreenVertex) == 32);

/// What one draw of the screen needs of the world.
struct SMapScreenScene {
  CBoundingBox lake;        ///< the portal set's world bounds
  CVector hero;             ///< the hero's position
  float heroHeading = 0.0f; ///< the hero's turn about the vertical axis
  std::vector<CVector> fish;  ///< positions of the active fish
};

class MapDeviceScreen {
 public:
  MapDeviceScreen() = default;
  virtual ~MapDeviceScreen();
  MapDeviceScreen(const MapDeviceScreen&) = delete;
  MapDeviceScreen& operator=(const MapDeviceScreen&) = delete;

  /// The map material's name for a portal set: "equipment\GPSMAP_" and the
  /// set's name up to its first '_'. False for a set whose name contains
  /// "MAINMENU" (any case), and for a name of 40 characters or more, which
  /// also shows the assertion dialog.
  static bool mapMaterialName(const char* setName, std::string& name);
  /// Loads the three materials the screen draws with (each once).
  void loadMaterials(const char* setName);
  /// The depth bias a screen layer is drawn with (see kMapScreenLayer).
  static float layerBias(float layer) { return (layer - 1.0f) * kMapScreenLayerStep; }
  /// Drops the three material references.
  void releaseMaterials();

  /// Not zoomed; the rectangle is the square around the lake's centre whose
  /// half side is half the lake's larger horizontal extent.
  void showWholeLake(const CBoundingBox& lake);
  /// Zoomed; the rectangle is the 400-foot square around the position.
  void followDevice(const CVector& position);
  /// The blink of the dots over step seconds.
  void advancePulse(float step);

  /// Screen coordinates of a world point.
  void toMap(float x, float z, float& u, float& v) const;
  /// The model-space point of screen coordinates.
  CVector screenPoint(float u, float v) const;
  /// True when a fish at fish gets a dot: horizontal distance to the hero
  /// under 40 feet.
  static bool showsFish(const CVector& fish, const CVector& hero);
  /// The arrow's screen point: the middle when zoomed, else the hero's map
  /// point with u kept inside the screen.
  void arrowPoint(const CVector& hero, float& u, float& v) const;
  /// The four corners (top-left, top-right, bottom-right, bottom-left) of a
  /// marker of size (fraction of the screen) centred on (u, v), turned about
  /// the screen normal by minus angle.
  void markerCorners(float u, float v, float size, float angle, CVector out[4]) const;
  /// Texture coordinates (left, top, right, bottom) of the background: the
  /// whole texture, or when zoomed the part of the lake the rectangle covers.
  void backgroundTexCoords(const CBoundingBox& lake, float out[4]) const;

  /// Draws the screen in the current model space: background, dots, arrow,
  /// with the drawing layer's states saved and restored.
  void draw(const SMapScreenScene& scene);

  CVector corners[3];  ///< top-left, top-right, bottom-left (model space)
  CMaterialGen3* mapMaterial = nullptr;
  CMaterialGen3* dotMaterial = nullptr;
  CMaterialGen3* arrowMaterial = nullptr;
  float pulse = 1.0f;
  uint8_t zoomed = 0;
  CBoundingBox rect;  ///< the world rectangle shown (x and z used)
  uint8_t hidden = 0;

 private:
  /// quadCount quads of four corners each (top-left, top-right,
  /// bottom-right, bottom-left), every one with the texture rectangle uv.
  void drawQuads(CMaterialGen3* material, const CVector* quads, int32_t quadCount, const float uv[4]);

  std::vector<CVector> m_markers;  ///< the frame's dot corners
  std::vector<SMapScreenVertex> m_vertices;
  std::vector<uint16_t> m_indices;
};

/// The device's model and the bones at its screen's corners.
constexpr const char* kMapDeviceModel = "GPS_FF_MESH.dfm";
constexpr const char* kMapDeviceBones[4] = {"gps_tl", "gps_tr", "gps_bl", "gps_br"};

/// Fills the scene's fish with the positions of the created CFish among
/// count actors (null entries skipped), after clearing them.
void collectMapFish(SMapScreenScene& scene, CActorBase* const* actors, int32_t count);

class MapDevice : public CActor {
 public:
  MapDevice();
  ~MapDevice() override;

  CEntityClassType* getClassType() const override;
  /// The model, the screen's corners, the flag word, the materials and the
  /// rectangle. A model without the four bones shows no screen.
  bool setup(String& error, CStrList* warnings) override;
  /// The zoomed rectangle follows the device; the dots blink.
  void process(float dt) override;
  /// The model, then the screen drawn after it.
  int32_t addToDisplayList(IDisplayList* list) override;
  IActorModel* getDeformableModelInstance() override { return model.getActorModel(); }

  /// The screen for the world as it is now: hero, active fish, lake bounds.
  void drawScreen();

  static void registerClass();
  static CEntityClassType& s_classType;

  CDeformableModelInstance model;
  CVector screenTopLeft, screenTopRight, screenBottomLeft, screenBottomRight;
  MapDeviceScreen screen;
  uint8_t zoomedIn = 1;  ///< "Zoomed In View": 400 x 400 feet around the device

 private:
  SMapScreenScene m_scene;  ///< kept between draws so its fish list keeps its room
};
