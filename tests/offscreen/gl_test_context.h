// An OpenGL context without a display (EGL, Mesa's surfaceless platform)
// drawing into a framebuffer object, for pixel tests of the renderer.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class GlTestContext {
 public:
  enum class Profile { kCompatibility, kCore };

  // Null, with the reason in *error, when no such context can be had.
  static std::unique_ptr<GlTestContext> Create(Profile profile, std::string* error);
  ~GlTestContext();

  void MakeCurrent();
  static void ReleaseCurrent();
  // A fresh colour and depth target of this size, bound for drawing.
  void SetTarget(int width, int height);
  // The target as R, G, B, A bytes, rows top to bottom.
  std::vector<uint8_t> ReadRgba() const;
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  GlTestContext() = default;
  void DeleteTarget();

  void* context_ = nullptr;
  unsigned framebuffer_ = 0;
  unsigned color_ = 0;
  unsigned depth_ = 0;
  int width_ = 0;
  int height_ = 0;
};

const char* ProfileName(GlTestContext::Profile profile);

inline void PrintTo(GlTestContext::Profile profile, std::ostream* out) { *out << ProfileName(profile); }
