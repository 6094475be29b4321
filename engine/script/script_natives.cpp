// Native functions: declarations and their canonical signatures, the table
// of declared natives, the argument-block view and the pending native error.

#include <cstring>

#include "base/core/fatal_error.h"
#include "base/core/string_utils.h"
#include "script/script_vm_state.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Bytes a parameter or result of this type takes in an argument block.
int32_t slotSize(const char* type, int32_t length) {
  // Case does not matter, so "Vector" matches too, and its three floats take 12 bytes without a
  // lookup.
  if (length == 6 && strncmpNoCase(type, "vector", 6) == 0) return 12;
  // Types that start with '@' or '(' take one word, and no size is looked up for what follows the
  // mark.
  if (type[0] == '@' || type[0] == '(') return 4;
  char name[300];
  // Tested before formatting: "sizeof(" is 7 characters, so 255 more, the parenthesis and the
  // terminator make 264 and fit the buffer.
  if (length > 255) return 4;
  formatInto(name, sizeof name, "sizeof(%.*s)", length, type);
  // The size is known only once its "sizeof(...)" export exists, so a class has to be declared
  // before a native that takes it by value. Until then its slot counts as 4 bytes.
  const SMirtoExport* size = MirtoVirtualMachine::findExport(name);
  if (size != nullptr && size->kind == kMirtoExportSize) return size->value;
  return 4;
}

// The String destructor recorded by CTRSTR: the block's word is the String's
// script address; a null or unmapped address is ignored.
void destroyStringNative(CMirtoArgs& args) {
  uint8_t* slot = MirtoVirtualMachine::resolveAddress(args.getRaw(0), 4);
  if (slot != nullptr) CMirtoString::clearSlot(slot);
}

// Created on first use and then kept; resetting or taking an error empties this same String.
String& nativeErrorText() {
  SMirtoVMState& vm = mirtoState();
  if (vm.nativeErrorText == nullptr) vm.nativeErrorText = new FastString();
  return *vm.nativeErrorText;
}

}  // namespace

void resetMirtoNatives() {
  SMirtoVMState& vm = mirtoState();
  vm.nativeCount = 0;
  vm.nativeErrorCode = 0;
  nativeErrorText().clear();
  // The destructor has to be entry 0, because getStringDestructor returns the bare base value. It
  // is stored directly, with no export and an empty signature.
  vm.natives[vm.nativeCount++] = SMirtoNative{destroyStringNative, 4, std::string()};
}

uint32_t MirtoVirtualMachine::getStringDestructor() { return kMirtoNativeFunctionBase; }

// Scans the declaration once from left to right, building the canonical text and adding up the
// slots. For class CThing, "int hit(int amount)" becomes "int CThing::hit{@CThing}(int)" with 4
// bytes each for result, object and amount, 12 in all. Both outputs are written only on success.
bool MirtoVirtualMachine::makeNativeSignature(const char* className, const char* declaration, String& signature,
                                              int32_t& blockSize) {
  if (declaration == nullptr) return false;
  const char* p = declaration;
  while (isBlank(*p)) ++p;
  const char* returnType = p;
  while (*p != '\0' && !isBlank(*p)) ++p;
  const int32_t returnLength = static_cast<int32_t>(p - returnType);
  if (returnLength == 0 || !isBlank(*p)) return false;
  while (isBlank(*p)) ++p;
  const char* name = p;
  while (*p != '\0' && *p != '(') ++p;
  const int32_t nameLength = static_cast<int32_t>(p - name);
  if (nameLength == 0 || *p != '(' || p + 1 - declaration < 4) return false;
  ++p;

  FastString text;
  if (className == nullptr)
    text.sprintf("%.*s %.*s(", returnLength, returnType, nameLength, name);
  else
    text.sprintf("%.*s %s::%.*s{@%s}(", returnLength, returnType, className, nameLength, name, className);
  // The block holds the result, then the object, then the parameters. A void result takes no slot,
  // so whatever follows it starts at offset 0.
  int32_t size =
      strncmpNoCase(returnType, "void", 4) == 0 && returnLength == 4 ? 0 : slotSize(returnType, returnLength);
  if (className != nullptr) size += 4;

  while (isBlank(*p)) ++p;
  // "()" skips the loop. "(void)" and "(int)" are refused inside it, since a parameter needs a
  // type, a blank and a name.
  if (*p != ')') {
    for (;;) {
      while (isBlank(*p)) ++p;
      const char* type = p;
      while (*p != '\0' && !isBlank(*p)) ++p;
      const int32_t typeLength = static_cast<int32_t>(p - type);
      if (typeLength == 0 || !isBlank(*p)) return false;
      while (isBlank(*p)) ++p;
      const char* parameter = p;
      while (*p != '\0' && *p != ')' && *p != ',' && *p != '=') ++p;
      // The name is required but stays out of the signature, so renaming a parameter does not
      // change what scripts must call.
      if (p == parameter) return false;
      FastString typeText;
      typeText.sprintf("%.*s", typeLength, type);
      text.appendHeap(typeText);
      size += slotSize(type, typeLength);
      // "int a = 5" counts as plain "int". The skip stops at the first comma or closing
      // parenthesis, so a default value can contain neither.
      if (*p == '=') {
        while (*p != '\0' && *p != ')' && *p != ',') ++p;
      }
      if (*p == ',') {
        text.appendHeap(",");
        ++p;
        continue;
      }
      if (*p == ')') break;
      return false;
    }
  }
  ++p;
  if (*p == ';') ++p;
  if (*p != '\0') return false;
  text.appendHeap(")");
  signature = text;
  blockSize = size;
  return true;
}

void MirtoVirtualMachine::declareNative(const char* className, const char* declaration, MirtoNativeFunction function) {
  FastString signature;
  int32_t blockSize = 0;
  if (!makeNativeSignature(className, declaration, signature, blockSize))
    FATAL_ERROR("Invalid native function declaration '%s'", declaration ? declaration : "");
  SMirtoVMState& vm = mirtoState();
  if (vm.nativeCount >= kMirtoMaxNatives)
    FATAL_ERROR("MirtoVirtualMachine::declareNative - native table full (%d natives)", kMirtoMaxNatives);
  // The exported value is the base plus the index this entry is about to take, so it is computed
  // before the count goes up; callNative subtracts the base again. Owner 0 is the number of the
  // "_native" program.
  addExport(0, kMirtoExportNative, signature, static_cast<int32_t>(kMirtoNativeFunctionBase + vm.nativeCount), nullptr);
  vm.natives[vm.nativeCount++] = SMirtoNative{function, blockSize, signature.c_str()};
}

int32_t MirtoVirtualMachine::getNativeCount() { return mirtoState().nativeCount; }

const char* MirtoVirtualMachine::getNativeSignature(int32_t index) {
  const SMirtoVMState& vm = mirtoState();
  return index >= 0 && index < vm.nativeCount ? vm.natives[index].signature.c_str() : "";
}

bool MirtoVirtualMachine::isNativeFunction(uint32_t value) {
  // Testing against the base first keeps the unsigned subtraction below from wrapping for smaller
  // values.
  return value >= kMirtoNativeFunctionBase &&
         value - kMirtoNativeFunctionBase < static_cast<uint32_t>(mirtoState().nativeCount);
}

// A result of 0 is ambiguous: it means "not a native", but also a void function without object or
// parameters.
int32_t MirtoVirtualMachine::getNativeBlockSize(uint32_t value) {
  return isNativeFunction(value) ? mirtoState().natives[value - kMirtoNativeFunctionBase].blockSize : 0;
}

// The result tells only whether the value names a native; a failure inside the native shows up as
// the pending error. Slots are checked against the size passed here, not against the declared
// block size.
bool MirtoVirtualMachine::callNative(uint32_t value, uint8_t* block, int32_t size) {
  if (!isNativeFunction(value)) return false;
  CMirtoArgs args(block, size);
  mirtoState().natives[value - kMirtoNativeFunctionBase].function(args);
  return true;
}

// There is room for one pending error, so a second call replaces the first. It does not leave the
// native, which has to return by itself.
void setNativeError(const char* text, int32_t code) {
  mirtoState().nativeErrorCode = code;
  nativeErrorText() = text;
}

void setNullObjectError(const char* className, const char* method) {
  setNativeError(String::makeFormatted("%s::%s - called on NULL object", className, method), kMirtoNativeErrorCode);
}

int32_t MirtoVirtualMachine::getNativeErrorCode() { return mirtoState().nativeErrorCode; }

int32_t MirtoVirtualMachine::takeNativeError(String& text) {
  SMirtoVMState& vm = mirtoState();
  const int32_t code = vm.nativeErrorCode;
  text = nativeErrorText();
  nativeErrorText().clear();
  vm.nativeErrorCode = 0;
  return code;
}

// ---------------------------------------------------------------- CMirtoArgs

uint8_t* CMirtoArgs::slot(int32_t offset, int32_t bytes) const {
  // Without a block, reads give zeros and writes are dropped. With one, the whole slot must fit:
  // in 8 bytes, a word at offset 4 passes (4 + 4 = 8) and one at offset 8 is fatal.
  if (m_block == nullptr) return nullptr;
  if (offset < 0 || offset + bytes > m_size)
    FATAL_ERROR("CMirtoArgs - slot of %d bytes at offset %d lies outside the %d-byte argument block", bytes, offset,
                m_size);
  return m_block + offset;
}

uint32_t CMirtoArgs::getRaw(int32_t offset) const {
  const uint8_t* p = slot(offset, 4);
  uint32_t value = 0;
  if (p != nullptr) memcpy(&value, p, sizeof value);
  return value;
}

float CMirtoArgs::getFloat(int32_t offset) const {
  const uint32_t raw = getRaw(offset);
  float value;
  // Copies the bits without converting the number: 0x3F800000 reads as 1.0.
  memcpy(&value, &raw, sizeof value);
  return value;
}

CVector CMirtoArgs::getVector(int32_t offset) const {
  CVector v(0.0f, 0.0f, 0.0f);
  const uint8_t* p = slot(offset, 12);
  if (p != nullptr) {
    memcpy(&v.x, p, 4);
    memcpy(&v.y, p + 4, 4);
    memcpy(&v.z, p + 8, 4);
  }
  return v;
}

const char* CMirtoArgs::getString(int32_t offset) const { return CMirtoString::textOf(getRaw(offset)); }

void* CMirtoArgs::getObject(int32_t offset, const SMirtoObjectType* type) const {
  return MirtoVirtualMachine::getObject(getRaw(offset), type);
}

void* CMirtoArgs::getPointer(int32_t offset, int32_t size) const {
  return MirtoVirtualMachine::resolveAddress(getRaw(offset), size);
}

void CMirtoArgs::setRaw(int32_t offset, uint32_t value) {
  uint8_t* p = slot(offset, 4);
  if (p != nullptr) memcpy(p, &value, sizeof value);
}

void CMirtoArgs::setFloat(int32_t offset, float value) {
  uint32_t raw;
  memcpy(&raw, &value, sizeof raw);
  setRaw(offset, raw);
}

void CMirtoArgs::setVector(int32_t offset, const CVector& value) {
  uint8_t* p = slot(offset, 12);
  if (p == nullptr) return;
  memcpy(p, &value.x, 4);
  memcpy(p + 4, &value.y, 4);
  memcpy(p + 8, &value.z, 4);
}

void CMirtoArgs::setString(int32_t offset, const char* text) {
  uint8_t* p = slot(offset, 4);
  // Tested first, so that no script String is made when there is no slot to hand it to.
  if (p == nullptr) return;
  CMirtoString value;
  value = text;
  value.storeInto(p);
}

void CMirtoArgs::setString(int32_t offset, const String& text) {
  uint8_t* p = slot(offset, 4);
  if (p == nullptr) return;
  CMirtoString(text).storeInto(p);
}

void CMirtoArgs::setObject(int32_t offset, void* object, const SMirtoObjectType* type) {
  setRaw(offset, MirtoVirtualMachine::getObjectRef(object, 0, type));
}
