#pragma once

// The base library's window onto the message list and the language setting.
//
// Archives report their errors through the message list (so a translation can
// replace them) and packages and archives build file names from the current
// language's two-letter code and the platform's three-letter code. Those
// services belong to the platform layer, which sits above the base library,
// so the platform installs them here when its message list is linked in;
// until then messages pass unchanged, the language is English and the
// platform is "W32".
//
// Threads: the hooks are installed during static initialisation, before any
// thread starts, and only read afterwards.

#include <cstdint>

/// Language ids of the platform's language table; 1 is the first language.
constexpr int32_t kLanguageEnglish = 1;
/// Platform id of Win32, the only platform this system asks for.
constexpr int32_t kPlatformWin32 = 1;

struct SMessageHooks {
  /// Text of a message key, or the key itself when the list has none.
  const char* (*getMessage)(const char* key);
  /// Current language id.
  int32_t (*getCurrentLanguage)();
  /// Two-letter code of a language id ("??" for an unknown id).
  const char* (*getLanguageCode)(int32_t languageId);
  /// Three-letter code of a platform id.
  const char* (*getPlatformName)(int32_t platformId);
};

/// Replaces the hooks; a null member keeps the built-in answer for it.
void installMessageHooks(const SMessageHooks& hooks);

/// The message list's text for key (the key itself without a list).
const char* lookupMessage(const char* key);
/// Two-letter code of the current language ("en" without a platform).
const char* currentLanguageCode();
/// Two-letter code of a language id ("en" for 1, "??" otherwise without a platform).
const char* languageCode(int32_t languageId);
/// Three-letter code of a platform id ("W32" for 1, "???" otherwise without a
/// platform).
const char* platformCode(int32_t platformId);
