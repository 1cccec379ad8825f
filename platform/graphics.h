// What the machine offers for drawing with a GPU.
#pragma once

#include <string>

namespace platform {

struct GraphicsFacts {
  bool render_node = false;  // a GPU render node the engine could draw with
  std::string gl_renderer;   // what its OpenGL driver calls itself; empty when unknown
};

// Asks the OpenGL driver only when there is a render node.
GraphicsFacts ProbeGraphics();

// Whether the machine has a GPU render node at all; lists a folder, nothing more.
bool HasRenderNode();

}  // namespace platform
