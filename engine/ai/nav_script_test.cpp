/*
 * Runs the mesh bindings from the script side: each test builds a small script function as text,
 * loads it and calls it in the virtual machine. The native to call is written into that text by
 * its full signature, looked up among the registered natives, so registerScript has to run first.
 * One test passes null objects and expects the error code and message, the other disables a part
 * of a loaded mesh and checks the mesh itself.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/nav_mesh.h"
#include "base/core/string_utils.h"
#include "base/io/memory_stream.h"
#include "nav_writer.h"
#include "script/script_test_support.h"
#include "script/script_vm.h"

namespace {

using NavScript = CScriptTest;

// Returns the first registered signature containing the text, or an empty string, which the null
// test catches before it builds a script.
std::string nativeSignature(const char* part) {
  for (int32_t i = 1; i < MirtoVirtualMachine::getNativeCount(); ++i) {
    const std::string sig = MirtoVirtualMachine::getNativeSignature(i);
    if (sig.find(part) != std::string::npos) return sig;
  }
  return {};
}

}  // namespace

TEST_F(NavScript, MethodsOnANullMeshReportAndDoNothing) {
  CNavMesh::registerScript();
  const struct {
    const char* method;
    const char* message;
  } cases[] = {
      {"CNavMesh::enablePart", "CNavMesh::enablePartByName - called on NULL object"},
      {"CNavMesh::isPartEnabled", "CNavMesh::getPartEnabledByName - called on NULL object"},
      {"CNavMesh::setPartTerrainType", "CNavMesh::setPartTerrainTypeByName - called on NULL object"},
  };
  int32_t n = 0;
  for (const auto& c : cases) {
    const std::string sig = nativeSignature(c.method);
    ASSERT_FALSE(sig.empty()) << c.method;
    const std::string fn = "f" + std::to_string(n);
    std::string body = ".data 16\n.export C \"void " + fn + "()\" f\nf:\n";
    // Zeroes eight 4-byte slots, [8] to [36]. The object is then null whether a binding reads it
    // at argument offset 0, as enablePart does, or at 4, as isPartEnabled does.
    for (int32_t offset = 8; offset < 8 + 32; offset += 4) body += " MOV [" + std::to_string(offset) + "], z\n";
    body += " CALL %N\"" + sig + "\", z, #8\n RET\n";
    const std::string name = "n" + std::to_string(n++);
    ASSERT_NE(load(name.c_str(), body), nullptr) << sig;
    String error;
    EXPECT_EQ(run(("void " + fn + "()").c_str(), {}, error), kMirtoNativeErrorCode) << sig;
    EXPECT_STREQ(error.c_str(), c.message);
  }
}

TEST_F(NavScript, PartMethodsReachTheMesh) {
  CNavMesh::registerScript();
  SNavLakeSettings s;
  s.cellsX = 2;
  s.cellsZ = 1;
  const std::vector<uint8_t> bytes = navBlockBytes(generateNavLake(s));
  CInStreamMemory in(bytes.data(), int32_t(bytes.size()));
  ASSERT_TRUE(navMesh().loadBinary(in));
  // The script makes its name by turning the number 7 into a string, so the part gets the hash of
  // "7" to be found by it.
  navMesh().part(0).nameHash = hashString("7", 0);
  const std::string ref = std::to_string(int64_t(CNavMesh::scriptRef()));
  // enablePart("7", false) on the mesh: object at [8], name at [12], flag at [16].
  std::string body = ".data 16\n.export C \"void f()\" f\nf:\n";
  body += " MOV [8], %" + ref + "\n ITOS [12], #7\n MOV [16], z\n";
  body += " CALL %N\"" + nativeSignature("CNavMesh::enablePart") + "\", z, #8\n RET\n";
  ASSERT_NE(load("p", body), nullptr);
  String error;
  EXPECT_EQ(run("void f()", {}, error), 1) << error.c_str();
  EXPECT_FALSE(navMesh().part(0).enabled);
  EXPECT_TRUE(navMesh().isDirty());
  // The mesh is shared by the whole process, so it is emptied for the tests that follow.
  navMesh().clear();
}
