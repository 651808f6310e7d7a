/*
 * Copies, compares and animates a scene node. Copying duplicates the tracks so that each node owns
 * its own, while the defaulted moves hand them over. Evaluate only looks up what the tracks hold
 * for a frame and writes it into the node's fields, so BakeTracks has to run first for the frames
 * between keys to hold anything useful.
 */
#include "scene/SceneNode.h"

namespace {

// Makes dst a deep copy of src: creates, reuses or deletes dst's track to match.
void CopyTrack(std::unique_ptr<Track>& dst, const std::unique_ptr<Track>& src) {
  if (!src) {
    dst.reset();
  } else if (dst) {
    *dst = *src;
  } else {
    dst = std::make_unique<Track>(*src);
  }
}

// Compares by content, not by pointer: two absent tracks are equal, an absent and a present one
// are not.
bool SameTrack(const std::unique_ptr<Track>& a, const std::unique_ptr<Track>& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

}  // namespace

SceneNode::SceneNode() {
  transform.setIdentity();
  rotationMatrix.setIdentity();
}

SceneNode::SceneNode(const SceneNode& other) { *this = other; }

// Members are listed by hand here and in operator==, so a new field must be added to both.
SceneNode& SceneNode::operator=(const SceneNode& other) {
  if (this == &other) return *this;
  name = other.name;
  inheritPosition = other.inheritPosition;
  inheritRotation = other.inheritRotation;
  inheritScale = other.inheritScale;
  position = other.position;
  rotationAxis = other.rotationAxis;
  rotationAngle = other.rotationAngle;
  scaleFactor = other.scaleFactor;
  scale = other.scale;
  scaleAxis = other.scaleAxis;
  scaleAxisAngle = other.scaleAxisAngle;
  transform = other.transform;
  rotationMatrix = other.rotationMatrix;
  CopyTrack(positionTrack, other.positionTrack);
  CopyTrack(rotationTrack, other.rotationTrack);
  CopyTrack(scaleTrack, other.scaleTrack);
  return *this;
}

// Move-assigns a fresh node, which frees the old tracks; references into them dangle afterwards.
void SceneNode::Reset() { *this = SceneNode(); }

void SceneNode::Evaluate(std::uint32_t frame) {
  if (positionTrack) {
    const Vector& v = positionTrack->GetFrame(frame).value;
    position = {v.x, v.y, v.z};
  }
  if (rotationTrack) rotationMatrix = rotationTrack->GetFrame(frame).rotation.toMatrix();
  // The keys hold absolute scales: a static 2 and a key of 3 give a factor of 1.5. If any static
  // axis is zero the division is skipped and scaleFactor keeps its previous value.
  if (scaleTrack && scale[0] != 0.0 && scale[1] != 0.0 && scale[2] != 0.0) {
    const Vector& v = scaleTrack->GetFrame(frame).value;
    scaleFactor = {v.x / scale[0], v.y / scale[1], v.z / scale[2]};
  }
}

void SceneNode::BakeTracks() {
  if (positionTrack) positionTrack->Bake();
  if (rotationTrack) rotationTrack->Bake();
  if (scaleTrack) scaleTrack->Bake();
}

// Evaluated fields count too, so equal nodes may differ once evaluated at different frames.
bool SceneNode::operator==(const SceneNode& o) const {
  return name == o.name && inheritPosition == o.inheritPosition && inheritRotation == o.inheritRotation &&
         inheritScale == o.inheritScale && position == o.position && rotationAxis == o.rotationAxis &&
         rotationAngle == o.rotationAngle && scaleFactor == o.scaleFactor && scale == o.scale &&
         scaleAxis == o.scaleAxis && scaleAxisAngle == o.scaleAxisAngle && transform == o.transform &&
         rotationMatrix == o.rotationMatrix && SameTrack(positionTrack, o.positionTrack) &&
         SameTrack(rotationTrack, o.rotationTrack) && SameTrack(scaleTrack, o.scaleTrack);
}
