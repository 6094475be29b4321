// The script side of material variables: scripts hold SMaterialVariable
// records and set values by name through the drawing layer's table.

#include "render/material_select.h"

#include "render/mini3d_state.h"
#include "script/script_vm.h"

namespace {

// The record is plain data: nothing to build or tear down.
void materialVariableConstructor(CMirtoArgs& args) { (void)args; }
void materialVariableDestructor(CMirtoArgs& args) { (void)args; }

}  // namespace

void registerMaterialVariableType() {
  MirtoVirtualMachine::declareClass("SMaterialVariable", nullptr,
                                    static_cast<int32_t>(sizeof(SMaterialVariable)));
  MirtoVirtualMachine::declareNative("SMaterialVariable", "void constructor()",
                                     materialVariableConstructor);
  MirtoVirtualMachine::declareNative("SMaterialVariable", "void destructor()",
                                     materialVariableDestructor);
}
