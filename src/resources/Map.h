// A decoded picture and its OpenGL texture.
// (Decoding and upload arrive with image support; until then a Map holds nothing.)
#pragma once

class Map {
 public:
  Map() = default;
  ~Map() = default;
};
