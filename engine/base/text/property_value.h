#pragma once

// Value forms of the tagged property text: how each kind of value is read
// from a property's value stream and written into a value collector. CReader
// and CWriter use them for their named read and write operations; the entity
// property system uses them directly on values it opens itself.
//
// Readers parse the first line of the value (the curve kinds read the whole
// value: their text forms span lines). Every function returns success and
// leaves a message in the caller's error text on failure; writers also fail
// when the output stream does. An empty value (a value stream that is not
// open) reads as an empty text.
//
// Values that belong to later subsystems (models, skinned models, event
// bindings, actor references) are reached through the small interfaces
// below, which those subsystems implement over their own objects. Nothing
// here locks: one thread at a time.

#include <cstdint>

class CInStream;
class COutStream;
class String;
class CVector;
class CEulerAngles;
class CDynamicFloat;
class CKeyFramedARGB;

/// Bytes of a texture name field, its NUL included.
constexpr int32_t kTextureNameSize = 64;
/// Longest value line, and longest text a String value may hold.
constexpr int32_t kPropertyLineLimit = 2047;

/// A rigid-model instance as property text sees it (scene rendering).
class IPropertyModelRef {
 public:
  virtual ~IPropertyModelRef() = default;
  /// Takes the model name read from the text; false with a reason in error
  /// when the name can't be used.
  virtual bool setModelName(const char* name, String& error) = 0;
  /// The instance's model name (never null; "" for none).
  virtual const char* getModelName() const = 0;
};

/// A skinned-model instance as property text sees it (characters and animation).
class IPropertySkinnedModel {
 public:
  virtual ~IPropertySkinnedModel() = default;
  /// Binds the instance to the model file of that name, loading it when
  /// needed; false with a reason in error when that fails.
  virtual bool loadModel(const char* fileName, String& error) = 0;
  /// The instance's model file name (never null; "" for none).
  virtual const char* getModelName() const = 0;
};

/// An event command or condition as property text sees it: the declaration
/// text of the script function it is bound to (entity framework).
class IPropertyEventBinding {
 public:
  virtual ~IPropertyEventBinding() = default;
  virtual void setFunctionName(const char* declaration) = 0;
  /// The bound declaration; null when there is none.
  virtual const char* getFunctionName() const = 0;
};

/// An actor reference as property text sees it: a handle that resolves
/// actor names in the current game (entity framework).
class IPropertyActorRef {
 public:
  virtual ~IPropertyActorRef() = default;
  /// Points the reference at the actor of that name; an empty name gives the
  /// null reference. False (the reference unchanged) when no actor has it.
  virtual bool setActorName(const char* name) = 0;
  /// The referenced actor's name; "" when the reference resolves to nothing.
  virtual const char* getActorName() const = 0;
};

// --- Reading: value stream -> value -----------------------------------------

/// "%d"; "Failed to parse input string".
bool readIntValue(CInStream* value, int32_t& out, String& error);
/// "%u"; "Failed to parse input string".
bool readUIntValue(CInStream* value, uint32_t& out, String& error);
/// "0x%08X"; "Failed to read from input stream".
bool readHexValue(CInStream* value, uint32_t& out, String& error);
/// "%f"; "Failed to read from input stream".
bool readFloatValue(CInStream* value, float& out, String& error);
/// An integer, true when above 0; errors as readIntValue.
bool readBoolValue(CInStream* value, bool& out, String& error);
bool readBoolValue(CInStream* value, int32_t& out, String& error);
/// The first line, at most 2047 characters ("Input value is too long. %d
/// characters allowed"); an empty first line of a longer value is "Failed to
/// read from input stream".
bool readStringValue(CInStream* value, String& out, String& error);
/// As readStringValue into buffer (size bytes, at most size - 1 characters).
bool readCharArrayValue(CInStream* value, char* buffer, int32_t size, String& error);
/// "%f, %f, %f" (x, y, z): "Failed to read from input stream" for fewer than
/// three numbers, "Invalid vector" for a component that is not finite.
bool readVectorValue(CInStream* value, CVector& out, String& error);
/// "%f, %f, %f" in degrees as yaw, pitch, roll, into radians; with wrap each
/// angle is brought into [-pi, pi]. "Invalid Euler Angles".
bool readEulerAnglesValue(CInStream* value, CEulerAngles& out, bool wrap, String& error);
/// The name, 63 characters at most ("Filename is too long to be stored as a
/// texture name"). The caller resets whatever it cached for the old name.
bool readTextureNameValue(CInStream* value, char (&name)[kTextureNameSize], String& error);
bool readModelRefValue(CInStream* value, IPropertyModelRef& out, String& error);
bool readSkinnedModelValue(CInStream* value, IPropertySkinnedModel& out, String& error);
bool readEventBindingValue(CInStream* value, IPropertyEventBinding& out, String& error);
/// An empty line gives the null reference; an unknown name is "Failed to find
/// actor (%s)".
bool readActorRefValue(CInStream* value, IPropertyActorRef& out, String& error);
/// The whole value in the curve's own text form.
bool readDynamicFloatValue(CInStream* value, CDynamicFloat& out, String& error);
bool readKeyFramedARGBValue(CInStream* value, CKeyFramedARGB& out, String& error);

// --- Writing: value -> value collector ---------------------------------------

/// Formats a float as the property text writes it: two decimals, trailing
/// zeros and a trailing point removed, "-0" as "0". buffer needs 64 bytes.
void formatFloatValue(char* buffer, float value);

bool writeIntValue(COutStream* out, int32_t value, String& error);
bool writeUIntValue(COutStream* out, uint32_t value, String& error);
bool writeHexValue(COutStream* out, uint32_t value, String& error);
bool writeFloatValue(COutStream* out, float value, String& error);
bool writeBoolValue(COutStream* out, bool value, String& error);
/// "%s"; a null text fails with "NULL string".
bool writeStringValue(COutStream* out, const char* text, String& error);
/// A vector that is not finite is written as zeros with "Invalid vector -
/// slammed to zero" in error, and still succeeds.
bool writeVectorValue(COutStream* out, const CVector& value, String& error);
/// Yaw, pitch, roll in degrees; angles that are not finite are written as
/// zeros with "Invalid Euler Angles - slammed to zero", and still succeed.
bool writeEulerAnglesValue(COutStream* out, const CEulerAngles& value, String& error);
bool writeTextureNameValue(COutStream* out, const char* name, String& error);
bool writeModelRefValue(COutStream* out, const IPropertyModelRef& value, String& error);
bool writeSkinnedModelValue(COutStream* out, const IPropertySkinnedModel& value, String& error);
/// "NULL string" when nothing is bound.
bool writeEventBindingValue(COutStream* out, const IPropertyEventBinding& value, String& error);
bool writeActorRefValue(COutStream* out, const IPropertyActorRef& value, String& error);
bool writeDynamicFloatValue(COutStream* out, const CDynamicFloat& value, String& error);
bool writeKeyFramedARGBValue(COutStream* out, const CKeyFramedARGB& value, String& error);

// --- The state CReader and CWriter share -------------------------------------

/// Tag syntax: 1 to 63 characters from 'a'-'z', 'A'-'Z', '0'-'9', '_', '-',
/// '.', '[' and ']'. Tags compare without regard to case.
bool isValidPropertyTag(const char* tag);

class CRWBase {
 public:
  /// Deepest nesting of blocks (the writer counts an open property as a level).
  static constexpr int32_t kMaxDepth = 16;
  /// Bytes of one tag entry, its NUL included.
  static constexpr int32_t kTagSize = 64;

  virtual ~CRWBase() = default;

  /// Entries of the tag stack in use.
  int32_t getDepth() const { return m_depth; }
  /// Tag of entry level (0 outermost); "" outside 0 to depth - 1.
  const char* getTag(int32_t level) const { return level >= 0 && level < m_depth ? m_tags[level] : ""; }
  bool isPropertyOpen() const { return m_propertyOpen; }

 protected:
  /// Pushes a valid tag; the caller has checked the depth.
  void pushTag(const char* tag);
  void popTag() {
    if (m_depth > 0) --m_depth;
  }

  char m_tags[kMaxDepth][kTagSize] = {};
  int32_t m_depth = 0;
  bool m_propertyOpen = false;
  bool m_failed = false;
};
