// The machine's GPU, as EGL on its render node sees it, without a window.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glib.h>

#include "platform/graphics.h"

namespace platform {
namespace {

// The renderer string of a surfaceless context on the default device.
std::string RendererName() {
  // Finds out whether the machine has a GPU render node and, if so, asks EGL for the driver's
  // renderer name. ProbeGraphics looks in /dev/dri first and creates a context only when a node is
  // there. Each step can fail on its own, and the name then stays empty.
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) return {};
  EGLDisplay display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return {};
  std::string name;
  using GetString = const unsigned char* (*)(unsigned);
  auto get_string = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
  if (get_string && eglBindAPI(EGL_OPENGL_ES_API)) {
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // The context has neither config nor surface: it is used to read one string, never to draw.
    EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        constexpr unsigned kRenderer = 0x1F01;  // GL_RENDERER
        // The text belongs to the GL driver, so it is copied before the context and display go.
        if (const unsigned char* text = get_string(kRenderer)) name = reinterpret_cast<const char*>(text);
        // The context is released first, because destroying a current one is put off until it is
        // no longer current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  eglTerminate(display);
  return name;
}

}  // namespace

bool HasRenderNode() {
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  bool found = false;
  while (const char* name = g_dir_read_name(dir))
    if (g_str_has_prefix(name, "renderD")) found = true;
  g_dir_close(dir);
  return found;
}

GraphicsFacts ProbeGraphics() {
  GraphicsFacts facts;
  facts.render_node = HasRenderNode();
  if (facts.render_node) facts.gl_renderer = RendererName();
  return facts;
}

}  // namespace platform
