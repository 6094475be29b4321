#pragma once

// CPortalSet: the loaded level geometry. Rooms (their meshes, switchable
// parts, collision trees and visibility lists), the doorways between them,
// the set's lights, lighting probes, hardware brushes and materials, the BSP
// that locates points, and the set-wide ambient, fog and water settings.
//
// There is one set for the whole run (gPortalSet); loading replaces its
// contents. A failed load leaves it empty. The set file ("sets/<name>.bst",
// version 127) is read field by field; every count is checked against the
// set's tables and every index against what it names before it is used, and
// a damaged file fails with "Error loading set %s. %s".
//
// Units are feet, y up. Everything here is main-thread only, except that a
// load may run on the loading thread while the main thread draws loading
// frames: every device call of the load takes the render lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/core/engine_string.h"
#include "base/math/bounding_box.h"
#include "base/math/vector.h"
#include "render/mesh.h"
#include "render/texture_cache.h"
#include "world/bounding_volume_tree.h"
#include "world/bsp.h"
#include "world/bvt_query.h"
#include "world/portal_set_view.h"

class CBasicLightInfo;
class CCollisionInfo;
class CInStream;
class CMaterialGen3;
class CPortalLight;
class CXform;
class CStrList;
struct SPortalView;

// Versions of the header's nine words, in file order.
constexpr uint32_t kSetFileVersion = 127;
constexpr uint32_t kSetTextureVersion = 7;
constexpr uint32_t kSetMaterialVersion = 411;
constexpr uint32_t kSetMeshVersion = 2;
constexpr uint32_t kSetPacketVersion = 9;
constexpr uint32_t kSetBreakerVersion = 11;
constexpr uint32_t kSetBreakerPropertiesVersion = 3;
constexpr uint32_t kSetEventVersion = 1;
constexpr uint32_t kSetLightPropertiesVersion = 40;
/// Version word in front of the navigation block.
constexpr uint32_t kSetNavigationVersion = 62;

// Table capacities. A file that states more is refused.
constexpr int32_t kMaxSetRooms = 512;
constexpr int32_t kMaxSetMaterials = 768;
constexpr int32_t kMaxSetLights = 2000;
constexpr int32_t kMaxRoomProbeIndices = 64;
constexpr int32_t kMaxRoomPotentiallyVisible = 200;
constexpr int32_t kMaxRoomLightIndices = 128;
constexpr int32_t kMaxRoomNeighbours = 32;
constexpr int32_t kMaxLightRooms = 64;
constexpr int32_t kMaxAdjacentDoorways = 24;
/// A room's connections: every adjacent doorway plus every outdoor neighbour.
constexpr int32_t kMaxRoomConnections = kMaxAdjacentDoorways + kMaxRoomNeighbours;
constexpr int32_t kMaxDoorwayVertices = 11;
/// A doorway's connection list: its two rooms (the stored record has room for 30).
constexpr int32_t kMaxDoorwayConnections = 30;
/// Fixed name fields.
constexpr int32_t kRoomNameBytes = 64;
constexpr int32_t kPartNameBytes = 32;
constexpr int32_t kLightNameBytes = 32;
constexpr int32_t kSetNameBytes = 64;
/// Bytes of one stored doorway record.
constexpr int32_t kDoorwayRecordBytes = 280;
/// Bytes of one stored BSP node.
constexpr int32_t kBspNodeRecordBytes = 48;
/// Bytes of a stored texture record: reference (72) and description (28).
constexpr int32_t kTextureRecordBytes = 100;

// Flags of room meshes and parts.
constexpr uint32_t kRoomMeshDisabled = 0x1000;       ///< not drawn, not collided
constexpr uint32_t kRoomMeshBrush = 0x20000;         ///< a hardware brush instance
constexpr uint32_t kRoomMeshSwitchable = 0x100000;   ///< belongs to a switchable part
constexpr uint32_t kRoomMeshTopFlag = 0x800000;      ///< counts for flaggedMeshTop
/// Mesh kind of geometry through which the sky is seen.
constexpr uint32_t kRoomMeshKindSky = 5;

/// Distance every room gets before each frame's distance search, feet.
constexpr float kRoomDistanceReset = 9000.0f;
/// Position of an unusable probe in a room's probe table.
constexpr float kUnusableProbePosition = 99999.9f;
/// flaggedMeshTop of a room without flagged meshes.
constexpr float kNoFlaggedMeshTop = 9999.9f;
/// Half size of the bounds of a set without rooms.
constexpr float kEmptySetHalfSize = 24999.975f;

/// A room's or probe's texture: the reference and 28 bytes describing the
/// texture's dimensions and format (kept for the memory report).
struct STextureRecord {
  STextureRef ref = {0, 0, {}};
  uint8_t info[28] = {};
  bool inUse() const { return ref.name[0] != '\0'; }
};

/// One drawable mesh of a room: its own mesh, or an instance of a hardware
/// brush (flag kRoomMeshBrush) placed by brushPlacement.
struct SRoomMesh {
  CMesh mesh;
  uint32_t flags = 0;
  uint32_t meshKind = 1;
  uint16_t meshWord = 0xFFFF;
  int16_t meshWord2 = -1;  ///< the mesh's drawing room while a frame is drawn
  uint32_t partHash = 0;  ///< hashString of the part name, seed 0
  CBoundingBox worldBox{CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f)};
  int32_t brushPlacement = -1;
  uint32_t words[3] = {0, 0, 0};
  const struct SLightingProbe* nearestProbe = nullptr;
  /// Scratch of the set drawing within a frame: the mesh's own transform
  /// (null for ordinary room meshes) and the link of its drawing bucket.
  const CXform* transform = nullptr;
  SRoomMesh* nextInBucket = nullptr;
};

/// A switchable part of a room's collision and drawing.
struct SRoomPart {
  uint32_t partWord = 0;
  uint32_t flags = 0;
  int32_t breakerIndex = -1;  ///< -1 when no breaker owns the part
  uint32_t partHash = 0;
  CBoundingBox bounds{CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f)};
  uint32_t partWord2 = 0;
};

/// A lighting probe: its textures are usable when both names are set.
struct SLightingProbe {
  CVector position{0.0f, 0.0f, 0.0f};
  CVector vector2{0.0f, 0.0f, 0.0f};
  CVector vector3{0.0f, -1.0f, 0.0f};
  STextureRecord map14;  ///< drawn in texture stage 14
  STextureRecord map2;   ///< the environment map, stage 2
  bool isUsable() const { return map14.inUse() && map2.inUse(); }
  /// map14 into stage 14 and map2 into stage 2 (clamped in u, v and w) when
  /// both are loaded; otherwise (or for null) the default environment maps.
  static void selectTextures(const SLightingProbe* probe);
  /// map2 alone into stage 2, else "_default_env_cube.tga".
  static void selectEnvironmentMap(const SLightingProbe* probe);
};

/// "blackcube.tga" into stage 14 and "_default_env_cube.tga" into stage 2.
void selectDefaultEnvironmentMaps();

/// A room's copy of its probes' positions: unusable probes sit at
/// kUnusableProbePosition.
struct SProbePosition {
  CVector position;
  int32_t probe;
};

/// An opening between two rooms.
struct SDoorway {
  int32_t connectionCount = 0;
  uint32_t connections[kMaxDoorwayConnections] = {};  ///< its rooms, rebuilt after loading
  int32_t vertexCount = 0;
  CVector vertices[kMaxDoorwayVertices] = {};
  uint32_t unusedWord = 0;
  int32_t roomA = -1;
  int32_t roomB = -1;
  int32_t blockerCount = 0;
  int32_t closedBlockers = 0;

  /// Axis-aligned box of the vertices (without rotation), or, with rotation
  /// (3 x 3, row after row), the oriented fit: the box in the rotated frame.
  void getBounds(CBoundingBox& box, float* rotation = nullptr) const;
  /// Developer drawing: a small x of nine one-pixel squares at every vertex
  /// in front of the camera, in colour (0xAARRGGBB).
  void drawVertexMarkers(uint32_t colour) const;
};

/// True unless exactly one of the box's axes is thinner than 0.5 feet.
bool isNotFlatBox(const CBoundingBox& box);

/// Where an instance of a shared brush mesh sits.
struct SBrushPlacement {
  CVector position;
  float rotation[9];  ///< 3 x 3, row after row
  int32_t brushMesh;  ///< index into the set's brush meshes
};

class CRoom {
 public:
  CRoom();
  ~CRoom();
  CRoom(const CRoom&) = delete;
  CRoom& operator=(const CRoom&) = delete;

  /// Frees meshes, parts, tree, extra textures and probe table and returns to
  /// the constructed state.
  void reset();
  /// Switches the parts named name: flag 0 disables, 1 enables, anything else
  /// changes nothing. Returns the number of meshes and parts of that name.
  int32_t enablePart(const char* partName, int32_t flag);

  int32_t connectionCount = 0;
  uint32_t connections[kMaxRoomConnections] = {};  ///< doorways (top bit) and outdoor neighbours
  int32_t cornerCount = 0;
  CVector corners[8] = {};
  std::vector<SRoomPart> parts;
  char name[kRoomNameBytes] = {};
  STextureRecord textures[3];
  std::vector<STextureRecord> extraTextures;
  int32_t probeIndexCount = 0;
  int32_t probeIndices[kMaxRoomProbeIndices] = {};
  std::vector<SProbePosition> probePositions;
  uint8_t outdoor = 0;
  uint8_t visibilityFlag = 0;
  uint8_t inSearchList = 0;
  uint32_t roomWord1 = 0;
  uint32_t roomWord2 = 0;
  float roomDistanceLimit = 50.0f;
  uint32_t skyRenderWord = 0;
  std::vector<SRoomMesh> meshes;
  std::unique_ptr<CBoundingVolumeTree> collisionTree;
  CBoundingBox bounds{CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f)};
  CVector referencePoint{0.0f, 0.0f, 0.0f};
  float distance = kRoomDistanceReset;
  CVector entryPoint{0.0f, 0.0f, 0.0f};
  int32_t adjacentDoorwayCount = 0;
  int32_t adjacentDoorways[kMaxAdjacentDoorways] = {};
  int32_t neighbourCount = 0;
  int32_t neighbours[kMaxRoomNeighbours] = {};
  int32_t potentiallyVisibleCount = 0;
  uint32_t potentiallyVisible[kMaxRoomPotentiallyVisible] = {};
  int32_t lightIndexCount = 0;
  int32_t lightIndices[kMaxRoomLightIndices] = {};
  uint32_t streamOffset = 0;
  uint32_t streamSize = 0;
  int32_t visibleCountdown = 0;
  uint8_t geometryLoaded = 0;
  uint8_t partsChanged = 0;
  float partChangeTime = 0.0f;
  float flaggedMeshTop = kNoFlaggedMeshTop;
  uint8_t showsSky = 0;

  /// The room as its collision tree's nodes name it, and its part table in
  /// the trees' form (flags follow the parts' disabled bits).
  SBvtRoomRecord bvtRecord = {-1, nullptr, 0, nullptr, 0};
  std::vector<SBvtPart> bvtParts;

  int32_t getMeshCount() const { return static_cast<int32_t>(meshes.size()); }
  int32_t getPartCount() const { return static_cast<int32_t>(parts.size()); }
  int32_t getExtraTextureCount() const { return static_cast<int32_t>(extraTextures.size()); }
};

/// The set's breakable elements, kept by the physical-objects layer (which
/// sits above this library) and installed into the set at start-up. Breaker
/// indices run 0..getCount()-1 in file order.
class ISetBreakers {
 public:
  virtual ~ISetBreakers() = default;
  /// Frees the previous breakers and reads count from the stream; false with
  /// a text for a damaged record.
  virtual bool read(CInStream& in, int32_t count, String& error) = 0;
  /// Releases every breaker and the flying chunks.
  virtual void release() = 0;
  virtual int32_t getCount() const = 0;
  virtual const char* getName(int32_t breaker) const = 0;
  /// The breaker's mesh references: room index and item word (bit 15 set
  /// names part item & 0x7FFF of that room, else a mesh).
  virtual int32_t getRefCount(int32_t breaker) const = 0;
  virtual void getRef(int32_t breaker, int32_t ref, int32_t& room, uint16_t& item) const = 0;
  /// Every breaker intact again, the flying chunks released.
  virtual void resetAll() = 0;
  virtual bool cache(int32_t breaker, String& error) = 0;
  /// Binds both script events of every breaker; each failure adds
  /// "<breaker>\t<reason>" to messages and makes the result false.
  virtual bool resolveEvents(CStrList& messages) = 0;
};

/// Most breakers one set may hold.
constexpr uint32_t kMaxSetBreakers = 4096;

class CPortalSet : public CPortalSetView {
 public:
  CPortalSet();
  ~CPortalSet() override;
  CPortalSet(const CPortalSet&) = delete;
  CPortalSet& operator=(const CPortalSet&) = delete;

  // Loading and unloading.
  /// Unloads, reads "sets/<name>.bst" and on success names the set; on
  /// failure error = "Error loading set <name>. <reason>" and the set is empty.
  bool loadSet(const char* setName, String& error);
  /// Reads the file with the extension replaced by "bst".
  bool loadBst(const char* setName, String& error);
  /// Reads a set from a stream that starts at the header; fileName names the
  /// water file. The stream must be seekable (streamed room geometry).
  /// length: the stream's bytes, or -1 to measure it by seeking to the end.
  bool loadFromStream(CInStream& in, const char* fileName, String& error, int64_t length = -1);
  /// Checks the versions and returns the first two property words.
  bool readSetHeader(const char* setName, int32_t& levelInitWord, bool& levelFlag,
                     String& error);
  void unload();
  void unloadSet() { unload(); }
  /// Frees the rooms, then allocates count constructed rooms and the
  /// per-room water flags (all 1).
  void allocMemory(int32_t count);

  // Set-up after loading and at level start.
  void linkAfterLoad();
  void setupBreakers();
  /// Every breaker intact, the flying chunks released.
  void resetBreakers();
  /// After the level script loaded: binds the breakers' script events;
  /// failures are listed in messages.
  bool resolveBreakerEvents(CStrList& messages);
  bool prepareForLevel(String& error);

  // Queries.
  int32_t findRoomByName(const char* roomName) const;
  int32_t findLightByName(const char* lightName) const;
  int32_t findBreakerIndex(const char* breakerName) const;
  const char* getCameraRoomName() const;
  bool isNeighbour(int32_t a, int32_t b) const;
  bool areRoomsMutuallyVisible(int32_t a, int32_t b) const;
  bool hasWater() const;
  bool shouldRenderWater() const;
  /// Before the views draw a frame: when the set has water and its clear
  /// word is 0, one scene that clears depth (colour 0) through the drawing
  /// layer.
  void clearForWater();
  /// True when the indoor ambient colour's components sum above 0.
  bool hasAmbient() const { return ambientColor[0] + ambientColor[1] + ambientColor[2] > 0.0f; }
  /// The indoor ambient colour as it stands now (a ramp in progress included).
  void getAmbientColor(float& r, float& g, float& b) const {
    r = ambientColor[0];
    g = ambientColor[1];
    b = ambientColor[2];
  }
  /// Nearest usable probe to p in room (or the room holding p when room is
  /// negative), else in its neighbours; null when none.
  const SLightingProbe* findNearestLightingProbe(const CVector& p, int32_t room) const;
  CRoom* getRoom(int32_t index) const {
    return index >= 0 && index < roomCount ? rooms[index].get() : nullptr;
  }

  // Maintenance.
  void setDoorwayBlocker(int32_t doorway, bool closed);
  void computeRoomDistances(const CVector& point);
  void resetRoomDistances();
  /// Caches every texture and material the set names; every name that fails
  /// is added to missing. False when anything failed.
  bool cacheResources(CStrList& missing, String& error);
  void releaseRoomEntries();
  void cacheRoomEntries();
  int32_t getRoomCost(int32_t room) const;
  int32_t getMaxVisibleCost() const;
  void updateRoomPass();

  // Atmosphere. Setters take a ramp in seconds (0 or less: at once); update
  // blends toward the targets (set_atmosphere.cpp).
  /// Negative components, begin or end keep their targets; a maximum above 1
  /// is 1, a negative one keeps its target.
  void setAmbient(float r, float g, float b, float rampTime);
  void setOutdoorAmbient(float r, float g, float b, float rampTime);
  void setFog(int32_t r, int32_t g, int32_t b, float begin, float end, float maximum,
              float rampTime);
  /// Current fog colour (0-255), begin, end (feet), maximum and ramp left (s).
  void getFogParameters(int32_t& r, int32_t& g, int32_t& b, float& begin, float& end, float& maximum,
                        float& rampLeft) const;
  /// The fog to the renderer: the set's own while enabled and allowed,
  /// otherwise its colour with begin 1e20, end 1e30 and maximum 0.
  void applyFogToRenderer() const;
  /// The colour the set's sky stands in when nothing else is drawn there,
  /// opaque ARGB: its fog colour while the fog is enabled and allowed (the
  /// colour the background clears to and the sky fades into), else black.
  uint32_t getSkyColour() const;
  /// The renderer's ambient colour: outdoor colour for an outdoor room, else
  /// the indoor one.
  void applyRoomAmbient(int32_t room) const;
  /// Moon (the directional light; the sun by day). Angles in degrees.
  void setMoonDir(const CVector& direction);
  /// Direction of pitch = angle and heading = heading - 180.
  void setMoonAngles(float heading, float angle);
  void setMoonStartAngles(float heading, float angle);
  /// Records targets and rates only; nothing moves the moon by them. A time
  /// of 0 or less records no rate.
  void moveMoon(float heading, float angle, float time);
  void setMoonColor(int32_t r, int32_t g, int32_t b);
  void setMoonBaseColor(int32_t r, int32_t g, int32_t b);
  /// Fades each component over time seconds; 0 or less applies it at once.
  void fadeMoonColor(int32_t r, int32_t g, int32_t b, float time);
  void getMoonColor(int32_t& r, int32_t& g, int32_t& b) const;
  /// Level start: no moon move, the start angles applied, the base colour.
  void resetMoonForLevel();
  /// The time of day's moon direction, except at night.
  void updateMoonFromTimeOfDay();
  /// The moon light and its two shadow cascades: the wide record (first),
  /// the detail record (second) and the detail ramp (A, B) after them;
  /// also shader constant 40. A black moon fills only the first record's
  /// name, flags, colour and intensity.
  void addMoonLight(CBasicLightInfo& first, CBasicLightInfo& second, float detailRamp[2]) const;
  /// Centres a parallel-box cascade of reach a and width b on the camera
  /// moved by offset x b x 0.49, snapped to b / 256 across the light.
  static void placeMoonCascade(CBasicLightInfo& record, float reach, float width, const CVector& offset);
  /// The per-frame update, dt seconds (the world step calls it once a frame).
  void update(float dt);
  void buildVolumetricFog();
  void freeVolumetricFog();
  int32_t getVolumetricFogParticleCount() const { return static_cast<int32_t>(volumetricFogValues.size()); }
  /// The memory report (rows per room when detailed, then the summary).
  void printMemoryReport(String& out, bool detailed) const;

  // Collision and entity searches (defined with the BSP walks).
  bool collide(CCollisionInfo& query);
  float getGroundHeight(float x, float y, float z);
  void wakeEntitiesInSphere(const CVector& centre, float radius);
  bool isBoxCulled(const CVector& position, const float rotation[9], const CVector& halfExtents,
                   float radius, const SPortalView& view);

  // BSP.
  const SBspNode* getBspNodes() const { return bspNodes.data(); }
  SBspNode* getBspNodes() { return bspNodes.data(); }
  int32_t getBspNodeCount() const { return static_cast<int32_t>(bspNodes.size()); }
  int32_t getBspRoot() const { return bspRoot; }
  /// Frees the BSP; entities linked into its nodes are unlinked first.
  void freeBsp();
  /// Unlinks every entity of a node before the BSP is freed (installed by
  /// the entity links; null: the node heads are simply cleared).
  void (*unlinkNodeEntities)(SBspNode& node) = nullptr;
  /// Wakes the entities near a room part that was switched (installed by
  /// the entity links, normally wakeEntitiesInSphere; null: nobody is woken).
  void (*wakePartEntities)(CPortalSet& set, const CVector& centre, float radius) = nullptr;
  /// The physics' level collision: made at level start and released when
  /// the set unloads (installed by the physics; null: nothing is made).
  void (*setupLevelPhysics)() = nullptr;
  void (*releaseLevelPhysics)() = nullptr;
  /// Reads the sky box block of the set properties (installed by the sky
  /// box; null: the block is walked by its record sizes and dropped). False
  /// with a text for a damaged block.
  bool (*skyBoxReader)(CInStream& in, String& error) = nullptr;
  /// The sky box gives back the models it took from the set (at unload) and
  /// caches its resources (false with a text); null: no sky box to ask.
  void (*releaseSkyModels)() = nullptr;
  bool (*cacheSkyResources)(String& error) = nullptr;
  /// Frees the sweep-and-prune level data when the set unloads (installed by
  /// the physics; null: none is held).
  void (*releaseSweepData)() = nullptr;
  /// The breakers' keeper (not owned); null: a set with breakers is refused.
  ISetBreakers* breakers = nullptr;
  /// Steps of the per-frame update owned by layers above this library: the
  /// global wind actor and the breakers' flying chunks (null: skipped).
  void (*updateGlobalWind)(float dt) = nullptr;
  void (*processActiveChunks)(float dt) = nullptr;

  // CPortalSetView.
  int32_t getRoomCount() const override { return roomCount; }
  const SVisibilityRoom* getRooms() const override { return visRooms_.data(); }
  int32_t getDoorwayCount() const override { return static_cast<int32_t>(doorways.size()); }
  const SVisibilityDoorway* getDoorways() const override { return visDoorways_.data(); }
  int32_t findRoomForPoint(const CVector& point) const override;
  void setVisibleRooms(int32_t camera, int32_t count, const int32_t* roomList) override;

  // Names.
  char name[kSetNameBytes] = {};
  char levelSetName[kSetNameBytes] = {};

  // Set properties, in file order.
  uint32_t levelInitWord = 0;
  uint8_t levelFlag = 0;
  float ambientColor[3] = {0.0f, 0.0f, 0.0f};
  float ambientTarget[3] = {0.0f, 0.0f, 0.0f};
  float ambientRampTime = 0.0f;
  float outdoorAmbientColor[3] = {0.0f, 0.0f, 0.0f};
  float outdoorAmbientTarget[3] = {0.0f, 0.0f, 0.0f};
  float outdoorAmbientRampTime = 0.0f;
  uint8_t moonLightFlag = 0;
  CVector moonDirection{-0.57735026f, -0.57735026f, -0.57735026f};  ///< unit, the way the light travels
  float moonColor[3] = {0.0f, 0.0f, 0.0f};  ///< 0-255
  int32_t moonBaseColor[3] = {0, 0, 0};
  int32_t moonTargetColor[3] = {-1, -1, -1};  ///< -1: that component does not fade
  float moonColorRate[3] = {0.0f, 0.0f, 0.0f};  ///< per second
  float moonStartHeading = 0.0f;  ///< degrees
  float moonStartAngle = 0.0f;
  float moonHeading = 0.0f;
  float moonHeadingTarget = -1.0f;
  float moonHeadingRate = 0.0f;
  float moonAngle = 0.0f;
  float moonAngleTarget = -1.0f;
  float moonAngleRate = 0.0f;
  uint32_t reservedWord1 = 1;
  uint32_t moonLightActorFlag = 0;
  uint8_t fogEnabled = 1;
  uint8_t fogAllowed = 1;
  int32_t fogColor[3] = {0, 0, 0};
  float fogBegin = 0.0f;
  float fogEnd = 255.0f;
  float fogMaximum = 1.0f;
  int32_t fogTargetColor[3] = {0, 0, 0};
  float fogTargetBegin = 0.0f;
  float fogTargetEnd = 255.0f;
  float fogTargetMaximum = 1.0f;
  float fogRampTime = 0.0f;
  uint8_t volumetricFogEnabled = 0;
  int32_t volumetricFogCount = 1000;
  uint32_t volumetricFogWord1 = 0;
  uint32_t volumetricFogWord2 = 0;
  CVector volumetricFogVelocity{0.0f, 0.0f, 0.0f};
  /// Particles of the volumetric fog (built at level start; nothing draws them).
  std::vector<CVector> volumetricFogPositions;
  std::vector<float> volumetricFogValues;
  uint8_t hasWaterFlag = 0;  ///< the file's hasWater word
  float waterSurfaceHeight = 0.0f;
  int32_t waterReservedInts[3] = {2, 136, 130};
  float waterOpacity = 0.75f;
  uint32_t waterClearWord = 0;
  String waterMaterialName;
  float waterTileSizeU = 8.0f;
  float waterTileSizeV = 8.0f;
  uint32_t waterWord = 0x3E99999Au;  ///< 0.3 as a float
  uint32_t reservedWord2 = 0;
  uint32_t reservedWord3 = 0;
  uint8_t largeAllOutdoorSetFlag = 0;
  uint32_t reservedWord4 = 0;

  // Contents.
  int32_t roomCount = 0;
  std::unique_ptr<CRoom> rooms[kMaxSetRooms];
  std::vector<SDoorway> doorways;
  int32_t lightCount = 0;
  CPortalLight* lights = nullptr;  ///< lightCount lights
  int32_t materialCount = 0;
  CMaterialGen3* materials[kMaxSetMaterials] = {};
  uint16_t materialWords[kMaxSetMaterials] = {};
  int32_t breakerCount = 0;
  /// One byte per breaker for the collision trees: 1 while intact.
  std::vector<uint8_t> breakerIntact;
  std::vector<SLightingProbe> probes;
  std::vector<CMesh> brushMeshes;
  std::vector<SBrushPlacement> brushPlacements;
  std::vector<uint8_t> roomWaterFlags;
  CBoundingBox bounds{CVector(0.0f, 0.0f, 0.0f), CVector(0.0f, 0.0f, 0.0f)};
  int32_t cameraRoom = -1;
  int32_t visibleRoomCount = 0;
  int32_t visibleRooms[kMaxSetRooms] = {};
  int32_t activeRoomCount = 0;
  int32_t activeRooms[kMaxSetRooms] = {};
  int32_t activeLightCount = 0;
  int32_t activeLights[kMaxSetLights] = {};

  int32_t getProbeCount() const { return static_cast<int32_t>(probes.size()); }
  int32_t getBrushMeshCount() const { return static_cast<int32_t>(brushMeshes.size()); }
  int32_t getBrushPlacementCount() const { return static_cast<int32_t>(brushPlacements.size()); }

 private:
  void freeRooms();
  void freeLights();
  void buildVisibilityRecords();
  bool readBody(CInStream& in, const char* fileName, String& error, int64_t length);

  std::vector<SBspNode> bspNodes;
  int32_t bspRoot = -1;
  std::vector<SVisibilityRoom> visRooms_;
  std::vector<SVisibilityDoorway> visDoorways_;
  std::vector<uint32_t> visDoorwayLinks_;
};

/// The one set of the run.
extern CPortalSet* const gPortalSet;
