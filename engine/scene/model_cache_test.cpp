// The model cache: sharing by name, references and slots, the full table,
// package chunks, flushing, reports and the shutdown check.

#include "scene/model_cache.h"

#include <cstdio>
#include <string>

#include "base/core/str_list.h"
#include "base/io/file_system.h"
#include "base/io/memory_stream.h"
#include "base/io/package.h"
#include "package_writer.h"
#include "render/mesh.h"
#include "scene/model.h"
#include "scene/model_test_support.h"

using model_writer::SModelDesc;

namespace {

// Drives the cache from both of its sources, model files and in-memory packages, and checks slots,
// counts and references after each step. Files are loaded through find, which takes one reference
// and reports a failed load without stopping the test, so its caller may get null; packages go
// through feedPackage and arrive with refCount 0. The whole program shares one table, so the exact
// slot numbers expected here hold only when a test starts with it empty.
CModel* find(const char* name) {
  String error;
  CStrList warnings;
  CModel* model = CModelCache::findModel(name, &error, &warnings);
  EXPECT_NE(model, nullptr) << error.c_str();
  return model;
}

// Clears the handlers before registering as well as after reading, because a failed ASSERT returns
// at once and skips the last call. The stream is built on package.bytes, so the package must
// outlive the read.
void feedPackage(const CPackageWriter& package) {
  freePackageHandlers();
  CModelCache::registerPackageHandlers();
  CInStreamMemory stream(package.bytes.data(), static_cast<int32_t>(package.bytes.size()));
  String error;
  ASSERT_TRUE(readPackageChunks(&stream, &error)) << error.c_str();
  freePackageHandlers();
}

std::string report(bool detailed) {
  COutStreamMemory out;
  CModelCache::reportMemory(&out, detailed);
  return std::string(reinterpret_cast<const char*>(out.getData()), static_cast<size_t>(out.getLength()));
}

}  // namespace

TEST_F(CModelTest, OneLoadPerNameAndTheLastEntryMovesIntoTheHole) {
  writeModelFile("a", staticModel());
  writeModelFile("b", emptyModel());
  writeModelFile("c", taggedModel());
  CModel* a1 = find("a");
  std::remove("models/a.smb");
  // Drops remembered paths as well, so that a second load would have to look for the deleted file
  // and fail.
  invalidateDiskPathCache();
  // The second look-up finds the table entry; the file is gone.
  CModel* a2 = find("A");
  CModel* b = find("b");
  CModel* c = find("c");
  ASSERT_EQ(a1, a2);
  EXPECT_EQ(a1->refCount, 2);
  EXPECT_EQ(CModelCache::getCount(), 3);
  EXPECT_EQ(CModelCache::findByName("C"), c);
  // Two look-ups made two references, so the first removal only lowers refCount from 2 to 1 and
  // the table stays at 3.
  CModelCache::removeReference(a1);
  EXPECT_EQ(CModelCache::getCount(), 3);
  // At 0 model a leaves slot 0, and c, last in slot 2, moves there; b stays in slot 1. Both a1 and
  // a2 point to a destroyed model from here on.
  CModelCache::removeReference(a2);
  ASSERT_EQ(CModelCache::getCount(), 2);
  EXPECT_EQ(CModelCache::getSlot(0), c);
  EXPECT_EQ(c->cacheIndex, 0);
  EXPECT_EQ(CModelCache::getSlot(1), b);
  EXPECT_EQ(CModelCache::getSlot(2), nullptr);
  // Removing the last slot moves nothing.
  CModelCache::removeReference(b);
  EXPECT_EQ(CModelCache::getSlot(0), c);
  EXPECT_EQ(CModelCache::getCount(), 1);
  CModelCache::removeReference(c);
  CModelCache::removeReference(nullptr);
  EXPECT_EQ(CModelCache::getCount(), 0);
}

TEST_F(CModelTest, AFailedLoadLeavesNoEntry) {
  SModelDesc bad = staticModel();
  // The model has 2 materials, so valid indices are 0 and 1, and index 9 makes the load fail.
  bad.renderParts[0].materialIndex = 9;
  writeModelFile("bad", bad);
  String error;
  CStrList warnings;
  EXPECT_EQ(CModelCache::findModel("bad", &error, &warnings), nullptr);
  EXPECT_NE(std::string(error.c_str()).find("names material 9 of 2"), std::string::npos);
  EXPECT_EQ(CModelCache::findModel("absent", &error, &warnings), nullptr);
  EXPECT_STREQ(error.c_str(), "Can't open file models\\absent.smb");
  EXPECT_EQ(CModelCache::getCount(), 0);
}

TEST_F(CModelTest, AFullCacheFailsUnlessAFlushFreesASlot) {
  for (int32_t i = 0; i < kModelCacheSlots + 1; ++i) {
    writeModelFile("m" + std::to_string(i), emptyModel());
  }
  CModel* held[kModelCacheSlots];
  for (int32_t i = 0; i < kModelCacheSlots; ++i) {
    held[i] = find(("m" + std::to_string(i)).c_str());
  }
  String error;
  CStrList warnings;
  // Each of the 256 models holds one reference, so the flush made for a full table frees nothing.
  EXPECT_EQ(CModelCache::findModel("m256", &error, &warnings), nullptr);
  EXPECT_STREQ(error.c_str(), "Model cache full. The cache can store a maximum of 256 files.");
  EXPECT_EQ(CModelCache::getCount(), kModelCacheSlots);
  EXPECT_EQ(CModelCache::getSlot(255), held[255]);
  // One model nobody holds: the flush frees its slot and the load proceeds.
  held[10]->refCount = 0;
  // Writing refCount directly leaves m10 in the table; removeReference would have destroyed it and
  // moved m255 into slot 10, with nothing left for the flush. The flush shifts m11 to m255 down to
  // slots 10 to 254, so m256 gets slot 255.
  CModel* late = CModelCache::findModel("m256", &error, &warnings);
  ASSERT_NE(late, nullptr) << error.c_str();
  EXPECT_EQ(CModelCache::findByName("m10"), nullptr);
  EXPECT_EQ(late->cacheIndex, 255);
  // The flush kept the others in order.
  EXPECT_EQ(CModelCache::getSlot(10), held[11]);
  EXPECT_EQ(held[11]->cacheIndex, 10);
}

TEST_F(CModelTest, PackageHeaderThenBodyMakeOneModel) {
  CPackageWriter package;
  model_writer::addModelHeaderChunk(package, "boat", animatedModel());
  model_writer::addModelChunk(package, "boat", animatedModel());
  // A second body of that name is ignored.
  model_writer::addModelChunk(package, "boat", staticModel());
  model_writer::addModelChunk(package, "crate", staticModel());
  package.addEnd();
  feedPackage(package);
  // Four chunks but two names: the boat body completes the entry its header made.
  ASSERT_EQ(CModelCache::getCount(), 2);
  CModel* boat = CModelCache::findByName("BOAT");
  ASSERT_NE(boat, nullptr);
  EXPECT_EQ(boat->headerOnly, 0);
  EXPECT_EQ(boat->refCount, 0);
  EXPECT_EQ(boat->frameCount, 3);
  EXPECT_EQ(boat->parts[0].mesh->vertexCount, 4);
  EXPECT_NE(boat->parts[1].mesh->vertexData, nullptr);
  // Only referenced models are reported.
  EXPECT_EQ(report(false), "0 simple models: 0.0K\n");
  CModel* taken = find("boat");
  EXPECT_EQ(taken, boat);
  const int32_t bytes = boat->getMemorySize();
  char line[128];
  // The table holds two models, but crate has no reference and counts neither in the number nor in
  // the bytes.
  std::snprintf(line, sizeof line, "1 simple models: %.1fK\n", bytes / 1024.0);
  EXPECT_EQ(report(false), line);
  std::string detailed = report(true);
  char row[128];
  std::snprintf(row, sizeof row, "%-45s%10d%8d%8d\n", "boat", bytes, 3, 3);
  char total[128];
  std::snprintf(total, sizeof total, "%-45s%10d\n", "TOTAL for 1 models", bytes);
  EXPECT_EQ(detailed, std::string("model                                             bytes   parts  frames\n") +
                          "-----------                                       -----   -----  ------\n" + row +
                          "--------------\n" + total);
  // The flush destroys the package model nobody took.
  CModelCache::flushUnused();
  EXPECT_EQ(CModelCache::getCount(), 1);
  EXPECT_EQ(CModelCache::findByName("crate"), nullptr);
  CModelCache::removeReference(taken);
}

TEST_F(CModelTest, AHeaderOnlyModelIsCompletedByItsBody) {
  CPackageWriter package;
  model_writer::addModelHeaderChunk(package, "rod", staticModel());
  model_writer::addModelHeaderChunk(package, "rod", emptyModel());  // ignored: known name
  package.addEnd();
  feedPackage(package);
  CModel* rod = CModelCache::findByName("rod");
  ASSERT_NE(rod, nullptr);
  EXPECT_EQ(rod->headerOnly, 1);
  // The header alone already creates the parts and their meshes, but without vertices.
  EXPECT_EQ(rod->parts[0].mesh->vertexData, nullptr);
  CPackageWriter body;
  model_writer::addModelChunk(body, "rod", staticModel());
  body.addEnd();
  // The body comes in a second package, so the half-loaded entry has to survive between two reads.
  // It is filled in place, which keeps the pointer rod valid.
  feedPackage(body);
  EXPECT_EQ(CModelCache::getCount(), 1);
  EXPECT_EQ(rod->headerOnly, 0);
  EXPECT_NE(rod->parts[0].mesh->vertexData, nullptr);
  EXPECT_EQ(rod->materialCount, 2);
}

TEST_F(CModelTest, DamagedPackagesAreFatal) {
  const std::string longName(48, 'p');
  CPackageWriter named;
  model_writer::addModelChunk(named, longName, staticModel());
  named.addEnd();
  // EXPECT_DEATH runs its statement in a child process, so the entries and handlers of the dying
  // run never reach this one. The message is a pattern, in which p+ matches the long run of p.
  EXPECT_DEATH(feedPackage(named), "Model 'p+' in package is corrupt.  Name is longer than 47 characters");
  SModelDesc bad = staticModel();
  bad.smbVersion = 20;
  CPackageWriter corrupt;
  model_writer::addModelChunk(corrupt, "hull", bad);
  corrupt.addEnd();
  EXPECT_DEATH(feedPackage(corrupt),
               "Model 'hull' in package is corrupt.  CModel - Incorrect .SMB file version 20");
  CPackageWriter changed;
  model_writer::addModelHeaderChunk(changed, "oar", staticModel());
  SModelDesc more = staticModel();
  // The body now has one render part more than the header that came before it, so it can't fill
  // the parts already made.
  more.renderParts.push_back(more.renderParts[0]);
  model_writer::addModelChunk(changed, "oar", more);
  changed.addEnd();
  EXPECT_DEATH(feedPackage(changed), "CModel::loadHeader - Streaming, but part counts do not match");
}

TEST_F(CModelTest, ShutdownDemandsAnEmptyCache) {
  writeModelFile("kept", emptyModel());
  CModel* kept = find("kept");
  // Only the child process dies, so here the cache stays enabled and kept is still valid for the
  // removal below.
  EXPECT_DEATH(CModelCache::shutdown(), "1 model left in the smf cache.  See debug output for more info.");
  CModelCache::removeReference(kept);
  CModelCache::shutdown();
  EXPECT_FALSE(CModelCache::isEnabled());
  // Disabled: flushing keeps even unreferenced package models.
  CPackageWriter package;
  model_writer::addModelChunk(package, "buoy", emptyModel());
  package.addEnd();
  // Package chunks still enter the table of a disabled cache; being disabled stops the flush, not
  // the loading.
  feedPackage(package);
  CModelCache::flushUnused();
  EXPECT_EQ(CModelCache::getCount(), 1);
}
