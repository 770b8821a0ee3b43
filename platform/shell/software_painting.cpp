#include "platform/shell/software_painting.hpp"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <string>

namespace tervalon::shell {
namespace {

// The renderer's name from a throw-away context; empty when none can be made.
std::string renderer_of(EGLDisplay display) {
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return {};
  const EGLint wanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint found = 0;
  if (!eglChooseConfig(display, wanted, &config, 1, &found) || found < 1) return {};
  const EGLint version[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, version);
  if (context == EGL_NO_CONTEXT) return {};
  const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, size);
  std::string name;
  if (surface != EGL_NO_SURFACE && eglMakeCurrent(display, surface, surface, context)) {
    if (const auto* text = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) name = text;
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  eglDestroyContext(display, context);
  eglReleaseThread();
  return name;
}

}  // namespace

bool display_gl_is_software() {
  // Mesa's display without a window system: the driver of the machine's
  // first graphics device, or its rasteriser where there is none. It needs no
  // connection to the toolkit's display, so it can be asked from any thread,
  // and is nobody else's to end.
  if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) return false;
  EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return false;
  const bool software = is_software_renderer(renderer_of(display));
  eglTerminate(display);
  return software;
}

std::future<bool> ask_whether_gl_is_software() { return std::async(std::launch::async, display_gl_is_software); }

}  // namespace tervalon::shell
