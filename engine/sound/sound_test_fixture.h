#pragma once

// A small sound world for tests and benchmarks: a fresh working folder with
// a "sound" folder, the asynchronous I/O service without its worker (reads
// run when the world pumps them, so runs are repeatable), a sound device
// whose mix is kept in memory, and the sound engine on top.
//
// One world at a time, main thread only.

#include <cstdint>
#include <string>

#include "sound/sound_test_writer.h"

class CXAudio2SoundDevice;

class CSoundTestWorld {
 public:
  CSoundTestWorld();
  ~CSoundTestWorld();
  CSoundTestWorld(const CSoundTestWorld&) = delete;
  CSoundTestWorld& operator=(const CSoundTestWorld&) = delete;

  /// True when the folder was made and entered.
  bool ok() const { return m_entered; }
  const std::string& path() const { return m_path; }

  /// Writes "sound\<name>.snb".
  bool writeBinary(const CSoundBinaryTestWriter& writer, const std::string& name = "Tarvo");
  /// Writes "sound\<fileName>" (give the extension).
  bool writeSample(const std::string& fileName, const CSampleTestWriter& writer);
  /// Writes any file under the world's folder ('/' separators).
  bool writeFile(const std::string& relativePath, const std::string& text);

  /// Installs the device and runs CSoundEngine::init (name null: "Tarvo").
  bool startEngine(const char* name = nullptr);

  /// Runs asynchronous loads until none is pending or loading; returns the
  /// number of reads performed.
  int32_t pumpLoads();
  /// Renders frames of output (the voices play; buffer ends are delivered).
  void render(int32_t frames);
  /// One frame: the engine's update (dt seconds), the loads, then dt of output.
  void frame(float dt);

  CXAudio2SoundDevice& device() { return *m_device; }

 private:
  std::string m_oldPath;
  std::string m_path;
  bool m_entered = false;
  bool m_engineStarted = false;
  CXAudio2SoundDevice* m_device = nullptr;
};
