/*
 * Gives tests a desktop OpenGL context without a window, and an offscreen target to draw into and
 * read back. All contexts share one EGL display, opened on first use. Create leaves the new
 * context current; SetTarget then builds the framebuffer, and ReadRgba returns its pixels with the
 * top row first. SetTarget and ReadRgba act on whichever context is current, so MakeCurrent must
 * come first after a release or a switch.
 */
#include "gl_test_context.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

namespace {

// The static runs its initializer once, so a failed display is kept and not tried again. Only that
// first call can write the detailed error; later callers get the general message below, if their
// string is empty.
EGLDisplay Display(std::string* error) {
  static EGLDisplay display = [error]() -> EGLDisplay {
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_platform_display == nullptr) {
      *error = "eglGetPlatformDisplayEXT is missing";
      return EGL_NO_DISPLAY;
    }
    EGLDisplay d = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0, minor = 0;
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor)) {
      *error = "no surfaceless EGL display";
      return EGL_NO_DISPLAY;
    }
    return d;
  }();
  if (display == EGL_NO_DISPLAY && error->empty()) *error = "no surfaceless EGL display";
  return display;
}

}  // namespace

const char* ProfileName(GlTestContext::Profile profile) {
  return profile == GlTestContext::Profile::kCore ? "Core" : "Compatibility";
}

std::unique_ptr<GlTestContext> GlTestContext::Create(Profile profile, std::string* error) {
  EGLDisplay display = Display(error);
  if (display == EGL_NO_DISPLAY) return nullptr;
  // The bound API decides what kind of context eglCreateContext makes, and EGL starts out with
  // OpenGL ES bound, so this has to come first.
  if (!eglBindAPI(EGL_OPENGL_API)) {
    *error = "desktop OpenGL is not offered by EGL";
    return nullptr;
  }
  const bool core = profile == Profile::kCore;
  // Core asks for 3.2, the first version with profiles; compatibility asks for 2.1.
  const EGLint attributes[] = {
      EGL_CONTEXT_MAJOR_VERSION,
      core ? 3 : 2,
      EGL_CONTEXT_MINOR_VERSION,
      core ? 2 : 1,
      EGL_CONTEXT_OPENGL_PROFILE_MASK,
      core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
      EGL_NONE,
  };
  // No config is needed because the context is never bound to an EGL surface; drawing goes to the
  // framebuffer object.
  EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (context == EGL_NO_CONTEXT) {
    *error = "eglCreateContext failed";
    return nullptr;
  }
  std::unique_ptr<GlTestContext> result(new GlTestContext);
  result->context_ = context;
  result->MakeCurrent();
  return result;
}

GlTestContext::~GlTestContext() {
  std::string ignored;
  EGLDisplay display = Display(&ignored);
  // GL names are deleted in the current context, so this one must be current before its target
  // goes. It is released again before being destroyed, since EGL puts off destroying a context
  // that is still current.
  MakeCurrent();
  DeleteTarget();
  eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, static_cast<EGLContext>(context_));
}

void GlTestContext::MakeCurrent() {
  std::string ignored;
  eglMakeCurrent(Display(&ignored), EGL_NO_SURFACE, EGL_NO_SURFACE, static_cast<EGLContext>(context_));
  // Puts the target back in case other code left a different framebuffer bound in this context.
  if (framebuffer_ != 0) glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
}

void GlTestContext::ReleaseCurrent() {
  std::string ignored;
  eglMakeCurrent(Display(&ignored), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

void GlTestContext::DeleteTarget() {
  if (framebuffer_ == 0) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteRenderbuffers(1, &color_);
  glDeleteRenderbuffers(1, &depth_);
  // Zeroing the names makes a second call return early and stops MakeCurrent from binding a
  // deleted framebuffer.
  framebuffer_ = color_ = depth_ = 0;
}

void GlTestContext::SetTarget(int width, int height) {
  // A target cannot be resized in place here: each call drops the old one and allocates new
  // storage.
  DeleteTarget();
  width_ = width;
  height_ = height;
  glGenRenderbuffers(1, &color_);
  glBindRenderbuffer(GL_RENDERBUFFER, color_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &depth_);
  glBindRenderbuffer(GL_RENDERBUFFER, depth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
  // Grey, so that a frame that draws nothing shows; the context's own clear
  // colour is left as it was.
  GLfloat clear[4];
  glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
  glClearColor(0.5f, 0.5f, 0.5f, 0.5f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(clear[0], clear[1], clear[2], clear[3]);
}

std::vector<uint8_t> GlTestContext::ReadRgba() const {
  std::vector<uint8_t> bottom_up(static_cast<size_t>(width_) * height_ * 4);
  // Rows must be tightly packed to match the buffer, whatever alignment was set before. At width 3
  // a row is 12 bytes, which an alignment of 8 would pad to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  std::vector<uint8_t> top_down(bottom_up.size());
  const size_t row = static_cast<size_t>(width_) * 4;
  for (int y = 0; y < height_; ++y) {
    // OpenGL returns the bottom row first, so rows are swapped end for end: with height 4, output
    // row 0 comes from row 3.
    std::memcpy(&top_down[y * row], &bottom_up[(height_ - 1 - y) * row], row);
  }
  return top_down;
}
