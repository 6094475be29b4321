// Script bindings of the navigation mesh: the class "CNavMesh" reached
// through the global handle gNavMesh, its part methods, and the record type
// "STerrainTypeInfo" (three 32-bit bools: land, air, sea).

#include "ai/nav_mesh.h"
#include "script/script_vm.h"

// Scripts address this record by byte offset: registerScript declares its size as 12 and its
// members at 0, 4 and 8. A change to the struct must be made there too.
static_assert(sizeof(STerrainTypeInfo) == 12, "STerrainTypeInfo is a 12-byte script record");

namespace {

// meshObject asks for an object of this type and registerScript makes the reference with it, so
// both must go on using this one object.
const SMirtoObjectType g_navMeshScriptType = {"CNavMesh", nullptr};
// Stays zero until registerScript fills it.
uint32_t s_navMeshRef = 0;

CNavMesh* meshObject(const CMirtoArgs& args, int32_t offset) {
  return static_cast<CNavMesh*>(args.getObject(offset, &g_navMeshScriptType));
}

void nativeEnablePart(CMirtoArgs& args) {
  CNavMesh* mesh = meshObject(args, 0);
  if (mesh == nullptr) {
    setNativeError("CNavMesh::enablePartByName - called on NULL object", kMirtoNativeErrorCode);
    return;
  }
  mesh->enablePartByName(args.getString(4), args.getBool(8));
}

// The result takes offset 0 here, which moves the object to 4 and the name to 8. In the bindings
// without a result the object is at 0 and the arguments start at 4.
void nativeIsPartEnabled(CMirtoArgs& args) {
  // Written before the null check, so the error return also leaves a defined result.
  args.setBool(0, false);
  CNavMesh* mesh = meshObject(args, 4);
  if (mesh == nullptr) {
    setNativeError("CNavMesh::getPartEnabledByName - called on NULL object", kMirtoNativeErrorCode);
    return;
  }
  args.setBool(0, mesh->getPartEnabledByName(args.getString(8)));
}

void nativeSetPartTerrainType(CMirtoArgs& args) {
  CNavMesh* mesh = meshObject(args, 0);
  if (mesh == nullptr) {
    setNativeError("CNavMesh::setPartTerrainTypeByName - called on NULL object", kMirtoNativeErrorCode);
    return;
  }
  const auto* info = static_cast<const STerrainTypeInfo*>(args.getPointer(8, int32_t(sizeof(STerrainTypeInfo))));
  // A null record names no terrain: the part then counts as no terrain at all.
  mesh->setPartTerrainTypeByName(args.getString(4), info ? *info : STerrainTypeInfo{});
}

void nativeTerrainConstructor(CMirtoArgs& args) {
  auto* info = static_cast<STerrainTypeInfo*>(args.getPointer(0, int32_t(sizeof(STerrainTypeInfo))));
  if (info) *info = STerrainTypeInfo{};
}

// The record holds only three bools, so there is nothing to release.
void nativeTerrainDestructor(CMirtoArgs&) {}

}  // namespace

// STerrainTypeInfo is declared before setPartTerrainType, whose signature names it.
void CNavMesh::registerScript() {
  MirtoVirtualMachine::declareClass("CNavMesh", nullptr, 0);
  MirtoVirtualMachine::declareNative("CNavMesh", "void enablePart(String partName, bool enable)", nativeEnablePart);
  MirtoVirtualMachine::declareNative("CNavMesh", "bool isPartEnabled(String partName)", nativeIsPartEnabled);
  MirtoVirtualMachine::declareClass("STerrainTypeInfo", nullptr, 12);
  MirtoVirtualMachine::declareMember("STerrainTypeInfo", "bool land", 0);
  MirtoVirtualMachine::declareMember("STerrainTypeInfo", "bool air", 4);
  MirtoVirtualMachine::declareMember("STerrainTypeInfo", "bool sea", 8);
  MirtoVirtualMachine::declareNative("STerrainTypeInfo", "void constructor()", nativeTerrainConstructor);
  MirtoVirtualMachine::declareNative("STerrainTypeInfo", "void destructor()", nativeTerrainDestructor);
  MirtoVirtualMachine::declareNative("CNavMesh", "void setPartTerrainType(String partName, @STerrainTypeInfo info)",
                                     nativeSetPartTerrainType);
  s_navMeshRef = MirtoVirtualMachine::getObjectRef(&navMesh(), int32_t(sizeof(CNavMesh)), &g_navMeshScriptType);
  // The global is bound to the address of the 4-byte reference rather than to the mesh itself, so
  // that variable must live as long as scripts can read gNavMesh.
  MirtoVirtualMachine::declareGlobal("@CNavMesh gNavMesh", &s_navMeshRef, 4, nullptr, nullptr);
}

uint32_t CNavMesh::scriptRef() { return s_navMeshRef; }
