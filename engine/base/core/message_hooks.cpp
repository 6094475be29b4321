#include "base/core/message_hooks.h"

namespace {

// Plain function pointers with constant initialisers, so they are valid
// before any dynamic initialiser runs (the platform installs its own from
// one).
SMessageHooks s_hooks = {nullptr, nullptr, nullptr, nullptr};

}  // namespace

void installMessageHooks(const SMessageHooks& hooks) { s_hooks = hooks; }

const char* lookupMessage(const char* key) { return s_hooks.getMessage ? s_hooks.getMessage(key) : key; }

const char* languageCode(int32_t languageId) {
  if (s_hooks.getLanguageCode) return s_hooks.getLanguageCode(languageId);
  return languageId == kLanguageEnglish ? "en" : "??";
}

const char* currentLanguageCode() {
  const int32_t id = s_hooks.getCurrentLanguage ? s_hooks.getCurrentLanguage() : kLanguageEnglish;
  return languageCode(id);
}

const char* platformCode(int32_t platformId) {
  if (s_hooks.getPlatformName) return s_hooks.getPlatformName(platformId);
  return platformId == kPlatformWin32 ? "W32" : "???";
}
