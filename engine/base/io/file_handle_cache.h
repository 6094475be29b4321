#pragma once

// Internal to the file streams: the cache of archive read handles that
// CInStreamRawFile fills on close and takes from on open. The public
// operations (init, shutdown, close by name) are declared in file_stream.h.

/// A cached handle whose file equals name without regard to case, taken out
/// of the cache (its slot becomes free); -1 when none is cached.
int takeCachedFileHandle(const char* name);
/// Keeps handle for file name in a free slot, or in a slot chosen by the
/// random generator (whose handle is closed first) when all three are taken.
void cacheFileHandle(int handle, const char* name);
