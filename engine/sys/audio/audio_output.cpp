/*
 * Takes the mixer's six-channel float output and hands it on, either to a caller's memory or to
 * OpenAL. The OpenAL sink's open sets up device, context, source and buffers, then starts a thread
 * that renders, converts to 16 bits and queues one buffer after another. The main thread and the
 * audio thread share the stop flag, the done event and the counters; the other members are set
 * before the thread starts and torn down after it has finished. close handles a partly opened sink
 * too, so open uses it to clean up after a late failure.
 */
#include "sys/audio/audio_output.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sys/audio/mixer.h"

namespace {

// Scaling by 32767 on both sides keeps the range symmetric: -1.0 becomes -32767, and -32768 is not
// produced.
int16_t toPcm16(float v) {
  const float clamped = std::clamp(v, -1.0f, 1.0f);
  return static_cast<int16_t>(std::lrint(clamped * 32767.0f));
}

}  // namespace

void convertMixToPcm16(const float* mix, int32_t frames, int32_t outputChannels, int16_t* out) {
  constexpr float kSide = 0.70710678f;
  for (int32_t f = 0; f < frames; ++f) {
    const float* m = mix + f * kMixerOutputChannels;
    if (outputChannels == kMixerOutputChannels) {
      for (int32_t c = 0; c < kMixerOutputChannels; ++c) out[f * 6 + c] = toPcm16(m[c]);
    } else {
      // Three full-scale channels add up to 1 + 2 x 0.7071 = 2.41, which toPcm16 clamps, so a loud
      // downmix clips rather than wraps.
      out[f * 2 + 0] = toPcm16(m[eSpeakerFrontLeft] +
                               kSide * (m[eSpeakerFrontCentre] + m[eSpeakerBackLeft]));
      out[f * 2 + 1] = toPcm16(m[eSpeakerFrontRight] +
                               kSide * (m[eSpeakerFrontCentre] + m[eSpeakerBackRight]));
    }
  }
}

bool CMemoryAudioSink::open(CMixer* mixer) {
  m_error[0] = 0;
  m_mixer = mixer;
  return mixer != nullptr;
}

void CMemoryAudioSink::close() { m_mixer = nullptr; }

const float* CMemoryAudioSink::pull(int32_t frames) {
  // Cleared on each pull, so a closed sink returns silence instead of the previous frames. Growing
  // the vector may move it, which ends the life of the pointer returned before.
  m_frames.assign(static_cast<size_t>(frames) * kMixerOutputChannels, 0.0f);
  if (m_mixer != nullptr && frames > 0) m_mixer->render(m_frames.data(), frames);
  return m_frames.data();
}

COpenALAudioSink::COpenALAudioSink(bool forceStereo, bool directChannels)
    : m_forceStereo(forceStereo), m_directChannels(directChannels) {}

COpenALAudioSink::~COpenALAudioSink() { close(); }

bool COpenALAudioSink::open(CMixer* mixer) {
  // Opening an open sink starts over; without this the old thread and handles would be lost.
  close();
  m_error[0] = 0;
  if (mixer == nullptr) {
    std::snprintf(m_error, sizeof(m_error), "no mixer");
    return false;
  }
  ALCdevice* device = alcOpenDevice(nullptr);
  if (device == nullptr) {
    std::snprintf(m_error, sizeof(m_error), "alcOpenDevice failed");
    return false;
  }
  ALCcontext* context = alcCreateContext(device, nullptr);
  if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    std::snprintf(m_error, sizeof(m_error), "alcCreateContext failed");
    return false;
  }
  m_device = device;
  m_context = context;

  const ALenum format51 = alGetEnumValue("AL_FORMAT_51CHN16");
  // An unknown name may come back as 0 or -1, so both mean that the library has no 5.1 format.
  if (!m_forceStereo && format51 != 0 && format51 != -1) {
    m_format = format51;
    m_outputChannels = kMixerOutputChannels;
  } else {
    m_format = AL_FORMAT_STEREO16;
    m_outputChannels = 2;
  }

  // Clears any older error, so that the check below speaks only for the two calls that follow.
  alGetError();
  alGenSources(1, &m_source);
  alGenBuffers(kOpenALSinkBufferCount, m_buffers);
  if (alGetError() != AL_NO_ERROR) {
    std::snprintf(m_error, sizeof(m_error), "alGenSources/alGenBuffers failed");
    m_mixer = mixer;
    close();
    return false;
  }
  // The mix is already placed on the speakers: the source must not be moved
  // by OpenAL's own 3D model.
  alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
  alSource3f(m_source, AL_POSITION, 0.0f, 0.0f, 0.0f);
  if (m_directChannels && alIsExtensionPresent("AL_SOFT_direct_channels"))
    alSourcei(m_source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
  alGetError();

  m_mixer = mixer;
  m_mix.resize(static_cast<size_t>(kOpenALSinkBufferFrames) * kMixerOutputChannels);
  // Sized for six channels even when the downmix uses only two, and allocated here so the audio
  // thread doesn't have to.
  m_pcm.resize(static_cast<size_t>(kOpenALSinkBufferFrames) * kMixerOutputChannels);
  m_framesQueued = 0;
  m_errorCount = 0;
  m_stopRequested = false;
  // Stop flag and event must be reset before the thread exists: an event left set from an earlier
  // run would let close free the source while the new thread still uses it.
  m_threadDone.reset();

  SThreadDesc desc;
  desc.procedure = &COpenALAudioSink::threadMain;
  desc.argument = this;
  std::snprintf(desc.name, sizeof(desc.name), "audioMixer");
  desc.priorityLevel = eThreadPriorityAboveNormal;
  if (createThread(desc) == 0) {
    std::snprintf(m_error, sizeof(m_error), "could not start the audio thread");
    // close leaves m_error alone, so the reason survives, and it doesn't wait for a thread because
    // m_threadRunning is still false.
    close();
    return false;
  }
  m_threadRunning = true;
  return true;
}

// Tears down in reverse order of open, testing each handle. The thread goes first since it uses
// everything below. Calling this from a buffer-end callback would wait forever, as the callback
// runs on the very thread being waited for.
void COpenALAudioSink::close() {
  if (m_threadRunning) {
    m_stopRequested = true;
    m_threadDone.wait();
    m_threadRunning = false;
  }
  if (m_source != 0) {
    alSourceStop(m_source);
    // OpenAL refuses to delete a buffer that is still attached to a source, so the source lets go
    // of them first.
    alSourcei(m_source, AL_BUFFER, 0);
    alDeleteSources(1, &m_source);
    m_source = 0;
  }
  if (m_buffers[0] != 0) {
    alDeleteBuffers(kOpenALSinkBufferCount, m_buffers);
    std::fill(std::begin(m_buffers), std::end(m_buffers), 0u);
  }
  if (m_context != nullptr) {
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(static_cast<ALCcontext*>(m_context));
    m_context = nullptr;
  }
  if (m_device != nullptr) {
    alcCloseDevice(static_cast<ALCdevice*>(m_device));
    m_device = nullptr;
  }
  m_mixer = nullptr;
  m_outputChannels = 0;
}

uint32_t COpenALAudioSink::threadMain(void* self) {
  static_cast<COpenALAudioSink*>(self)->run();
  return 0;
}

bool COpenALAudioSink::fillAndQueue(uint32_t buffer) {
  m_mixer->render(m_mix.data(), kOpenALSinkBufferFrames);
  convertMixToPcm16(m_mix.data(), kOpenALSinkBufferFrames, m_outputChannels, m_pcm.data());
  // OpenAL copies the samples, so m_pcm can be reused for the next buffer at once. In stereo only
  // the first 1024 x 2 values are passed.
  alBufferData(buffer, m_format, m_pcm.data(),
               static_cast<ALsizei>(sizeof(int16_t) * kOpenALSinkBufferFrames * m_outputChannels),
               m_mixer->getSampleRate());
  alSourceQueueBuffers(m_source, 1, &buffer);
  if (alGetError() != AL_NO_ERROR) {
    ++m_errorCount;
    return false;
  }
  m_framesQueued += kOpenALSinkBufferFrames;
  return true;
}

void COpenALAudioSink::run() {
  alGetError();
  // All four buffers are filled before playback starts: 4096 frames, about 85 ms at 48000 Hz,
  // which is also roughly how late a change in the mixer is heard.
  for (uint32_t buffer : m_buffers) fillAndQueue(buffer);
  alSourcePlay(m_source);
  // Half a buffer's time between polls keeps the queue full without spinning.
  const double poll = 0.5 * kOpenALSinkBufferFrames / m_mixer->getSampleRate();
  while (!m_stopRequested.load()) {
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    // The stop flag is tested here as well, so close waits for at most one more render and one
    // sleep.
    while (processed-- > 0 && !m_stopRequested.load()) {
      ALuint buffer = 0;
      alSourceUnqueueBuffers(m_source, 1, &buffer);
      fillAndQueue(buffer);
    }
    ALint state = 0;
    alGetSourcei(m_source, AL_SOURCE_STATE, &state);
    // A source that ran dry stops; start it again once it has data.
    if (state != AL_PLAYING) alSourcePlay(m_source);
    if (alGetError() != AL_NO_ERROR) ++m_errorCount;
    sleepSeconds(poll);
  }
  // Must stay the last use of this object on the thread: close goes on to free things as soon as
  // it is set.
  m_threadDone.set();
}
