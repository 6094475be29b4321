#include "physobj/physics_object_test_support.h"

#include "base/math/random.h"
#include "actors/damage_info.h"
#include "dynamics/mass.h"
#include "entity/entity_class.h"
#include "gamebase/game_actor.h"
#include "script/event_command.h"

void PhysicsObjectTest::SetUp() {
  CScriptTest::SetUp();
  scene = std::make_unique<CPhysicsScene>(1, false, false);
  setActorHost(&host);
  CActorBase::registerClass();
  CActor::registerClass();
  CPhysicsObjectBase::registerClass();
  CEventBase::setTolerateMissingFunctions(true);
  setPhysicsObjectAudio(&audio);
  setPhysicsObjectEffects(&effects);
  resetPhysicsObjectCounter();
  // A fixed seed and a reset name counter make random choices and object names the same on each
  // run.
  randomSeed = 12345;
  set.name = "TestSet";
  set.properties.setCount(2);
  set.models.setCount(1);
  set.models[0].name = "crate";
}

void PhysicsObjectTest::TearDown() {
  for (CPhysicsObjectBase* object : objects()) delete object;
  destroyAllBodies();
  setPhysicsObjectAudio(nullptr);
  setPhysicsObjectEffects(nullptr);
  setPhysicsPartDisplayListResolver(nullptr);
  setActorHost(nullptr);
  scene.reset();
  CScriptTest::TearDown();
}

int32_t PhysicsObjectTest::addContactCrate() {
  const int32_t d = addDefinition("Crate", chain(1, 1, 100.0f));
  link();
  audio.valid.insert(&set.properties[0].sounds[3]);
  set.properties[0].valueI = 0.0f;
  set.properties[0].contactValue = 0.001f;
  set.properties[0].flags = 0;
  return d;
}

std::vector<STestChunk> PhysicsObjectTest::chain(int32_t n, int32_t type, float health) {
  std::vector<STestChunk> chunks(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    chunks[i].type = type;
    chunks[i].health = health;
    // Links run both ways. For n = 3 chunk 0 links to 1, chunk 1 to 0 and 2, and chunk 2 to 1; a
    // single chunk gets none.
    if (i > 0) chunks[i].links.push_back(i - 1);
    if (i + 1 < n) chunks[i].links.push_back(i + 1);
  }
  return chunks;
}

int32_t PhysicsObjectTest::addDefinition(const char* name, const std::vector<STestChunk>& chunks, float mass) {
  SPhysicsObjectDef def;
  def.name = name;
  def.propertyIndex = 0;
  float full = 0.0f;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const STestChunk& c = chunks[i];
    const float x = static_cast<float>(i);
    SPhysicsChunkDef chunk;
    chunk.type = c.type;
    chunk.valueN = c.anchor;
    chunk.bounds = CBoundingBox(CVector(x, 0, 0), CVector(x + 1, 1, 1));
    chunk.hitPoints = c.health;
    chunk.propertyIndex = c.propertyIndex;
    chunk.valueD = c.wholeObject;
    chunk.debrisList = c.debrisList;
    chunk.valueF = c.stages;
    chunk.linkCount = static_cast<int32_t>(c.links.size());
    for (size_t l = 0; l < c.links.size(); ++l) chunk.links[l] = c.links[l];
    def.chunks.add(chunk);
    full += c.health;

    SPhysicsBodyDef part;
    part.kind = 1;
    part.chunk = static_cast<int32_t>(i);
    part.bounds = chunk.bounds;
    rbMassSetBoxTotal(&part.mass, mass, 1, 1, 1);
    // The box mass starts out centred on the origin and has to be moved to the middle of its
    // chunk, for example x = 2.5 for chunk 2.
    rbMassTranslate(&part.mass, x + 0.5f, 0.5f, 0.5f);
    part.flags = 3;
    def.bodies.add(part);

    SPhysicsGeomDef geom;
    geom.desc.kind = c.geomKind;
    geom.desc.centre = CVector(x + 0.5f, 0.5f, 0.5f);
    geom.desc.size = CVector(1, 1, 1);
    geom.body = static_cast<int32_t>(i);
    def.geoms.add(geom);

    def.bindings.add(SPhysicsPartBinding{static_cast<int32_t>(i), 0, static_cast<int32_t>(i)});
  }
  def.valueA = full;
  def.mass.mass = mass;
  set.definitions.add(def);
  // This must stay in step with set.definitions, because link looks up both with the same index.
  specs.push_back(chunks);
  return set.definitions.count() - 1;
}

void PhysicsObjectTest::link() {
  for (int32_t d = 0; d < set.definitions.count(); ++d) {
    SPhysicsObjectDef& def = set.definitions[d];
    // Pointers into the set are taken only here, because adding another definition may move the
    // array's elements.
    def.set = &set;
    for (int32_t c = 0; c < def.chunks.count(); ++c) {
      const int32_t ref = specs[static_cast<size_t>(d)][static_cast<size_t>(c)].reference;
      def.chunks[c].reference = ref >= 0 ? &set.definitions[ref] : nullptr;
    }
  }
}

CPhysicsObjectBase* PhysicsObjectTest::make(int32_t definition, const CVector& at) {
  CMatrix identity;
  identity.identity();
  return createPhysicsObject(&set.definitions[definition], at, identity);
}

CPhysicsObjectBase* PhysicsObjectTest::makeAsleep(int32_t definition) {
  String error;
  CEntity* entity = createEntityByNameGlobal("CPhysicsObject", error);
  CPhysicsObjectBase* object = asPhysicsObject(entity);
  object->setDefinition(&set.definitions[definition]);
  // Registering by hand is what lets TearDown find and delete the object. Unlike make, this path
  // leaves the body as setup left it.
  host.registerActor(object);
  object->setupOrDie();
  return object;
}

std::vector<CPhysicsObjectBase*> PhysicsObjectTest::objects() {
  std::vector<CPhysicsObjectBase*> out;
  for (CActorBase* a : host.registered)
    if (CPhysicsObjectBase* p = asPhysicsObject(a)) out.push_back(p);
  return out;
}

SDamageInfo* PhysicsObjectTest::damage(float strength, const CVector& at, int32_t type) {
  // The fixture owns each record through a unique_ptr, so the returned pointer stays valid when
  // the vector grows.
  damages.push_back(std::make_unique<SDamageInfo>());
  SDamageInfo* d = damages.back().get();
  d->strength = strength;
  d->damageType = type;
  d->hit.point = at;
  return d;
}
