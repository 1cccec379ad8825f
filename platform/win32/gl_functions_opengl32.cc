// The OpenGL functions past version 1.1, which opengl32.dll does not
// export: the driver hands them out for the current context
// (wglGetProcAddress). Defined here under their own names, so the
// off-screen renderer calls them as it does on Linux. Without a context
// (the unit tests on the fakes) they do nothing and answer 0.
#include "platform/win32/windows_api.h"

// Forwards each GL entry point below to the driver through one template, Call, which looks the
// function up by name on first use and keeps the pointer in a static local of that entry point. A
// context must be current on the calling thread for the lookup to succeed. This macro has to come
// before glext.h: it makes the header declare the prototypes, so the compiler checks the
// definitions below against them.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// The function parameter is a reference to the caller's static, so a pointer found here is still
// there on the next call. Pfn supplies the calling convention and the result type.
template <typename Pfn, typename... Args>
auto Call(const char* name, Pfn& function, Args... args) {
  using Result = decltype(function(args...));
  // Failure is not remembered: while the pointer is null each call asks again, so one made before
  // a context is current does not spoil later ones.
  if (!function) function = reinterpret_cast<Pfn>(reinterpret_cast<void*>(wglGetProcAddress(name)));
  // Result() is zero for a number, null for a pointer and nothing for void, so this one return
  // fits all the wrappers.
  if (!function) return Result();
  return function(args...);
}

}  // namespace

extern "C" {

// The static starts out null. The string must spell the function's exact name: a typo still
// compiles and turns the call into a no-op.
void APIENTRY glActiveTexture(GLenum texture) {
  static PFNGLACTIVETEXTUREPROC f;
  return Call("glActiveTexture", f, texture);
}
void APIENTRY glAttachShader(GLuint program, GLuint shader) {
  static PFNGLATTACHSHADERPROC f;
  return Call("glAttachShader", f, program, shader);
}
// Takes effect at the program's next link, so call it before glLinkProgram.
void APIENTRY glBindAttribLocation(GLuint program, GLuint index, const GLchar *name) {
  static PFNGLBINDATTRIBLOCATIONPROC f;
  return Call("glBindAttribLocation", f, program, index, name);
}
void APIENTRY glBindBuffer(GLenum target, GLuint buffer) {
  static PFNGLBINDBUFFERPROC f;
  return Call("glBindBuffer", f, target, buffer);
}
void APIENTRY glBindFragDataLocation(GLuint program, GLuint color, const GLchar *name) {
  static PFNGLBINDFRAGDATALOCATIONPROC f;
  return Call("glBindFragDataLocation", f, program, color, name);
}
void APIENTRY glBindVertexArray(GLuint array) {
  static PFNGLBINDVERTEXARRAYPROC f;
  return Call("glBindVertexArray", f, array);
}
void APIENTRY glBufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage) {
  static PFNGLBUFFERDATAPROC f;
  return Call("glBufferData", f, target, size, data, usage);
}
void APIENTRY glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void *data) {
  static PFNGLBUFFERSUBDATAPROC f;
  return Call("glBufferSubData", f, target, offset, size, data);
}
void APIENTRY glCompileShader(GLuint shader) {
  static PFNGLCOMPILESHADERPROC f;
  return Call("glCompileShader", f, shader);
}
// 0 is also GL's own answer when creation fails, so a caller's test for 0 covers both cases.
GLuint APIENTRY glCreateProgram(void) {
  static PFNGLCREATEPROGRAMPROC f;
  return Call("glCreateProgram", f);
}
GLuint APIENTRY glCreateShader(GLenum type) {
  static PFNGLCREATESHADERPROC f;
  return Call("glCreateShader", f, type);
}
void APIENTRY glDeleteBuffers(GLsizei n, const GLuint *buffers) {
  static PFNGLDELETEBUFFERSPROC f;
  return Call("glDeleteBuffers", f, n, buffers);
}
void APIENTRY glDeleteProgram(GLuint program) {
  static PFNGLDELETEPROGRAMPROC f;
  return Call("glDeleteProgram", f, program);
}
void APIENTRY glDeleteShader(GLuint shader) {
  static PFNGLDELETESHADERPROC f;
  return Call("glDeleteShader", f, shader);
}
void APIENTRY glDeleteVertexArrays(GLsizei n, const GLuint *arrays) {
  static PFNGLDELETEVERTEXARRAYSPROC f;
  return Call("glDeleteVertexArrays", f, n, arrays);
}
void APIENTRY glEnableVertexAttribArray(GLuint index) {
  static PFNGLENABLEVERTEXATTRIBARRAYPROC f;
  return Call("glEnableVertexAttribArray", f, index);
}
// If the function is not found, the array keeps its old contents, so callers that read it should
// initialise it first.
void APIENTRY glGenBuffers(GLsizei n, GLuint *buffers) {
  static PFNGLGENBUFFERSPROC f;
  return Call("glGenBuffers", f, n, buffers);
}
void APIENTRY glGenVertexArrays(GLsizei n, GLuint *arrays) {
  static PFNGLGENVERTEXARRAYSPROC f;
  return Call("glGenVertexArrays", f, n, arrays);
}
void APIENTRY glGetProgramiv(GLuint program, GLenum pname, GLint *params) {
  static PFNGLGETPROGRAMIVPROC f;
  return Call("glGetProgramiv", f, program, pname, params);
}
// Leaves params untouched if the function is not found; a status variable needs a starting value.
void APIENTRY glGetShaderiv(GLuint shader, GLenum pname, GLint *params) {
  static PFNGLGETSHADERIVPROC f;
  return Call("glGetShaderiv", f, shader, pname, params);
}
// Null if the function is not found, so test the result before reading it as a string.
const GLubyte * APIENTRY glGetStringi(GLenum name, GLuint index) {
  static PFNGLGETSTRINGIPROC f;
  return Call("glGetStringi", f, name, index);
}
GLint APIENTRY glGetUniformLocation(GLuint program, const GLchar *name) {
  static PFNGLGETUNIFORMLOCATIONPROC f;
  return Call("glGetUniformLocation", f, program, name);
}
void APIENTRY glLinkProgram(GLuint program) {
  static PFNGLLINKPROGRAMPROC f;
  return Call("glLinkProgram", f, program);
}
void APIENTRY glShaderSource(GLuint shader, GLsizei count, const GLchar *const*string, const GLint *length) {
  static PFNGLSHADERSOURCEPROC f;
  return Call("glShaderSource", f, shader, count, string, length);
}
void APIENTRY glUniform1i(GLint location, GLint v0) {
  static PFNGLUNIFORM1IPROC f;
  return Call("glUniform1i", f, location, v0);
}
void APIENTRY glUniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose, const GLfloat *value) {
  static PFNGLUNIFORMMATRIX4FVPROC f;
  return Call("glUniformMatrix4fv", f, location, count, transpose, value);
}
void APIENTRY glUseProgram(GLuint program) {
  static PFNGLUSEPROGRAMPROC f;
  return Call("glUseProgram", f, program);
}
// The pointer is passed on as it is: with a buffer bound to GL_ARRAY_BUFFER it is a byte offset
// into that buffer.
void APIENTRY glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void *pointer) {
  static PFNGLVERTEXATTRIBPOINTERPROC f;
  return Call("glVertexAttribPointer", f, index, size, type, normalized, stride, pointer);
}

}  // extern "C"
