// Collision shapes from descriptions and model collision parts: the suffix
// table, fitting descriptions to box meshes, geom sizes, the single and
// array forms of a container with their combined mass, and the set-up modes
// over a recording fake model source.

#include "physobj/geom_container.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "collision/collision_query.h"
#include "collision_records/collision_result.h"
#include "dynamics/body.h"
#include "dynamics/convex_geom.h"
#include "dynamics/cylinder_geom.h"
#include "dynamics/mass.h"
#include "dynamics/primitives.h"
#include "dynamics/world.h"
#include "physobj/geom_desc.h"
#include "physobj/geom_shape.h"
#include "physobj/physics_object_def.h"
#include "scene/model_instance.h"

namespace {

// A closed box mesh: 8 corners (corner 0 the all-minimum one), 12 triangles
// wound counter-clockwise seen from outside. The box is turned by yaw
// (radians about y) and moved to centre.
struct SBoxMesh {
  std::vector<float> vertices;
  std::vector<uint16_t> indices;

  // Corner i takes its signs from its bits: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5
  // (binary 101) therefore lies at +x, -y, +z, and the tests that move a corner rely on this
  // numbering.
  SBoxMesh(float sx, float sy, float sz, CVector centre = CVector(0, 0, 0), float yaw = 0.0f) {
    const float c = std::cos(yaw), s = std::sin(yaw);
    for (int32_t i = 0; i < 8; ++i) {
      const float x = (i & 1 ? 0.5f : -0.5f) * sx;
      const float y = (i & 2 ? 0.5f : -0.5f) * sy;
      const float z = (i & 4 ? 0.5f : -0.5f) * sz;
      // The turn comes before the move, so the box spins about its own middle. Its x axis ends up
      // at (cos, 0, -sin) and its z axis at (sin, 0, cos), the axes the box fit test looks for.
      vertices.push_back(c * x + s * z + centre.x);
      vertices.push_back(y + centre.y);
      vertices.push_back(-s * x + c * z + centre.z);
    }
    // Faces as corner quads a, b, c, d counter-clockwise from outside.
    const uint16_t quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
    // Each quad is cut along its a-c diagonal, which keeps the outward winding. Three quads start
    // at corner 0, so six triangles touch that corner; these are the ones a box fit reads its axes
    // from.
    for (const auto& q : quads) {
      indices.insert(indices.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
  }
  int32_t vertexCount() const { return static_cast<int32_t>(vertices.size() / 3); }
  int32_t triangleCount() const { return static_cast<int32_t>(indices.size() / 3); }
};

// The stride of 12 bytes is three packed floats. The kind must be set in d beforehand, since it
// decides how the fitted box is read. A convex kind would keep pointers into m, so m would have to
// outlive d.
bool fit(SGeomDesc& d, const SBoxMesh& m, String& message) {
  return d.fitToMesh(m.vertices.data(), m.vertexCount(), 12, m.indices.data(), m.triangleCount(), message);
}

// Expects unit vectors, so that the dot product is the cosine of the angle between them. Opposite
// directions count as parallel, because a fitted axis may point either way along a side of the
// mesh.
bool parallel(const CVector& a, const CVector& b) {
  const float d = a.x * b.x + a.y * b.y + a.z * b.z;
  return std::fabs(std::fabs(d) - 1.0f) < 1e-4f;
}

SGeomDesc boxDesc(CVector size, CVector centre) {
  SGeomDesc d;
  d.kind = kGeomDescBox;
  d.size = size;
  d.centre = centre;
  return d;
}

}  // namespace

// A kind word counts only with a leading underscore or dot, so "boxes" is refused. A material word
// alone is not enough: "plain_slick" names no kind and leaves the description alone. With both
// material words present, slick wins and gives 4.
TEST(GeomShape, PartNameSuffixesDecideKindAndMaterial) {
  struct SCase {
    const char* name;
    bool accepted;
    int32_t kind;
    uint32_t material;
  } cases[] = {
      {"hull_box", true, kGeomDescBox, 0},
      {"Hull_Box", true, kGeomDescBox, 0},
      {"rock.Convex", true, kGeomDescConvex, 0},
      {"crate_BOX_STICKY", true, kGeomDescBox, 2},
      {"pole_cylinder_slick_sticky", true, kGeomDescCylinder, 4},
      {"ball.sphere", true, kGeomDescSphere, 0},
      {"log_CAPSULE", true, kGeomDescCapsule, 0},
      {"lid.sphere_box", true, kGeomDescBox, 0},  // the table's order decides
      {"boxes", false, 0, 9},
      {"plain_slick", false, 0, 9},
  };
  for (const SCase& c : cases) {
    SGeomDesc d;
    // The 9 is a marker that no name produces, so a refused name shows that the material was left
    // untouched.
    d.material = 9;
    EXPECT_EQ(classifyCollisionPart(d, c.name), c.accepted) << c.name;
    EXPECT_EQ(d.kind, c.kind) << c.name;
    EXPECT_EQ(d.material, c.material) << c.name;
  }
}

TEST(GeomShape, ConvexCheckAcceptsABoxAndNamesTheToleranceOfADent) {
  SBoxMesh cube(2, 2, 2);
  String message;
  EXPECT_TRUE(checkConvexMesh(cube.vertexCount(), cube.indices.data(), cube.triangleCount(), message,
                              cube.vertices.data()));
  // Pull corner 5 out by 0.5 along x: the box grows to 2.5 across, so the
  // tolerance is (2.5 + 1) x 0.02 = 0.07, and the far x face's triangle
  // without that corner now has it 0.5 outside.
  cube.vertices[5 * 3 + 0] += 0.5f;
  // The triangles of the near x face pass first. Then corners 1, 3 and 7 give a plane at x = 1,
  // and corner 5 at x = 1.5 lies beyond it by more than the limit.
  EXPECT_FALSE(checkConvexMesh(cube.vertexCount(), cube.indices.data(), cube.triangleCount(), message,
                               cube.vertices.data()));
  EXPECT_NE(std::string(message.c_str()).find("Collision part is not convex.  Vertex "), std::string::npos);
  EXPECT_NE(std::string(message.c_str()).find("Allowable limit is 0.07ft"), std::string::npos) << message.c_str();
}

TEST(GeomShape, BoxFitFindsTheTurnedFrameAndCentre) {
  const float yaw = 0.5f;
  SBoxMesh mesh(2, 1, 4, CVector(3, 4, 5), yaw);
  SGeomDesc d;
  d.kind = kGeomDescBox;
  String message;
  ASSERT_TRUE(fit(d, mesh, message)) << message.c_str();
  EXPECT_NEAR(d.centre.x, 3, 1e-4);
  EXPECT_NEAR(d.centre.y, 4, 1e-4);
  EXPECT_NEAR(d.centre.z, 5, 1e-4);
  // Each side of the fitted box lies along one of the mesh's turned axes.
  const CVector ax(std::cos(yaw), 0, -std::sin(yaw)), ay(0, 1, 0), az(std::sin(yaw), 0, std::cos(yaw));
  // The fit may hand the sides to the frame's axes in another order than the mesh has them, so the
  // length expected for column k is looked up from the mesh axis it lies on. The -1 marks a column
  // that matches none and makes the comparison fail.
  const float sides[3] = {d.size.x, d.size.y, d.size.z};
  for (int32_t k = 0; k < 3; ++k) {
    const CVector col = d.rotation.getColumn(k);
    const float expected = parallel(col, ax) ? 2.0f : parallel(col, ay) ? 1.0f : parallel(col, az) ? 4.0f : -1.0f;
    EXPECT_NEAR(sides[k], expected, 1e-4) << k;
  }
  // A right-handed frame.
  CMatrix r = d.rotation;
  const float det = r.m[0][0] * (r.m[1][1] * r.m[2][2] - r.m[1][2] * r.m[2][1]) -
                    r.m[0][1] * (r.m[1][0] * r.m[2][2] - r.m[1][2] * r.m[2][0]) +
                    r.m[0][2] * (r.m[1][0] * r.m[2][1] - r.m[1][1] * r.m[2][0]);
  EXPECT_NEAR(det, 1.0f, 1e-4);
}

TEST(GeomShape, CapsuleAndCylinderFitsTurnTheLongSideOntoTheirAxis) {
  String message;
  SGeomDesc capsule;
  capsule.kind = kGeomDescCapsule;
  // The fitted sides start as 1, 3, 1. Because y is longer than z, the fit swaps the two and
  // column 2 becomes the mesh's y axis, which gives 1, 1, 3.
  ASSERT_TRUE(fit(capsule, SBoxMesh(1, 3, 1), message));
  EXPECT_NEAR(capsule.size.x, 1, 1e-5);
  EXPECT_NEAR(capsule.size.y, 1, 1e-5);
  EXPECT_NEAR(capsule.size.z, 3, 1e-5);
  EXPECT_TRUE(parallel(capsule.rotation.getColumn(2), CVector(0, 1, 0)));

  SGeomDesc cylinder;
  cylinder.kind = kGeomDescCylinder;
  // Sides x and y agree while z differs from both by 3, so z is the odd one out. It moves to the
  // cylinder's y axis and the sizes become 2, 5, 2.
  ASSERT_TRUE(fit(cylinder, SBoxMesh(2, 2, 5), message));
  EXPECT_NEAR(cylinder.size.x, 2, 1e-5);
  EXPECT_NEAR(cylinder.size.y, 5, 1e-5);
  EXPECT_NEAR(cylinder.size.z, 2, 1e-5);
  EXPECT_TRUE(parallel(cylinder.rotation.getColumn(1), CVector(0, 0, 1)));

  SGeomDesc onCube;
  onCube.kind = kGeomDescCylinder;
  // The three differences between the sides are all zero. An axis is chosen only when one
  // difference is strictly smaller than the other two, so a cube has none.
  EXPECT_FALSE(fit(onCube, SBoxMesh(2, 2, 2), message));
  EXPECT_STREQ(message.c_str(),
               "Can't determine cylinder axis from box size.  (Box can't be a cube.  Yes, this is a kludge.)");
}

TEST(GeomShape, FitFailuresNameTheMeshFault) {
  String message;
  SGeomDesc d;
  d.kind = kGeomDescBox;
  // Only two faces meet corner 0 when the mesh is a single flat quad.
  SBoxMesh flat(2, 2, 2);
  // The six indices left are one quad's two triangles. Both have the same normal, so the second
  // adds nothing and one axis is found where three are needed.
  flat.indices.resize(6);
  EXPECT_FALSE(fit(d, flat, message));
  EXPECT_STREQ(message.c_str(), "Mesh isn't a simple box, it's probably a degenerate plane");

  // Corner 0 lifted: its faces are no longer square to each other.
  SBoxMesh skew(2, 2, 2);
  // Index 1 is corner 0's y, which moves from -1 to -0.2. The x face stays flat, but triangle 0,
  // 1, 5 tilts: its normal now has a dot product of about 0.37 with the x face's, between the
  // limits 0.1 and 0.99.
  skew.vertices[1] += 0.8f;
  EXPECT_FALSE(fit(d, skew, message));
  EXPECT_STREQ(message.c_str(),
               "Mesh isn't a simple box, it has a pair of faces that are neither perpendicular nor parallel.");

  SGeomDesc bogus;
  // The mesh has to be a proper box here, because an unknown kind is turned down only after the
  // axes and extents have been found.
  bogus.kind = 5;
  EXPECT_FALSE(fit(bogus, SBoxMesh(1, 2, 3), message));
  EXPECT_STREQ(message.c_str(), "BUG: bogus shape.");
}

TEST(GeomShape, GeomsGrowByTheMarginAndRefuseBadSizes) {
  String message;
  SGeomDesc d = boxDesc(CVector(1, 2, 3), CVector(0, 0, 0));
  d.userFlags = 0x1234;
  d.material = 4;
  rbxGeom* box = createGeomFromDesc(d, nullptr, 4, 0xFFFF, message);
  ASSERT_NE(box, nullptr);
  float sides[3];
  rbGeomBoxGetLengths(box, sides);
  // A box's full sides each grow by 0.025 in total. For the round shapes the same amount is added
  // to the radius, so a size 1 across gives 0.5 + 0.025 = 0.525.
  EXPECT_FLOAT_EQ(sides[0], 1.025f);
  EXPECT_FLOAT_EQ(sides[2], 3.025f);
  EXPECT_EQ(rbGeomGetUserFlags(box), 0x1234u);
  EXPECT_EQ(rbGeomGetMaterial(box), 4);
  EXPECT_EQ(rbGeomGetCollideBits(box), 0xFFFFu);
  rbGeomDestroy(box);

  d.kind = kGeomDescSphere;
  rbxGeom* sphere = createGeomFromDesc(d, nullptr, 1, 1, message);
  EXPECT_FLOAT_EQ(rbGeomSphereGetRadius(sphere), 0.525f);
  rbGeomDestroy(sphere);

  d.kind = kGeomDescCylinder;
  rbxGeom* cylinder = createGeomFromDesc(d, nullptr, 1, 1, message);
  float radius = 0, length = 0;
  rbGeomCylinderGetParams(cylinder, &radius, &length, nullptr);
  EXPECT_FLOAT_EQ(radius, 0.525f);
  EXPECT_FLOAT_EQ(length, 2.025f);
  rbGeomDestroy(cylinder);

  d.kind = kGeomDescCapsule;
  rbxGeom* capsule = createGeomFromDesc(d, nullptr, 1, 1, message);
  rbGeomCapsuleGetParams(capsule, &radius, &length);
  EXPECT_FLOAT_EQ(radius, 0.525f);
  EXPECT_FLOAT_EQ(length, 2.025f);  // (3 + 0.025) - 1
  rbGeomDestroy(capsule);

  d.kind = kGeomDescBox;
  // The range check looks at the described size, before the margin is added, and the message
  // prints that size as given.
  d.size = CVector(0.05f, 1, 1);
  EXPECT_EQ(createGeomFromDesc(d, nullptr, 1, 1, message), nullptr);
  EXPECT_STREQ(message.c_str(), "Invalid size: 0.05,1,1");

  d.kind = kGeomDescCapsule;
  // This size passes the general range check. The straight part left between the caps is what is
  // too short, hence the different message.
  d.size = CVector(1, 1, 1.05f);  // length (1.05 + 0.025) - 1 = 0.075
  EXPECT_EQ(createGeomFromDesc(d, nullptr, 1, 1, message), nullptr);
  EXPECT_STREQ(message.c_str(), "Invalid bounding box for capsule: X:1.000000 Y:1.000000 Z:1.050000");
}

class GeomContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world = rbWorldCreate();
    body = rbBodyCreate(world);
  }
  void TearDown() override {
    // The geoms are attached to a body of this world, so they are released before the world is
    // destroyed.
    container.release();
    rbWorldDestroy(world);
  }
  rbMass bodyMass() const {
    rbMass m;
    rbBodyGetMass(body, &m);
    return m;
  }

  rbxWorld* world = nullptr;
  rbxBody* body = nullptr;
  CGeomContainer container;
  // Odd starting values show that a successful set-up really writes the centre, even where the
  // answer is zero.
  CVector centre{9, 9, 9};
  String message;
};

TEST_F(GeomContainerTest, OneUnturnedDescriptionIsTheSingleForm) {
  EXPECT_EQ(container.getMemorySize(), 28);
  const SGeomDesc d = boxDesc(CVector(1, 2, 3), CVector(1, 2, 3));
  ASSERT_TRUE(container.createFromDescs(1, &d, body, 6.0f, 4, 0xFFFF, centre, message));
  EXPECT_TRUE(container.isSingleForm());
  EXPECT_EQ(container.getGeomCount(), 1);
  // In the single form the index makes no difference: 5 gives the same geom as 0. A loop has to
  // take its bound from getGeomCount.
  EXPECT_EQ(container.getGeom(5), container.getFirstGeom());
  EXPECT_EQ(rbGeomGetBody(container.getFirstGeom()), body);
  // The body's origin is put at the box's centre, so the geom needs no offset. The centre handed
  // back tells the caller where that origin lies in the model, here (1, 2, 3).
  EXPECT_FALSE(rbGeomIsOffset(container.getFirstGeom()));
  EXPECT_EQ(centre.x, 1);
  EXPECT_EQ(centre.z, 3);
  // A solid 1 x 2 x 3 box of 6 about its centre: I = m (b² + c²) / 12.
  const rbMass m = bodyMass();
  EXPECT_FLOAT_EQ(m.mass, 6.0f);
  // The inertia is stored as three rows of four, so its diagonal is at 0, 5 and 10. About x this
  // gives 6 x 13 / 12 = 6.5.
  EXPECT_NEAR(m.I[0], 6.0f * (4 + 9) / 12, 1e-4);
  EXPECT_NEAR(m.I[5], 6.0f * (1 + 9) / 12, 1e-4);
  EXPECT_NEAR(m.I[10], 6.0f * (1 + 4) / 12, 1e-4);
  EXPECT_EQ(container.getMemorySize(), 28 + rbGeomGetMemorySize(container.getFirstGeom()));
}

TEST_F(GeomContainerTest, SeveralDescriptionsPutTheBodyOriginAtTheirCentreOfMass) {
  const SGeomDesc d[2] = {boxDesc(CVector(1, 1, 1), CVector(0, 5, 0)),
                          boxDesc(CVector(1, 1, 1), CVector(2, 5, 0))};
  ASSERT_TRUE(container.createFromDescs(2, d, body, 6.0f, 4, 0xFFFF, centre, message));
  EXPECT_FALSE(container.isSingleForm());
  EXPECT_EQ(container.getGeomCount(), 2);
  // Equal masses at x = 0 and x = 2 balance at x = 1. The geoms then sit at -1 and +1 from the
  // body's origin, and at 0 in y because both were described at 5.
  EXPECT_NEAR(centre.x, 1, 1e-5);
  EXPECT_NEAR(centre.y, 5, 1e-5);
  EXPECT_NEAR(rbGeomGetOffsetPosition(container.getGeom(0))[0], -1, 1e-5);
  EXPECT_NEAR(rbGeomGetOffsetPosition(container.getGeom(1))[0], 1, 1e-5);
  EXPECT_NEAR(rbGeomGetOffsetPosition(container.getGeom(1))[1], 0, 1e-5);
  // Two unit cubes of 3 each, one foot either side of the centre along x:
  // Ixx = 2 x 3 x 2/12 = 1; Iyy = Izz = 1 + 2 x 3 x 1² = 7.
  const rbMass m = bodyMass();
  EXPECT_FLOAT_EQ(m.mass, 6.0f);
  EXPECT_NEAR(m.c[0], 0, 1e-5);
  EXPECT_NEAR(m.I[0], 1, 1e-4);
  EXPECT_NEAR(m.I[5], 7, 1e-4);
  EXPECT_NEAR(m.I[10], 7, 1e-4);
}

TEST_F(GeomContainerTest, ATurnedSingleDescriptionGetsTheArrayForm) {
  struct SCase {
    float offDiagonal;
    bool single;
  } cases[] = {{0.0f, true}, {0.04f, true}, {0.05f, false}};
  for (const SCase& c : cases) {
    // Turned about z by the angle whose cosine falls 1 - cos below 1 (0.04: 0.0008, 0.05: 0.00125).
    SGeomDesc d = boxDesc(CVector(1, 1, 1), CVector(0, 0, 0));
    // The off-diagonal value is the sine of the angle, and the matching cosine keeps the matrix a
    // true rotation. A turn of 0.04 is small enough to be ignored and gets no offset; 0.05 is not.
    const float cosA = std::sqrt(1 - c.offDiagonal * c.offDiagonal);
    d.rotation.m[0][0] = cosA;
    d.rotation.m[0][1] = -c.offDiagonal;
    d.rotation.m[1][0] = c.offDiagonal;
    d.rotation.m[1][1] = cosA;
    // The container is set up again on each pass without a release in between and still holds one
    // geom, so a new set-up replaces the old shape.
    ASSERT_TRUE(container.createFromDescs(1, &d, body, 1.0f, 4, 1, centre, message));
    EXPECT_EQ(container.isSingleForm(), c.single) << c.offDiagonal;
    EXPECT_EQ(container.getGeomCount(), 1);
    EXPECT_EQ(rbGeomIsOffset(container.getFirstGeom()), !c.single);
  }
}

TEST_F(GeomContainerTest, AFailedDescriptionLeavesNothingBehind) {
  EXPECT_FALSE(container.createFromDescs(0, nullptr, body, 1.0f, 4, 1, centre, message));
  EXPECT_STREQ(message.c_str(), "Must have at least one geom");
  // The first box is valid and the second is above the size limit, so a good description must not
  // survive a later bad one.
  const SGeomDesc d[2] = {boxDesc(CVector(1, 1, 1), CVector(0, 0, 0)),
                          boxDesc(CVector(100000, 1, 1), CVector(0, 0, 0))};
  EXPECT_FALSE(container.createFromDescs(2, d, body, 1.0f, 4, 1, centre, message));
  EXPECT_STREQ(message.c_str(), "Invalid size: 100000,1,1");
  EXPECT_EQ(container.getGeomCount(), 0);
  EXPECT_EQ(container.getMemorySize(), 28);
  // The body's own list is checked as well, since a geom forgotten by the container could still be
  // attached there.
  EXPECT_EQ(body->geoms, nullptr);
}

TEST_F(GeomContainerTest, SettersReachEveryGeom) {
  const SGeomDesc d[3] = {boxDesc(CVector(1, 1, 1), CVector(0, 0, 0)),
                          boxDesc(CVector(1, 1, 1), CVector(2, 0, 0)),
                          boxDesc(CVector(1, 1, 1), CVector(4, 0, 0))};
  ASSERT_TRUE(container.createFromDescs(3, d, body, 1.0f, 4, 1, centre, message));
  container.setUserFlags(77);
  container.setMaterial(2);
  container.disable();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rbGeomGetUserFlags(container.getGeom(i)), 77u);
    EXPECT_EQ(rbGeomGetMaterial(container.getGeom(i)), 2);
    EXPECT_FALSE(rbGeomIsEnabled(container.getGeom(i)));
  }
  container.setBody(nullptr);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(rbGeomGetBody(container.getGeom(i)), nullptr);
}

namespace {

struct SFakePart {
  std::string name;
  uint32_t value;
  SBoxMesh mesh;
};

// A model source over parts kept in the test; records which collision
// meshes were asked for.
class CFakeModelSource : public CDoNothingPhysicsModelSource {
 public:
  CModel* findModel(const char*, String&) override { return nullptr; }
  void releaseModel(CModel*) override {}
  int32_t getPartCount(const CModel*) override { return 0; }
  void getPartBounds(const CModel*, int32_t, CBoundingBox&) override {}
  // Handles start at 10, so the methods below subtract 10 to index parts. A caller has to count
  // from this first handle and not from zero.
  int32_t getFirstCollisionPart(const CModel*) override { return 10; }
  int32_t getCollisionPartCount(const CModel*) override { return static_cast<int32_t>(parts.size()); }
  void getCollisionMesh(const CModel*, int32_t handle, SCollisionMesh& out) override {
    meshCalls.push_back(handle);
    const SBoxMesh& m = parts[handle - 10].mesh;
    out.vertexCount = m.vertexCount();
    // The pointers lead into the part's own vectors and are lent, not copied, so the part must
    // stay unchanged while they are in use.
    out.vertices = m.vertices.data();
    out.triangleCount = m.triangleCount();
    out.indices = m.indices.data();
  }
  const char* getCollisionPartName(const CModel*, int32_t handle) override {
    return parts[handle - 10].name.c_str();
  }
  uint32_t getCollisionPartValue(const CModel*, int32_t handle) override { return parts[handle - 10].value; }
  const CChunkModel* getChunkModel(const CModel*) override { return nullptr; }

  std::vector<SFakePart> parts;
  std::vector<int32_t> meshCalls;
};

class GeomContainerModelTest : public GeomContainerTest {
 protected:
  void SetUp() override {
    GeomContainerTest::SetUp();
    setPhysicsModelSource(&source);
  }
  void TearDown() override {
    GeomContainerTest::TearDown();
    // The source is a member of this fixture, so the global pointer to it must be cleared before
    // the fixture goes. The base tear-down has already released the container's geoms by then.
    setPhysicsModelSource(nullptr);
  }
  bool setup(int32_t mode) {
    return container.setupFromModel(model, body, 2.0f, mode, box, 4, 0xFFFF, centre, message);
  }
  CFakeModelSource source;
  // Just a non-null address to pass around. The fake never looks into it, and it must not be
  // dereferenced as a model.
  CModel* model = reinterpret_cast<CModel*>(&source);
  // Minimum corner, then maximum corner: the sides are 2, 4, 4 and the centre is (0, 2, 0).
  float box[6] = {-1, 0, -2, 1, 4, 2};
};

}  // namespace

TEST_F(GeomContainerModelTest, ShapeModesWrapTheModelBox) {
  ASSERT_TRUE(setup(kGeomModeBox));
  float sides[3];
  rbGeomBoxGetLengths(container.getFirstGeom(), sides);
  EXPECT_FLOAT_EQ(sides[0], 2.025f);
  EXPECT_FLOAT_EQ(sides[1], 4.025f);
  EXPECT_FLOAT_EQ(sides[2], 4.025f);
  EXPECT_FLOAT_EQ(centre.y, 2.0f);
  ASSERT_TRUE(setup(kGeomModeSphere));
  EXPECT_FLOAT_EQ(rbGeomSphereGetRadius(container.getFirstGeom()), 1.025f);
  EXPECT_TRUE(setup(0));
  // Modes 0 and 8 succeed without making a geom, and the sphere from the earlier call is gone
  // afterwards. A true result therefore does not promise that there is a geom.
  EXPECT_TRUE(setup(8));
  EXPECT_EQ(container.getGeomCount(), 0);
}

TEST_F(GeomContainerModelTest, PartsModeTakesSuffixedPartsUpToThirtyOne) {
  // This part has no kind suffix, so it does not count towards the limit and slab0 becomes geom 0.
  // Each geom's user flags come from its part's value, 100 to 130.
  source.parts.push_back({"decal", 5, SBoxMesh(1, 1, 1)});
  for (int32_t i = 0; i < 31; ++i)
    source.parts.push_back({"slab" + std::to_string(i) + "_box", 100u + i, SBoxMesh(1, 1, 1, CVector(2.0f * i, 0, 0))});
  ASSERT_TRUE(setup(kGeomModeParts)) << message.c_str();
  EXPECT_EQ(container.getGeomCount(), 31);
  EXPECT_EQ(rbGeomGetUserFlags(container.getGeom(0)), 100u);
  EXPECT_EQ(rbGeomGetUserFlags(container.getGeom(30)), 130u);
  EXPECT_NEAR(centre.x, 30.0f, 1e-3);  // equal boxes from 0 to 60
  EXPECT_EQ(source.meshCalls.size(), 31u);  // the unsuffixed part is never fitted

  source.parts.push_back({"slab31_BOX", 131, SBoxMesh(1, 1, 1)});
  // The 32nd suffixed part goes one over the limit. The set-up fails as a whole, and the 31 geoms
  // of the earlier call are gone too.
  EXPECT_FALSE(setup(kGeomModeParts));
  EXPECT_STREQ(message.c_str(), "Too many geoms");
  EXPECT_EQ(container.getGeomCount(), 0);
}

TEST_F(GeomContainerModelTest, PartsModeNamesTheFailingPart) {
  EXPECT_FALSE(setup(kGeomModeParts));
  EXPECT_STREQ(message.c_str(), "Must have at least one geom");
  // A cube gives the cylinder fit no axis. The fit's own message is kept, with the part's name put
  // in front.
  source.parts.push_back({"pole_cylinder", 0, SBoxMesh(2, 2, 2)});
  EXPECT_FALSE(setup(kGeomModeParts));
  EXPECT_STREQ(message.c_str(),
               "Error with part 'pole_cylinder'.  Can't determine cylinder axis from box size.  (Box can't be a "
               "cube.  Yes, this is a kludge.)");
}

TEST_F(GeomContainerModelTest, HullModesNeedCollisionParts) {
  EXPECT_FALSE(setup(kGeomModeHull));
  EXPECT_STREQ(message.c_str(), "Can't find single collision part for convex hull");
  EXPECT_FALSE(setup(kGeomModeRigidMesh));
  EXPECT_STREQ(message.c_str(), "Rigid Mesh - No Collision Parts in Model");

  // The name has no kind suffix: these two modes take the mesh whatever the part is called.
  source.parts.push_back({"hull", 0, SBoxMesh(2, 2, 2, CVector(0, 3, 0))});
  ASSERT_TRUE(setup(kGeomModeHull)) << message.c_str();
  EXPECT_EQ(rbGeomGetClass(container.getFirstGeom()), kGeomClassConvex);
  EXPECT_NEAR(centre.y, 3.0f, 1e-4);
  EXPECT_NEAR(bodyMass().mass, 2.0f, 1e-5);

  ASSERT_TRUE(setup(kGeomModeRigidMesh)) << message.c_str();
  // The rigid mesh mode keeps the model's origin as the centre, whereas the hull mode gave the
  // mesh's own centre at y = 3.
  EXPECT_EQ(centre.y, 0.0f);
  EXPECT_EQ(rbGeomGetClass(container.getFirstGeom()), kGeomClassConvex);

  source.parts.push_back({"second", 0, SBoxMesh(1, 1, 1)});
  // Two parts are refused just as none is: the hull mode wants exactly one.
  EXPECT_FALSE(setup(kGeomModeHull));
}

TEST(GeomContainerDeath, ConvexHullRefusesAnIndexPastItsVertices) {
  SBoxMesh mesh(1, 1, 1);
  // Entry 4 is the middle corner of the second triangle. The valid indices end at 7, so 8 is the
  // smallest bad value, and the vertex and triangle counts are good enough for the call to reach
  // the index check.
  mesh.indices[4] = 8;
  String message;
  EXPECT_EQ(createConvexHullGeom(nullptr, mesh.vertices.data(), mesh.vertexCount(), mesh.indices.data(),
                                 mesh.triangleCount(), CVector(0, 0, 0), message),
            nullptr);
  EXPECT_STREQ(message.c_str(), "Convex hull index 8 is beyond its 8 vertices");
}

// The instance form takes the instance's model: one never cached has none,
// which is fatal before any geom is made.
TEST(GeomContainerDeath, AnInstanceWithoutItsModelIsFatal) {
  CModelInstance instance;
  instance.setModelName("dock");
  CGeomContainer container;
  CVector centre;
  String message;
  const float box[6] = {-1, 0, -1, 1, 1, 1};
  EXPECT_EXIT(container.setupFromModelInstance(instance, nullptr, 1.0f, kGeomModeBox, box, 4, 0xFFFF, centre, message),
              ::testing::ExitedWithCode(1), "Tried to do something with model dock, but modelPtr not set");
}

TEST_F(GeomContainerTest, QueriesHitTheArrayGeomsAndKeepTheirOwnWords) {
  SGeomDesc d[2] = {boxDesc(CVector(1, 1, 1), CVector(0, 0, 0)), boxDesc(CVector(1, 1, 1), CVector(4, 0, 0))};
  d[0].userFlags = 11;
  d[1].userFlags = 22;
  ASSERT_TRUE(container.createFromDescs(2, d, body, 1.0f, 4, 1, centre, message));
  container.setPosition(centre);  // the geoms back at x = 0 and 4

  CCollisionInfo query;
  query.setSegment(CVector(4, 5, 0), CVector(4, -5, 0));
  // Marker values in the caller's record. The hit carries the geom's own numbers, and these two
  // have to be unchanged after the query.
  query.current.levelIndex1 = 7;
  query.current.material = 3;
  ASSERT_TRUE(container.collidesWith(query));
  ASSERT_EQ(query.resultCount, 1);
  EXPECT_NEAR(query.results[0].point.y, 0.5f, 1e-3);  // the top of the second box
  EXPECT_NEAR(query.results[0].normal.y, 1.0f, 1e-3);
  // A hit's levelIndex1 is the geom's index in the array, and its material is the geom's user
  // flags, not the surface material code.
  EXPECT_EQ(query.results[0].levelIndex1, 1);
  EXPECT_EQ(query.results[0].material, 22);
  EXPECT_EQ(query.current.levelIndex1, 7);
  EXPECT_EQ(query.current.material, 3);

  CCollisionInfo miss;
  miss.setSegment(CVector(2, 5, 0), CVector(2, -5, 0));
  EXPECT_FALSE(container.collidesWith(miss));

  // The single form answers no hit, even straight through its geom.
  const SGeomDesc one = boxDesc(CVector(1, 1, 1), CVector(0, 0, 0));
  ASSERT_TRUE(container.createFromDescs(1, &one, body, 1.0f, 4, 1, centre, message));
  CCollisionInfo through;
  through.setSegment(CVector(0, 5, 0), CVector(0, -5, 0));
  EXPECT_FALSE(container.collidesWith(through));
}
