#pragma once

// Names that come from content (an archive naming a further archive, a level
// naming its packages) are joined to the game's folders before they are
// opened. This check keeps such a name from reaching outside those folders.

/// True when name is a relative content path: not null or empty, no drive
/// letter (no ':' at all), no leading '\' or '/', and no ".." component
/// ('\' and '/' both separate components).
bool isContentRelativeName(const char* name);
