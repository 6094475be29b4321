#pragma once

// The sample effects the game's content, tests, benchmarks and trials use:
// a splash of droplets, a wake ribbon, sparks that leave smoke where they
// die down, debris that bounces on the ground, and the loading screen's
// three water effects. Y is up.
//
// Effect files are "fx/<name>.pyx"; a child effect is named by its file
// name, so "fx_sparks.pyx" needs "fx_smoke.pyx" beside it.

#include <string>
#include <vector>

#include "effect_writer/effect_writer.h"
#include "effect_writer/particle_module_fields.h"

namespace sample_effects {

/// Droplets thrown up from a ring, falling back under gravity, additive,
/// fading out; about 90 particles a second, each living 1 s.
SFxEffect splash();
/// The same drawn with look; its blend mode is the splash's (additive).
SFxEffect splash(SFxQuadRenderer look);
/// A ribbon through points dropped 20 times a second, each living 1.5 s,
/// facing the camera's view, its texture repeated twice along it.
SFxEffect wakeRibbon();
/// Bursts of fast sparks slowed by drag; each starts "fx_smoke.pyx" at half
/// its life.
SFxEffect sparks();
/// One slow grey puff that grows and fades (the sparks' child).
SFxEffect smoke();
/// Chips thrown up and spinning that bounce on the ground found under the
/// instance (the level's geometry) and come to rest.
SFxEffect debris();

/// The loading screen's water, seen by a camera at the instance looking down
/// +z: bubbles rising slowly, specks sinking and turning, and faint wide
/// glows that come in pairs and swell (light from above), each emitted from
/// a box 6 to 18 units in front of the instance, inside the view of a field
/// of view 1.0 at 4:3 and wider screens.
SFxEffect waterBubbles();
SFxEffect waterDebris();
SFxEffect waterBeams();

struct SFile {
  std::string path;  ///< "fx/fx_splash.pyx", ...
  std::string text;
};
/// Every sample effect as a file.
std::vector<SFile> files();

}  // namespace sample_effects
