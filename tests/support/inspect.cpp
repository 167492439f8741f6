/*
 * Feeds the first file and then each frame to one KoalaPlayer in order, and fills *out only once
 * all of them have succeeded.
 */
#include "inspect.h"

Status renderKoalaAnimation(std::span<const uint8_t> first, const std::vector<std::span<const uint8_t>>& frames,
                            std::vector<Rendering>* out) {
  KoalaPlayer player;
  Status s = player.start(first);
  if (!s.ok()) return s;
  std::vector<Rendering> pictures(frames.size());
  for (size_t i = 0; i < frames.size(); i++) {
    s = player.apply(frames[i], &pictures[i]);
    if (!s.ok()) return errorf("frame file %d: %v", i, s);
  }
  *out = std::move(pictures);
  return Status::OK();
}
