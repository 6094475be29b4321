/*
 * Plays recorded camera and actor motion from fixed-size frames streamed off disk. Loading reads
 * only the header, binds each track by name to an actor, a breaker or the camera, and keeps the
 * cinemat in a global cache. From there the order is cue, which opens the async stream, then play,
 * which freezes the actors. While it plays, advanceStreamingCinemats moves the cursor and seeks,
 * and updateStreamingCinemats reads the frame under the cursor plus the following one and poses
 * the tracks. Stopping undoes the view, room and freeze changes and closes the stream, so another
 * play needs a new cue. Script natives wrap these calls.
 */
#include "gamebase/streaming_cinemat.h"

#include <cmath>
#include <cstring>

#include "actors/actor_base.h"
#include "base/core/fatal_error.h"
#include "base/core/rem_heap.h"
#include "base/core/string_utils.h"
#include "base/io/async_load.h"
#include "base/io/content_name.h"
#include "base/io/file_stream.h"
#include "base/io/file_system.h"
#include "base/math/matrix.h"
#include "base/math/quaternion.h"
#include "gamebase/game_base.h"
#include "gamebase/game_services.h"
#include "script/script_vm.h"

namespace {

// Owns the cached cinemats. Slots 0 to g_cinematCount - 1 are filled without gaps, and
// flushStreamingCinematCache is what deletes them.
CStreamingCinemat* g_cinemats[kMaxStreamingCinemats];
int32_t g_cinematCount = 0;

// The heap hands out offsets from 1 (0 means failure) into this area.
alignas(16) uint8_t g_cinematHeapArea[kCinematHeapSize];
CRemHeap g_cinematHeap;
// Stays false until initStreamingCinemats has run; until then cue opens its stream with a null
// buffer address instead of using the heap.
bool g_cinematHeapReady = false;

// Block 1 is byte 0 of the area and block 17 is byte 16; a failed allocation, 0, becomes null.
void* heapAddress(uint32_t block) { return block != 0 ? g_cinematHeapArea + (block - 1) : nullptr; }

// A short read counts as failure, though part of the output may already have been written.
bool readBytes(CInStream* stream, void* out, int32_t count) { return stream->read(out, count) == count; }

// Builds the value from little-endian bytes whatever the host order: 2C 01 00 00 gives 0x012C, or
// 300. The output is untouched on failure.
bool readInt(CInStream* stream, int32_t& out) {
  uint8_t b[4];
  if (!readBytes(stream, b, 4)) return false;
  out = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
  return true;
}

bool readFloat(CInStream* stream, float& out) {
  int32_t bits;
  if (!readInt(stream, bits)) return false;
  // Copies the bit pattern; a cast would convert the integer's numeric value instead.
  memcpy(&out, &bits, 4);
  return true;
}

// Stops at the first failed component, so x or y may already be changed when this returns false.
bool readVector(CInStream* stream, CVector& out) {
  return readFloat(stream, out.x) && readFloat(stream, out.y) && readFloat(stream, out.z);
}

// An element: three floats, three 16-bit angles, two unused bytes.
void decodePose(const uint8_t* bytes, SCinematPose& out) {
  float f[3];
  for (int32_t i = 0; i < 3; ++i) {
    const uint32_t bits = static_cast<uint32_t>(bytes[4 * i]) | static_cast<uint32_t>(bytes[4 * i + 1]) << 8 |
                          static_cast<uint32_t>(bytes[4 * i + 2]) << 16 | static_cast<uint32_t>(bytes[4 * i + 3]) << 24;
    memcpy(&f[i], &bits, 4);
  }
  out.position = CVector(f[0], f[1], f[2]);
  for (int32_t i = 0; i < 3; ++i) {
    // The angles sit at bytes 12 to 17, low byte first. Going through uint16_t and then int16_t
    // restores the sign: FF FF becomes 65535, then -1.
    out.angles[i] = static_cast<int16_t>(static_cast<uint16_t>(bytes[12 + 2 * i] | bytes[13 + 2 * i] << 8));
  }
}

CEulerAngles anglesOf(const SCinematPose& pose) {
  return CEulerAngles(static_cast<float>(pose.angles[0]) * kCinematAngleScale,
                      static_cast<float>(pose.angles[1]) * kCinematAngleScale,
                      static_cast<float>(pose.angles[2]) * kCinematAngleScale);
}

CVector scaled(const CVector& v, const CVector& s) { return CVector(v.x * s.x, v.y * s.y, v.z * s.z); }

// The frozen flag decides whether a cinemat may still drive an actor: readFrames poses, and stop
// unfreezes, just the actors that carry it.
bool isFrozen(const CActorBase* actor) { return (actor->getFlags() & kActorFlagFrozen) != 0; }

/// The name part of a path followed by ".cinemat"; false when it does not
/// fit the 64-byte field.
bool cinematFileName(const char* path, char (&out)[64]) {
  char drive[kMaxPath];
  char folder[kMaxPath];
  char name[kMaxPath];
  char extension[kMaxPath];
  splitPath(path, drive, folder, name, extension);
  const size_t length = strlen(name);
  // The ending takes 8 characters and the terminator 1, so a name of 55 characters fits exactly
  // and one of 56 is refused. Folder and extension are dropped: "a/intro.dat" becomes
  // "intro.cinemat".
  if (length + strlen(".cinemat") + 1 > sizeof out) return false;
  memcpy(out, name, length);
  memcpy(out + length, ".cinemat", strlen(".cinemat") + 1);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- tracks

// The track's name comes from the file and may be of any length: the error
// texts that name it cut it (sprintfCut) rather than overrun.
bool CStreamingCinematTrack::readHeader(CInStream* stream, String& error) {
  // Starts with the track's own pose; each element below adds one more pose, and a camera track
  // adds its extra part. The total must match what readFrames consumes for this track, or every
  // later track is read from the wrong place.
  bytesPerFrame = kCinematElementSize;
  if (!name.readBinaryDynamic(stream, -4)) {
    error = "Unexpected end of track header";
    return false;
  }
  int32_t count = 0;
  if (!readInt(stream, count)) {
    error = "Unexpected end of track header";
    return false;
  }
  // Eight bytes per element must still be in the file: nothing is sized
  // from a count the file cannot hold.
  const int32_t position = stream->tell();
  // Measures the stream by seeking to its end, then returns to the old position. If that seek
  // fails, end is -1 and just the negative-count test remains. With 80 bytes left, at most 10
  // elements are accepted.
  const int32_t end = stream->seek(0, 2) >= 0 ? stream->tell() : -1;
  stream->seek(position, 0);
  if (count < 0 || (end >= 0 && count > (end - position) / 8)) {
    error.sprintfCut("Bad element count %d for %s", count, name.c_str());
    return false;
  }
  elements.resize(static_cast<size_t>(count));
  for (SCinematElement& element : elements) {
    int32_t id = 0;
    if (!readInt(stream, id) || !readInt(stream, element.boneIndex)) {
      error = "Unexpected end of track header";
      return false;
    }
    element.boneId = static_cast<uint32_t>(id);
    bytesPerFrame += kCinematElementSize;
  }
  // The order of the lookups settles name clashes: an actor wins over a breaker, and "camera" is
  // tried last. Without a game object the actor lookup is skipped.
  if (g_game != nullptr) actor = g_game->findActorByName(name.c_str());
  if (actor != nullptr) {
    kind = actor->getDeformableModelInstance() != nullptr ? kCinematTrackSkinnedActor : kCinematTrackActor;
    return true;
  }
  breaker = gameServices().findBreakerIndex(name.c_str());
  if (breaker >= 0) {
    kind = kCinematTrackBreaker;
    return true;
  }
  if (strcmpNoCase(name.c_str(), "camera") == 0) {
    bytesPerFrame += kCinematCameraPartSize;
    kind = kCinematTrackCamera;
    return true;
  }
  // A track that matches nothing fails the whole header, and load then discards all tracks.
  error.sprintfCut("Could not find actor/breaker for %s\n", name.c_str());
  return false;
}

// Poses the track's target from the last decoded frame. Just the camera blends current and next by
// t; actors and bones take the current frame as it is.
void CStreamingCinematTrack::apply(const CVector& scale, const CVector& offset, float t) {
  IGameServices& services = gameServices();
  switch (kind) {
    case kCinematTrackCamera: {
      CQuaternion q0, q1, q;
      CQuaternion::fromEulerAngles(q0, anglesOf(current));
      CQuaternion::fromEulerAngles(q1, anglesOf(next));
      // Rotation is blended as quaternions, which avoids the jumps that mixing Euler angles gives
      // where they wrap around.
      CQuaternion::slerp(q, q0, q1, t);
      CEulerAngles angles;
      CQuaternion::toEulerAngles(angles, q);
      const CVector p = scaled(current.position + (next.position - current.position) * t, scale) + offset;
      services.setMainViewCamera(p, angles);
      break;
    }
    case kCinematTrackSkinnedActor: {
      const CVector root = scaled(current.position, scale) + offset;
      const CEulerAngles angles = anglesOf(current);
      CVector first(0, 0, 0);
      if (!services.resetSkinnedBones(actor)) break;
      const int32_t boneCount = services.getSkinnedBoneCount(actor);
      if (boneCount < 0) fatalError("Can't get skeleton for DFM %s\n", actor->getName());
      for (size_t i = 0; i < elements.size(); ++i) {
        SCinematElement& element = elements[i];
        const CVector p = scaled(element.pose.position, scale);
        int32_t bone = element.boneIndex;
        // The stored index is a hint, trusted only while the bone there still has the expected id.
        // Otherwise the skeleton is searched by id and the index found is kept, so later frames
        // skip the search. An element whose bone is absent is passed over.
        if (bone < 0 || bone >= boneCount || services.getSkinnedBoneId(actor, bone) != element.boneId) {
          bone = -1;
          for (int32_t b = 0; b < boneCount; ++b) {
            if (services.getSkinnedBoneId(actor, b) == element.boneId) {
              bone = b;
              break;
            }
          }
          if (bone < 0) continue;
          element.boneIndex = bone;
        }
        // Element 0's offset is moved from the skeleton to the actor: it is subtracted from each
        // bone here and added to the actor's position below. With root (100,0,0), no rotation, and
        // elements at (0,0,40) and (0,0,60), the bones are set to (0,0,0) and (0,0,20) and the
        // actor goes to (100,0,40). If element 0 has no matching bone, the offset stays zero.
        if (i == 0) first = p;
        CQuaternion rotation;
        CQuaternion::fromEulerAngles(rotation, anglesOf(element.pose));
        services.setSkinnedBone(actor, bone, p - first, rotation);
      }
      // The offset is in the actor's own space, so it must be turned by the actor's angles before
      // it is added to the root. With all angles zero it is used unchanged.
      CVector turned = first;
      if (angles.x != 0.0f || angles.y != 0.0f || angles.z != 0.0f) {
        CMatrix m;
        m.setEulerAngles(angles);
        m.multiplyVector(turned, first);
      }
      actor->warpToEuler(root + turned, angles);
      break;
    }
    case kCinematTrackBreaker:
      break;
    case kCinematTrackActor:
      actor->warpToEuler(scaled(current.position, scale) + offset, anglesOf(current));
      break;
    default:
      fatalError("Unknown streaming cinemat element type.");
  }
}

// ---------------------------------------------------------------- loading

CStreamingCinemat::~CStreamingCinemat() {
  // Must come before the tracks are cleared, because stopping walks them to unfreeze their actors.
  stop();
  m_tracks.clear();
}

bool CStreamingCinemat::loadFile(const char* name, String& error) {
  if (!cinematFileName(name, m_name)) {
    error.sprintf("Cinemat name %s is too long", name);
    return false;
  }
  CInStreamFile file;
  if (!file.openInFolder("cinemats", m_name, true)) {
    error = "Could not open cinemat file";
    return false;
  }
  // The null name tells load to keep the m_name set above, which cue later uses to find the file
  // again.
  const bool loaded = load(&file, error, nullptr);
  file.close();
  return loaded;
}

bool CStreamingCinemat::load(CInStream* stream, String& error, const char* name) {
  // A running cinemat is ended while its old tracks still exist; only then is the state reset for
  // the new header.
  stop();
  m_tracks.clear();
  m_framesPerSecond = 0.0f;
  m_savedFieldOfView = 0.0f;
  m_frameCount = m_frameSize = m_headerSize = 0;
  memset(m_roomMask, 0, sizeof m_roomMask);
  if (name != nullptr) formatInto(m_name, sizeof m_name, "%s", name);
  // The stream may be positioned inside a larger one, so the header size is measured from here.
  // That makes it usable as an offset in the separate file that cue opens.
  const int32_t start = stream->tell();
  int32_t trackCount = 0;
  if (!readInt(stream, m_version)) {
    error.sprintf("Could not load cinemat %s.  %s", m_name, "Unexpected end of file");
    return false;
  }
  // Version 8 keeps two vectors in the header, while version 9 and later store them in each frame.
  if (m_version < 8) {
    error.sprintf("Old streaming cinemat %s is version %d (newest is %d)", m_name, m_version, kStreamingCinematVersion);
    return false;
  }
  bool complete = readInt(stream, m_frameCount) && readFloat(stream, m_framesPerSecond);
  if (complete && m_version < 9) complete = readVector(stream, m_vectors[0]) && readVector(stream, m_vectors[1]);
  complete = complete && readBytes(stream, m_roomMask, kCinematRoomMaskSize) && readInt(stream, trackCount);
  if (!complete) {
    error.sprintf("Could not load cinemat %s.  %s", m_name, "Unexpected end of file");
    return false;
  }
  // Nothing is sized from a count that cannot be right: the frame rate
  // divides times, the frame count clamps cursors, a track takes at least
  // eight bytes of header.
  if (!(m_framesPerSecond > 0.0f) || !std::isfinite(m_framesPerSecond)) {
    error.sprintf("Could not load cinemat %s.  Bad frames per second", m_name);
    return false;
  }
  if (m_frameCount < 1) {
    error.sprintf("Could not load cinemat %s.  Bad frame count %d", m_name, m_frameCount);
    return false;
  }
  const int32_t here = stream->tell();
  const int32_t end = stream->seek(0, 2) >= 0 ? stream->tell() : -1;
  stream->seek(here, 0);
  if (trackCount < 0 || (end >= 0 && trackCount > (end - here) / 8)) {
    error.sprintf("Could not load cinemat %s.  Bad track count %d", m_name, trackCount);
    return false;
  }
  m_tracks.resize(static_cast<size_t>(trackCount));
  // From version 9 a frame opens with two vectors of three floats, 2 * 12 = 24 bytes. The tracks'
  // sizes are added to this, and setCursor relies on the sum as the distance between frames.
  m_frameSize = m_version >= 9 ? 24 : 0;
  for (CStreamingCinematTrack& track : m_tracks) {
    String trackError;
    if (!track.readHeader(stream, trackError)) {
      error.sprintfCut("Could not load cinemat %s.  %s", m_name, trackError.c_str());
      // No half-read track list is left behind after a failure.
      m_tracks.clear();
      return false;
    }
    m_frameSize += track.bytesPerFrame;
  }
  m_headerSize = stream->tell() - start;
  return true;
}

// ---------------------------------------------------------------- playing

float CStreamingCinemat::getDuration() const {
  // Counts the gaps between frames, in seconds: 61 frames at 30 per second last 2 seconds, and a
  // single frame lasts 0.
  return static_cast<float>(m_frameCount - 1) / m_framesPerSecond;
}

float CStreamingCinemat::getFrame() const {
  // Gives a whole frame index held between 0 and the last frame. At 15 frames per second a cursor
  // of 0.5 gives 7.5, so frame 7.
  float frame = std::floor(m_cursor * m_framesPerSecond);
  const float last = static_cast<float>(m_frameCount - 1);
  if (frame > last) frame = last;
  if (frame < 0.0f) frame = 0.0f;
  return frame;
}

// Bit k of byte j stands for room 8 * j + k, so bit 3 of byte 2 is room 19. A zero byte is skipped
// and its eight rooms keep their flags; in other bytes clear bits switch rooms off. Bits past the
// room count are ignored.
void CStreamingCinemat::applyRoomMask() {
  IGameServices& services = gameServices();
  const int32_t rooms = services.getRoomCount();
  for (int32_t j = 0; j < kCinematRoomMaskSize; ++j) {
    if (m_roomMask[j] == 0) continue;
    for (int32_t k = 0; k < 8; ++k) {
      const int32_t room = 8 * j + k;
      if (room < rooms) services.setRoomCinematic(room, ((m_roomMask[j] >> k) & 1) != 0);
    }
  }
}

// Opens the stream if there is none yet and places it at the given time in seconds. Cueing again
// reuses the open stream and just seeks. Failing to find or open the file is fatal here, unlike in
// loadFile, which reports an error.
void CStreamingCinemat::cue(float position) {
  m_state = kCinematCued;
  if (m_stream == nullptr) {
    SFileInfo info = {};
    makePath(info.name, "cinemats", m_name);
    const uint8_t guard = g_syncOpenGuard;
    // The guard is cleared just for the lookup and the open, then gets its earlier value back.
    g_syncOpenGuard = 0;
    if (!getFileInfo(&info)) fatalError("Couldn't get file info when cueing up %s", m_name);
    // setCursor computes plain byte offsets, which would not match the contents of a compressed
    // file.
    if (info.compression != 0) fatalError("Streaming cinemats cannot be compressed");
    m_stream = new CInStreamFileAsync();
    // A file smaller than the standard buffer takes only its own size from the shared heap.
    const int32_t size = info.size < kCinematStreamBufferSize ? info.size : kCinematStreamBufferSize;
    m_buffer = g_cinematHeapReady ? g_cinematHeap.alloc(size) : 0;
    m_stream->open(info, size, heapAddress(m_buffer), 0);
    if (!m_stream->isOpen()) fatalError("Couldn't open file when cueing up %s", m_name);
    g_syncOpenGuard = guard;
  }
  applyRoomMask();
  for (CStreamingCinematTrack& track : m_tracks) {
    if (track.actor != nullptr && isFrozen(track.actor) && track.actor->getTextureCacheByte() == 0) {
      track.actor->precacheTextures(1);
    }
  }
  // Has to follow the open, since the seek is skipped when there is no stream.
  setCursor(position);
}

// Returns -1 with a message when play is not allowed, 0 while less than one frame is buffered, and
// 1 once a frame is there. It also asks the stream to fill, so calling it repeatedly while waiting
// is useful.
int32_t CStreamingCinemat::checkReady(String& message) {
  if (m_state == kCinematIdle || m_stream == nullptr) {
    message = "The cinemat was never cued";
    return -1;
  }
  if (m_state == kCinematPlaying) {
    message = "The cinemat is already playing";
    return -1;
  }
  m_stream->fillBuffer();
  return m_stream->available() >= m_frameSize ? 1 : 0;
}

void CStreamingCinemat::play() {
  String message;
  // Only -1 blocks playing. With 0 the cinemat starts anyway, and readFrames waits for its data.
  if (checkReady(message) < 0) return;
  // -1 marks "no value": readFrames leaves the field of view alone until a camera part was read,
  // and stop restores it only if a camera track saved one here.
  m_cameraFieldOfView = -1.0f;
  m_savedFieldOfView = -1.0f;
  m_state = kCinematPlaying;
  IGameServices& services = gameServices();
  for (CStreamingCinematTrack& track : m_tracks) {
    if (track.kind != kCinematTrackCamera) continue;
    m_savedFieldOfView = services.getMainViewFieldOfView();
    services.setCinematicRooms(true);
    services.setMainViewCinematicCamera(true);
  }
  for (CStreamingCinematTrack& track : m_tracks) {
    if (track.actor != nullptr) track.actor->freeze();
  }
}

void CStreamingCinemat::releaseStream() {
  // The stream goes first because it was given the address of the buffer, which must stay
  // allocated until the stream is closed.
  if (m_stream != nullptr) {
    m_stream->close();
    delete m_stream;
    m_stream = nullptr;
  }
  if (m_buffer != 0) {
    g_cinematHeap.free(m_buffer);
    m_buffer = 0;
  }
}

// Works in any state. The view, rooms and actors are restored only if the cinemat was playing; a
// cued one just loses its stream and buffer.
void CStreamingCinemat::stop() {
  if (m_state == kCinematPlaying) {
    IGameServices& services = gameServices();
    if (m_savedFieldOfView != -1.0f) services.setMainViewFieldOfView(m_savedFieldOfView);
    services.setMainViewFieldOfViewOverride(0);
    services.setCinematicRooms(false);
    services.setMainViewCinematicCamera(false);
    const int32_t rooms = services.getRoomCount();
    for (int32_t room = 0; room < rooms; ++room) services.setRoomCinematic(room, false);
    for (CStreamingCinematTrack& track : m_tracks) {
      // An actor that something else already unfroze is left alone.
      if (track.actor != nullptr && isFrozen(track.actor)) track.actor->unfreeze();
    }
  }
  m_cursor = 0.0f;
  m_state = kCinematIdle;
  releaseStream();
}

void CStreamingCinemat::setCursor(float position) {
  // Only the lower end is limited here; a cursor past the end is kept so that
  // advanceStreamingCinemats can notice it, while getFrame holds the seek to the last frame.
  m_cursor = position < 0.0f ? 0.0f : position;
  if (m_stream != nullptr) {
    // With a 200-byte header, 104-byte frames and frame 7, the seek goes to 200 + 7 * 104 = 928.
    m_stream->seek(m_headerSize + static_cast<int32_t>(getFrame()) * m_frameSize, 0);
  }
}

// Reads two frames from the current stream position and applies them. It does not seek back, so
// setCursor must place the stream again before the next call, or that call would begin two frames
// further on.
void CStreamingCinemat::readFrames() {
  if (m_stream == nullptr) return;
  m_stream->fillBuffer();
  // Both frames must be buffered before anything is read, so a frame is never half decoded. Until
  // then, and at the last frame, which has no successor, the poses already held are applied again.
  if (m_stream->available() >= 2 * m_frameSize) {
    // Shared by camera parts and poses, so kCinematCameraPartSize must not be smaller than
    // kCinematElementSize.
    uint8_t bytes[kCinematCameraPartSize];
    auto readVectors = [&](CVector& a, CVector& b) {
      if (m_version >= 9) {
        readVector(m_stream, a);
        readVector(m_stream, b);
      }
    };
    readVectors(m_vectors[0], m_vectors[1]);
    for (CStreamingCinematTrack& track : m_tracks) {
      if (track.kind == kCinematTrackCamera) {
        readBytes(m_stream, bytes, kCinematCameraPartSize);
        const uint16_t word = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        // The factor is 1/2048, and the result is multiplied by 18 before it reaches the view: a
        // word of 10240 gives 5, then 90.
        m_cameraFieldOfView = static_cast<float>(word) * 0.00048828125f;
        memcpy(m_roomMask, bytes + 4, kCinematRoomMaskSize);
      }
      readBytes(m_stream, bytes, kCinematElementSize);
      decodePose(bytes, track.current);
      for (SCinematElement& element : track.elements) {
        readBytes(m_stream, bytes, kCinematElementSize);
        decodePose(bytes, element.pose);
      }
    }
    // The second frame supplies only the blend target. Its camera part and bone poses are still
    // read, to keep the stream in step with the layout.
    readVectors(m_vectors[2], m_vectors[3]);
    for (CStreamingCinematTrack& track : m_tracks) {
      if (track.kind == kCinematTrackCamera) readBytes(m_stream, bytes, kCinematCameraPartSize);
      readBytes(m_stream, bytes, kCinematElementSize);
      decodePose(bytes, track.next);
      for (size_t i = 0; i < track.elements.size(); ++i) readBytes(m_stream, bytes, kCinematElementSize);
    }
  }
  IGameServices& services = gameServices();
  if (!(m_cameraFieldOfView < 0.0f)) {
    services.setMainViewFieldOfViewOverride(1);
    services.setMainViewFieldOfView(m_cameraFieldOfView * 18.0f);
  }
  applyRoomMask();
  const float frames = m_framesPerSecond * m_cursor;
  // The fraction between the two frames: at 15 frames per second and 0.5 seconds, 7.5 gives t =
  // 0.5, halfway from frame 7 to frame 8.
  const float t = frames - std::floor(frames);
  for (CStreamingCinematTrack& track : m_tracks) {
    // Tracks without an actor are applied every time; an actor unfrozen during play is no longer
    // moved.
    if (track.actor == nullptr || isFrozen(track.actor)) track.apply(CVector(1, 1, 1), CVector(0, 0, 0), t);
  }
  // Bounds are updated in a second pass, once every track has its new pose.
  for (CStreamingCinematTrack& track : m_tracks) {
    if (track.actor != nullptr && isFrozen(track.actor)) track.actor->updateBounds();
  }
}

// ---------------------------------------------------------------- the cache

CStreamingCinemat* findStreamingCinemat(const char* name) {
  if (name == nullptr) return nullptr;
  for (int32_t i = 0; i < g_cinematCount; ++i) {
    // The whole name is compared, ignoring case, so "Intro.cinemat" finds "intro.cinemat" but
    // "intro" does not.
    if (strcmpNoCase(g_cinemats[i]->getName(), name) == 0) return g_cinemats[i];
  }
  return nullptr;
}

CStreamingCinemat* cacheStreamingCinematFile(const char* name, String& error) {
  if (CStreamingCinemat* found = findStreamingCinemat(name)) return found;
  if (g_cinematCount >= kMaxStreamingCinemats) {
    error.sprintf("Streaming cinemat cache full.  (Size is %d)", g_cinematCount);
    return nullptr;
  }
  auto* cinemat = new CStreamingCinemat();
  if (!cinemat->loadFile(name, error)) {
    // Only cinemats that loaded completely enter the cache, so a failed one can be tried again.
    delete cinemat;
    return nullptr;
  }
  g_cinemats[g_cinematCount++] = cinemat;
  return cinemat;
}

void loadStreamingCinematChunk(uint32_t tag, const char* name, CInStream* stream) {
  // Returns without reading from the stream when the cinemat is already cached or the cache is
  // full. Past this point a failure is fatal, as there is no error to hand back.
  if (findStreamingCinemat(name) != nullptr || g_cinematCount >= kMaxStreamingCinemats) return;
  char fileName[64];
  if (!cinematFileName(name, fileName)) fatalError("Cinemat name %s is too long", name);
  auto* cinemat = new CStreamingCinemat();
  String error;
  if (!cinemat->load(stream, error, fileName)) fatalError("%s", error.c_str());
  g_cinemats[g_cinematCount++] = cinemat;
}

void advanceStreamingCinemats(float step) {
  for (int32_t i = 0; i < g_cinematCount; ++i) {
    CStreamingCinemat* cinemat = g_cinemats[i];
    if (cinemat->getState() != kCinematPlaying) continue;
    // The end is tested before the step is added, so a cursor that has just passed the duration
    // still gets one update at the final position and the cinemat stops on the next call. A
    // one-frame cinemat, with duration 0, stops on the first call.
    if (!(cinemat->getCursor() < cinemat->getDuration())) {
      cinemat->stop();
    } else {
      cinemat->setCursor(cinemat->getCursor() + step);
    }
  }
}

// Belongs after advanceStreamingCinemats, whose setCursor call places the stream for this read.
void updateStreamingCinemats() {
  for (int32_t i = 0; i < g_cinematCount; ++i) {
    if (g_cinemats[i]->getState() == kCinematPlaying) g_cinemats[i]->readFrames();
  }
}

void stopStreamingCinemats() {
  for (int32_t i = 0; i < g_cinematCount; ++i) {
    if (g_cinemats[i]->getState() != kCinematIdle) g_cinemats[i]->stop();
  }
}

void flushStreamingCinematCache() {
  for (int32_t i = 0; i < g_cinematCount; ++i) {
    // The destructor stops a playing cinemat first, which touches its actors, so they must still
    // exist here. Pointers handed out earlier by the cache are invalid afterwards.
    delete g_cinemats[i];
    g_cinemats[i] = nullptr;
  }
  g_cinematCount = 0;
}

int32_t getStreamingCinematCount() { return g_cinematCount; }

CStreamingCinemat* getStreamingCinemat(int32_t i) { return i >= 0 && i < g_cinematCount ? g_cinemats[i] : nullptr; }

// ---------------------------------------------------------------- natives

namespace {

// Names from scripts stay inside the "cinemats" folder.
CStreamingCinemat* scriptCinemat(const char* name) {
  return isContentRelativeName(name) ? findStreamingCinemat(name) : nullptr;
}

// The format must take two strings, name then detail; callers with no detail end it with %s and
// pass an empty one.
void reportError(const char* format, const char* name, const char* detail) {
  String text;
  text.sprintfCut(format, name, detail);
  setNativeError(text.c_str(), kMirtoNativeErrorCode);
}

void nativeCache(CMirtoArgs& args) {
  const char* name = args.getString(0);
  String error;
  if (!isContentRelativeName(name)) {
    error = "The name must be relative to the cinemats folder";
  } else if (cacheStreamingCinematFile(name, error) != nullptr) {
    return;
  }
  reportError("Can't cache cinemat '%s'.  %s", name != nullptr ? name : "", error.c_str());
}

void nativeCue(CMirtoArgs& args) {
  const char* name = args.getString(0);
  // Arguments are addressed by offset: the name is at 0 and the position at 4. In natives that
  // return a value the result occupies 0 and the name moves to 4.
  const float position = args.getFloat(4);
  CStreamingCinemat* cinemat = scriptCinemat(name);
  if (cinemat == nullptr) {
    reportError("Can't cue cinemat '%s'.  Cinemat wasn't cached.%s", name != nullptr ? name : "", "");
    return;
  }
  if (position < 0.0f || position > cinemat->getDuration()) {
    String text;
    text.sprintfCut("Can't cue cinemat '%s' - initialCursorPos %g invalid.", name, static_cast<double>(position));
    setNativeError(text.c_str(), kMirtoNativeErrorCode);
    return;
  }
  cinemat->cue(position);
}

void nativePlay(CMirtoArgs& args) {
  const char* name = args.getString(0);
  CStreamingCinemat* cinemat = scriptCinemat(name);
  if (cinemat == nullptr) {
    reportError("Can't play cinemat '%s'.  Cinemat wasn't cached.%s", name != nullptr ? name : "", "");
    return;
  }
  String message;
  // Asked here as well as in play, because play drops the message and the script needs the reason.
  if (cinemat->checkReady(message) < 0) {
    reportError("Can't play cinemat '%s'.  %s.", name, message.c_str());
    return;
  }
  cinemat->play();
}

void nativeStop(CMirtoArgs& args) {
  CStreamingCinemat* cinemat = scriptCinemat(args.getString(0));
  // Does not stop at once but jumps to 0.01 seconds before the end, so that the closing poses are
  // shown and advanceStreamingCinemats does the real stop. A 2-second cinemat goes to 1.99. One
  // already that close to its end is left alone, so the cursor never moves backwards.
  if (cinemat != nullptr && cinemat->getState() == kCinematPlaying &&
      cinemat->getCursor() < cinemat->getDuration() - 0.01f) {
    cinemat->setCursor(cinemat->getDuration() - 0.01f);
  }
}

void nativeIsPlaying(CMirtoArgs& args) {
  CStreamingCinemat* cinemat = scriptCinemat(args.getString(4));
  args.setBool(0, cinemat != nullptr && cinemat->getState() == kCinematPlaying);
}

void nativeGetFrame(CMirtoArgs& args) {
  CStreamingCinemat* cinemat = scriptCinemat(args.getString(4));
  args.setFloat(0, cinemat != nullptr ? cinemat->getFrame() : 0.0f);
}

void nativeGetDuration(CMirtoArgs& args) {
  CStreamingCinemat* cinemat = scriptCinemat(args.getString(4));
  args.setFloat(0, cinemat != nullptr ? cinemat->getDuration() : 0.0f);
}

void nativeRestart(CMirtoArgs& args) {
  // Moves only the cursor; a cinemat that is not playing does not start.
  if (CStreamingCinemat* cinemat = scriptCinemat(args.getString(0))) cinemat->setCursor(0.0f);
}

}  // namespace

void registerStreamingCinematNatives() {
  using VM = MirtoVirtualMachine;
  // Each declaration fixes the argument layout, so changing a signature means changing the offsets
  // its handler reads.
  VM::declareNative(nullptr, "void cacheStreamingCinemat(string cinematName)", nativeCache);
  VM::declareNative(nullptr, "void cueStreamingCinemat(string cinematName, float initialCursorPos = 0.0)", nativeCue);
  VM::declareNative(nullptr, "void playStreamingCinemat(string cinematName)", nativePlay);
  VM::declareNative(nullptr, "void stopStreamingCinemat(string cinematName)", nativeStop);
  VM::declareNative(nullptr, "bool isStreamingCinematPlaying(string cinematName)", nativeIsPlaying);
  VM::declareNative(nullptr, "float streamingCinematGetFrame(string cinematName)", nativeGetFrame);
  VM::declareNative(nullptr, "float streamingCinematGetDuration(string cinematName)", nativeGetDuration);
  VM::declareNative(nullptr, "void restartStreamingCinemat(string cinematName)", nativeRestart);
}

void initStreamingCinemats() {
  // Offsets start at 1 so that 0 can mean failure; heapAddress subtracts that 1 again.
  g_cinematHeap.init(1, kCinematHeapSize, 1, 128);
  g_cinematHeapReady = true;
  registerStreamingCinematNatives();
}
