/*
 * Tests the light record's loading and saving, the room list, the script setters and the set's
 * light count. A template record with default values is turned into bytes by its own writer,
 * independent of saveBinary, and load feeds those bytes through a memory stream. The refusal cases
 * spoil a field or cut the end before loading. Texture slots are shared between lights, so the
 * fixture empties them before and after each test.
 */
#include "world/portal_light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "render/texture_cache.h"

namespace {

// The light record of a set file, written here field by field.
struct SLightRecord {
  char name[32] = "porch";
  float center[3] = {10.0f, 2.0f, -4.0f};
  float orient[3] = {0.5f, 1.0f, 0.0f};
  float focalLength = 99.0f;  // recomputed from size for a spot
  uint32_t type = kLightSpot;
  uint32_t color = 0x00FF8040;
  float innerFalloff = 0.25f;
  float fallOff = 99.0f;  // recomputed
  uint32_t flags[6] = {1, 0, 1, 1, 0, 1};
  float nearClip = 0.5f;
  float size[3] = {8.0f, 4.0f, 16.0f};
  float intensity = 1.5f;
  std::vector<uint32_t> rooms = {3, 0, 7};
  // Kept apart from rooms.size() so that a case can state a count the list does not match.
  uint32_t roomCount = 3;
  char falloff[64] = "lights\\Falloff.tga";
  char texture[64] = "";
  char extra[64] = "lights\\gobo.tga";

  // Must follow the loader's field order. With the defaults, the fields through the room count
  // take 124 bytes, three rooms add 12 and the texture names 192, 328 in all; the cut values in
  // the refusal cases depend on these sizes.
  std::vector<uint8_t> bytes() const {
    std::vector<uint8_t> out;
    auto raw = [&](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      out.insert(out.end(), b, b + n);
    };
    auto word = [&](uint32_t w) {
      for (int32_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
    };
    auto real = [&](float f) {
      uint32_t w;
      std::memcpy(&w, &f, 4);
      word(w);
    };
    raw(name, 32);
    for (float f : center) real(f);
    for (float f : orient) real(f);
    real(focalLength);
    word(type);
    word(color);
    real(innerFalloff);
    real(fallOff);
    for (uint32_t f : flags) word(f);
    real(nearClip);
    for (float f : size) real(f);
    real(intensity);
    word(roomCount);
    for (uint32_t r : rooms) word(r);
    raw(falloff, 64);
    raw(texture, 64);
    raw(extra, 64);
    return out;
  }
};

bool load(CPortalLight& light, const std::vector<uint8_t>& bytes, int32_t roomLimit,
          std::string* error) {
  CInStreamMemory in(bytes.data(), static_cast<int32_t>(bytes.size()));
  String text;
  const bool ok = light.loadBinary(&in, roomLimit, &text);
  *error = text.c_str();
  return ok;
}

class PortalLightTest : public ::testing::Test {
 protected:
  void SetUp() override { CBasicLightInfo::clearTextureSlots(); }
  void TearDown() override { CBasicLightInfo::clearTextureSlots(); }
};

TEST_F(PortalLightTest, ReadsItsRecordAndDerivesItsSizes) {
  SLightRecord record;
  CPortalLight light;
  // Set to 0 so that the later check proves loading switches the light back on.
  light.enabled = 0;
  std::string error;
  ASSERT_TRUE(load(light, record.bytes(), 8, &error)) << error;
  EXPECT_STREQ(light.name, "porch");
  EXPECT_EQ(light.center, CVector(10.0f, 2.0f, -4.0f));
  EXPECT_EQ(light.orient.x, 0.5f);
  EXPECT_EQ(light.orient.y, 1.0f);
  EXPECT_EQ(light.lightType, kLightSpot);
  EXPECT_EQ(light.color, 0x00FF8040u);
  EXPECT_EQ(light.innerFalloff, 0.25f);
  EXPECT_EQ(light.lightSetFlag, 1u);
  EXPECT_EQ(light.lightFlag2, 0u);
  EXPECT_EQ(light.lightActorFlag, 1u);
  EXPECT_EQ(light.castActorShadows, 1u);
  EXPECT_EQ(light.castSetShadows, 0u);
  EXPECT_EQ(light.skipFlag, 1u);
  EXPECT_EQ(light.nearClip, 0.5f);
  EXPECT_EQ(light.intensity, 1.5f);
  EXPECT_EQ(light.enabled, 1);
  ASSERT_EQ(light.roomCount, 3);
  EXPECT_EQ(light.rooms[0], 3);
  EXPECT_EQ(light.rooms[2], 7);
  // Spot of 8 x 4 at 16: reach 16, focal length 18 x 32 / 8, aspect 2.
  EXPECT_EQ(light.fallOff, 16.0f);
  EXPECT_FLOAT_EQ(light.focalLength, 72.0f);
  EXPECT_FLOAT_EQ(light.aspect, 2.0f);
  EXPECT_EQ(light.halfExtents, CVector(4.0f, 2.0f, 8.0f));
  ASSERT_NE(light.falloffTexture, nullptr);
  // The falloff name is set first, so with emptied slots it lands in slot 0.
  EXPECT_EQ(light.falloffTexture, lightTextureSlot(0));
  EXPECT_STREQ(light.falloffTexture->name, "lights\\Falloff.tga");
  EXPECT_EQ(light.lightTexture, nullptr);
  ASSERT_NE(light.extraTexture, nullptr);
  EXPECT_STREQ(light.extraTexture->name, "lights\\gobo.tga");

  // Written back, the record reads the same.
  COutStreamMemory out;
  light.saveBinary(&out);
  std::vector<uint8_t> again(out.getData(), out.getData() + out.getLength());
  CPortalLight copy;
  ASSERT_TRUE(load(copy, again, 8, &error)) << error;
  EXPECT_STREQ(copy.name, light.name);
  EXPECT_EQ(copy.falloffTexture, light.falloffTexture);
  EXPECT_STREQ(copy.extraTexture->name, "lights\\gobo.tga");
  // Comparing bytes works because floats are stored as bit patterns: center, orient and size come
  // back exactly, and both matrices are derived from equal values.
  EXPECT_EQ(std::memcmp(copy.worldToLight, light.worldToLight, sizeof(light.worldToLight)), 0);
  EXPECT_EQ(copy.roomCount, 3);
  EXPECT_EQ(copy.size, light.size);
}

TEST_F(PortalLightTest, BadRecordsAreRefusedWithTheirFault) {
  struct SCase {
    const char* what;
    void (*spoil)(SLightRecord&);
    // 200 leaves 128 bytes, enough for one of the three rooms; 300 leaves 28, less than the name;
    // 192 with the list cleared leaves 124, a room count of 3 with no room behind it.
    int32_t cut;  // bytes dropped from the end
    const char* message;
  };
  const SCase cases[] = {
      {"short", [](SLightRecord&) {}, 200, "truncated"},
      {"short header", [](SLightRecord&) {}, 300, "truncated"},
      {"no room list", [](SLightRecord& r) { r.rooms.clear(); }, 192, "truncated"},
      {"many rooms",
       [](SLightRecord& r) {
         // The list grows with the count, so the refusal comes from the capacity of 64 and not
         // from a short read.
         r.roomCount = 65;
         r.rooms.assign(65, 0);
       },
       0, "65 rooms"},
      {"huge count", [](SLightRecord& r) { r.roomCount = 0xFFFFFFF0u; }, 0, "rooms, at most 64"},
      {"room index", [](SLightRecord& r) { r.rooms[1] = 8; }, 0, "room 8 of 8"},
      {"negative room", [](SLightRecord& r) { r.rooms[1] = 0xFFFFFFFFu; }, 0, "room -1"},
      {"type", [](SLightRecord& r) { r.type = 5; }, 0, "unknown type 5"},
      {"not finite", [](SLightRecord& r) { r.size[1] = INFINITY; }, 0, "not a finite number"},
      {"nan", [](SLightRecord& r) { r.center[0] = NAN; }, 0, "not a finite number"},
      {"name", [](SLightRecord& r) { std::memset(r.name, 'a', 32); }, 0, "not terminated"},
      {"texture unterminated", [](SLightRecord& r) { std::memset(r.texture, 'b', 64); }, 0,
       "not terminated"},
      {"dot dot", [](SLightRecord& r) { std::strcpy(r.extra, "lights\\..\\..\\x.tga"); }, 0,
       "not a relative name"},
      {"drive", [](SLightRecord& r) { std::strcpy(r.falloff, "c:\\x.tga"); }, 0,
       "not a relative name"},
      {"leading", [](SLightRecord& r) { std::strcpy(r.texture, "\\x.tga"); }, 0,
       "not a relative name"},
  };
  for (const SCase& k : cases) {
    SLightRecord record;
    k.spoil(record);
    std::vector<uint8_t> bytes = record.bytes();
    bytes.resize(bytes.size() - static_cast<size_t>(k.cut));
    CPortalLight light;
    std::string error;
    EXPECT_FALSE(load(light, bytes, 8, &error)) << k.what;
    EXPECT_NE(error.find(k.message), std::string::npos) << k.what << ": " << error;
    // A fault before the end of the room list leaves roomCount at 0; a bad texture name leaves the
    // record's 3, as the list had already passed.
    EXPECT_LE(light.roomCount, kPortalLightRoomCapacity) << k.what;
    // Holds even when only the falloff or light name is bad, since no texture is set before all
    // three pass.
    EXPECT_EQ(light.extraTexture, nullptr) << k.what;
  }
  // None of the refused records took a texture slot.
  EXPECT_EQ(lightTextureSlot(0)->name[0], 0);
  // The unspoiled record must load with the same limit, which shows that the template itself is
  // not what gets refused.
  CPortalLight fine;
  std::string error;
  ASSERT_TRUE(load(fine, SLightRecord().bytes(), 8, &error)) << error;
}

TEST_F(PortalLightTest, RoomsAddOnceUpToSixtyFour) {
  CPortalLight light;
  EXPECT_TRUE(light.addRoom(5));
  EXPECT_FALSE(light.addRoom(5));
  EXPECT_TRUE(light.addRoom(9));
  EXPECT_TRUE(light.addRoom(2));
  // Removes from the middle, so the entry behind it has to move up: 5, 9, 2 becomes 5, 2.
  EXPECT_TRUE(light.removeRoom(9));
  EXPECT_FALSE(light.removeRoom(9));
  ASSERT_EQ(light.roomCount, 2);
  EXPECT_EQ(light.rooms[0], 5);
  EXPECT_EQ(light.rooms[1], 2);
  EXPECT_TRUE(light.reachesRoom(2));
  EXPECT_FALSE(light.reachesRoom(9));
  // Two rooms are in already, so this adds 100 to 161. None repeats, and 1000 below is therefore
  // refused for the full list and not as a duplicate.
  for (int32_t room = 100; light.roomCount < kPortalLightRoomCapacity; ++room) {
    ASSERT_TRUE(light.addRoom(room));
  }
  EXPECT_FALSE(light.addRoom(1000));
  EXPECT_EQ(light.roomCount, 64);
}

TEST_F(PortalLightTest, ScriptColourAndIntensityAreClamped) {
  CPortalLight light;
  // One component above the range, one inside and one below: 255, 127 (127.5 cut) and 0.
  light.setColorFloat(1.5f, 0.5f, -2.0f);
  EXPECT_EQ(light.color, (255u << 16) | (127u << 8));
  const CVector c = light.getColorFloat();
  EXPECT_FLOAT_EQ(c.x, 1.0f);
  EXPECT_FLOAT_EQ(c.y, 127.0f / 255.0f);
  EXPECT_EQ(c.z, 0.0f);
  light.setIntensityClamped(9.0f);
  EXPECT_EQ(light.intensity, 4.0f);
  light.setIntensityClamped(-9.0f);
  EXPECT_EQ(light.intensity, -4.0f);
  light.setIntensityClamped(0.75f);
  EXPECT_EQ(light.intensity, 0.75f);
}

TEST_F(PortalLightTest, ASetHoldsAtMostTwoThousandLights) {
  String error;
  EXPECT_TRUE(checkSetLightCount(0, &error));
  // 2000 is the last count allowed and 2001 the first refused.
  EXPECT_TRUE(checkSetLightCount(2000, &error));
  EXPECT_FALSE(checkSetLightCount(2001, &error));
  EXPECT_NE(std::string(error.c_str()).find("2001 lights"), std::string::npos) << error.c_str();
  // As a signed number this would be -1 and slip under the limit.
  EXPECT_FALSE(checkSetLightCount(0xFFFFFFFFu, &error));
}

}  // namespace
