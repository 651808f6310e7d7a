// What a sequence is made of, and what the sequence loader fills.
//
// The loader reads a sequence into a SequenceTarget: a table of blocks, the distinct effects
// they use, the audio block and the length. The timeline is the target the player uses; it
// plays what was loaded. Tools and tests may fill targets of their own.
#pragma once

#include <cstdint>
#include <memory>

class FX;
class Slacker;

// One block of the sequence: an effect in one mode between start and end, with fades.
struct TimelineBlock {
  FX* effect = nullptr;  // not owned; none for the audio block
  std::uint32_t mode = 0;
  bool looped = false;
  std::int32_t track = 0;
  std::uint32_t start = 0, end = 0;
  std::uint32_t streamStart = 0, streamEnd = 0;
  std::uint32_t fadeIn = 0, fadeOut = 0;
  double level = 1.0;
  // The block's number in the sequence file's Index column (0 when it has none): how messages
  // name the block.
  std::uint32_t index = 0;

  // Block set: effect and track are always taken; mode only when not 0; each time only
  // when it is not negative as a signed value. Fades and level are written directly.
  void Set(FX* effect, std::uint32_t mode, std::uint32_t looped, std::int32_t track, std::uint32_t start,
           std::uint32_t end, std::uint32_t streamStart, std::uint32_t streamEnd);
};

class SequenceTarget {
 public:
  virtual ~SequenceTarget() = default;

  // Replaces the block table with n blank blocks.
  virtual void AllocateBlocks(std::uint32_t n) = 0;
  // Block i; raises for an index outside the table.
  virtual TimelineBlock* GetBlock(std::uint32_t i) = 0;
  // The effect of that name and parameter already in the table (by name alone for an empty or
  // null parameter), or null.
  virtual FX* FindEffect(const char* name, const char* parameter) = 0;
  // Appends an effect to the table and takes ownership; refuses a full table.
  virtual FX* AddEffect(std::unique_ptr<FX> effect) = 0;
  // Opens the music entry of the audio block.
  virtual void OpenStream(const char* name, Slacker* pack) = 0;
  // Marks block i as the audio block; raises when there is one already.
  virtual void SetAudioBlock(std::int32_t i) = 0;
  virtual std::uint32_t GetLength() const = 0;
  virtual void SetLength(std::uint32_t ms) = 0;
};
