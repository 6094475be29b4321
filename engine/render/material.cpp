/*
 * Reads a material from its little-endian binary form, either opened by name or embedded in a
 * larger stream, and prepares it for drawing. loadFromFile checks the name, opens the file and
 * hands it to loadBinary, which fills the record and, once a device exists, the shader sets behind
 * it. load then runs as a second step: it may read the file again for shader sets it lacks, caches
 * the textures and registers the shader variables. Damaged data is fatal, while a refused name, a
 * missing file or a texture that fails to cache returns false with a reason.
 */
#include "render/material.h"

#include <cstdio>
#include <cstring>

#include "base/core/engine_string.h"
#include "base/core/fatal_error.h"
#include "base/core/str_list.h"
#include "base/core/string_utils.h"
#include "base/io/asset_dependency_list.h"
#include "base/io/content_name.h"
#include "base/io/file_stream.h"
#include "render/builtin_shaders.h"
#include "render/mini3d.h"
#include "render/render_device.h"
#include "render/shader_sets.h"
#include "render/texture_entry.h"
#include "render/texture_format.h"

namespace {

constexpr int32_t kTextureFileNameSize = 64;
constexpr uint32_t kAllGeometryTypes = 0xFFFFFFFFu;
const char* const kMaterialFolder = "materials";

// Builds the value byte by byte, so the host's byte order does not matter: 9B 01 00 00 gives
// 0x19B, which is 411. A short read is fatal, so callers need no check of their own; what only
// names the field in the message.
uint32_t readMaterialWord(CInStream* stream, const char* what) {
  uint8_t b[4];
  if (stream->read(b, 4) != 4) {
    FATAL_ERROR("Unexpected end of material data reading the %s", what);
  }
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
         (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

int32_t readMaterialInt(CInStream* stream, const char* what) {
  return static_cast<int32_t>(readMaterialWord(stream, what));
}

float readMaterialFloat(CInStream* stream, const char* what) {
  const uint32_t bits = readMaterialWord(stream, what);
  float value = 0.0f;
  // Copies the bit pattern rather than converting the number: 0x3F800000 becomes 1.0, not
  // 1065353216.0.
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

// A fixed-size name field, terminated inside the field whatever it holds.
void readNameField(CInStream* stream, char* out, int32_t size, const char* what) {
  if (stream->read(out, size) != size) {
    FATAL_ERROR("Unexpected end of material data reading the %s", what);
  }
  // A field without a terminator loses its last character: 16 letters in a 16-byte id leave 15.
  out[size - 1] = '\0';
}

// Counts come from the file; the record has fixed room for each.
int32_t readCount(CInStream* stream, const char* what, int32_t room) {
  const uint32_t count = readMaterialWord(stream, what);
  // The comparison is unsigned, so a count stored as -1 reads as 4294967295 and is refused instead
  // of passing as a small number. The loops over the fixed arrays rely on this check.
  if (count > static_cast<uint32_t>(room)) {
    FATAL_ERROR("Material %s of %u is more than the record's %d", what, count, room);
  }
  return static_cast<int32_t>(count);
}

// Shader sets can be read only when both the device and the list of generated vertex shaders are
// there; loadBinary and load ask the same question so that they agree on it.
bool deviceExists() {
  return g_renderer.device != nullptr && g_shaderLists.autoGenVertex != nullptr;
}

}  // namespace

int32_t getMaterialVersion(int32_t platform) {
  const int32_t p = platform == 0 ? 1 : platform;
  return p == 3 || p == 4 || p == 5 || p == 7 || p == 10 ? 25 : 411;
}

CMaterialGen3::CMaterialGen3() {
  for (int32_t i = 0; i < kMaterialTextures; ++i) {
    defaultTextureSlot(i);
  }
}

CMaterialGen3::~CMaterialGen3() {
  // Walks the whole array and not just textureCount slots, because reset sets the count to 0 while
  // leaving the references in the slots.
  for (SMaterialTexture& texture : textures) {
    CMini3D::releaseTextureRef(&texture.ref);
  }
}

void CMaterialGen3::defaultTextureSlot(int32_t index) {
  SMaterialTexture& texture = textures[index];
  // Zero means an empty file name, wrapping on every axis and no flags. The id and stage have
  // defaults other than zero, so they are set after the clear.
  std::memset(&texture, 0, sizeof(texture));
  std::snprintf(texture.id, sizeof(texture.id), "%s", "_unnamed");
  texture.stage = kMaterialDefaultStage;
}

// Leaves references and cacheIndex alone: the cache resets a material that failed to load and then
// still needs both to remove it. Texture slots and transforms also keep their contents and are
// merely out of use, since their counts are 0.
void CMaterialGen3::reset() {
  std::memset(name, 0, sizeof(name));
  id = 0;
  textureCount = 0;
  transformCount = 0;
  variableCount = 0;
  geometryTypes = 0;
  flags = 0;
  shaderSetIndex = 0;
  blendMode = kBlendOpaque;
  alphaRef = 0;
  std::memset(variables, 0, sizeof(variables));
  for (int32_t& index : variableTableIndex) {
    index = -1;
  }
}

void CMaterialGen3::setName(const char* materialName) {
  std::snprintf(name, sizeof(name), "%s", materialName);
}

void CMaterialGen3::getDescription(String* out) const {
  if (name[0] != '\0') {
    *out = name;
    return;
  }
  // Materials embedded in other files have no name, so a texture file name identifies them in
  // messages.
  const int32_t diffuse = findTextureById("diffuse");
  if (diffuse >= 0) {
    out->sprintf("(%s)", textures[diffuse].ref.name);
  } else if (textureCount == 0) {
    *out = "(Anonymous, no textures)";
  } else {
    out->sprintf("(%s)", textures[0].ref.name);
  }
}

int32_t CMaterialGen3::findTextureById(const char* textureId) const {
  // Stops at textureCount because slots past it can still hold ids from before a reset. When two
  // slots share an id, the lower one wins.
  for (int32_t i = 0; i < textureCount; ++i) {
    if (strcmpNoCase(textures[i].id, textureId) == 0) {
      return i;
    }
  }
  return -1;
}

int32_t CMaterialGen3::findOrAddTextureById(const char* textureId) {
  const int32_t found = findTextureById(textureId);
  if (found >= 0) {
    return found;
  }
  if (textureCount >= kMaterialTextures) {
    FATAL_ERROR("CMaterialGen3::findOrAddTextureById - too many textures");
  }
  const int32_t index = textureCount++;
  // The slot may hold values from earlier use, so it goes back to defaults before it gets its id.
  defaultTextureSlot(index);
  std::snprintf(textures[index].id, sizeof(textures[index].id), "%s", textureId);
  return index;
}

void CMaterialGen3::loadBinary(CInStream* stream) {
  const uint32_t version = readMaterialWord(stream, "version");
  if (version != kMaterialVersion) {
    FATAL_ERROR("Wrong material version %d.  Should be %d", static_cast<int32_t>(version),
                static_cast<int32_t>(kMaterialVersion));
  }
  // The list is not used here, but it has to be consumed so that the stream stands at the start of
  // the body.
  skipAssetDependencyList(stream);
  id = readMaterialWord(stream, "id");
  blendMode = readMaterialInt(stream, "blend mode");
  flags = readMaterialWord(stream, "flags");
  geometryTypes = readMaterialWord(stream, "geometry types");
  alphaRef = readMaterialInt(stream, "alpha reference");

  textureCount = readCount(stream, "texture count", kMaterialTextures);
  for (int32_t i = 0; i < textureCount; ++i) {
    SMaterialTexture& texture = textures[i];
    readNameField(stream, texture.id, kMaterialIdSize, "texture id");
    char fileName[kTextureFileNameSize];
    readNameField(stream, fileName, kTextureFileNameSize, "texture file name");
    // The name joins the art folder: it must stay inside it.
    if (fileName[0] != '\0' && !isContentRelativeName(fileName)) {
      FATAL_ERROR("Material texture file name '%s' is not a relative content path", fileName);
    }
    texture.ref.unused = 0;
    texture.ref.setName(fileName);
    texture.kind = readMaterialInt(stream, "texture kind");
    texture.clampBits = readMaterialInt(stream, "texture clamp bits");
    texture.transparency = readMaterialInt(stream, "texture transparency");
    texture.stage = readMaterialInt(stream, "texture stage");
    // An empty file name is accepted above, but the stage must be in range for every slot, even
    // one without a file.
    if (texture.stage < 0 || texture.stage >= kTextureStages) {
      FATAL_ERROR("Material texture stage %d outside 0-%d", texture.stage, kTextureStages - 1);
    }
    texture.flags = readMaterialInt(stream, "texture flags");
  }

  transformCount = readCount(stream, "transform count", kMaterialTransforms);
  for (int32_t i = 0; i < transformCount; ++i) {
    if (!transforms[i].readBinary(stream)) {
      FATAL_ERROR("Damaged texture transform %d in material data", i);
    }
  }

  variableCount = readCount(stream, "variable count", kMaterialVariables);
  for (int32_t i = 0; i < variableCount; ++i) {
    SMaterialVariableDef& variable = variables[i];
    // Clears values past valueCount too: load copies the whole array into its request, so a
    // variable with 3 values passes on zeros for the other 9.
    std::memset(&variable, 0, sizeof(variable));
    readNameField(stream, variable.name, kMaterialIdSize, "variable name");
    variable.valueCount = readCount(stream, "variable value count", kMaterialVariableValueCount);
    variable.constantId = readMaterialInt(stream, "variable constant id");
    for (int32_t v = 0; v < variable.valueCount; ++v) {
      variable.values[v] = readMaterialFloat(stream, "variable value");
    }
    // A table position found earlier belonged to the previous variable in this slot. -1 marks it
    // unknown until load registers the new name.
    variableTableIndex[i] = -1;
  }

  // The block follows the body, so it is read last, when id and geometryTypes are already in
  // place. Without a device it stays unread, and load fetches it later by opening the file again.
  if (deviceExists()) {
    loadAutoGenShaderSets(this, stream);
  }
}

bool CMaterialGen3::loadFromFile(const char* materialName, String* error) {
  // Names come from the files that use the material, of any length: the
  // refusals cut a long one rather than overrun the text.
  if (!isContentRelativeName(materialName)) {
    error->sprintfCut("Material name '%s' is not a relative content path", materialName);
    return false;
  }
  // 39 characters is the longest name that fits with its terminator. Refusing longer ones here
  // means that neither the file name below nor setName cuts anything.
  if (std::strlen(materialName) >= static_cast<size_t>(kMaterialNameSize)) {
    error->sprintfCut("Material name '%s' is too long", materialName);
    return false;
  }
  char fileName[kMaterialNameSize + 8];
  std::snprintf(fileName, sizeof(fileName), "%s.mtb", materialName);
  CInStreamFile file;
  if (!file.openInFolder(kMaterialFolder, fileName, true)) {
    error->sprintf("Can't open '%s\\%s'", kMaterialFolder, fileName);
    return false;
  }
  loadBinary(&file);
  file.close();
  // The name is set only after a successful read, so a material whose file could not be opened
  // never becomes findable under that name.
  setName(materialName);
  return true;
}

bool CMaterialGen3::load(bool cacheTextures, int32_t unused, String* error, CStrList* warnings) {
  (void)unused;
  String description;
  // Neither extreme stops the load; both only add a warning.
  if (geometryTypes == 0) {
    getDescription(&description);
    String warning;
    warning.sprintf("Material '%s' doesn't specify any geometry types.  You can't use it for "
                    "anything!",
                    description.c_str());
    warnings->add(warning.c_str());
  } else if (geometryTypes == kAllGeometryTypes) {
    getDescription(&description);
    String warning;
    warning.sprintf("Material '%s' specifies ALL geometry types.  Do you really need to be able "
                    "to render EVERY possible surface type with this material?",
                    description.c_str());
    warnings->add(warning.c_str());
  }

  // The sets arrive with the file only while a device exists; an anonymous
  // material has no file to read again.
  if (deviceExists() && name[0] != '\0' &&
      (geometryTypes & ~getShaderSetGeometryTypes(this)) != 0) {
    // setName formats into name with snprintf, whose source must not overlap its destination, so
    // it gets this copy.
    char keptName[kMaterialNameSize];
    std::memcpy(keptName, name, sizeof(keptName));
    char fileName[kMaterialNameSize + 8];
    std::snprintf(fileName, sizeof(fileName), "%s.mtb", keptName);
    CInStreamFile file;
    if (!file.openInFolder(kMaterialFolder, fileName, true)) {
      FATAL_ERROR("Can't open '%s\\%s'", kMaterialFolder, fileName);
    }
    loadBinary(&file);
    file.close();
    setName(keptName);
  }

  if (cacheTextures) {
    for (int32_t i = 0; i < textureCount; ++i) {
      SMaterialTexture& texture = textures[i];
      String cause;
      bool cached = CMini3D::cacheTexture(&texture.ref, &cause, warnings);
      if (cached) {
        // A slot without a file name has no entry to look up, so it ends in the error below even
        // if cacheTexture succeeded.
        const STextureEntry* entry =
            texture.ref.name[0] != '\0' ? CMini3D::findTextureEntry(&texture.ref) : nullptr;
        if (entry == nullptr) {
          cause.sprintf("'%s': Can't fetch texture format", texture.ref.name);
          cached = false;
        } else {
          // The values stored in the file are replaced by those of the texture actually cached.
          texture.kind = getTextureKind(entry->format);
          texture.transparency = entry->transparency;
        }
      }
      if (!cached) {
        error->sprintf("Error caching texture #%d id='%s' filename='%s'.  %s", i, texture.id,
                       texture.ref.name, cause.c_str());
        // The first failure ends the load: textures cached so far stay cached, and no variable is
        // registered.
        return false;
      }
    }
  }

  for (int32_t i = 0; i < variableCount; ++i) {
    const SMaterialVariableDef& variable = variables[i];
    SMaterialVariable request = {};
    request.count = static_cast<uint32_t>(variable.valueCount);
    // Goes in as unknown; after the call the field is kept as the variable's table position, so
    // that selection can skip the search by name.
    request.cachedIndex = -1;
    std::memcpy(request.name, variable.name, sizeof(request.name));
    std::memcpy(request.values, variable.values, sizeof(request.values));
    CMini3D::setMaterialVariable(&request);
    variableTableIndex[i] = request.cachedIndex;
  }
  return true;
}

void CMaterialGen3::cacheOrReport() {
  String error;
  // load needs a list to write to, but its warnings are dropped here; only the error is reported.
  CStrList warnings;
  if (!cache(&error, &warnings)) {
    FATAL_ERROR("Error caching material.  %s\n", error.c_str());
  }
}
