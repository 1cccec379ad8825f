/*
 * Turns painted pixel buffers into tiled GL textures and draws those tiles as one picture.
 * HandlePaint sets up GL on first use, then sends a view buffer to AllocateTiles or, at an
 * unchanged size, its dirty parts to UploadRect; a popup buffer goes through UploadRect into the
 * same tiles. DrawFrame then draws all tiles, by fixed function or shaders as the detected profile
 * asks. A view paint has to come first, since it sizes the tiles that popup paints and frames rely
 * on. Only state_ is behind the mutex; tiles and GL names belong to the GL thread.
 */
#include "offscreen/offscreen_gl_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

namespace {

// The page quad: texture s, t then position x, y, z. Texture row 0 (the
// buffer's first row) lands at the top of the view.
constexpr GLfloat kPageQuad[] = {
    0, 1, -1, -1, 0,  //
    1, 1, 1,  -1, 0,  //
    1, 0, 1,  1,  0,  //
    0, 0, -1, 1,  0,  //
};

// The background for a transparent page: red at the bottom, blue at the top.
// Position x, y then colour r, g, b, a.
constexpr GLfloat kBackgroundQuad[] = {
    -1, -1, 1, 0, 0, 1,  //
    1,  -1, 1, 0, 0, 1,  //
    1,  1,  0, 0, 1, 1,  //
    -1, 1,  0, 0, 1, 1,  //
};

// GLSL 1.40 belongs to OpenGL 3.1, the lowest version the shader path serves. It has no layout
// locations for vertex inputs, so LinkProgram binds them by name.
constexpr char kBackgroundVertexShader[] = R"(#version 140
in vec2 position;
in vec4 color;
out vec4 v_color;
void main() {
  v_color = color;
  gl_Position = vec4(position, 0.0, 1.0);
})";

constexpr char kBackgroundFragmentShader[] = R"(#version 140
in vec4 v_color;
out vec4 frag_color;
void main() { frag_color = v_color; })";

constexpr char kPageVertexShader[] = R"(#version 140
uniform mat4 projection;
in vec2 tex_coord;
in vec3 position;
out vec2 v_tex_coord;
void main() {
  v_tex_coord = tex_coord;
  gl_Position = projection * vec4(position, 1.0);
})";

// Texture modulated by opaque white, as on the fixed-function path.
constexpr char kPageFragmentShader[] = R"(#version 140
uniform sampler2D page;
in vec2 v_tex_coord;
out vec4 frag_color;
void main() { frag_color = texture(page, v_tex_coord); })";

// Sorts the current context by its version string, then by whatever that version offers for
// telling legacy from core. Versions below 3.0 predate the split and count as compatibility.
OffscreenGlRenderer::Profile DetectProfile() {
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  if (version == nullptr) return OffscreenGlRenderer::Profile::kNone;  // no context current
  if (std::strncmp(version, "OpenGL ES", 9) == 0) return OffscreenGlRenderer::Profile::kUnsupported;
  int major = 0;
  int minor = 0;
  if (std::sscanf(version, "%d.%d", &major, &minor) != 2) return OffscreenGlRenderer::Profile::kUnsupported;
  if (major < 3) return OffscreenGlRenderer::Profile::kCompatibility;
  if (major == 3 && minor == 0) {
    // A forward-compatible 3.0 context has dropped the fixed-function calls, yet 3.0 does not
    // promise GLSL 1.40 either, so neither drawing path fits it.
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    return (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) ? OffscreenGlRenderer::Profile::kUnsupported
                                                            : OffscreenGlRenderer::Profile::kCompatibility;
  }
  if (major == 3 && minor == 1) {
    // The profile mask arrived with 3.2. In 3.1 the legacy functions are announced by an extension
    // instead, and its name is looked up by index because core contexts no longer return the list
    // as one string.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
      const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, i));
      if (name && std::strcmp(name, "GL_ARB_compatibility") == 0) return OffscreenGlRenderer::Profile::kCompatibility;
    }
    return OffscreenGlRenderer::Profile::kCore;
  }
  GLint mask = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  return (mask & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT) ? OffscreenGlRenderer::Profile::kCompatibility
                                                       : OffscreenGlRenderer::Profile::kCore;
}

// Returns 0 on failure, after deleting the shader, so callers own only shaders that compiled.
GLuint CompileShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Attribute i of the program is bound to names[i].
GLuint LinkProgram(const char* vertex_source, const char* fragment_source, const char* attribute0,
                   const char* attribute1) {
  // Both shaders are compiled before either is checked; whichever succeeded is deleted at the end,
  // also when the other failed.
  GLuint vertex = CompileShader(GL_VERTEX_SHADER, vertex_source);
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragment_source);
  GLuint program = 0;
  if (vertex != 0 && fragment != 0) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Locations take effect only at link time, so they are bound before glLinkProgram. The vertex
    // arrays in PrepareCoreObjects count on 0 and 1 meaning attribute0 and attribute1.
    glBindAttribLocation(program, 0, attribute0);
    glBindAttribLocation(program, 1, attribute1);
    glBindFragDataLocation(program, 0, "frag_color");
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
      glDeleteProgram(program);
      program = 0;
    }
  }
  // A shader still attached to a linked program is only marked here and goes away with the
  // program, so deleting it at once leaks nothing and breaks nothing.
  if (vertex != 0) glDeleteShader(vertex);
  if (fragment != 0) glDeleteShader(fragment);
  return program;
}

// What glRotatef by -tilt_x about X, then by -tilt_y about Y, leaves on an
// identity matrix (column-major).
void TiltMatrix(float tilt_x, float tilt_y, GLfloat out[16]) {
  // The angles are negated as in DrawFixedFunction, so both paths tilt the same way. With tilt_x
  // 90 and tilt_y 0, cx is 0 and sx is -1, so m[1][2] becomes 1 and is stored in out[9].
  const double ax = -tilt_x * std::numbers::pi / 180.0;
  const double ay = -tilt_y * std::numbers::pi / 180.0;
  const double cx = std::cos(ax), sx = std::sin(ax);
  const double cy = std::cos(ay), sy = std::sin(ay);
  // Rx * Ry, rows:
  //   [ cy       0    sy      ]
  //   [ sx*sy    cx   -sx*cy  ]
  //   [ -cx*sy   sx   cx*cy   ]
  const double m[3][3] = {{cy, 0, sy}, {sx * sy, cx, -sx * cy}, {-cx * sy, sx, cx * cy}};
  for (int column = 0; column < 4; ++column) {
    for (int row = 0; row < 4; ++row) {
      double v = (row < 3 && column < 3) ? m[row][column] : (row == column ? 1.0 : 0.0);
      out[column * 4 + row] = static_cast<GLfloat>(v);
    }
  }
}

// Tests the requested rectangle. A default or reset PopupRects has no size there and counts as no
// popup.
bool PopupSet(const PopupRects& popup) { return popup.requested.width > 0 && popup.requested.height > 0; }

// Unpack settings belong to the context and would shift every later upload. Row length 0 means
// that rows are as wide as the uploaded image.
void ResetUnpackWindow() {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
}

}  // namespace

OffscreenGlRenderer::OffscreenGlRenderer(bool transparent) : transparent_(transparent) {}

OffscreenGlRenderer::~OffscreenGlRenderer() {
  // After ReleaseTexture there are no tiles and all names are 0, so neither call touches GL.
  ReleaseTiles();
  ReleaseCoreObjects();
}

void OffscreenGlRenderer::ReleaseTiles() {
  for (Tile& tile : tiles_)
    if (tile.texture != 0) glDeleteTextures(1, &tile.texture);
  tiles_.clear();
}

namespace {

// Leaves the new texture bound. The default minifying filter expects mipmaps, and none are
// uploaded, so the filter must be set for the texture to be usable.
unsigned NewTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Tiles meet edge to edge: no texel of a neighbour is sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  return texture;
}

}  // namespace

bool OffscreenGlRenderer::PrepareGl() {
  // Having no context leaves kNone, so the next call tries again. kUnsupported is remembered and
  // answers false at once until ReleaseTexture clears it.
  if (initialized_) return true;
  if (profile_ == Profile::kUnsupported) return false;
  profile_ = DetectProfile();
  if (profile_ == Profile::kNone || profile_ == Profile::kUnsupported) return false;
  if (profile_ == Profile::kCore && !PrepareCoreObjects()) {
    // A failed set-up may have linked one of the two programs; this deletes it before the context
    // is marked unsupported.
    ReleaseCoreObjects();
    profile_ = Profile::kUnsupported;
    return false;
  }

  glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
  glClearColor(0, 0, 0, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  max_texture_size_ = max_size > 0 ? max_size : 2048;  // 2048: what every OpenGL has
  // One texture without storage exists from here on. AllocateTiles reuses it as the first tile,
  // and DrawFrame stays false until then because the texture size is still 0.
  tiles_.push_back({NewTexture()});
  if (profile_ == Profile::kCompatibility) glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  initialized_ = true;
  return true;
}

// On failure it returns with whatever was built so far still held; PrepareGl does the clean-up.
bool OffscreenGlRenderer::PrepareCoreObjects() {
  background_program_ = LinkProgram(kBackgroundVertexShader, kBackgroundFragmentShader, "position", "color");
  page_program_ = LinkProgram(kPageVertexShader, kPageFragmentShader, "tex_coord", "position");
  if (background_program_ == 0 || page_program_ == 0) return false;
  page_matrix_location_ = glGetUniformLocation(page_program_, "projection");
  // glUniform calls act on the program in use, hence the switch. The sampler reads texture unit 0,
  // the unit DrawCore makes active.
  glUseProgram(page_program_);
  glUniform1i(glGetUniformLocation(page_program_, "page"), 0);
  glUseProgram(0);

  const GLsizei background_stride = 6 * sizeof(GLfloat);
  glGenVertexArrays(1, &background_vao_);
  glGenBuffers(1, &background_vbo_);
  // The vertex array records, for each attribute, the buffer bound when its pointer is set, so
  // both are bound before the pointers. A vertex is 24 bytes here, with the colour starting at
  // byte 8.
  glBindVertexArray(background_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, background_vbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof(kBackgroundQuad), kBackgroundQuad, GL_STATIC_DRAW);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, background_stride, nullptr);
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, background_stride,
                        reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);

  const GLsizei page_stride = 5 * sizeof(GLfloat);
  glGenVertexArrays(1, &page_vao_);
  glGenBuffers(1, &page_vbo_);
  glBindVertexArray(page_vao_);
  glBindBuffer(GL_ARRAY_BUFFER, page_vbo_);
  // Rewritten for each tile as it is drawn.
  glBufferData(GL_ARRAY_BUFFER, sizeof(kPageQuad), kPageQuad, GL_DYNAMIC_DRAW);
  // Attribute 0 is the texture coordinate and 1 the position, in the order the names went to
  // LinkProgram. A vertex is 20 bytes, with the position at byte 8.
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, page_stride, nullptr);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, page_stride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);

  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  return true;
}

void OffscreenGlRenderer::ReleaseCoreObjects() {
  if (page_vbo_ != 0) glDeleteBuffers(1, &page_vbo_);
  if (background_vbo_ != 0) glDeleteBuffers(1, &background_vbo_);
  if (page_vao_ != 0) glDeleteVertexArrays(1, &page_vao_);
  if (background_vao_ != 0) glDeleteVertexArrays(1, &background_vao_);
  if (page_program_ != 0) glDeleteProgram(page_program_);
  if (background_program_ != 0) glDeleteProgram(background_program_);
  // Zeroed names make a second call do nothing, which the destructor relies on after
  // ReleaseTexture.
  page_vbo_ = background_vbo_ = page_vao_ = background_vao_ = 0;
  page_program_ = background_program_ = 0;
  page_matrix_location_ = -1;
}

void OffscreenGlRenderer::ReleaseTexture() {
  ReleaseTiles();
  // With the size at 0, the next view paint takes the AllocateTiles branch even if the view's size
  // has not changed. View size, popup and tilt in state_ are kept.
  texture_width_ = 0;
  texture_height_ = 0;
  ReleaseCoreObjects();
  // The objects are gone with their context: the next one is set up afresh.
  initialized_ = false;
  profile_ = Profile::kNone;
}

void OffscreenGlRenderer::HandlePaint(PaintElementType type, const std::vector<CefRect>& dirty_rects,
                                      const void* buffer, int width, int height) {
  if (buffer == nullptr || width <= 0 || height <= 0) return;
  if (!initialized_ && !PrepareGl()) return;
  const bool fixed_function = profile_ == Profile::kCompatibility;

  // GL_TEXTURE_2D is no valid switch in a core context, so these toggles stay with the
  // compatibility path.
  if (fixed_function) {
    if (transparent_) glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
  }

  if (type == PET_VIEW) {
    UploadView(dirty_rects, buffer, width, height);
  } else if (type == PET_POPUP) {
    // popup_rects returns a copy, so the lock is not held while GL uploads.
    UploadPopup(popup_rects().displayed, buffer, width, height);
  }

  if (fixed_function) {
    glDisable(GL_TEXTURE_2D);
    if (transparent_) glDisable(GL_BLEND);
  }
}

void OffscreenGlRenderer::UploadView(const std::vector<CefRect>& dirty_rects, const void* buffer, int width,
                                     int height) {
  {
    // The lock covers only the state update and ends before the uploads. The popup is placed again
    // from the requested rectangle, not the displayed one, so a view that grows back lets it
    // return to where it was asked to be.
    std::lock_guard lock(mutex_);
    const bool resized = width != state_.view_width || height != state_.view_height;
    state_.view_width = width;
    state_.view_height = height;
    // A popup placed for the old size may now lie partly outside.
    if (resized && PopupSet(state_.popup)) state_.popup.displayed = Clamp(state_.popup.requested, width, height);
  }

  // Compares with the size the tiles were allocated for, not with state_. At the same size, an
  // empty dirty list uploads nothing.
  if (width == texture_width_ && height == texture_height_) {
    for (const CefRect& dirty : dirty_rects) {
      // Only what lies inside the buffer is read.
      const int left = std::max(dirty.x, 0);
      // A dirty rectangle with y -5 and height 20 becomes rows 0 to 15.
      const int top = std::max(dirty.y, 0);
      const int right = std::min(dirty.x + dirty.width, width);
      const int bottom = std::min(dirty.y + dirty.height, height);
      if (right <= left || bottom <= top) continue;
      UploadRect(buffer, width, left, top, left, top, right - left, bottom - top);
    }
  } else {
    AllocateTiles(buffer, width, height);
  }
}

void OffscreenGlRenderer::AllocateTiles(const void* buffer, int width, int height) {
  const int limit = tile_limit_ > 0 ? std::min(tile_limit_, max_texture_size_) : max_texture_size_;
  // Rounds up: a 5000 x 3000 view with a limit of 4096 gives 2 columns and 1 row, the tiles being
  // 4096 and 904 pixels wide.
  const int columns = (width + limit - 1) / limit;
  const int rows = (height + limit - 1) / limit;
  const size_t count = static_cast<size_t>(columns) * rows;
  // A smaller view gives its surplus tiles back; every kept one is
  // allocated again at its new size, which frees its old storage.
  while (tiles_.size() > count) {
    glDeleteTextures(1, &tiles_.back().texture);
    tiles_.pop_back();
  }
  while (tiles_.size() < count) tiles_.push_back({NewTexture()});
  glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns; ++column) {
      // Tiles are stored row by row. The last column and row take what remains, so no tile reaches
      // past the view.
      Tile& tile = tiles_[static_cast<size_t>(row) * columns + column];
      tile.x = column * limit;
      tile.y = row * limit;
      tile.width = std::min(limit, width - tile.x);
      tile.height = std::min(limit, height - tile.y);
      glBindTexture(GL_TEXTURE_2D, tile.texture);
      // The skips start reading at the tile's own corner while the row length still spans the
      // whole buffer, so no tile has to be copied out first.
      glPixelStorei(GL_UNPACK_SKIP_PIXELS, tile.x);
      glPixelStorei(GL_UNPACK_SKIP_ROWS, tile.y);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, tile.width, tile.height, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                   buffer);
    }
  }
  ResetUnpackWindow();
  // Recorded after the upload, so that later paints of this size send only their dirty rectangles.
  texture_width_ = width;
  texture_height_ = height;
}

void OffscreenGlRenderer::UploadRect(const void* buffer, int row_length, int skip_x, int skip_y, int x, int y, int w,
                                     int h) {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
  // A rectangle may cross tiles, and each takes its overlap. With tiles 4096 and 904 wide, columns
  // 4000 to 4200 split into 96 pixels for the first and 104 for the second, which reads from
  // column 4096 and writes at its own column 0.
  for (const Tile& tile : tiles_) {
    const int left = std::max(x, tile.x);
    const int top = std::max(y, tile.y);
    const int right = std::min(x + w, tile.x + tile.width);
    const int bottom = std::min(y + h, tile.y + tile.height);
    if (right <= left || bottom <= top) continue;
    glBindTexture(GL_TEXTURE_2D, tile.texture);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, skip_x + (left - x));
    glPixelStorei(GL_UNPACK_SKIP_ROWS, skip_y + (top - y));
    glTexSubImage2D(GL_TEXTURE_2D, 0, left - tile.x, top - tile.y, right - left, bottom - top, GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, buffer);
  }
  ResetUnpackWindow();
}

// Overwrites page pixels in the tiles; they come back only when a later view paint covers that
// area. The size comes from the popup buffer, while the displayed rectangle gives only the
// position.
void OffscreenGlRenderer::UploadPopup(const CefRect& displayed, const void* buffer, int width, int height) {
  if (displayed.width <= 0 || displayed.height <= 0) return;
  int x = displayed.x;
  int y = displayed.y;
  int skip_pixels = 0;
  int skip_rows = 0;
  // A part beyond the left edge is skipped in the source: x -10 with a 100 pixel wide buffer
  // starts at pixel 10 and puts 90 pixels at x 0.
  if (x < 0) {
    skip_pixels = -x;
    x = 0;
  }
  if (y < 0) {
    skip_rows = -y;
    y = 0;
  }
  // Clipped to the texture, which has the view's size: the part that fits,
  // never a negative size and never past the buffer's rows.
  int w = width - skip_pixels;
  int h = height - skip_rows;
  // In an 800 pixel wide view, a 150 pixel wide buffer at x 700 is cut to 100.
  if (x + w > texture_width_) w = texture_width_ - x;
  if (y + h > texture_height_) h = texture_height_ - y;
  if (w <= 0 || h <= 0) return;
  UploadRect(buffer, width, skip_pixels, skip_rows, x, y, w, h);
}

bool OffscreenGlRenderer::DrawFrame() {
  if (!initialized_ || texture_width_ == 0 || texture_height_ == 0) return false;
  // One copy serves the whole frame, so a tilt set from another thread meanwhile shows up in the
  // next frame, not halfway through this one.
  const State state = Snapshot();
  if (profile_ == Profile::kCompatibility) {
    DrawFixedFunction(state);
  } else {
    DrawCore(state);
  }
  return true;
}

// Resets both matrices each frame, since the rotations below would otherwise add up from frame to
// frame.
void OffscreenGlRenderer::DrawFixedFunction(const State& state) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, texture_width_, texture_height_);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();

  // The attribute restore also puts the current colour back to opaque white,
  // which the texture is modulated with.
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  // Drawn while the projection is still the identity, so the background does not tilt with the
  // page. It needs GL_TEXTURE_2D off, as HandlePaint and the previous frame leave it, to show its
  // plain vertex colours.
  glBegin(GL_QUADS);
  glColor4f(1, 0, 0, 1);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glColor4f(0, 0, 1, 1);
  glVertex2f(1, 1);
  glVertex2f(-1, 1);
  glEnd();
  glPopAttrib();

  // The projection matrix is the current one here, so the tilt lands there, matching the
  // projection uniform of the shader path. X comes before Y, the order TiltMatrix multiplies in.
  if (state.tilt_x != 0) glRotatef(-state.tilt_x, 1, 0, 0);
  if (state.tilt_y != 0) glRotatef(-state.tilt_y, 0, 1, 0);

  if (transparent_) {
    // The page's colours arrive premultiplied by alpha.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
  }
  glEnable(GL_TEXTURE_2D);
  for (const Tile& tile : tiles_) DrawTile(tile);
  glDisable(GL_TEXTURE_2D);
  if (transparent_) glDisable(GL_BLEND);
}

// Draws the same steps as DrawFixedFunction; a change to the picture has to be made in both.
void OffscreenGlRenderer::DrawCore(const State& state) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glViewport(0, 0, texture_width_, texture_height_);

  glUseProgram(background_program_);
  glBindVertexArray(background_vao_);
  // Core contexts have no GL_QUADS. The four corners run around the edge, so a triangle fan covers
  // the same area.
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);

  if (transparent_) {
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
  }
  GLfloat projection[16];
  TiltMatrix(state.tilt_x, state.tilt_y, projection);
  glUseProgram(page_program_);
  glUniformMatrix4fv(page_matrix_location_, 1, GL_FALSE, projection);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(page_vao_);
  // A vertex array does not record the GL_ARRAY_BUFFER binding, and DrawTile writes its corners
  // through that binding, so the buffer is bound separately.
  glBindBuffer(GL_ARRAY_BUFFER, page_vbo_);
  for (const Tile& tile : tiles_) DrawTile(tile);
  if (transparent_) glDisable(GL_BLEND);

  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

// The tile's part of the page quad: the view spans -1 to 1 both ways, its
// first row at the top.
void OffscreenGlRenderer::DrawTile(const Tile& tile) {
  if (tile.width <= 0 || tile.height <= 0) return;
  // In a 5000 pixel wide view, a tile at x 4096 with width 904 spans about 0.638 to 1. Neighbours
  // work out their shared edge from the same pixel position, so they meet there.
  const GLfloat left = -1 + 2.0f * tile.x / texture_width_;
  const GLfloat right = -1 + 2.0f * (tile.x + tile.width) / texture_width_;
  const GLfloat top = 1 - 2.0f * tile.y / texture_height_;
  const GLfloat bottom = 1 - 2.0f * (tile.y + tile.height) / texture_height_;
  const GLfloat quad[] = {
      0, 1, left,  bottom, 0,  //
      1, 1, right, bottom, 0,  //
      1, 0, right, top,    0,  //
      0, 0, left,  top,    0,  //
  };
  glBindTexture(GL_TEXTURE_2D, tile.texture);
  if (profile_ == Profile::kCompatibility) {
    // GL reads the corners from this local array during glDrawArrays, which requires that no
    // buffer is bound to GL_ARRAY_BUFFER.
    glInterleavedArrays(GL_T2F_V3F, 0, quad);
    glDrawArrays(GL_QUADS, 0, 4);
  } else {
    // The quad is 20 floats, exactly the size that PrepareCoreObjects gave the buffer from
    // kPageQuad.
    glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof(quad), quad);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  }
}

void OffscreenGlRenderer::HandlePopupShow(bool show) {
  // Showing needs no action, as the rectangle arrives through HandlePopupSize. Hiding forgets it,
  // after which popup paints are dropped for lack of a displayed size.
  if (!show) ResetPopupRects();
}

void OffscreenGlRenderer::HandlePopupSize(const CefRect& rect) {
  // An empty rectangle is ignored and leaves the previous one in place.
  if (rect.width <= 0 || rect.height <= 0) return;
  std::lock_guard lock(mutex_);
  state_.popup.requested = rect;
  // Calls the static Clamp with the sizes at hand. ClampPopupRect would lock mutex_ again through
  // Snapshot, and a std::mutex must not be locked twice by one thread.
  state_.popup.displayed = Clamp(rect, state_.view_width, state_.view_height);
}

void OffscreenGlRenderer::ResetPopupRects() {
  std::lock_guard lock(mutex_);
  state_.popup = {};
}

CefRect OffscreenGlRenderer::ClampPopupRect(const CefRect& rect) const {
  const State state = Snapshot();
  return Clamp(rect, state.view_width, state.view_height);
}

CefRect OffscreenGlRenderer::Clamp(const CefRect& rect, int view_width, int view_height) {
  CefRect r = rect;
  if (r.x < 0) r.x = 0;
  if (r.y < 0) r.y = 0;
  // In an 800 pixel wide view, a 100 pixel wide popup at x 750 moves to 700. One 1000 pixels wide
  // would get x -200, which the check below turns into 0.
  if (r.x + r.width > view_width) r.x = view_width - r.width;
  if (r.y + r.height > view_height) r.y = view_height - r.height;
  // A popup larger than the view sticks to the left or top edge.
  if (r.x < 0) r.x = 0;
  if (r.y < 0) r.y = 0;
  return r;
}

void OffscreenGlRenderer::SetTilt(float x_degrees, float y_degrees) {
  std::lock_guard lock(mutex_);
  state_.tilt_x = x_degrees;
  state_.tilt_y = y_degrees;
}

void OffscreenGlRenderer::AddTilt(float dx, float dy) {
  std::lock_guard lock(mutex_);
  // Adds to what is set, unlike SetTilt. Drawing negates the angle again, so from 0 a dx of 5
  // stores -5 and rotates by +5 degrees.
  state_.tilt_x -= dx;
  state_.tilt_y -= dy;
}

// Takes the lock itself, so it must not be called with mutex_ held.
OffscreenGlRenderer::State OffscreenGlRenderer::Snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Each getter takes its own snapshot, so two calls in a row, such as width and then height, may
// straddle a resize.
PopupRects OffscreenGlRenderer::popup_rects() const { return Snapshot().popup; }
int OffscreenGlRenderer::view_width() const { return Snapshot().view_width; }
int OffscreenGlRenderer::view_height() const { return Snapshot().view_height; }
float OffscreenGlRenderer::tilt_x() const { return Snapshot().tilt_x; }
float OffscreenGlRenderer::tilt_y() const { return Snapshot().tilt_y; }
