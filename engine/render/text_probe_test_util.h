#pragma once

// A text probe for tests that keeps what the drawing layer tells it: each
// text with the boxes open around it, each picture, the order in which texts
// and drawn queues were told, and the frames ended.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "render/text_probe.h"

class CRecordingTextProbe : public ITextProbe {
 public:
  struct SText {
    std::string text;
    STextProbeRect rect;
    uint32_t colour = 0;
    STextProbeInk ink;
    int32_t depth = 0;    ///< boxes open around it
    std::string box;      ///< the innermost of them, "" none
    STextProbeRect boxRect;
  };
  struct SPicture {
    std::string name;
    STextProbeRect rect;
    uint32_t colour = 0;
    int32_t blend = 0;
    bool overlay = false;
  };

  void text(const char* words, const STextProbeRect& rect, uint32_t colour, const STextProbePlace&,
            const STextProbeInk& ink) override {
    SText t{words, rect, colour, ink, static_cast<int32_t>(open.size()), "", {}};
    if (!open.empty()) {
      t.box = open.back().first;
      t.boxRect = open.back().second;
    }
    texts.push_back(t);
    told.push_back(std::string("text ") + words);
  }
  void queueDrawn(const void* queue) override { told.push_back(queue != nullptr ? "queue drawn" : "null queue"); }
  void picture(const char* name, const STextProbeRect& rect, uint32_t colour, int32_t blend, const STextProbePlace&,
               bool overlay) override {
    pictures.push_back({name != nullptr ? name : "", rect, colour, blend, overlay});
  }
  void openBox(const char* name, const STextProbeRect& rect, const STextProbePlace&) override {
    open.emplace_back(name != nullptr ? name : "", rect);
  }
  void closeBox() override {
    if (!open.empty()) open.pop_back();
  }
  void surfaceBegun(int32_t) override {}
  void surfaceShown(int32_t, const STextProbeRect&, const STextProbeRect&) override {}
  void frameEnded() override { ++frames; }

  /// The first text told with these words; null when none was.
  const SText* find(const std::string& words) const {
    for (const SText& t : texts)
      if (t.text == words) return &t;
    return nullptr;
  }

  std::vector<SText> texts;
  std::vector<SPicture> pictures;
  std::vector<std::string> told;  ///< each text and each queue drawn, in order
  std::vector<std::pair<std::string, STextProbeRect>> open;  ///< the boxes open now, innermost last
  int32_t frames = 0;
};
