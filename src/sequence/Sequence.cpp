// Blocks of a sequence.
#include "sequence/Sequence.h"

// A refused time leaves the field's earlier value: 0xFFFFFFFF reads as -1 and is skipped, while
// 0x7FFFFFFF, the largest accepted, is stored.
void TimelineBlock::Set(FX* e, std::uint32_t m, std::uint32_t loop, std::int32_t t, std::uint32_t s,
                        std::uint32_t en, std::uint32_t ss, std::uint32_t se) {
  effect = e;
  track = t;
  if (m != 0) mode = m;
  looped = loop != 0;
  if (static_cast<std::int32_t>(s) >= 0) start = s;
  if (static_cast<std::int32_t>(en) >= 0) end = en;
  if (static_cast<std::int32_t>(ss) >= 0) streamStart = ss;
  if (static_cast<std::int32_t>(se) >= 0) streamEnd = se;
}
