#pragma once

// Replacing a file so that a crash or power loss at any moment leaves either
// the old file or the new one whole, never a mixture or a stump. The bytes go
// to a temporary file beside the target (same folder, so the same file
// system), which is flushed and synced before it is renamed over the target;
// the folder is synced afterwards so the rename itself survives a power loss.
// Save storage and the INI writer both replace their files this way.

#include <cstdint>

/// Writes `size` bytes of `data` as the whole content of the logical path
/// `path` (see file_system.h), replacing any old file atomically. An existing
/// file's permission bits are kept. The folder must exist. False when any
/// step fails; the old file is then untouched and no temporary file is left.
/// Any thread: the replacements of one process run one at a time, so a file
/// is never written by two of them at once (its temporary name is made from
/// the process id).
bool writeFileAtomic(const char* path, const void* data, int64_t size);

/// Deletes the temporary files that writers of this kind left in the folder
/// (logical path) when they were killed mid-write: names ending in
/// ".<process id>.tmp" whose process no longer runs. Answers how many went.
int32_t removeStaleTemporaries(const char* folder);
