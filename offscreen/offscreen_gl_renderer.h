// Keeps a windowless browser's output in one OpenGL texture and draws it as
// one full-view quad, with the popup composited into the same texture, an
// optional tilt and, for transparent pages, a gradient background.
//
// Knows no windows: the owner makes a GL context current and calls the GL
// operations (PrepareGl, HandlePaint, DrawFrame, ReleaseTexture) on the
// thread that owns that context; the frame goes to whatever framebuffer is
// bound. Popup rectangles, view size and tilt are locked and may be read or
// set from any thread.
//
// A view larger than the context's GL_MAX_TEXTURE_SIZE is kept in tiles,
// each within the limit, drawn side by side: pixel for pixel as one texture
// would be, with no more memory than the view's own pixels.
//
// Works on a compatibility (legacy) context with fixed-function drawing, and
// on a core-profile context (3.1 or later) with shaders drawing the same
// picture; PrepareGl picks by the context it finds. OpenGL ES is not drawn.
#pragma once

#include <mutex>
#include <vector>

#include "cef/cef_client.h"
#include "cef/cef_types.h"
#include "offscreen/popup_rects.h"

class OffscreenGlRenderer {
 public:
  enum class Profile { kNone, kCompatibility, kCore, kUnsupported };

  explicit OffscreenGlRenderer(bool transparent);
  // Deletes what it still holds in the context current at that time; call
  // ReleaseTexture with the right context current first.
  virtual ~OffscreenGlRenderer();
  OffscreenGlRenderer(const OffscreenGlRenderer&) = delete;
  OffscreenGlRenderer& operator=(const OffscreenGlRenderer&) = delete;

  // One-time set-up in the current context; does nothing once done. Returns
  // whether the renderer can draw in it (false: no context, or OpenGL ES).
  bool PrepareGl();
  // Gives back every GL object (texture, and shaders and buffers on a core
  // context) while their context is still current. A later PrepareGl sets up
  // again, in this or a new context, and the next view paint uploads all.
  void ReleaseTexture();
  // One frame into the bound framebuffer over (0, 0, view size). Returns
  // false, touching nothing, until a view paint has filled the texture.
  bool DrawFrame();
  // Pixels are B, G, R, A bytes, rows top to bottom, width pixels a row.
  // PET_VIEW: a new size uploads the whole buffer, the same size only the
  // dirty rectangles. PET_POPUP: the whole popup buffer goes to the displayed
  // popup rectangle, clipped to the view.
  void HandlePaint(PaintElementType type, const std::vector<CefRect>& dirty_rects, const void* buffer, int width,
                   int height);

  void HandlePopupShow(bool show);
  void HandlePopupSize(const CefRect& rect);
  void ResetPopupRects();
  // The rectangle moved (not resized) to lie inside the current view.
  CefRect ClampPopupRect(const CefRect& rect) const;

  // Tiles no larger than this, below the context's own limit (for tests
  // of tiling without views of tens of thousands of pixels). 0: the limit.
  void LimitTileSize(int pixels) { tile_limit_ = pixels; }
  int tile_count() const { return static_cast<int>(tiles_.size()); }

  void SetTilt(float x_degrees, float y_degrees);
  void AddTilt(float dx, float dy);  // subtracts: a drag to the right tilts back

  bool transparent() const { return transparent_; }
  bool initialized() const { return initialized_; }
  Profile profile() const { return profile_; }
  // The first tile's texture; 0 when none.
  unsigned texture() const { return tiles_.empty() ? 0 : tiles_.front().texture; }
  PopupRects popup_rects() const;
  CefRect displayed_popup() const { return popup_rects().displayed; }
  CefRect requested_popup() const { return popup_rects().requested; }
  int view_width() const;
  int view_height() const;
  float tilt_x() const;
  float tilt_y() const;

 private:
  struct State {
    int view_width = 0;
    int view_height = 0;
    PopupRects popup;
    float tilt_x = 0;
    float tilt_y = 0;
  };
  State Snapshot() const;
  static CefRect Clamp(const CefRect& rect, int view_width, int view_height);

  struct Tile {
    unsigned texture = 0;
    int x = 0, y = 0, width = 0, height = 0;  // in the view
  };

  bool PrepareCoreObjects();
  void ReleaseTiles();
  // Tiles covering width x height, each texture allocated from buffer.
  void AllocateTiles(const void* buffer, int width, int height);
  // Copies the part of (x, y, w, h) in the view that each tile holds, from
  // a buffer of row_length pixels a row whose pixel (skip_x, skip_y) lands at (x, y).
  void UploadRect(const void* buffer, int row_length, int skip_x, int skip_y, int x, int y, int w, int h);
  void DrawTile(const Tile& tile);
  void ReleaseCoreObjects();
  void UploadView(const std::vector<CefRect>& dirty_rects, const void* buffer, int width, int height);
  void UploadPopup(const CefRect& displayed, const void* buffer, int width, int height);
  void DrawFixedFunction(const State& state);
  void DrawCore(const State& state);

  const bool transparent_;
  bool initialized_ = false;
  Profile profile_ = Profile::kNone;
  // Cover the view; one unless the view is larger than the texture limit.
  std::vector<Tile> tiles_;
  int tile_limit_ = 0;
  int max_texture_size_ = 0;  // the context's
  // Size the tiles were last allocated for; 0 when they hold nothing.
  int texture_width_ = 0;
  int texture_height_ = 0;

  // Core profile only.
  unsigned background_program_ = 0;
  unsigned page_program_ = 0;
  int page_matrix_location_ = -1;
  unsigned background_vao_ = 0;
  unsigned background_vbo_ = 0;
  unsigned page_vao_ = 0;
  unsigned page_vbo_ = 0;

  mutable std::mutex mutex_;
  State state_;  // guarded by mutex_
};
