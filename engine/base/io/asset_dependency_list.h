#pragma once

// The asset build dependency list that the asset tools put into binary
// asset files (textures, models, skeletons, sound samples, the sound binary
// and the others): every binary reader steps over it with this one routine.
//
// Layout: a 16-byte head; names, each ending with a 0 byte and followed by 16
// bytes; a 0 byte where the next name would begin; then bytes up to a stream
// position that is a multiple of 4. None of it is interpreted.

class CInStream;

/// Steps over the list at the stream's position. A stream that ends inside
/// it is the fatal error "Corrupt skipping asset build dependency list".
void skipAssetDependencyList(CInStream* stream);
/// The same step for readers that refuse a damaged file with a text: false
/// when the stream ends inside the list.
bool trySkipAssetDependencyList(CInStream* stream);
