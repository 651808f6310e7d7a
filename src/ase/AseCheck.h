// The scene checker: what in a scene file this engine draws differently from the modelling
// package that wrote it, object by object, with the line of the file and one sentence of why
// and what to do ("Box01 (line 212): not drawn: names of the form Box<number> mark emitters for
// the production player; rename it to draw it.").
//
// It reads two things: the file's text, indexed by lines with the scene script's own block
// rules (a line holding "}" closes a block, a tagged line holding "{" opens one), for the
// constructs the builder does not read and for the lines of everything; and the Scene the
// player's loader made of the file, when it loaded, for what the engine makes of the rest. The
// objects of the two are matched by their places in the file (the n-th GEOMOBJECT at the top
// level is the scene's n-th mesh), so repeated names do not confuse them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Scene;

namespace asecheck {

struct Finding {
  std::string object;     // the object's name as the file gives it ("the scene" for the file)
  std::uint32_t line = 0;  // 1-based line of the file that holds the construct
  std::string text;       // one sentence: what is drawn differently, why, and what to do
};

// Every finding of the text (UTF-16 with a byte-order mark is read as the script reads it)
// and of the scene made of it (null when the file did not load: the findings of the text
// alone), in the order of their lines.
std::vector<Finding> Check(const std::string& text, const Scene* scene);

}  // namespace asecheck
