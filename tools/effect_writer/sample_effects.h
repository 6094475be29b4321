#pragma once

// The sample effects the game's content, tests, benchmarks and trials use:
// a splash of droplets, a wake ribbon, sparks that leave smoke where they
// die down, debris that bounces on the ground, the loading screen's three
// water effects and the lake's underwater ambience. Y is up.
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
/// How many droplets a splash throws, how high and how large.
struct SSplashShape {
  bool burst = false;  ///< all at once when the splash starts, else a stream
  float count = 90.0f;  ///< droplets in the burst, or a second in the stream
  float life = 1.0f;    ///< seconds
  float speedLow = 2.5f;
  float speedHigh = 4.0f;  ///< ft/s
  float sizeLow = 0.08f;
  float sizeHigh = 0.15f;  ///< half-size, ft; growth times that at the end of life
  float growth = 2.0f;
  float fall = 9.8f;       ///< ft/s/s downward; below 0 the droplets rise (bubbles)
  float brightness = 1.0f;  ///< scales the colour the droplets add
  /// Each droplet turned to face the camera (a round texture reads as a
  /// drop from every side); otherwise the quads lie in the world's x-y plane.
  bool faceCamera = false;
};
SFxEffect splash(SFxQuadRenderer look, const SSplashShape& shape);
/// Small bubbles churning up from a 1.5-ft box about the instance and
/// fading within 0.8 ft above it, 20 a second (an idling propeller's wash);
/// additive, drawn with look.
SFxEffect propWash(SFxQuadRenderer look);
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

/// The lake's underwater ambience. The water starts each under its surface
/// (no higher than the surface less kUnderwaterHeadroom), the beams and the
/// debris with the camera, the bubbles and the minnows near the floor ahead
/// of it, and starts the bubbles and the minnows anew once they end; no
/// particle rises more than kUnderwaterHeadroom above its instance. Seen
/// from anywhere about the instance: faint shafts of light 5 ft tall within
/// 16 ft, their tops under the instance, specks drifting within 12 ft,
/// bubbles rising from a 12-ft square, and a school of twelve silver
/// minnows swimming along the instance's +z; all faint light added to the
/// view, small and sparse (the specks and bubbles a tenth of an inch or so
/// across, the minnows about a third of an inch: the camera that follows
/// the lure stands among them). The bubbles and the minnows end after
/// kUnderwaterPatchSeconds.
constexpr float kUnderwaterHeadroom = 3.0f;
constexpr float kUnderwaterPatchSeconds = 8.0f;
/// Each is drawn with look (its billboarding and blend are the effect's).
SFxEffect underwaterBeams(SFxQuadRenderer look = {});
SFxEffect underwaterDebris(SFxQuadRenderer look = {});
SFxEffect underwaterBubbles(SFxQuadRenderer look = {});
SFxEffect minnowSchool(SFxQuadRenderer look = {});

struct SFile {
  std::string path;  ///< "fx/fx_splash.pyx", ...
  std::string text;
};
/// Every sample effect as a file.
std::vector<SFile> files();

}  // namespace sample_effects
