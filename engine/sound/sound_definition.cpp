/*
 * Turns the stored definitions into the table the engine plays from, and looks them up by name.
 * Reading goes down through definition, sound and sample reference; a level answers false when the
 * stream ends early, while odd content only writes to error. At first just names and settings are
 * read, and CSoundBank::cache later loads the samples of one definition. Handles are counted in
 * referenceCount, and releaseUnused drops the samples where that is 0. Lookup is a binary search
 * and nothing here sorts, so the file must bring the names in order.
 */
#include "sound/sound_definition.h"

#include <cstring>

#include "base/core/str_list.h"
#include "base/io/stream.h"
#include "base/core/string_utils.h"
#include "platform/message_list.h"
#include "sound/sample_cache.h"
#include "sound/sound_binary_load.h"

CSoundBank g_soundBank;

namespace {

// Smallest stored size of a definition (a one-byte name and 25 words), a
// sound (5 words) and a sample reference (a one-byte name and a word).
constexpr int64_t kMinDefinitionBytes = 101;
constexpr int64_t kMinSoundBytes = 20;
constexpr int64_t kMinSampleBytes = 5;

// Counts read from the file size the tables before they are filled, so a
// count is taken only when the rest of the stream can hold that many
// elements; a damaged count then ends the reading instead of growing a
// table without bound.
bool plausibleCount(CInStream* stream, int32_t count, int64_t minBytes) {
  if (count < 0) return false;
  if (count == 0) return true;
  const int32_t position = stream->tell();
  // A stream that can't tell its position or reach its end gives no size to compare with, so one
  // more readable byte is enough there.
  if (position < 0 || stream->seek(0, 2) == 0) return stream->peekChar() >= 0;
  const int64_t remaining = static_cast<int64_t>(stream->tell()) - position;
  stream->seek(position, 0);
  // Multiplied in 64 bits, as a count near 2^31 would overflow an int32_t. With 16 bytes left, one
  // sound (20 bytes) is refused, while three sample references (15 bytes) pass.
  return static_cast<int64_t>(count) * minBytes <= remaining;
}

// Sample names beginning with the code of language 1 are localised: those
// characters become the current language's code, in lower case.
void localiseSampleName(String& name) {
  // English goes through the same steps, so "EN_hello" becomes "en_hello" there.
  const char* base = getLanguageCode(kLanguageIdEnglish);
  const int32_t codeLength = static_cast<int32_t>(strlen(base));
  if (name.length() < codeLength || strncmpNoCase(name.c_str(), base, codeLength) != 0) return;
  char code[8] = {};
  // At most 7 characters go into the 8 zeroed ones, so the code ends with a 0 byte whatever its
  // length.
  strncpy(code, getLanguageCode(getCurrentLanguage()), sizeof code - 1);
  strToLower(code);
  const int32_t currentLength = static_cast<int32_t>(strlen(code));
  const int32_t restLength = name.length() - codeLength;
  char* text = String::allocDynamic(currentLength + restLength);
  memcpy(text, code, static_cast<size_t>(currentLength));
  // The extra byte takes the closing 0 along. For "EN_hello" in French, 2 characters of "fr" are
  // followed by the 6 of "_hello".
  memcpy(text + currentLength, name.c_str() + codeLength, static_cast<size_t>(restLength) + 1);
  name.assignDynamic(text);
  free(text);
}

bool readSound(CInStream* stream, SSoundEntry& sound, String& error) {
  int32_t loop = 0;
  int32_t chain = 0;
  int32_t sampleCount = 0;
  bool ok = readSoundInt32(stream, loop);
  ok = ok && readSoundInt32(stream, chain);
  ok = ok && readSoundFloat(stream, sound.nextSoundStartTime);
  ok = ok && readSoundFloat(stream, sound.unusedTime);
  ok = ok && readSoundInt32(stream, sampleCount);
  // Checked before setCount, so the table is not sized from a count that the stream can't back.
  if (!ok || !plausibleCount(stream, sampleCount, kMinSampleBytes)) return false;
  sound.loop = loop == 1;
  sound.chain = chain == 1;
  sound.samples.setCount(sampleCount);
  for (SSampleRef& sample : sound.samples) {
    if (!readSoundText(stream, sample.name) || !readSoundInt32(stream, sample.streamed)) return false;
    localiseSampleName(sample.name);
  }
  // Not a failed read: the sound stays in the table with an empty list, and reading goes on behind
  // it.
  if (sampleCount == 0) error.sprintf("Sound has no samples");
  return true;
}

}  // namespace

int32_t SSoundDefinition::playableSoundCount() const {
  return sounds.count() < kMaxSoundsPerDefinition ? sounds.count() : kMaxSoundsPerDefinition;
}

bool SSoundDefinition::read(CInStream* stream, String& error, CStrList* notes) {
  int32_t flag3D = 0;
  int32_t flagAutoStop = 0;
  int32_t soundCount = 0;
  // From here on ok stays false after the first failed read, and the remaining reads are skipped.
  bool ok = readSoundText(stream, name);
  ok = ok && readSoundInt32(stream, reserved);
  ok = ok && readSoundInt32(stream, maxInstances);
  ok = ok && readSoundInt32(stream, category);
  ok = ok && readSoundInt32(stream, flag3D);
  ok = ok && readSoundFloat(stream, volume);
  ok = ok && readSoundFloat(stream, volumeVariance);
  ok = ok && readSoundFloat(stream, pitch);
  ok = ok && readSoundFloat(stream, pitchVariance);
  ok = ok && readSoundFloat(stream, fadeInTime);
  ok = ok && readSoundFloat(stream, fadeOutTime);
  ok = ok && readSoundFloat(stream, duration);
  ok = ok && readSoundInt32(stream, flagAutoStop);
  for (float& level : speakerLevels) ok = ok && readSoundFloat(stream, level);
  ok = ok && readSoundFloat(stream, minDistance);
  ok = ok && readSoundFloat(stream, maxDistance);
  ok = ok && readSoundInt32(stream, soundCount);
  if (!ok || !plausibleCount(stream, soundCount, kMinSoundBytes)) return false;
  is3D = flag3D == 1;
  autoStop = flagAutoStop == 1;
  sounds.setCount(soundCount);
  for (SSoundEntry& sound : sounds) {
    if (!readSound(stream, sound, error)) return false;
    // Starts out true and is only lowered here, so one looping sound among several is enough.
    if (sound.loop) finite = false;
  }
  if (soundCount == 0) {
    // error holds one message: this one replaces what a sound of the same definition wrote, and a
    // later definition may replace it in turn.
    error.sprintf("'%s' has no sounds", name.c_str());
  } else if (soundCount > kMaxSoundsPerDefinition) {
    error.sprintf("'%s' can not have more than %d sounds", name.c_str(), kMaxSoundsPerDefinition);
  }
  return true;
}

bool CSoundBank::read(CInStream* stream, String& error, CStrList* notes) {
  int32_t count = 0;
  if (!readSoundInt32(stream, count) || !plausibleCount(stream, count, kMinDefinitionBytes)) {
    error.sprintf("Sound binary ends before its definitions");
    return false;
  }
  // Definitions are appended, so a second binary lands behind the first, and find then needs the
  // joined table to be in order.
  const int32_t first = m_definitions.count();
  // Filled in place: growing the table would turn every name into a copy.
  m_definitions.setCount(first + count);
  for (int32_t i = first; i < first + count; ++i) {
    if (!m_definitions[i].read(stream, error, notes)) {
      // Counted within this binary, not within the whole table.
      error.sprintf("Sound binary ends inside definition %d", i - first);
      // Cuts off the definition that broke off and the unfilled ones behind it; those read
      // completely stay.
      m_definitions.setCount(i);
      return false;
    }
  }
  return true;
}

int32_t CSoundBank::find(const char* name) const {
  if (name == nullptr || name[0] == '\0') return -1;
  if (strncmpNoCase(name, "ghost/", 6) == 0) name += 6;
  int32_t low = 0;
  // An empty table gives -1 here, which skips the loop and answers -1.
  int32_t high = m_definitions.count() - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const int32_t order = strcmpNoCase(name, m_definitions[middle].name.c_str());
    if (order == 0) return middle;
    if (order < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -1;
}

int32_t CSoundBank::cache(const char* name, String& error, CStrList* notes) {
  if (name != nullptr && static_cast<int32_t>(strlen(name)) > kMaxSoundNameLength) {
    // Only a report: the lookup goes on, and a name that is not found replaces this message.
    error.sprintf("Name '%s' exceeds the maximum of %d characters", name, kMaxSoundNameLength);
  }
  const int32_t index = find(name);
  if (index < 0) {
    error.sprintf("Could not find sound definition '%s'", name != nullptr ? name : "");
    return -1;
  }
  SSoundDefinition& definition = m_definitions[index];
  int32_t result = index;
  for (SSoundEntry& sound : definition.sounds) {
    for (SSampleRef& sample : sound.samples) {
      sample.sample.assignIndex(g_sampleCache.get(sample.name, sample.streamed, error, notes));
      // The loop does not stop at a failure, so the other samples are still loaded. Those stay
      // held after the -1, until releaseUnused or clear.
      if (!sample.sample.isValid()) result = -1;
    }
  }
  // Must come before the rate check, which reads through getSample() and so needs valid samples.
  if (result < 0) return -1;
  int32_t rate = -1;
  for (const SSoundEntry& sound : definition.sounds) {
    for (const SSampleRef& sample : sound.samples) {
      const int32_t sampleRate = sample.sample.getSample()->format.sampleRate;
      // The first sample sets the rate for the whole definition, across its sounds: 22050 followed
      // by 44100 is refused.
      if (rate < 0) rate = sampleRate;
      if (sampleRate != rate) {
        error.sprintf("Could not load sound definition '%s', all samples must have the same bitrate",
                      definition.name.c_str());
        return -1;
      }
    }
  }
  return index;
}

void CSoundBank::releaseUnused() {
  for (SSoundDefinition& definition : m_definitions) {
    // Goes by handles alone. The definition stays in the table, and caching it again brings its
    // samples back.
    if (definition.referenceCount > 0) continue;
    for (SSoundEntry& sound : definition.sounds) {
      for (SSampleRef& sample : sound.samples) sample.sample.releaseReference();
    }
  }
}

void CSoundBank::clear() { m_definitions.reset(); }
