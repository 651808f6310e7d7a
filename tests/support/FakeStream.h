// A music stream whose position the test moves by hand: the clock reads it, and the record of
// plays, stops and positions set shows what the timeline asked of the music.
#pragma once

#include <cstdint>
#include <vector>

#include "timeline/MusicStream.h"

class FakeStream : public MusicStream {
 public:
  std::uint32_t position = 0;
  std::uint32_t lengthMs = 90000;
  bool playing = false;
  bool playFails = false;
  int plays = 0, stops = 0;
  std::vector<std::uint32_t> setTimes;

  std::uint32_t GetLengthMs() override { return lengthMs; }
  std::uint32_t GetTime() override { return position; }
  void SetTime(std::uint32_t ms) override {
    position = ms;
    setTimes.push_back(ms);
  }
  bool Play() override {
    ++plays;
    if (playFails) return false;
    playing = true;
    return true;
  }
  void Stop() override {
    ++stops;
    playing = false;
  }
  const char* LastErrorText() override { return "Failed to allocate a new channel"; }
};
