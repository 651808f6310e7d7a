// Drawing a prepared scene with fixed-function OpenGL 1.x: states and projection, the current
// camera and the lights for a time, and the node hierarchy from the root, each node evaluated
// at the frame the time falls on, its transform composed on the modelview stack and its mesh
// drawn in immediate mode with its material.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>

#include "base/Error.h"
#include "scene/Scene.h"
#include "scene/SceneRules.h"

namespace {

constexpr double kRadToDeg = 57.29577951308232;
constexpr GLenum kTextureRectangle = 0x84F5;  // GL_TEXTURE_RECTANGLE_NV / _ARB
constexpr int kShadeFlat = 1;
constexpr int kShadeSmooth = 2;
constexpr std::uint32_t kMaxLights = 8;
// Nodes deeper than this below the root are not drawn: no real scene comes near, and a
// file chaining its meshes one under the next must not exhaust the stack.
constexpr std::size_t kMaxDepth = 256;

template <class T>
std::size_t Slots(const std::vector<T>& slots, std::uint32_t count) {
  return std::min<std::size_t>(slots.size(), count);
}

void Rotate(const SceneNode& node, double sign) {
  glRotated(sign * (node.rotationAngle * kRadToDeg), node.rotationAxis[0], node.rotationAxis[1],
            node.rotationAxis[2]);
}

void SetLight(GLenum light, const float ambient[4], const float diffuse[4], const float specular[4],
              const float position[4]) {
  glLightfv(light, GL_AMBIENT, ambient);
  glLightfv(light, GL_DIFFUSE, diffuse);
  glLightfv(light, GL_SPECULAR, specular);
  glLightfv(light, GL_POSITION, position);
  glEnable(light);
}

// The modelview matrix at its making, put back by Restore. The walk keeps its matrices here
// rather than on GL's modelview stack, which is only 32 deep: a hierarchy deeper than about
// 16 levels would overflow it and draw every node after with a wrong transform.
class SavedModelview {
 public:
  SavedModelview() { glGetDoublev(GL_MODELVIEW_MATRIX, matrix); }
  void Restore() const { glLoadMatrixd(matrix); }

 private:
  GLdouble matrix[16];
};

// RenderNode's walk. chain holds the nodes from the root down to node's parent: a child that
// is already on it (a node linked under itself or under its own descendant, which only a
// faulty file gives) is not walked into again. Links without a child are skipped.
void RenderSubtree(Scene& scene, double timeMs, float alpha, SceneNode* node, int shadeMode,
                   std::vector<const SceneNode*>& chain) {
  const SavedModelview outer;
  if (!node) {
    glLoadIdentity();
    scene.SetupView(timeMs);
  } else {
    if (scene.lastFrame > 0) node->Evaluate(scene.FrameAt(timeMs));
    scene.ApplyNodeTransform(*node);
    // A node without a mesh (a helper, a group holding only cameras or lights) draws nothing;
    // its children still draw.
    if (const Mesh* mesh = scene.MeshOf(*node)) {
      float a = alpha;
      if (scenerules::FadingAlpha(node->name, timeMs, a)) {
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      }
      if (!scenerules::IsHiddenName(node->name)) scene.DrawMesh(*mesh, a, shadeMode);
    }
  }
  if (chain.size() < kMaxDepth) {
    chain.push_back(node);
    for (const NodeLink& link : scene.links) {
      if (link.parent != node || !link.child) continue;
      if (std::find(chain.begin(), chain.end(), link.child) != chain.end()) continue;
      const SavedModelview own;
      if (node) scene.ApplyLinkTransform(link);
      RenderSubtree(scene, timeMs, alpha, link.child, shadeMode, chain);
      own.Restore();
    }
    chain.pop_back();
  }
  outer.Restore();
}

}  // namespace

// ---- Material ----

void Material::Apply(float alpha) {
  const float red = diffuse[0], green = diffuse[1], blue = diffuse[2];
  GLenum target = GL_TEXTURE_2D;
  if (diffuseMap) {
    target = diffuseMap->Target();
    glBindTexture(target, diffuseMap->GetTexture());
    diffuse[0] = diffuse[1] = diffuse[2] = 1.0f;
    shininess = 50;
  } else {
    shininess = 20;
  }
  ambient[3] = diffuse[3] = specular[3] = alpha;
  glMaterialfv(GL_FRONT, GL_AMBIENT, ambient.data());
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse.data());
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular.data());
  glMateriali(GL_FRONT, GL_SHININESS, shininess);
  if (diffuseMap) {
    glEnable(target);
    diffuse[0] = red;
    diffuse[1] = green;
    diffuse[2] = blue;
  }
}

// ---- Mesh ----

// Faces with a corner outside the vertex list are left out whole (a lone skipped corner
// would shift every later triangle); a corner whose texture face or texture vertex is
// missing gets texture coordinate (0, 0).
void Mesh::Draw(float alpha, const Map* map, int shadeMode) const {
  glPushAttrib(GL_CURRENT_BIT);
  if (shadeMode == kShadeFlat) glShadeModel(GL_FLAT);
  if (shadeMode == kShadeSmooth) glShadeModel(GL_SMOOTH);
  glBegin(GL_TRIANGLES);
  if (hasWireColor) glColor4d(wireColor[0], wireColor[1], wireColor[2], alpha);

  const std::size_t vertexSlots = Slots(vertices, vertexCount);
  const std::size_t faceSlots = Slots(faces, faceCount);
  const std::size_t textureVertexSlots = Slots(textureVertices, textureVertexCount);
  const std::size_t textureFaceSlots = Slots(textureFaces, textureFaceCount);
  const bool textured = map && colorVertexCount == 0 && textureVertexCount > 0;
  const TexCoordScale scale = textured ? map->CoordinateScale() : TexCoordScale{};
  const bool rectangle = textured && map->Target() != GL_TEXTURE_2D;

  for (std::size_t f = 0; f < faceSlots; ++f) {
    const MeshFace& face = faces[f];
    if (face.vertex[0] >= vertexSlots || face.vertex[1] >= vertexSlots || face.vertex[2] >= vertexSlots) continue;
    if (shadeMode == kShadeFlat) glNormal3d(face.normal.x, face.normal.y, face.normal.z);
    for (int c = 0; c < 3; ++c) {
      const MeshVertex& vertex = vertices[face.vertex[c]];
      if (shadeMode == kShadeSmooth) glNormal3d(vertex.normal.x, vertex.normal.y, vertex.normal.z);
      if (textured) {
        double s = 0.0, t = 0.0;
        const std::uint32_t tv = f < textureFaceSlots ? textureFaces[f].vertex[c] : UINT32_MAX;
        if (tv < textureVertexSlots) {
          s = textureVertices[tv].u * map->uTiling;
          t = textureVertices[tv].v * map->vTiling;
          if (rectangle) {
            s *= scale.s;
            t *= scale.t;
          }
        }
        glTexCoord2f(static_cast<float>(s), static_cast<float>(t));
      }
      glVertex3fv(vertex.position.data());
    }
  }
  glEnd();
  glPopAttrib();
}

// ---- Scene ----

void Scene::ApplyGLStates() {
  glClearDepth(1.0);
  glEnable(GL_NORMALIZE);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glDisable(GL_FOG);
  glEnable(GL_BLEND);
}

void Scene::ApplyProjection(std::uint32_t width, std::uint32_t height) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const scenerules::Perspective p =
      scenerules::ProjectionFor(cameraCount > 0 ? currentCamera : nullptr, width, height);
  gluPerspective(p.fovy, p.aspect, p.zNear, p.zFar);
  glMatrixMode(GL_MODELVIEW);
}

void Scene::SetupView(double timeMs) {
  const bool animated = lastFrame > 0;
  const std::uint32_t frame = animated ? FrameAt(timeMs) : 0;

  Camera* camera = cameraCount > 0 ? currentCamera : nullptr;
  if (camera) {
    if (animated) {
      camera->eye->Evaluate(frame);
      camera->target->Evaluate(frame);
    }
    camera->Look();
  } else {
    gluLookAt(0.0, 0.0, 250.0, 0.0, 0.0, -1.0, 0.0, 1.0, 0.0);
  }

  const std::size_t lightSlots = Slots(lights, lightCount);
  if (lightSlots > 0) {
    for (std::size_t i = 0; i < lightSlots; ++i) {
      Light* light = lights[i].get();
      if (!light) continue;
      if (animated) light->node->Evaluate(frame);
      if (i >= kMaxLights) continue;
      const float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};
      const float diffuse[4] = {light->color[0], light->color[1], light->color[2], 1.0f};
      const float specular[4] = {0.2f, 0.2f, 0.2f, 1.0f};
      const auto& p = light->node->position;
      const float position[4] = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1.0f};
      SetLight(GL_LIGHT0 + static_cast<GLenum>(i), ambient, diffuse, specular, position);
    }
  } else {
    // A light at the viewer; the default view's eye when there is no camera.
    SceneNode::Double3 eye{0.0, 0.0, 250.0};
    if (camera) eye = camera->eye->position;
    const float ambient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const float diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float specular[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    const float position[4] = {static_cast<float>(eye[0]), static_cast<float>(eye[1]), static_cast<float>(eye[2]),
                               1.0f};
    SetLight(GL_LIGHT0, ambient, diffuse, specular, position);
    for (GLenum light = GL_LIGHT1; light <= GL_LIGHT7; ++light) glDisable(light);
  }
  glEnable(GL_LIGHTING);
}

void Scene::RenderNode(double timeMs, float alpha, SceneNode* node, int shadeMode) {
  std::vector<const SceneNode*> chain;
  RenderSubtree(*this, timeMs, alpha, node, shadeMode, chain);
}

void Scene::ApplyNodeTransform(const SceneNode& node) {
  glTranslated(node.position[0], node.position[1], node.position[2]);
  if (node.rotationTrack) glMultMatrixf(node.rotationMatrix.data());
  if (node.scaleTrack) glScaled(node.scaleFactor[0], node.scaleFactor[1], node.scaleFactor[2]);
  if (node.rotationTrack) Rotate(node, 1.0);
  // A child that its position keys move, in its parent's space, and that no rotation keys
  // turn keeps the turn it has in its parent: the link turned it by the parent's rest turn,
  // which is taken back here. A child whose rotation keys turn it, or that has no keys, takes
  // nothing back: it follows its parent. A parent that is not in the scene counts as the root.
  if (node.positionTrack && !node.rotationTrack) {
    const SceneNode* parent = ParentOf(node);
    if (parent && parent->rotationAngle != 0.0) Rotate(*parent, 1.0);
  }
  const float* pivot = node.transform.data() + 12;
  glTranslated(-static_cast<double>(pivot[0]), -static_cast<double>(pivot[1]), -static_cast<double>(pivot[2]));
}

void Scene::ApplyLinkTransform(const NodeLink& link) {
  if (!link.parent || !link.child) return;
  const SceneNode& parent = *link.parent;
  const SceneNode& child = *link.child;
  if (child.positionTrack) {
    const float* pivot = parent.transform.data() + 12;
    glTranslated(pivot[0], pivot[1], pivot[2]);
    Rotate(parent, -1.0);
  } else if (child.rotationTrack) {
    const float* pivot = child.transform.data() + 12;
    glTranslated(pivot[0], pivot[1], pivot[2]);
    Rotate(parent, -1.0);
    glTranslated(-static_cast<double>(pivot[0]), -static_cast<double>(pivot[1]), -static_cast<double>(pivot[2]));
  }
}

void Scene::DrawMesh(const Mesh& mesh, float alpha, int shadeMode) {
  if (mesh.hasWireColor) {
    const float colour[4] = {static_cast<float>(mesh.wireColor[0]), static_cast<float>(mesh.wireColor[1]),
                             static_cast<float>(mesh.wireColor[2]), alpha};
    glMaterialfv(GL_FRONT, GL_DIFFUSE, colour);
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(kTextureRectangle);
  Material* material = nullptr;
  if (materialCount > 0 && mesh.materialRef >= 0 &&
      static_cast<std::size_t>(mesh.materialRef) < Slots(materials, materialCount))
    material = materials[static_cast<std::size_t>(mesh.materialRef)].get();
  if (material) {
    material->Apply(alpha);
    mesh.Draw(alpha, material->diffuseMap.get(), shadeMode);
  } else {
    mesh.Draw(alpha, nullptr, kShadeFlat);
  }
}
