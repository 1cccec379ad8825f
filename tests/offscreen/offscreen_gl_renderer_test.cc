// The renderer drawing with Mesa's software OpenGL, pixels read back. Every
// drawing test runs on a compatibility and on a core-profile context.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gl_test_context.h"
#include "offscreen/offscreen_gl_renderer.h"

namespace {

struct Rgba {
  int r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// Paints never use it; guard bands around every paint buffer are filled with
// it, so a frame showing it has read outside the buffer.
constexpr Rgba kGuard{255, 0, 255, 255};
constexpr int kGuardPixels = 4096;

// A paint buffer as the browser hands it over: B, G, R, A bytes, rows top to
// bottom, with guard bands before and after.
class Pixels {
 public:
  Pixels(int width, int height, const std::function<Rgba(int, int)>& color)
      : width_(width), height_(height), bytes_((static_cast<size_t>(width) * height + 2 * kGuardPixels) * 4) {
    for (size_t i = 0; i < bytes_.size() / 4; ++i) Put(i, kGuard);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) Put(kGuardPixels + static_cast<size_t>(y) * width + x, color(x, y));
    }
  }
  const void* data() const { return &bytes_[kGuardPixels * 4]; }
  int width() const { return width_; }
  int height() const { return height_; }
  Rgba at(int x, int y) const {
    const uint8_t* p = &bytes_[(kGuardPixels + static_cast<size_t>(y) * width_ + x) * 4];
    return {p[2], p[1], p[0], p[3]};
  }

 private:
  void Put(size_t pixel, Rgba c) {
    bytes_[pixel * 4 + 0] = static_cast<uint8_t>(c.b);
    bytes_[pixel * 4 + 1] = static_cast<uint8_t>(c.g);
    bytes_[pixel * 4 + 2] = static_cast<uint8_t>(c.r);
    bytes_[pixel * 4 + 3] = static_cast<uint8_t>(c.a);
  }
  int width_, height_;
  std::vector<uint8_t> bytes_;
};

// Opaque patterns whose blue stays below 128, so they never equal kGuard.
Rgba PatternA(int x, int y) { return {(x * 7 + y * 3) & 0xff, (x * 3 + y * 11) & 0xff, (x ^ y) & 0x7f, 255}; }
Rgba PatternB(int x, int y) {
  Rgba c = PatternA(x, y);
  c.r ^= 0x80;
  return c;
}
Rgba PatternPopup(int x, int y) { return {(x * 9) & 0xff, (y * 9) & 0xff, 0x40, 255}; }

struct Frame {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Rgba at(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  bool operator==(const Frame&) const = default;
};

bool Near(const Rgba& got, const Rgba& want, int tolerance) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance;
}

// Pixels that differ from expected by more than tolerance on any channel,
// with the first few described.
int Mismatches(const Frame& frame, const std::function<Rgba(int, int)>& expected, std::string* detail,
               int tolerance = 0) {
  int count = 0;
  std::ostringstream out;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const Rgba got = frame.at(x, y);
      const Rgba want = expected(x, y);
      if (!Near(got, want, tolerance)) {
        if (count++ < 5) out << " at (" << x << "," << y << ") got " << got << " want " << want << ";";
      }
    }
  }
  *detail = out.str();
  return count;
}

int GuardPixels(const Frame& frame) {
  int count = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) count += frame.at(x, y) == kGuard;
  }
  return count;
}

// The transparent page's background at row y (top down) of a view height
// pixels high: red at the bottom, blue at the top.
Rgba Gradient(int y, int height) {
  const double t = (height - 1 - y + 0.5) / height;
  return {static_cast<int>(std::lround(255 * (1 - t))), 0, static_cast<int>(std::lround(255 * t)), 255};
}

class RendererTest : public ::testing::TestWithParam<GlTestContext::Profile> {
 protected:
  void SetUp() override {
    std::string error;
    context_ = GlTestContext::Create(GetParam(), &error);
    ASSERT_NE(context_, nullptr) << error;
  }

  void Paint(OffscreenGlRenderer& renderer, PaintElementType type, const Pixels& pixels,
             const std::vector<CefRect>& dirty) {
    renderer.HandlePaint(type, dirty, pixels.data(), pixels.width(), pixels.height());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  void PaintView(OffscreenGlRenderer& renderer, const Pixels& pixels, const std::vector<CefRect>& dirty = {}) {
    Paint(renderer, PET_VIEW, pixels, dirty);
  }
  void PaintPopup(OffscreenGlRenderer& renderer, const Pixels& pixels) { Paint(renderer, PET_POPUP, pixels, {}); }

  // One frame into a target of the view's size.
  Frame Draw(OffscreenGlRenderer& renderer) {
    const int width = renderer.view_width();
    const int height = renderer.view_height();
    if (context_->width() != width || context_->height() != height) context_->SetTarget(width, height);
    EXPECT_TRUE(renderer.DrawFrame());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return {width, height, context_->ReadRgba()};
  }

  std::unique_ptr<GlTestContext> context_;
};

TEST_P(RendererTest, PrepareGlPicksThePathOfTheContext) {
  OffscreenGlRenderer renderer(false);
  ASSERT_TRUE(renderer.PrepareGl());
  EXPECT_EQ(renderer.profile(), GetParam() == GlTestContext::Profile::kCore
                                    ? OffscreenGlRenderer::Profile::kCore
                                    : OffscreenGlRenderer::Profile::kCompatibility);
  EXPECT_NE(renderer.texture(), 0u);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(RendererTest, FullViewUploadShowsThePageFirstRowAtTheTop) {
  OffscreenGlRenderer renderer(false);
  EXPECT_FALSE(renderer.DrawFrame()) << "nothing to draw before the first view paint";
  Pixels page(64, 48, PatternA);
  PaintView(renderer, page, {{0, 0, 64, 48}});
  const Frame frame = Draw(renderer);
  std::string detail;
  EXPECT_EQ(Mismatches(frame, [&](int x, int y) { return page.at(x, y); }, &detail), 0) << detail;
}

TEST_P(RendererTest, GradientShowsOnlyWhereATransparentPageLetsItThrough) {
  // Columns: fully transparent, half-transparent green (premultiplied), opaque.
  auto band = [](int x, int) -> Rgba {
    if (x < 16) return {0, 0, 0, 0};
    if (x < 32) return {0, 128, 0, 128};
    return {10, 20, 30, 255};
  };
  Pixels page(48, 40, band);
  for (bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent" : "opaque");
    OffscreenGlRenderer renderer(transparent);
    PaintView(renderer, page);
    const Frame frame = Draw(renderer);
    auto expected = [&](int x, int y) -> Rgba {
      if (!transparent || x >= 32) return band(x, y);  // written as the page has it
      const Rgba under = Gradient(y, frame.height);
      if (x < 16) return under;
      const double keep = 1 - 128 / 255.0;
      return {static_cast<int>(std::lround(under.r * keep)), 128, static_cast<int>(std::lround(under.b * keep)),
              255};
    };
    std::string detail;
    EXPECT_EQ(Mismatches(frame, expected, &detail, 2), 0) << detail;
  }
}

TEST_P(RendererTest, DirtyRectanglesUploadOnlyWhatTheyCover) {
  OffscreenGlRenderer renderer(false);
  Pixels a(800, 600, PatternA);
  Pixels b(800, 600, PatternB);
  std::string detail;

  // The first paint has a new size: all of it is uploaded, whatever the list says.
  PaintView(renderer, a, {{10, 10, 5, 5}});
  Frame frame = Draw(renderer);
  EXPECT_EQ(Mismatches(frame, [&](int x, int y) { return a.at(x, y); }, &detail), 0) << detail;

  // Same size: the rectangle only; an empty one is skipped and one reaching
  // past the view is cut to it.
  PaintView(renderer, b, {{10, 10, 5, 5}, {300, 300, 0, 40}, {100, 200, 30, -1}, {-5, 590, 20, 50}});
  frame = Draw(renderer);
  auto expected = [&](int x, int y) {
    const bool dirty = (x >= 10 && x < 15 && y >= 10 && y < 15) || (x < 15 && y >= 590);
    return dirty ? b.at(x, y) : a.at(x, y);
  };
  EXPECT_EQ(Mismatches(frame, expected, &detail), 0) << detail;
  EXPECT_EQ(GuardPixels(frame), 0);
}

TEST_P(RendererTest, PopupRectanglesArePushedInsideTheView) {
  OffscreenGlRenderer renderer(false);
  PaintView(renderer, Pixels(800, 600, PatternA));
  struct Case {
    CefRect reported;
    CefRect displayed;
  } cases[] = {
      {{700, 580, 200, 100}, {600, 500, 200, 100}},
      {{100, 120, 50, 40}, {100, 120, 50, 40}},
      {{-10, -20, 50, 40}, {0, 0, 50, 40}},
      {{30, 40, 900, 700}, {0, 0, 900, 700}},  // larger than the view: left and top edge
      {{790, -5, 10, 5}, {790, 0, 10, 5}},
  };
  for (const Case& c : cases) {
    renderer.HandlePopupSize(c.reported);
    EXPECT_EQ(renderer.requested_popup(), c.reported);
    EXPECT_EQ(renderer.displayed_popup(), c.displayed)
        << c.reported.x << "," << c.reported.y << " " << c.reported.width << "x" << c.reported.height;
  }

  // An empty report leaves both; showing leaves both; hiding clears both.
  renderer.HandlePopupSize({700, 580, 200, 100});
  const PopupRects kept = renderer.popup_rects();
  renderer.HandlePopupSize({5, 5, 0, 30});
  renderer.HandlePopupSize({5, 5, 30, -2});
  renderer.HandlePopupShow(true);
  EXPECT_EQ(renderer.popup_rects(), kept);
  renderer.HandlePopupShow(false);
  EXPECT_EQ(renderer.popup_rects(), PopupRects{});
}

TEST_P(RendererTest, PopupIsDrawnAtItsDisplayedPlaceAndOnlyWhileShown) {
  OffscreenGlRenderer renderer(false);
  Pixels page(800, 600, PatternA);
  Pixels popup(200, 100, PatternPopup);

  PaintPopup(renderer, popup);  // before any view: nothing to draw into, no error
  PaintView(renderer, page);
  PaintPopup(renderer, popup);  // no popup rectangle yet: dropped
  std::string detail;
  Frame frame = Draw(renderer);
  EXPECT_EQ(Mismatches(frame, [&](int x, int y) { return page.at(x, y); }, &detail), 0) << detail;

  renderer.HandlePopupSize({700, 580, 200, 100});
  PaintPopup(renderer, popup);
  frame = Draw(renderer);
  auto with_popup = [&](int x, int y) {
    return x >= 600 && y >= 500 ? popup.at(x - 600, y - 500) : page.at(x, y);
  };
  EXPECT_EQ(Mismatches(frame, with_popup, &detail), 0) << detail;

  // Once hidden, a late popup paint changes nothing.
  renderer.HandlePopupShow(false);
  PaintPopup(renderer, Pixels(200, 100, PatternB));
  EXPECT_EQ(Draw(renderer), frame);
}

// A view past the texture limit is kept in tiles and drawn pixel for pixel
// as one texture would be: the whole page, dirty rectangles and a popup
// across tile edges, and a smaller view back in one tile.
TEST_P(RendererTest, ViewsLargerThanTheTextureLimitAreDrawnInTiles) {
  OffscreenGlRenderer renderer(false);
  renderer.LimitTileSize(32);
  Pixels a(100, 70, PatternA);
  Pixels b(100, 70, PatternB);
  Pixels popup(40, 30, PatternPopup);
  std::string detail;

  PaintView(renderer, a);
  EXPECT_EQ(renderer.tile_count(), 4 * 3);
  EXPECT_EQ(Mismatches(Draw(renderer), [&](int x, int y) { return a.at(x, y); }, &detail), 0) << detail;

  PaintView(renderer, b, {{20, 20, 30, 30}, {90, 60, 10, 10}});
  renderer.HandlePopupSize({50, 25, 40, 30});
  PaintPopup(renderer, popup);
  const Frame frame = Draw(renderer);
  auto expected = [&](int x, int y) {
    if (x >= 50 && x < 90 && y >= 25 && y < 55) return popup.at(x - 50, y - 25);
    const bool dirty = (x >= 20 && x < 50 && y >= 20 && y < 50) || (x >= 90 && y >= 60);
    return dirty ? b.at(x, y) : a.at(x, y);
  };
  EXPECT_EQ(Mismatches(frame, expected, &detail), 0) << detail;
  EXPECT_EQ(GuardPixels(frame), 0);

  renderer.HandlePopupShow(false);
  Pixels small(30, 20, PatternB);
  PaintView(renderer, small);
  EXPECT_EQ(renderer.tile_count(), 1);
  EXPECT_EQ(Mismatches(Draw(renderer), [&](int x, int y) { return small.at(x, y); }, &detail), 0) << detail;
}

TEST_P(RendererTest, ShrinkingViewKeepsThePopupInsideTheTexture) {
  OffscreenGlRenderer renderer(false);
  Pixels popup(200, 100, PatternPopup);
  PaintView(renderer, Pixels(800, 600, PatternA));
  renderer.HandlePopupSize({700, 580, 200, 100});
  PaintPopup(renderer, popup);

  // The popup is placed again for the smaller view.
  Pixels smaller(400, 300, PatternB);
  PaintView(renderer, smaller);
  EXPECT_EQ(renderer.displayed_popup(), (CefRect{200, 200, 200, 100}));
  EXPECT_EQ(renderer.requested_popup(), (CefRect{700, 580, 200, 100}));
  PaintPopup(renderer, popup);
  std::string detail;
  Frame frame = Draw(renderer);
  EXPECT_EQ(Mismatches(frame,
                       [&](int x, int y) {
                         return x >= 200 && y >= 200 ? popup.at(x - 200, y - 200) : smaller.at(x, y);
                       },
                       &detail),
            0)
      << detail;

  // A view smaller than the popup shows the popup's top-left part only.
  PaintView(renderer, Pixels(150, 80, PatternA));
  EXPECT_EQ(renderer.displayed_popup(), (CefRect{0, 0, 200, 100}));
  PaintPopup(renderer, popup);
  frame = Draw(renderer);
  EXPECT_EQ(Mismatches(frame, [&](int x, int y) { return popup.at(x, y); }, &detail), 0) << detail;
  EXPECT_EQ(GuardPixels(frame), 0);
}

TEST_P(RendererTest, TiltTurnsThePageAndZeroDrawsItFlat) {
  OffscreenGlRenderer renderer(false);
  const Rgba green{10, 200, 30, 255};
  PaintView(renderer, Pixels(64, 64, [&](int, int) { return green; }));
  const Frame flat = Draw(renderer);

  // About X by 60 degrees the page keeps the middle half of the rows; the
  // gradient shows above and below it.
  renderer.SetTilt(60, 0);
  Frame frame = Draw(renderer);
  EXPECT_EQ(frame.at(32, 32), green);
  EXPECT_EQ(frame.at(5, 20), green);
  for (int y : {2, 12, 52, 61}) EXPECT_TRUE(Near(frame.at(32, y), Gradient(y, 64), 2)) << "row " << y << frame.at(32, y);

  // About Y: the middle half of the columns.
  renderer.SetTilt(0, 60);
  frame = Draw(renderer);
  EXPECT_EQ(frame.at(32, 5), green);
  for (int x : {2, 12, 52, 61}) EXPECT_TRUE(Near(frame.at(x, 32), Gradient(32, 64), 2)) << "column " << x << frame.at(x, 32);

  // Both axes shear the page, so the direction of each turn shows.
  renderer.SetTilt(30, 40);
  const Frame both = Draw(renderer);
  renderer.SetTilt(-30, 40);
  EXPECT_NE(Draw(renderer), both);
  renderer.SetTilt(0, 0);
  renderer.AddTilt(-30, -40);  // a drag left and up
  EXPECT_EQ(renderer.tilt_x(), 30);
  EXPECT_EQ(renderer.tilt_y(), 40);
  EXPECT_EQ(Draw(renderer), both);

  renderer.SetTilt(0, 0);
  EXPECT_EQ(Draw(renderer), flat);
}

TEST_P(RendererTest, ReleasedRendererStartsAgainInANewContext) {
  OffscreenGlRenderer renderer(false);
  Pixels a(64, 48, PatternA);
  PaintView(renderer, a);
  Draw(renderer);
  renderer.ReleaseTexture();
  EXPECT_EQ(renderer.texture(), 0u);
  EXPECT_FALSE(renderer.initialized());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Between contexts nothing is set up or drawn.
  context_.reset();
  GlTestContext::ReleaseCurrent();
  Pixels b(64, 48, PatternB);
  renderer.HandlePaint(PET_VIEW, {{0, 0, 64, 48}}, b.data(), 64, 48);
  EXPECT_FALSE(renderer.initialized());
  EXPECT_FALSE(renderer.DrawFrame());

  std::string error;
  context_ = GlTestContext::Create(GetParam(), &error);
  ASSERT_NE(context_, nullptr) << error;
  context_->SetTarget(64, 48);
  EXPECT_FALSE(renderer.DrawFrame()) << "the new context holds no page yet";
  // The texture is new, so the whole buffer goes up although one pixel is dirty.
  PaintView(renderer, b, {{1, 1, 1, 1}});
  EXPECT_TRUE(renderer.initialized());
  const Frame frame = Draw(renderer);
  std::string detail;
  EXPECT_EQ(Mismatches(frame, [&](int x, int y) { return b.at(x, y); }, &detail), 0) << detail;
  renderer.ReleaseTexture();
}

INSTANTIATE_TEST_SUITE_P(Profiles, RendererTest,
                         ::testing::Values(GlTestContext::Profile::kCompatibility, GlTestContext::Profile::kCore),
                         [](const auto& info) { return std::string(ProfileName(info.param)); });

// The shader path must draw what the fixed-function path draws.
TEST(RendererProfiles, CoreDrawsTheSamePictureAsCompatibility) {
  Pixels page(96, 64, [](int x, int y) -> Rgba {
    const int a = (x * 5 + y * 3) & 0xff;
    return {(x * 2 * a / 255) & 0xff, (y * 3 * a / 255) & 0xff, (a / 2) & 0x7f, a};  // premultiplied
  });
  Pixels popup(30, 20, PatternPopup);
  struct Scene {
    float tilt_x, tilt_y;
  } scenes[] = {{0, 0}, {30, 40}, {-50, 20}};
  for (const Scene& scene : scenes) {
    std::vector<Frame> frames;
    for (auto profile : {GlTestContext::Profile::kCompatibility, GlTestContext::Profile::kCore}) {
      std::string error;
      auto context = GlTestContext::Create(profile, &error);
      ASSERT_NE(context, nullptr) << error;
      context->SetTarget(96, 64);
      OffscreenGlRenderer renderer(true);
      renderer.HandlePaint(PET_VIEW, {}, page.data(), 96, 64);
      renderer.HandlePopupSize({80, 10, 30, 20});
      renderer.HandlePaint(PET_POPUP, {}, popup.data(), 30, 20);
      renderer.SetTilt(scene.tilt_x, scene.tilt_y);
      EXPECT_TRUE(renderer.DrawFrame());
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      frames.push_back({96, 64, context->ReadRgba()});
      renderer.ReleaseTexture();
    }
    const Frame& compatibility = frames[0];
    std::string detail;
    const int differing =
        Mismatches(frames[1], [&](int x, int y) { return compatibility.at(x, y); }, &detail, 2);
    // Rounding may put a texel boundary or a quad edge one pixel apart.
    EXPECT_LE(differing, 96 * 64 / 100) << "tilt " << scene.tilt_x << "," << scene.tilt_y << ":" << detail;
  }
}

}  // namespace
