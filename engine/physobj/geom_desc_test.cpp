// The stored geom description: 72 bytes read field by field.

#include "physobj/geom_desc.h"

#include <gtest/gtest.h>

#include "base/core/engine_string.h"
#include "base/io/memory_stream.h"
#include "phys_writer.h"

TEST(GeomDesc, ConstructsAsAnEmptyShapeWithIdentityRotation) {
  const SGeomDesc d;
  EXPECT_EQ(d.kind, 0);
  EXPECT_EQ(d.size.x, 0.0f);
  EXPECT_EQ(d.rotation.m[0][0], 1.0f);
  EXPECT_EQ(d.rotation.m[0][1], 0.0f);
  // The diagonal has to be one: a matrix of zeros would be no rotation.
  EXPECT_EQ(d.rotation.m[2][2], 1.0f);
  EXPECT_EQ(d.vertexCount, 0);
  EXPECT_EQ(d.vertices, nullptr);
}

TEST(GeomDesc, ReadsTheSeventyTwoByteFormFieldByField) {
  SGeomDescRecord record;
  record.kind = 3;
  record.centre[0] = 1.5f;
  record.centre[1] = -2.0f;
  record.centre[2] = 0.25f;
  record.size[0] = 0.5f;
  record.size[1] = 0.75f;
  record.size[2] = 3.0f;
  // Nine different values, so a loader that went column by column would swap m[0][1] and m[1][0],
  // here 2 and 4.
  for (int32_t i = 0; i < 9; ++i) record.rotation[i] = float(i + 1);
  record.userFlags = 0x80000001u;
  record.material = 4;
  SByteWriter w;
  writeGeomDesc(w, record);
  w.u32(0xdeadbeef);  // the next field of the stream stays unread
  ASSERT_EQ(w.bytes.size(), size_t(kGeomDescStoredSize + 4));

  CInStreamMemory stream(w.bytes.data(), int32_t(w.bytes.size()));
  SGeomDesc d;
  String error;
  ASSERT_TRUE(d.loadBinary(&stream, error));
  // The position after the load shows that exactly 72 bytes were used and the extra word is left
  // for the next reader.
  EXPECT_EQ(stream.tell(), kGeomDescStoredSize);
  EXPECT_EQ(d.kind, 3);
  EXPECT_EQ(d.centre.x, 1.5f);
  EXPECT_EQ(d.centre.y, -2.0f);
  EXPECT_EQ(d.centre.z, 0.25f);
  EXPECT_EQ(d.size.z, 3.0f);
  EXPECT_EQ(d.rotation.m[0][1], 2.0f);  // row by row
  EXPECT_EQ(d.rotation.m[1][0], 4.0f);
  EXPECT_EQ(d.rotation.m[2][2], 9.0f);
  EXPECT_EQ(d.userFlags, 0x80000001u);
  EXPECT_EQ(d.material, 4u);
}

TEST(GeomDesc, AShortStreamFailsNamingTheField) {
  SByteWriter w;
  writeGeomDesc(w, SGeomDescRecord());
  // One byte less leaves 71. The first seventeen fields of 4 bytes take 68, so the material finds
  // 3 of the 4 bytes it needs and is the field named in the error.
  w.bytes.pop_back();
  CInStreamMemory stream(w.bytes.data(), int32_t(w.bytes.size()));
  SGeomDesc d;
  String error;
  EXPECT_FALSE(d.loadBinary(&stream, error));
  EXPECT_STREQ(error.c_str(), "Short file reading geom material");
}
