#pragma once

// The effects system's caching of an effect by name, as loaders reach it
// while they read files that name effects (skeleton animation records,
// physics-object property records). Until the effect library installs its
// cache, nothing is cached and every request succeeds.
//
// Main thread only.

#include "base/core/engine_string.h"

/// Caches the named effect; false with the reason in error.
using EffectCacheFunction = bool (*)(const char* name, String& error);

namespace effect_cache_seam_detail {
inline EffectCacheFunction g_function = nullptr;
}

/// Installs the effects system's cache (null restores the default).
inline void setEffectCacheFunction(EffectCacheFunction function) { effect_cache_seam_detail::g_function = function; }

/// Caches an effect by name through the installed cache.
inline bool cacheEffectByName(const char* name, String& error) {
  return effect_cache_seam_detail::g_function == nullptr || effect_cache_seam_detail::g_function(name, error);
}
