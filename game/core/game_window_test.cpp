// The game as a new user meets it, on a virtual X server (Xvfb) of its own:
// the game's window appears at the game resolution, shows its splashes and
// then the first level; closing the window ends the program
// with exit code 0. The
// game runs as a separate process, watched and closed through the X server
// only, as a window manager would. Skipped when Xvfb is not installed.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Xlib's macros (None, Bool, Status) would clash with the test framework's
// names: its headers come last.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

// The game resolution of the settings' defaults.
constexpr int32_t kGameWidth = 800;
constexpr int32_t kGameHeight = 600;

bool exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

std::string findProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= folders.size()) {
    const size_t end = folders.find(':', start);
    const std::string folder =
        folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string candidate = folder + "/" + name;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string::npos) {
      break;
    }
    start = end + 1;
  }
  return {};
}

// Starts program with args and the given environment in folder; the child's
// id, or -1.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& environment,
            const std::string& folder) {
  std::vector<char*> argv;
  for (const std::string& arg : args) {
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) {
    envp.push_back(const_cast<char*>(entry.c_str()));
  }
  envp.push_back(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) {
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return child;
}

// Waits up to seconds for the child to end; its wait status, or -1.
int waitFor(pid_t child, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

void stop(pid_t* child) {
  if (*child > 0) {
    kill(*child, SIGKILL);
    waitpid(*child, nullptr, 0);
    *child = -1;
  }
}

// Windows come and go while the game starts: a request about one that just
// went fails, and must not end the test (Xlib's own handler exits).
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

class GameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string server = findProgram("Xvfb");
    if (server.empty()) {
      GTEST_SKIP() << "Xvfb is not installed";
    }
    // A display number nobody uses.
    for (int32_t n = 70; n < 100 && displayName.empty(); ++n) {
      if (!exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
          !exists("/tmp/.X" + std::to_string(n) + "-lock")) {
        displayName = ":" + std::to_string(n);
      }
    }
    ASSERT_FALSE(displayName.empty());
    // A white root: a window area nobody drew would not read black.
    serverPid = spawn(
        {server, displayName, "-screen", "0", "1280x1024x24", "-wr", "-nolisten", "tcp"}, {}, "/");
    ASSERT_GT(serverPid, 0);
    for (int32_t tries = 0; tries < 500 && display == nullptr; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      display = XOpenDisplay(displayName.c_str());
    }
    ASSERT_NE(display, nullptr) << "Xvfb did not start on " << displayName;
    XSetErrorHandler(ignoreXErrors);
    char folder[] = "/tmp/game_window_testXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    workFolder = folder;
  }

  void TearDown() override {
    stop(&gamePid);
    if (display != nullptr) {
      XCloseDisplay(display);
    }
    if (serverPid > 0) {
      kill(serverPid, SIGTERM);
      if (waitFor(serverPid, 5.0) == -1) {
        stop(&serverPid);
      }
    }
    if (!workFolder.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(workFolder, ignored);
    }
  }

  // The environment of this process with the game's display and video driver.
  std::vector<std::string> gameEnvironment() const {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      if (std::strncmp(*entry, "DISPLAY=", 8) != 0 && std::strncmp(*entry, "SDL_VIDEODRIVER=", 16) != 0 &&
          std::strncmp(*entry, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*entry, "XDG_RUNTIME_DIR=", 16) != 0) {
        entries.emplace_back(*entry);
      }
    }
    entries.push_back("DISPLAY=" + displayName);
    entries.push_back("SDL_VIDEODRIVER=x11");
    // The settings file goes to the test's folder, not the user's.
    entries.push_back("XDG_CONFIG_HOME=" + workFolder);
    // The instance lock too: a player's copy of the game, open on the same
    // machine, holds the shared one.
    entries.push_back("XDG_RUNTIME_DIR=" + workFolder);
    return entries;
  }

  // The viewable top-level window titled title; 0 when there is none.
  Window findViewable(const char* title) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) {
      return 0;
    }
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes;
      if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
        if (std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable) {
          found = children[i];
        }
        XFree(name);
      }
    }
    if (children != nullptr) {
      XFree(children);
    }
    return found;
  }

  // Pixels of drawable that are not black, within a rectangle.
  int32_t countLit(Drawable drawable, int32_t x, int32_t y, int32_t width, int32_t height) {
    XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
      return -1;
    }
    int32_t lit = 0;
    for (int32_t row = 0; row < height; ++row) {
      for (int32_t column = 0; column < width; ++column) {
        lit += (XGetPixel(image, column, row) & 0xFFFFFF) != 0 ? 1 : 0;
      }
    }
    XDestroyImage(image);
    return lit;
  }

  /// Pixels of a light sky: every channel at least 140.
  int32_t countLightSky(Drawable drawable, int32_t x, int32_t y, int32_t width, int32_t height) {
    XImage* image = XGetImage(display, drawable, x, y, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
      return -1;
    }
    int32_t light = 0;
    for (int32_t row = 0; row < height; ++row) {
      for (int32_t column = 0; column < width; ++column) {
        const unsigned long pixel = XGetPixel(image, column, row);
        const int32_t r = static_cast<int32_t>((pixel >> 16) & 0xFF);
        const int32_t g = static_cast<int32_t>((pixel >> 8) & 0xFF);
        const int32_t b = static_cast<int32_t>(pixel & 0xFF);
        light += r >= 140 && g >= 140 && b >= 140 ? 1 : 0;
      }
    }
    XDestroyImage(image);
    return light;
  }

  std::string displayName;
  std::string workFolder;
  pid_t serverPid = -1;
  pid_t gamePid = -1;
  Display* display = nullptr;
};

TEST_F(GameWindowTest, ShowsTheLevelAtTheGameResolutionAfterTheSplashesAndEndsWhenClosed) {
  gamePid = spawn({VELLICOR_GAME_PATH}, gameEnvironment(), workFolder);
  ASSERT_GT(gamePid, 0);
  Window window = 0;
  for (int32_t tries = 0; tries < 1500 && window == 0; ++tries) {
    ASSERT_EQ(waitpid(gamePid, nullptr, WNOHANG), 0) << "the game ended before its window showed";
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window = findViewable("Vellicor");
  }
  ASSERT_NE(window, 0u) << "no viewable window titled Vellicor";
  // The window shows before it takes the game resolution: give it a moment.
  XWindowAttributes attributes = {};
  for (int32_t tries = 0; tries < 250; ++tries) {
    ASSERT_NE(XGetWindowAttributes(display, window, &attributes), 0);
    if (attributes.width == kGameWidth && attributes.height == kGameHeight) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(attributes.width, kGameWidth);
  EXPECT_EQ(attributes.height, kGameHeight);

  // The root is white where the window is not.
  EXPECT_EQ(countLit(DefaultRootWindow(display), 1000, 900, 64, 64), 64 * 64);
  // After the splashes (10 s and 6 s) the level shows: the light day sky
  // fills the band over the horizon, while the ground below it is lit.
  // Neither splash (navy, orange stripes) has a light band at its top.
  const int32_t band = kGameWidth * 24;
  int32_t skyLight = 0;
  int32_t groundLit = 0;
  // A loaded two-core host may take minutes to load the level after them.
  for (int32_t tries = 0; tries < 9000 && (skyLight < band || groundLit == 0); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    skyLight = countLightSky(window, 0, 0, kGameWidth, 24);
    groundLit = countLit(window, 0, kGameHeight - 24, kGameWidth, 24);
  }
  EXPECT_EQ(skyLight, band);
  EXPECT_GT(groundLit, 0);

  // Closing the window as a window manager does.
  XEvent close = {};
  close.xclient.type = ClientMessage;
  close.xclient.window = window;
  close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  close.xclient.format = 32;
  close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  close.xclient.data.l[1] = CurrentTime;
  ASSERT_NE(XSendEvent(display, window, False, NoEventMask, &close), 0);
  XFlush(display);
  const int status = waitFor(gamePid, 80.0);
  ASSERT_NE(status, -1) << "the game did not end after its window was closed";
  gamePid = -1;
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
