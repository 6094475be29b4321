#pragma once

// CReader: parses the engine's tagged property text item by item over any
// input stream. The text is nested blocks of named properties:
//
//   <actors>
//   	<boat_1>
//   	name = Big Bass
//   	notes = <
//   		first line
//   		"  padded  "
//   	>
//   	</boat_1>
//   </actors>
//
// Items are separated by whitespace. A block start is '<' tag '>', a block
// end "</" tag '>', a property is tag '=' value. A value is the rest of its
// line, or, when it begins with '<', every line up to the one that ends with
// an unescaped '>'. Value lines are trimmed; a line enclosed in double quotes
// keeps the blanks at its ends; a backslash escapes '"', '/', '<', '=', '>',
// itself, and 't' (a tab). The lines of a value are joined with line feeds.
//
// Every operation reports problems in the caller's error text and answers
// success (or an item code); nothing is fatal and nothing is sticky: after an
// error the caller decides whether to go on. Blocks nest at most 16 deep (the
// writer's limit); a deeper block is refused with an error, and skipping
// never recurses. peekItem, seek and tell need a source that can seek.
//
// The source stream is not owned. One thread at a time.

#include <cstdint>
#include <vector>

#include "base/io/memory_stream.h"
#include "base/text/property_value.h"

class String;

/// Item codes of CReader::nextItem and CReader::peekItem.
enum EPropertyItem : int32_t {
  ePropertyItem_End = 0,          ///< end of the text (or no source)
  ePropertyItem_BlockStart = 2,
  ePropertyItem_BlockEnd = 3,
  ePropertyItem_Property = 4,
  ePropertyItem_HeadTooLong = -1,
  ePropertyItem_ValueOpen = -2,   ///< a property value is still open
  ePropertyItem_SyntaxError = -3,
};

class CReader : public CRWBase {
 public:
  /// Longest item head (from its first character to its '=' or '>') is one less.
  static constexpr int32_t kHeadLimit = 2048;

  explicit CReader(CInStream* source);
  ~CReader() override;
  CReader(const CReader&) = delete;
  CReader& operator=(const CReader&) = delete;

  /// Consumes the next item head and returns its code (EPropertyItem), with
  /// the item's tag in tag ("" on an error).
  int32_t nextItem(String& tag, String& error);
  /// As nextItem, then returns the source to where it was.
  int32_t peekItem(String& tag, String& error);
  /// Reads the value that follows a property head into the value stream.
  bool readPropertyValue(String& error);

  /// The next item must be a property: reads its value and returns the value
  /// stream (owned by the reader, valid until endProperty), with its tag in
  /// *tag when given. Null on failure.
  CInStream* beginProperty(String& error, String* tag = nullptr);
  /// Closes the value stream opened by beginProperty.
  bool endProperty(String& error);
  /// The next item must be a property whose tag equals name (any tag when
  /// name is null); its value is read into the value stream.
  bool expectProperty(const char* name, String& error);

  // Named properties: expectProperty, then the value form of property_value.h.
  // readInt needs a name (null is a mismatch); the others accept any tag
  // when name is null.
  bool readInt(const char* name, int32_t& value, String& error);
  bool readHex(const char* name, uint32_t& value, String& error);
  bool readFloat(const char* name, float& value, String& error);
  bool readBool(const char* name, bool& value, String& error);
  bool readBool(const char* name, int32_t& value, String& error);
  bool readString(const char* name, String& value, String& error);
  bool readCharArray(const char* name, char* buffer, int32_t size, String& error);
  bool readVector(const char* name, CVector& value, String& error);
  bool readEulerAngles(const char* name, CEulerAngles& value, bool wrap, String& error);
  bool readTextureName(const char* name, char (&value)[kTextureNameSize], String& error);
  bool readModelRef(const char* name, IPropertyModelRef& value, String& error);
  bool readSkinnedModel(const char* name, IPropertySkinnedModel& value, String& error);
  bool readActorRef(const char* name, IPropertyActorRef& value, String& error);
  bool readDynamicFloat(const char* name, CDynamicFloat& value, String& error);
  bool readKeyFramedARGB(const char* name, CKeyFramedARGB& value, String& error);

  /// The next item must be a block start ("Expected block start but instead
  /// found '%s'"); the block is entered. When tag is given and differs, the
  /// block is still entered and true returned, with "Expected block '%s' but
  /// found block '%s'" in error.
  bool readBlockStart(const char* tag, String& error);
  /// Skips what is left of the current block, nested blocks included, and
  /// consumes its end (whose tag is not compared).
  bool readBlockEnd(String& error);
  /// The next item must be a block start or a property ("Next item is neither
  /// a block start nor a property"); it is read and discarded whole.
  bool skipItem(String& error);
  /// Walks forward, entering blocks, leaving them at their ends and skipping
  /// properties, until it enters a block tagged tag (true). Anything else
  /// (end of text, an error) gives false.
  bool findBlock(const char* tag, String& error);

  /// On the source stream.
  int32_t seek(int32_t offset, int32_t whence);
  int32_t tell();

 private:
  /// Enters a block whose head was consumed: false when it would be too deep.
  bool enterBlock(const char* tag, String& error);
  /// Consumes items up to and including the end of a block whose start was
  /// consumed; blockDepth is that block's own nesting level (1 outermost).
  bool skipBlockBody(int32_t blockDepth, String& error);
  /// Reads and drops the value of a property whose head was consumed.
  bool skipPropertyValue(String& error);
  /// Reads the value stream with a value form and closes it.
  template <typename TRead>
  bool readNamed(const char* name, String& error, TRead read);

  CInStream* m_source;
  CInStreamMemory m_value;
  /// The current value's bytes, which m_value reads; kept from value to
  /// value so that reading one allocates nothing once it has grown.
  std::vector<char> m_valueBytes;
};
