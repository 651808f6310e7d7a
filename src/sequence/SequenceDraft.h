// A sequence read again while another one plays (live editing of the sequence).
//
// The loader fills a draft instead of the timeline. An effect the running table already holds
// under the same name and parameter is taken over as it is, with the data it has loaded; any
// other effect is created here and still has to load. The draft becomes the new block and
// effect table in one step (Timeline::SwapSequence), so a sequence that fails to read leaves
// the running one untouched.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sequence/Sequence.h"

class EffectHost;

class SequenceDraft : public SequenceTarget {
 public:
  // Length in ms of the music the audio block names (0 when unknown); the length rule takes
  // it into account as it does for the music of a first load.
  using MusicLength = std::function<std::uint32_t(const char* name, Slacker* pack)>;

  // running: the effect table of the sequence that plays (not owned).
  explicit SequenceDraft(std::vector<FX*> running, MusicLength musicLength = {});

  void AllocateBlocks(std::uint32_t n) override;
  TimelineBlock* GetBlock(std::uint32_t i) override;
  // The effect of that name and parameter in the new table; else the running one, which
  // then joins the new table; else null.
  FX* FindEffect(const char* name, const char* parameter) override;
  FX* AddEffect(std::unique_ptr<FX> effect) override;
  // Records the music entry; no stream is opened here.
  void OpenStream(const char* name, Slacker* pack) override;
  void SetAudioBlock(std::int32_t i) override;
  std::uint32_t GetLength() const override { return length; }
  void SetLength(std::uint32_t ms) override { length = ms; }

  // ---- the result ----
  std::uint32_t GetBlockCount() const { return static_cast<std::uint32_t>(blocks.size()); }
  // The new effect table, in order of first use by the blocks.
  const std::vector<FX*>& GetEffects() const { return effects; }
  // Whether an effect of the new table was created for the draft (not loaded yet).
  bool IsCreated(const FX* effect) const;
  std::int32_t GetAudioBlock() const { return audioBlock; }
  // The music entry of the audio block; empty without one.
  const std::string& GetMusicName() const { return musicName; }

  const std::vector<std::unique_ptr<TimelineBlock>>& GetBlocks() const { return blocks; }
  // Hand the blocks and the created effects over (the draft keeps neither afterwards).
  std::vector<std::unique_ptr<TimelineBlock>> TakeBlocks() { return std::move(blocks); }
  std::vector<std::unique_ptr<FX>> TakeCreated() { return std::move(created); }

 private:
  std::vector<FX*> running;
  MusicLength musicLength;
  std::vector<std::unique_ptr<TimelineBlock>> blocks;
  std::vector<FX*> effects;
  std::vector<std::unique_ptr<FX>> created;
  std::int32_t audioBlock = -1;
  std::string musicName;
  std::uint32_t length = 0;
};

// Reads a sequence text (the format of a sequence entry) into a draft that reuses the running
// effects; the created effects get the host and the pack. Raises the loader's errors.
std::unique_ptr<SequenceDraft> ReadSequenceDraft(const std::string& text, std::vector<FX*> running,
                                                 Slacker* pack, EffectHost* host,
                                                 SequenceDraft::MusicLength musicLength = {});
