// The production's pictures, drawn procedurally (gradients, value noise, shapes and text) and
// written as JPEG files. Every picture depends only on its arguments: the same bytes each run.
#pragma once

#include <string>

namespace content {

// The loading picture shown while the effects load (1024 x 436, warm night over a silo).
void WriteLoadingPicture(const std::string& path);
// The particles' sprite: a soft white glow with faint rays on black (64 x 64).
void WriteFlare(const std::string& path);
// The grid's two pictures (512 x 512 each): a ridge landscape at dusk and a striped poster.
void WriteGridLandscape(const std::string& path);
void WriteGridPoster(const std::string& path);
// A wobbler picture (512 x 512) for the sequence parameter `name`. The names "silo", "dunes"
// and "glass" have their own designs; any other name gets a plasma coloured from the name.
void WriteWobblerPicture(const std::string& path, const std::string& name);
// Film dust picture `frame` (0 ... kFilmFrames - 1, 512 x 256): grain, specks, hairs and
// scratches, light on black, for adding over the picture; each frame differs, a scratch stays
// in place for eleven frames.
constexpr int kFilmFrames = 130;
void WriteFilmDust(const std::string& path, int frame);
// The story intro's six pictures, in the order the effect loads them (0 ... 5); 5 is the title
// the effect shows (512 x 512, light on black, as its layers are added), the others 256 x 256.
constexpr int kStoryPictures = 6;
void WriteStoryPicture(const std::string& path, int which);

}  // namespace content
