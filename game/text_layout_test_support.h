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
// A text is checked once it stands: drawn with the same words in the same
// place (within half a pixel) on the last frame that drew text before. What
// moves is animation, not layout: a menu window growing as it opens, a
// carousel turning, the menus seen from a camera in flight between
// stations. A layout fault stays where it is and is met on the next frame.
//
// startInChild installs it in the child of every run (runInChild, runRoad
// and the runs' own children all start there); the child's exit code
// becomes kTextLayoutFaultExit when a frame broke a rule, after the faults
// are written to the standard error (each fault also as it is first met).
// TEXT_LAYOUT_SHOTS=<folder> keeps the frame on which each fault was first
// met as a PNG picture (<process>-<fault number>.png), to look at by hand;
// TEXT_LAYOUT_COST writes the frames checked and the time the check took;
// TEXT_LAYOUT_TEXTS=<folder> writes every text the check took as standing,
// once each with its box and where it first stood, to
// <folder>/<process>-texts.txt at the run's end: what the check looked at.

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
  };

  /// Pixels two rectangles may share, or a text may pass its bounds by,
  /// before it counts: the glyph quads start half a pixel before the pen.
  static constexpr float kSlack = 1.0f;
  /// A text drawn fainter than this alpha is not seen (the last moments of
  /// a fade) and is left out.
  static constexpr uint32_t kSeenAlpha = 32;

  void text(const char* text, const STextProbeRect& rect, uint32_t colour, const STextProbePlace& place,
            bool image) override;
  void openBox(const char* name, const STextProbeRect& rect, const STextProbePlace& place) override;
  void closeBox() override;
  void surfaceBegun(int32_t index) override;
  void surfaceShown(int32_t index, const STextProbeRect& uv, const STextProbeRect& shown) override;
  void frameEnded() override;

  /// The distinct faults found so far, in the order first met.
  std::vector<SFault> faults() const;
  /// Frames checked so far (on every thread).
  int64_t framesChecked() const;
  /// Wall-clock seconds spent in the check's calls so far (its cost to a
  /// run; TEXT_LAYOUT_COST set writes it at the run's end).
  double secondsSpent() const { return m_seconds.load(); }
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
  /// Whether the last frame drawn on this thread showed a text beginning
  /// with prefix (alpha at least kSeenAlpha).
  bool showed(const char* prefix);

 private:
  struct SText {
    std::string text;
    STextProbeRect rect;
    uint32_t colour = 0;
    STextProbePlace place;
    bool image = false;
    int32_t box = -1;  ///< index in the frame's boxes, -1 none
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
    std::vector<int32_t> open;
    /// The last frame that drew text on this thread.
    std::vector<SText> lastTexts;
    std::vector<SBox> lastBoxes;
  };

  void check(const SFrame& frame);
  static bool stands(const SText& text, const std::vector<SText>& last);
  static bool stands(const SBox& box, const std::vector<SBox>& last);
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

/// In a run's child: installs the check as the drawing layer's text probe
/// (once; startInChild calls it before the child's body).
void checkTextLayout();
/// In a run's child at its end: code, or kTextLayoutFaultExit after the
/// faults are written to the standard error when a frame broke a rule.
int textLayoutExitCode(int code);
