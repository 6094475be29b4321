#pragma once

// The text layout check of every run of the real game: each frame the game
// draws, every text it drew (CBitFont's screen texts, the menus' texts
// projected from menu space, a text baked into a texture) must lie on its
// surface (the screen, or the render texture it was drawn into; a text
// wholly beyond it is not seen and is left out), inside the
// box it belongs to (a message box, a HUD panel, a menu window or button),
// over no other text and across the edge of no box it does not belong to
// (wholly inside one it is taken as drawn on it); a text drawn
// into a render texture must lie inside the part of that picture the
// screen shows. The check listens to the drawing layer's text probe
// (render/text_probe.h), so no drawer can escape it.
//
// A text must also be seen. No HUD picture (a bar, a marker, an icon, a
// map, a panel) may be drawn over it: after its glyphs (a font's glyphs are
// drawn when its queue is, which the probe tells), across its extent, and
// hiding what it covers (drawn opaque, or blended at half its alpha or
// more; a picture that adds to, darkens or tints what lies under it
// leaves the text to the contrast rule). A flat picture (untextured: it
// covers all of its rectangle) drawn under a text must not have an edge
// through the middle half of the text's extent: that edge is a line through
// the words (a bar's fill run through the number at its end); an edge in
// the margins of the glyphs' cells cuts nothing; like the contrast below it
// is read on the screen's texts only. And its colour must stand out from
// what lies behind it on the frame presented: the check reads the pixels
// of the text's extent, its shadow's and a margin of kMargin pixels around
// them, and compares the text's colour (blended by its alpha) with each by
// WCAG's contrast ratio, (lighter + 0.05) / (darker + 0.05) of their
// relative luminances. The glyphs cover a small part of that area (a
// quarter or so), what lies behind and around them the most: below
// kMinContrast for the middle of the area's pixels (half of them contrast
// less) the text is hard to read. 3:1 is WCAG's floor for large text and
// for the parts of an interface a user must make out; the HUD's words are
// small, so a text that does not reach even that is unreadable to anyone.
// A shadow is part of the text: its pixels are read with the glyphs'. It
// counts in the text's favour only when it is as wide as the glyphs'
// strokes (kShadowCounts): the fonts' one-pixel drop shadow under glyphs
// eight pixels high and more does not make pale words on a pale sky
// readable. The contrast is read on the screen's texts: a text drawn into
// a render texture (the sonar's picture) is part of that picture, which the
// screen may show in part and faint. Neither a text under a picture meant to
// lie over everything (the pointer, the fade, a clear of the screen, the
// idle dimming) nor a frame the main thread draws while a level loads (the
// loading screen's thread presents too) is read.
//
// A text is checked once it stands: drawn with the same words in the same
// place (within half a pixel) on the last frame that drew text before. What
// moves is animation, not layout: a menu window growing as it opens, a
// carousel turning, the menus seen from a camera in flight between
// stations. A layout fault stays where it is and is met on the next frame.
// So with pictures (the map sliding up as it opens is checked once it is
// open) and colours: a text fading in is read once its colour holds (a
// see-through one for kSeeThroughHeld frames), one fading out (fainter
// than it stood before) is not read. A frame a road draws again at the same
// moment of the game (the game's clock held: to draw it without the unseen
// work, without an actor) is checked like any, but its colours have not held
// any longer for it: the text mid-fade the road draws again thirty times
// stood there one frame of the game, and the player saw it move on. A text drawn again in its place after
// a picture (a message shown in two slots at once) is not hidden by it.
// Faults are told once for a text whatever numbers it shows ("Speed: 13
// mph", "Speed: 14 mph"). A text is hard to read when it is on two frames
// in a row: one frame is a flash (a level's last frame going black as the
// next one's load begins), not what the player reads. A picture meant to
// lie over everything (the mouse pointer, the screen's fade) hides the text
// under it on purpose: that text's contrast is not read.
//
// startInChild installs it in the child of every run (runInChild, runRoad
// and the runs' own children all start there); the child's exit code
// becomes kTextLayoutFaultExit when a frame broke a rule, after the faults
// are written to the standard error (each fault also as it is first met).
// TEXT_LAYOUT_SHOTS=<folder> keeps the frame on which each fault was first
// met as a PNG picture (<process>-<fault number>.png), to look at by hand;
// TEXT_LAYOUT_COST writes the frames checked and the time the check took
// (and how much of it reading the frames' pixels);
// TEXT_LAYOUT_TEXTS=<folder> writes every text the check took as standing,
// once each with its box, where it first stood and the contrast it had
// there, to <folder>/<process>-texts.txt at the run's end: what the check
// looked at.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "render/text_probe.h"

/// A run's child exit code when a frame broke a text layout rule.
constexpr int kTextLayoutFaultExit = 96;

class CTextLayoutCheck : public ITextProbe {
 public:
  /// A fault as the check reports it: which rule, the text, and the box
  /// (or the other text) it met; seen on frames times, first at frame
  /// first with the rectangles in where.
  struct SFault {
    std::string rule;
    std::string text;
    std::string other;
    std::string where;
    int64_t first = 0;
    int64_t last = 0;
    int64_t frames = 0;
    /// The fault another branch of the work mends, when it is a known one
    /// (kKnownTextFaults): told, not failed.
    std::string known;
  };

  /// A fault known and being mended elsewhere: its rule, its text as the
  /// faults key it (each digit a '#'), a '*' standing for any run of
  /// characters, and what the fault is.
  struct SKnownFault {
    const char* rule;
    const char* text;
    const char* fault;
  };

  /// Pixels two rectangles may share, or a text may pass its bounds by,
  /// before it counts: the glyph quads start half a pixel before the pen.
  static constexpr float kSlack = 1.0f;
  /// A text drawn fainter than this alpha is not seen (the last moments of
  /// a fade) and is left out.
  static constexpr uint32_t kSeenAlpha = 32;
  /// A picture blended at this alpha or more hides the text under it.
  static constexpr uint32_t kCoverAlpha = 128;
  /// The contrast ratio a text must have with the middle of what surrounds
  /// it.
  static constexpr float kMinContrast = 3.0f;
  /// Pixels a font's text drawn into a picture must stand high on the
  /// screen where the picture is shown.
  static constexpr float kMinShownHeight = 8.0f;
  /// Pixels read around a text (with its shadow) for its contrast.
  static constexpr int32_t kMargin = 3;
  /// A shadow counts for a text's contrast when its offset is at least
  /// this fraction of the text's height (a line's, for a wrapped text).
  static constexpr float kShadowCounts = 0.125f;
  /// Frames a see-through text's colour must hold before it is read: a
  /// fade lasts a second, many frames, while a road may draw a frame again
  /// two or three times with the game's clock held.
  static constexpr int32_t kSeeThroughHeld = 8;

  /// Reads a width x height area at (x, y) of the frame just presented on
  /// this thread, rows top first, 0x??RRGGBB; false when it cannot. Set by
  /// checkTextLayout to read the main window; null: no contrast is read.
  using FReadFrame = bool (*)(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t* pixels);
  FReadFrame readFrame = nullptr;

  void text(const char* text, const STextProbeRect& rect, uint32_t colour, const STextProbePlace& place,
            const STextProbeInk& ink) override;
  void queueDrawn(const void* queue) override;
  void picture(const char* name, const STextProbeRect& rect, uint32_t colour, int32_t blend,
               const STextProbePlace& place, bool overlay) override;
  void openBox(const char* name, const STextProbeRect& rect, const STextProbePlace& place) override;
  void closeBox() override;
  void surfaceBegun(int32_t index) override;
  void surfaceShown(int32_t index, const STextProbeRect& uv, const STextProbeRect& shown) override;
  void frameEnded() override;

  /// The distinct faults found so far, in the order first met, but the
  /// known ones.
  std::vector<SFault> faults() const { return faultsThatAre(false); }
  /// The known faults met so far.
  std::vector<SFault> knownFaults() const { return faultsThatAre(true); }
  /// The faults known and mended elsewhere (kKnownTextFaults by default).
  std::vector<SKnownFault> known;
  /// Frames checked so far (on every thread).
  int64_t framesChecked() const;
  /// Wall-clock seconds spent in the check's calls so far (its cost to a
  /// run; TEXT_LAYOUT_COST set writes it at the run's end).
  double secondsSpent() const { return m_seconds.load(); }
  /// The part of it spent reading the frames' pixels and weighing their
  /// contrast.
  double secondsReadingPixels() const { return m_pixelSeconds.load(); }
  /// Called with a fault's line as it is first met (default: the standard
  /// error).
  void (*onFirst)(const std::string& line) = nullptr;

  /// Every text checked once it stood, one line each (its words, its box
  /// and where it first stood), in the order first met; kept only while
  /// keepTexts is set.
  std::vector<std::string> textsChecked() const;
  bool keepTexts = false;
  /// One line for a fault.
  static std::string describe(const SFault& fault);
  /// WCAG's contrast ratio of two colours (0x??RRGGBB), 1 to 21.
  static float contrastRatio(uint32_t a, uint32_t b);
  /// Whether the last frame drawn on this thread showed a text beginning
  /// with prefix (alpha at least kSeenAlpha).
  bool showed(const char* prefix);
  /// The next frame that ends on this thread is the last one drawn again
  /// at the same moment of the game: its texts' colours are not held a
  /// frame longer by it.
  void nextFrameDrawnAgain();

 private:
  struct SText {
    std::string text;
    STextProbeRect rect;
    uint32_t colour = 0;
    STextProbePlace place;
    STextProbeInk ink;
    int32_t box = -1;  ///< index in the frame's boxes, -1 none
    int64_t drawn = -1;  ///< where in the frame's drawing its glyphs were drawn; -1 still queued
    /// Where it stood on the last frame that drew text (its index there),
    /// -1 when it does not stand; set as the frame ends.
    int32_t stoodAt = -1;
    /// The highest alpha it was drawn with while it stood, and whether its
    /// colours are the last frame's.
    uint32_t peakAlpha = 0;
    int32_t colourHeld = 0;  ///< frames before this one its colours were the same
    bool hardToRead = false;  ///< its contrast was read and found too low
    bool bare = false;  ///< a font's text on the screen on no box and no picture
  };
  struct SPicture {
    std::string name;
    STextProbeRect rect;
    uint32_t colour = 0;
    int32_t blend = 0;
    STextProbePlace place;
    bool overlay = false;
    int64_t drawn = 0;
  };
  struct SBox {
    std::string name;
    STextProbeRect rect;
    STextProbePlace place;
    int32_t parent = -1;
  };
  struct SFrame {
    std::vector<SText> texts;
    std::vector<SBox> boxes;
    std::vector<SPicture> pictures;
    std::vector<int32_t> open;
    /// Each text, queue drawn and picture takes the next number.
    int64_t drawing = 0;
    /// The frame is the last one drawn again (nextFrameDrawnAgain).
    bool drawnAgain = false;
    /// The last frame that drew text on this thread.
    std::vector<SText> lastTexts;
    std::vector<SBox> lastBoxes;
    std::vector<SPicture> lastPictures;
  };

  void check(SFrame& frame);
  /// The faults met so far that are known ones, or that are not.
  std::vector<SFault> faultsThatAre(bool known) const;
  /// The contrast of a standing text with the middle of the area around it
  /// on the frame presented; 0 when it is not read.
  float contrastAround(const SText& text, uint32_t* around);
  static const SText* standing(const SText& text, const std::vector<SText>& last);
  static bool stands(const SBox& box, const std::vector<SBox>& last);
  static bool stands(const SPicture& picture, const std::vector<SPicture>& last);
  void fault(const std::string& rule, const std::string& text, const std::string& other, const std::string& where);
  SFrame& frameOfThisThread();

  // Adds the time of its scope to a total.
  struct SCostClock {
    explicit SCostClock(std::atomic<double>& total);
    ~SCostClock();
    std::atomic<double>& m_total;
    std::chrono::steady_clock::time_point m_start;
  };

  std::atomic<double> m_seconds{0.0};
  std::atomic<double> m_pixelSeconds{0.0};
  std::vector<uint32_t> m_pixels;
  std::vector<float> m_ratios;
  std::vector<uint32_t> m_order;
  mutable std::mutex m_mutex;
  std::map<std::thread::id, SFrame> m_frames;
  /// The texts last drawn into each render texture.
  std::map<int32_t, std::vector<SText>> m_surfaces;
  std::vector<SFault> m_faults;
  std::map<std::string, size_t> m_faultIndex;
  std::vector<std::string> m_texts;
  std::map<std::string, bool> m_textIndex;
  int64_t m_frameNumber = 0;
};

/// In a run's child, on the thread that draws: whether the last frame drawn
/// there showed a text (a wrapped message line by line) beginning with
/// prefix, seen (not faded out): the words on the screen as the player
/// reads them. False before the check is installed.
bool lastFrameShowed(const char* prefix);

/// In a run's child, on the thread that draws, before a road draws the
/// last frame again with the game's clock held: that frame's texts do not
/// hold their colours a frame longer (nextFrameDrawnAgain). Nothing before
/// the check is installed.
void textLayoutNextFrameDrawnAgain();

/// In a run's child: installs the check as the drawing layer's text probe
/// (once; startInChild calls it before the child's body).
void checkTextLayout();
/// In a run's child at its end: code, or kTextLayoutFaultExit after the
/// faults are written to the standard error when a frame broke a rule.
int textLayoutExitCode(int code);
