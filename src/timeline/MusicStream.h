// The music stream as the clock sees it: a compressed piece played from memory whose
// position in milliseconds drives the pictures.
//
// The timeline only talks to this interface; the sound device behind it is the platform's.
// Tests attach their own stream to drive the clock by hand.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class MusicStream {
 public:
  virtual ~MusicStream() = default;
  // Length of the piece in ms (0 when unknown).
  virtual std::uint32_t GetLengthMs() = 0;
  // Position in ms of the audio actually played; smooth and monotonic while playing.
  virtual std::uint32_t GetTime() = 0;
  // Moves to a position, while stopped or playing.
  virtual void SetTime(std::uint32_t ms) = 0;
  // Starts playing from the current position; false when no channel could be had.
  virtual bool Play() = 0;
  virtual void Stop() = 0;
  // Text of the last error of the sound system (shown when playing fails).
  virtual const char* LastErrorText() = 0;
  // The encoded music the stream plays (for drawing its waveform), null when not at hand.
  virtual std::shared_ptr<const std::vector<std::uint8_t>> Encoded() const { return nullptr; }
};

class Slacker;

// Opens the music entry of a pack (or, without a pack, the file of that name) on the sound
// system, stopped at position 0. Raises the sound system's error text, or "Timeline: Music
// file does not exist in memory." for an entry the pack does not hold.
std::unique_ptr<MusicStream> OpenMusic(const char* name, Slacker* pack);

// Text shown for a sound-system error code ("Unknown error" for a code outside the table).
const char* MusicErrorText(int code);
