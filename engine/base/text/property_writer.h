#pragma once

// CWriter: produces the engine's tagged property text (the form CReader
// reads; see property_reader.h) over any output stream, one item per line,
// indented by one tab per enclosing block:
//
//   <boat_1>
//   	name = Big Bass
//   	speed = 2.5
//   	notes = <
//   		first line
//   		"  padded  "
//   	>
//   </boat_1>
//
// A property's value is formatted by the caller into the value collector
// that beginProperty returns; endProperty escapes it (a tab as "\t"; '"',
// '<', '=', '>' and '\' behind a backslash), quotes lines that are empty or
// have whitespace at an end, and writes it on one line or, when it holds
// line feeds, as a multi-line value.
//
// Every operation reports in the caller's error text and answers success.
// The writer stops at its first failure: every later call fails with "The
// stream failed on previous call". Destroying a writer that has not failed
// with blocks still open is the fatal error "Not all blocks were closed
// before dying." (a writer that failed has already reported its problem).
//
// The output stream is not owned. One thread at a time.

#include <cstdint>

#include "base/io/memory_stream.h"
#include "base/text/property_value.h"
#include "base/core/qx_array.h"

class String;

class CWriter : public CRWBase {
 public:
  explicit CWriter(COutStream* output);
  ~CWriter() override;
  CWriter(const CWriter&) = delete;
  CWriter& operator=(const CWriter&) = delete;

  bool beginBlock(const char* tag, String& error);
  bool endBlock(String& error);
  /// Opens a property and returns the emptied value collector to format its
  /// value into (owned by the writer, valid until endProperty); null on failure.
  COutStream* beginProperty(const char* tag, String& error);
  /// Encodes and writes the collected value.
  bool endProperty(String& error);

  // One property each: beginProperty, the value form of property_value.h,
  // endProperty. writeVector and writeEulerAngles succeed with a note in
  // error when they had to write zeros for a value that is not finite.
  bool writeInt(const char* tag, int32_t value, String& error);
  bool writeHex(const char* tag, uint32_t value, String& error);
  bool writeBool(const char* tag, bool value, String& error);
  bool writeFloat(const char* tag, float value, String& error);
  bool writeString(const char* tag, const char* text, String& error);
  bool writeVector(const char* tag, const CVector& value, String& error);
  bool writeEulerAngles(const char* tag, const CEulerAngles& value, String& error);
  bool writeTextureName(const char* tag, const char* name, String& error);
  bool writeActorRef(const char* tag, const IPropertyActorRef& value, String& error);
  bool writeDynamicFloat(const char* tag, const CDynamicFloat& value, String& error);
  bool writeKeyFramedARGB(const char* tag, const CKeyFramedARGB& value, String& error);

  bool hasFailed() const { return m_failed; }

 private:
  /// Sets the failed flag and the error text; returns false.
  bool fail(String& error, const char* text);
  bool failTag(String& error, const char* tag);
  /// Writes bytes to the output; a short write fails the writer.
  bool emit(const char* bytes, int32_t count, String& error);
  template <typename TWrite>
  bool writeProperty(const char* tag, String& error, TWrite write);

  COutStream* m_output;
  COutStreamMemory m_collector;
  QXArray<char> m_encoded;  ///< the property being encoded, reused between properties
};
