// What other areas see of models: the actor layer's rigid model view, the
// physics objects' model source, the chunk lists' part view and the
// property text's model reference.

#include <cmath>
#include <string>
#include <vector>

#include "base/core/str_list.h"
#include "base/io/memory_stream.h"
#include "base/text/property_value.h"
#include "scene/model.h"
#include "scene/model_actor.h"
#include "scene/model_cache.h"
#include "scene/model_instance.h"
#include "physobj/model_physics.h"
#include "scene/model_test_support.h"

namespace {

// Records the triangles offered; hits every one.
class CTriangleQuery : public ICollisionQuery {
 public:
  int32_t getShapeKind() const override { return eCollisionShape_Actor; }
  uint32_t getOptionWord() const override { return 0; }
  // Lets a test choose between collecting every triangle and stopping at the first hit.
  bool wantsFirstHitOnly() const override { return firstOnly; }
  float getBestFraction() const override { return 1.0f; }
  void setPartIndex(int32_t) override {}
  bool collideBox(CActorBase*, const CBoundingBox&, const CXform&) override { return false; }
  bool collideTriangle(CActorBase*, const CVector& a, const CVector& b, const CVector& c) override {
    triangles.push_back({a, b, c});
    // Reporting a hit each time is what ends the walk after one triangle when firstOnly is set.
    return true;
  }
  void addHit(const SHitInfo&, float) override {}
  void getSegment(CVector&, CVector&) const override {}

  bool firstOnly = false;
  std::vector<std::vector<CVector>> triangles;
};

}  // namespace

// Asks the same instance through the actor layer's interface: tags by name, collision parts by
// their own numbering, and segment and triangle tests that respect the instance's visibility.
TEST_F(CModelTest, RigidInstancesAnswerTheActorLayer) {
  writeModelFile("tagged", taggedModel());
  CModelInstance instance;
  instance.setModelName("tagged");
  String error;
  CStrList warnings;
  ASSERT_TRUE(instance.cache(&error, &warnings, 1)) << error.c_str();
  // The view refers to the instance, so parts hidden on the instance later are hidden here too.
  CRigidActorModel actorModel(instance);
  IActorModel& model = actorModel;
  CXform tag;
  ASSERT_TRUE(model.findTag("TIP", tag));
  EXPECT_EQ(tag.m[3][2], 3.0f);
  EXPECT_FALSE(model.findTag("Floor", tag));
  // The view's tag parts are the collision parts, not the two named tags. Its index 0 is Floor,
  // which is part 2 of the model.
  ASSERT_EQ(model.getTagPartCount(), 1);
  EXPECT_TRUE(model.isTagPartVisible(0));
  CBoundingBox box;
  model.getTagPartBox(0, box);
  EXPECT_EQ(box.min.x, -2.0f);
  EXPECT_EQ(box.max.z, 6.0f);
  model.getBounds(box);
  EXPECT_EQ(box.min.z, 4.0f);
  // Down through the floor at y = -1 from y = 5: six tenths of the way.
  float fraction = 1.0f;
  int32_t part = -1;
  ASSERT_TRUE(model.collideSegment(CVector(0.5f, 5, 5), CVector(0, -10, 0), fraction, part));
  EXPECT_NEAR(fraction, 0.6f, 1e-6f);
  // The part reported is the index in the whole model, not the one among collision parts.
  EXPECT_EQ(part, 2);
  // The same drop at x = 3 passes beside the floor.
  EXPECT_FALSE(model.collideSegment(CVector(3, 5, 5), CVector(0, -10, 0), fraction, part));
  // The faces, moved by the part's placement.
  CTriangleQuery query;
  CXform up;
  up.setTranslation(CVector(0, 10, 0));
  EXPECT_TRUE(model.collidePartTree(0, query, nullptr, up));
  ASSERT_EQ(query.triangles.size(), 2u);
  // The floor lies at y = -1 and the placement lifts it by 10, giving 9; x is not changed.
  EXPECT_EQ(query.triangles[1][2].y, 9.0f);
  EXPECT_EQ(query.triangles[1][2].x, -2.0f);
  query.firstOnly = true;
  query.triangles.clear();
  model.collidePartTree(0, query, nullptr, up);
  EXPECT_EQ(query.triangles.size(), 1u);
  // Hidden collision parts are neither visible nor hit.
  instance.setPartVisible(2, 0);
  EXPECT_FALSE(model.isTagPartVisible(0));
  EXPECT_FALSE(model.collideSegment(CVector(0.5f, 5, 5), CVector(0, -10, 0), fraction, part));
}

// Reads a model the way the physics objects do, through the installed source. findModel gives a
// reference that releaseModel must return, and the source is global, so it is taken out again at
// the end.
TEST_F(CModelTest, ThePhysicsSourceAndChunkViewReadTheModel) {
  writeModelFile("static", staticModel());
  installModelPhysicsSource();
  IPhysicsModelSource* source = getPhysicsModelSource();
  ASSERT_NE(source, nullptr);
  String error;
  CModel* model = source->findModel("static", error);
  ASSERT_NE(model, nullptr) << error.c_str();
  EXPECT_EQ(source->getPartCount(model), 3);
  // Two render parts come first, so the single collision part has index 2, the number the calls
  // below expect.
  EXPECT_EQ(source->getFirstCollisionPart(model), 2);
  EXPECT_EQ(source->getCollisionPartCount(model), 1);
  SCollisionMesh mesh;
  source->getCollisionMesh(model, 2, mesh);
  EXPECT_EQ(mesh.vertexCount, 4);
  EXPECT_EQ(mesh.triangleCount, 2);
  // Vertices are packed as x, y, z, so vertex 2 starts at float 6 and its z is float 8.
  EXPECT_EQ(mesh.vertices[3 * 2 + 2], 6.0f);  // vertex 2, z
  // Index 5 is the last corner of the second triangle.
  EXPECT_EQ(mesh.indices[5], 3);
  EXPECT_STREQ(source->getCollisionPartName(model, 2), "Floor");
  EXPECT_EQ(source->getCollisionPartValue(model, 2), 0x1234u);
  CBoundingBox box;
  source->getPartBounds(model, 1, box);
  EXPECT_EQ(box.min.x, 0.0f);
  const CChunkModel* chunks = source->getChunkModel(model);
  ASSERT_NE(chunks, nullptr);
  const float* bounds = chunks->getPartBounds(0);
  ASSERT_NE(bounds, nullptr);
  // The six floats are the minimum x, y, z and then the maximum, so entry 0 is the lowest x and
  // entry 5 the highest z.
  EXPECT_EQ(bounds[0], -2.0f);
  EXPECT_EQ(bounds[5], 5.0f);
  // 3 is the first index past the parts, answered with null.
  EXPECT_EQ(chunks->getPartBounds(3), nullptr);
  EXPECT_EQ(chunks->getPartLink(1).kind, 8);  // glass: blended
  EXPECT_EQ(chunks->getPartLink(0).kind, 0);
  source->releaseModel(model);
  EXPECT_EQ(CModelCache::getCount(), 0);
  setPhysicsModelSource(nullptr);
}

TEST_F(CModelTest, ThePhysicsSourceFindsTagsAtTheFirstFrame) {
  writeModelFile("tagged", taggedModel());
  installModelPhysicsSource();
  IPhysicsModelSource* source = getPhysicsModelSource();
  String error;
  CModel* model = source->findModel("tagged", error);
  ASSERT_NE(model, nullptr) << error.c_str();
  CXform tag;
  ASSERT_TRUE(source->findTag(model, "tip", tag));
  EXPECT_EQ(tag.m[3][0], 1.0f);
  EXPECT_EQ(tag.m[3][2], 3.0f);
  ASSERT_TRUE(source->findTag(model, "GRIP", tag));
  EXPECT_EQ(tag.m[3][1], 3.0f);
  // The absolute value makes the check accept either sign of the rotation term and compare only
  // its size.
  EXPECT_NEAR(std::fabs(tag.m[0][1]), std::sin(0.5f), 1e-5f);
  // Set to a known value so that the failed search can be seen to leave the output alone.
  tag.setIdentity();
  EXPECT_FALSE(source->findTag(model, "Floor", tag));  // a collision part, not a tag
  EXPECT_EQ(tag.m[3][1], 0.0f);
  source->releaseModel(model);
  setPhysicsModelSource(nullptr);
}

// Sets the name through the interface that property text uses.
TEST_F(CModelTest, PropertyTextNamesTheInstanceModel) {
  CModelInstance instance;
  IPropertyModelRef& ref = instance;
  String error;
  EXPECT_TRUE(ref.setModelName("boats\\bass_boat", error));
  EXPECT_STREQ(ref.getModelName(), "boats\\bass_boat");
  // Naming an instance loads nothing; a model is held only after cache.
  EXPECT_FALSE(instance.hasModel());
  const std::string tooLong(48, 'n');
  EXPECT_FALSE(ref.setModelName(tooLong.c_str(), error));
  EXPECT_EQ(std::string(error.c_str()), "Name " + tooLong + " is 48 characters long. Max is 47");
  EXPECT_STREQ(ref.getModelName(), "boats\\bass_boat");
}
