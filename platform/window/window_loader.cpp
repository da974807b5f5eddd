#include "platform/window/window_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/escaped.h"

namespace platform {

namespace {

// The directory of the running program.
std::string programDirectory() {
  char path[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<std::size_t>(n));
  const auto slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace

std::unique_ptr<pc::Host> loadWindowHost(const WindowOptions& options, const std::string& title,
                                         std::string& error) {
  // Where PCSCREENS_WINDOW_MODULE names it (tests run from elsewhere in the build tree),
  // beside the program in the build tree, in the library directory once installed.
  const std::string dir = programDirectory();
  std::vector<std::string> paths;
  if (const char* named = std::getenv("PCSCREENS_WINDOW_MODULE"); named && *named)
    paths.emplace_back(named);
  paths.push_back(dir + "/" WINDOW_MODULE_NAME);
  paths.push_back(dir + "/" WINDOW_MODULE_INSTALLED "/" WINDOW_MODULE_NAME);
  void* module = nullptr;
  std::string why;
  for (const std::string& path : paths) {
    module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
    if (why.empty()) why = ::dlerror();
  }
  if (!module) {
    // Installed from packages, the module comes in a package of its own.
    error = "the window cannot be opened: " + pc::escaped(why) +
            "; install the " WINDOW_PACKAGE_NAME
            " package for the window, or use --terminal or --headless to run without one";
    return nullptr;
  }
  // The module stays loaded for the rest of the process: the host's code lives in it.
  auto* entry = reinterpret_cast<WindowHostEntry*>(::dlsym(module, kWindowHostEntry));
  if (!entry) {
    error = std::string("the window module is damaged (") + ::dlerror() + ")";
    return nullptr;
  }
  return std::unique_ptr<pc::Host>(entry(options, title, error));
}

}  // namespace platform
