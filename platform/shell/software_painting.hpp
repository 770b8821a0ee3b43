#pragma once
// Where no graphics driver is at hand (a virtual machine, a remote desktop, a
// server without a GPU) the display's OpenGL is Mesa's llvmpipe or a similar
// rasteriser on the processor. The web view then paints its pages through that
// OpenGL, and compiles each new kind of drawing into machine code the first
// time it meets it: the first frame of a reader after the start took 3-4 s
// here, where painting on the processor directly takes a fraction of that.
#include <future>
#include <string_view>

namespace tervalon::shell {

// WebKit's variable for painting with Skia on the processor.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// WebKit's variable for painting straight into the window, without composited
// layers.
inline constexpr const char* kNoCompositingVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";

// Without composited layers a long scroll of the PDF list took half the web
// process's CPU, the start to the library's first frame 190 ms less and the
// idle pages 67 MB less than composited through a rasteriser on the processor
// (bench/paint/run.sh, bench/start/run.sh). But the engine then presents a
// frame only when the page changes, and WebDriver's screenshot waits for one
// that a page at rest never presents. So a session driven by WebDriver
// (`--automation`) keeps its layers; a reader's does not.

// True for the renderer or driver names of rasterisers that run on the
// processor.
bool is_software_renderer(std::string_view name);

// Asks EGL which renderer draws OpenGL on this machine; false when it cannot
// tell.
bool display_gl_is_software();

// The same question in a thread of its own: a tenth of a second that the start
// spends meanwhile on the toolkit and the plugins.
std::future<bool> ask_whether_gl_is_software();

// Has the web view paint on the processor when OpenGL runs there anyway, and
// without composited layers unless WebDriver drives it (`automation`); a
// choice already made in the environment is kept. Call before the first web
// process starts, which takes its painting from the environment.
void paint_on_processor_without_gpu(std::future<bool>& software, bool automation);

}  // namespace tervalon::shell
