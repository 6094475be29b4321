#pragma once

// The cast gesture's clock. A cast is a motion of the player's hand - the
// rod lifted, held back, swung forward, the trigger let go - and is timed in
// the hand's own seconds: the real time between the frames that read it,
// never the game's step, which is capped at 1/16 s and so runs slow on a
// machine drawing fewer than 16 frames a second.
//
// The input is read once a frame, but an edge of the motion carries its own
// moment where the input tells it: the mouse's reports and the button's
// let-go message come with their times, so the lift, the swing and the
// release are placed at the hand's moments and the cast is graded by the
// plain rules - a backcast held over 1 s, or a release more than 0.5 s
// before or after the backcast's length past the swing, is a bad cast -
// the same at any frame rate.
//
// An edge whose moment the input does not tell (a pad's stick or trigger, a
// key) is known only as the interval between the previous read and this
// one. The meter shows the middles of the intervals. Such a cast fails for
// its timing only when every time inside them fails it, and it is graded
// by the time inside them nearest the perfect window, so no frame rate
// makes a motion worse than the hand may have made it. (At five frames a
// second a frame is 0.2 s, wider than the perfect window; the game cannot
// tell a hand inside it from one a little outside.) At a high frame rate
// the intervals close in on points and the rules are the plain ones.
//
// A long frame (a stall of a loaded machine) is read like any other: its
// interval is wide, and the edges seen in it without their moments are
// known only that well.
//
// Seconds throughout. Main thread only.

struct SCastTiming {
  /// The longest backcast, and the most time left at the release.
  static constexpr float kLongestBackcast = 1.0f;
  static constexpr float kLatestRelease = 0.5f;

  float now = 0.0f;       ///< the current read, seconds from the cast's first
  float previous = 0.0f;  ///< the read before it
  float liftEarly = 0.0f, liftLate = 0.0f;
  float swingEarly = 0.0f, swingLate = 0.0f;

  /// A new cast: nothing read yet.
  void begin() { *this = SCastTiming(); }
  /// A new read, seconds after the previous frame.
  void advance(float seconds) {
    previous = now;
    now += seconds;
  }
  /// The rod's lift, or its swing forward, was first seen at this read.
  void lift() {
    liftEarly = previous;
    liftLate = now;
  }
  void swing() {
    swingEarly = previous;
    swingLate = now;
  }
  /// The same at a moment the input told (seconds on this clock, held
  /// within the interval since the previous read).
  void liftAt(float moment) { liftEarly = liftLate = within(moment); }
  void swingAt(float moment) { swingEarly = swingLate = within(moment); }

  // ---------------------------------------------- the backcast (after lift)
  /// No swing seen yet: true when the rod has been held back over 1 s
  /// whenever it was lifted.
  bool heldTooLong() const { return now - liftLate > kLongestBackcast; }
  /// The backcast so far, or at the swing, as graded and shown.
  float heldSoFar() const { return now - middle(liftEarly, liftLate); }
  /// The backcast from lift to swing: its middle estimate, never past the
  /// longest the two intervals allow, nor past 1 s (a longer one would have
  /// failed a read before).
  float backcast() const;
  /// The backcast as graded: of the backcasts the two intervals allow, the
  /// one nearest the perfect window low to high (the middle estimate when
  /// it lies in the window).
  float gradedBackcast(float low, float high) const;
  /// The swing came, at its moment, more than 1 s after the lift's: the
  /// rod was held back too long (never so for edges known as intervals,
  /// whose reads would have failed it before).
  bool swungTooLate() const { return shortestBackcast() > kLongestBackcast; }

  // ---------------------------------------------- the swing (after swing)
  /// No release seen yet: true when, whenever the edges fell, the time left
  /// has run out (the release will come too late).
  bool timeRanOut() const { return longestBackcast() - (now - swingLate) < 0.0f; }
  /// The time left now, as shown.
  float leftSoFar() const { return backcast() - (now - middle(swingEarly, swingLate)); }
  /// The release seen at this read: false when, whenever the edges fell,
  /// more than 0.5 s was left (let go too soon) or none was (too late);
  /// otherwise true with the time left as graded: of the times the
  /// intervals allow (inside 0 to 0.5), the one nearest the perfect window
  /// low to high (the middle estimate when it lies in the window).
  bool release(float& left, float low, float high) const { return releaseBetween(previous, now, left, low, high); }
  /// The same for a release at a moment the input told.
  bool releaseAt(float moment, float& left, float low, float high) const {
    const float at = within(moment);
    return releaseBetween(at, at, left, low, high);
  }

 private:
  static float middle(float early, float late) { return 0.5f * (early + late); }
  float within(float moment) const { return moment < previous ? previous : moment > now ? now : moment; }
  bool releaseBetween(float early, float late, float& left, float low, float high) const;
  float shortestBackcast() const { return swingEarly - liftLate; }
  float longestBackcast() const;
};
