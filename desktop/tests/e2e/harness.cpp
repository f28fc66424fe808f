// Process, window, pixel and input helpers for the end-to-end tests.
#include "e2e/harness.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <png.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zephrune::e2e {

// Passing nullptr makes Xlib use the DISPLAY variable; throwing here fails the test at once rather
// than leaving a null connection for every later call.
Display::Display() {
  m_display = XOpenDisplay(nullptr);
  if (m_display == nullptr) throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
}

// The object owns the connection opened above and closes it once when it goes away.
Display::~Display() { XCloseDisplay(m_display); }

namespace {

// Prefers the UTF-8 _NET_WM_NAME property and falls back to the legacy WM_NAME through XFetchName,
// giving an empty string when neither is set. The length of 1024 is counted in 32-bit units, so
// titles longer than 4096 bytes come back cut short.
std::string window_title(::Display* d, Window w) {
  Atom net_name = XInternAtom(d, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // The data check also covers a window that lacks the property, where the call still succeeds but
  // hands back no data; with format 8, count is the byte length.
  if (XGetWindowProperty(d, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    std::string title(reinterpret_cast<char*>(data), count);
    XFree(data);
    return title;
  }
  char* name = nullptr;
  if (XFetchName(d, w, &name) && name != nullptr) {
    std::string title(name);
    XFree(name);
    return title;
  }
  return {};
}

// _NET_WM_PID is one CARDINAL. Xlib hands back 32-bit property items as an array of long, which is
// why the value is read as unsigned long. The result is 0 when the property is absent or
// malformed.
int pid_of_window(::Display* d, Window w) {
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", False);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  int pid = 0;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data != nullptr) {
    if (count == 1) pid = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
    XFree(data);
  }
  return pid;
}

// Walks depth-first, adding each child before its own descendants, so `out` gets the whole subtree
// below `w` but not `w` itself. If XQueryTree fails, for example because the window has just been
// destroyed, that branch is dropped quietly.
void collect(::Display* d, Window w, std::vector<Window>& out) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    out.push_back(children[i]);
    collect(d, children[i], out);
  }
  if (children != nullptr) XFree(children);
}

// Xlib's default handler ends the process on an error such as BadWindow. Windows can vanish
// between XQueryTree and the later attribute or property reads, so those errors are swallowed. The
// return value is ignored by Xlib.
int ignore_errors(::Display*, XErrorEvent*) { return 0; }

}  // namespace

// Installs the error handler for the whole process, and it stays installed afterwards. Each poll
// rescans the full tree and takes the first viewable window in traversal order whose title matches
// exactly. A `pid` of 0 or below accepts any owner. The result is nullopt if nothing matches
// before `timeout`.
std::optional<Window> Display::find_window(const std::string& title, int pid, std::chrono::milliseconds timeout) {
  XSetErrorHandler(&ignore_errors);
  std::optional<Window> found;
  eventually(
      [&] {
        std::vector<Window> windows;
        collect(m_display, DefaultRootWindow(m_display), windows);
        for (Window w : windows) {
          XWindowAttributes attributes{};
          // Unmapped windows, and windows whose ancestor is unmapped, are not IsViewable, so
          // hidden or withdrawn windows never match.
          if (!XGetWindowAttributes(m_display, w, &attributes) || attributes.map_state != IsViewable) continue;
          if (window_title(m_display, w) != title) continue;
          if (pid > 0 && pid_of_window(m_display, w) != pid) continue;
          found = w;
          return true;
        }
        return false;
      },
      timeout);
  return found;
}

// Returns 0 when the window carries no _NET_WM_PID, which is why the demo test's EndsProgram only
// kills a pid above 0.
int Display::window_pid(Window window) { return pid_of_window(m_display, window); }

// Makes a single pass with no waiting. Every viewable window anywhere in the tree that carries
// `pid` counts, so a program with a main window and a dialog gives 2. A `pid` of 0 counts the
// viewable windows that have no _NET_WM_PID at all.
int Display::count_windows(int pid) {
  XSetErrorHandler(&ignore_errors);
  std::vector<Window> windows;
  collect(m_display, DefaultRootWindow(m_display), windows);
  int count = 0;
  for (Window w : windows) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(m_display, w, &attributes) || attributes.map_state != IsViewable) continue;
    if (pid_of_window(m_display, w) == pid) ++count;
  }
  return count;
}

bool Display::has_window(const std::string& title, int pid) { return find_window(title, pid, 0ms).has_value(); }

// The result of XGetWindowAttributes is not checked; on failure the zero-initialised attributes
// give a 0×0 size.
Display::Geometry Display::geometry(Window window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(m_display, window, &attributes);
  return {attributes.width, attributes.height};
}

// Returns nullopt when the window has no WM_NORMAL_HINTS or its hints set no minimum size
// (PMinSize clear).
std::optional<Display::Geometry> Display::min_size(Window window) {
  XSizeHints hints{};
  long supplied = 0;
  if (!XGetWMNormalHints(m_display, window, &hints, &supplied) || !(hints.flags & PMinSize)) return std::nullopt;
  return Geometry{hints.min_width, hints.min_height};
}

// Keeps the low 24 bits as 0xRRGGBB. 0xFFFFFFFF marks a failed capture; no masked colour can equal
// it, so wait_for_pixel simply keeps waiting.
std::uint32_t Display::pixel(Window window, int x, int y) {
  XImage* image = XGetImage(m_display, window, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return 0xFFFFFFFF;
  const unsigned long value = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return static_cast<std::uint32_t>(value & 0xFFFFFF);
}

// Pixels are stored row-major, so (column, row) sits at index row * width + column. An empty
// vector means the capture failed, for example because the rectangle falls outside the window, and
// count_colour then returns 0.
std::vector<std::uint32_t> Display::pixels(Window window, int x, int y, int width, int height) {
  XImage* image = XGetImage(m_display, window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<std::uint32_t> out;
  out.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      out.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xffffff));
    }
  }
  XDestroyImage(image);
  return out;
}

// A pixel counts when each of its red, green and blue bytes is within `tolerance` of the target's.
// With tolerance 2 and target 0x0f766e, the pixel 0x10786c (differences 1, 2, 2) counts, while
// 0x0f7a6e (green off by 4) does not.
int Display::count_colour(Window window, int x, int y, int width, int height, std::uint32_t rgb, int tolerance) {
  const auto near = [tolerance](std::uint32_t a, std::uint32_t b, int shift) {
    return std::abs(static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff)) <= tolerance;
  };
  int count = 0;
  for (const std::uint32_t p : pixels(window, x, y, width, height)) {
    if (near(p, rgb, 16) && near(p, rgb, 8) && near(p, rgb, 0)) ++count;
  }
  return count;
}

// Unlike count_colour, this needs an exact 24-bit match, with no tolerance.
bool Display::wait_for_pixel(Window window, int x, int y, std::uint32_t rgb, std::chrono::milliseconds timeout) {
  return eventually([&] { return pixel(window, x, y) == rgb; }, timeout);
}

// Captures the whole window as it is now and writes it as an 8-bit RGB PNG, returning false if
// either the capture or the write fails.
bool Display::save_png(Window window, const std::filesystem::path& path) {
  const Geometry size = geometry(window);
  XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(size.width),
                            static_cast<unsigned>(size.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // `png` and `info` are tested before setjmp, so png_jmpbuf never sees a null struct. If libpng
  // hits a write error later, it longjmps back to this setjmp, which then returns nonzero and runs
  // the same cleanup.
  if (file == nullptr || png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    if (file != nullptr) std::fclose(file);
    png_destroy_write_struct(&png, &info);
    XDestroyImage(image);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size.width), static_cast<png_uint_32>(size.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One buffer of three bytes per pixel is reused for every row; an 800-pixel-wide window needs
  // 2400 bytes.
  std::vector<png_byte> row(static_cast<std::size_t>(size.width) * 3);
  for (int y = 0; y < size.height; ++y) {
    for (int x = 0; x < size.width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>((p >> 16) & 0xff);
      row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>((p >> 8) & 0xff);
      row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(p & 0xff);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  XDestroyImage(image);
  return true;
}

// Acts as the drag source on a 1×1 window that is never mapped. It returns nullopt if no
// XdndStatus arrives within 5 s, and otherwise whether the target accepted the drag. It drops only
// when `drop` is set and the target has accepted; in every other case it leaves.
std::optional<bool> Display::drag_files(Window window, int x, int y, const std::string& uris, bool drop) {
  // The source side of the drag-and-drop protocol (XDND 5).
  const Window source = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
  const auto atom = [&](const char* name) { return XInternAtom(m_display, name, False); };
  const Atom selection = atom("XdndSelection");
  const Atom uri_list = atom("text/uri-list");
  // Owning XdndSelection sends the target's requests for the file list to this connection, where
  // serve_until answers them.
  XSetSelectionOwner(m_display, selection, source, CurrentTime);
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  // XdndPosition carries root coordinates, so the point given relative to the window is translated
  // first.
  XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &root_x, &root_y, &child);

  // Per the protocol, l[0] always names the source window. The message goes straight to the target
  // with no event mask, so only the target's client receives it.
  const auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.format = 32;
    event.xclient.message_type = atom(type);
    event.xclient.data.l[0] = static_cast<long>(source);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
  };
  // Answers the window's requests for the list; true once a message of `type` has come.
  const auto serve_until = [&](const char* type, std::optional<bool>* accepted) {
    bool seen = false;
    eventually(
        [&] {
          while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == SelectionRequest && event.xselectionrequest.selection == selection) {
              const XSelectionRequestEvent& request = event.xselectionrequest;
              XEvent reply{};
              reply.xselection.type = SelectionNotify;
              reply.xselection.requestor = request.requestor;
              reply.xselection.selection = request.selection;
              reply.xselection.target = request.target;
              reply.xselection.time = request.time;
              reply.xselection.property = None;
              // Any other target is refused by replying with property None.
              if (request.target == uri_list) {
                XChangeProperty(m_display, request.requestor, request.property, uri_list, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(uris.data()), static_cast<int>(uris.size()));
                reply.xselection.property = request.property;
              }
              XSendEvent(m_display, request.requestor, False, NoEventMask, &reply);
              XFlush(m_display);
            } else if (event.type == ClientMessage && event.xclient.message_type == atom(type)) {
              // Bit 0 of l[1] in XdndStatus and XdndFinished is the target's accept flag.
              if (accepted != nullptr) *accepted = (event.xclient.data.l[1] & 1) != 0;
              seen = true;
            }
          }
          return seen;
        },
        5s);
    return seen;
  };

  // The protocol version, 5, goes in the top byte of l[1]. The third word offers text/uri-list as
  // the only type.
  send("XdndEnter", 5L << 24, static_cast<long>(uri_list), 0, 0);
  // The position is packed as x << 16 | y; root point (100, 50) becomes 6553600 + 50 = 6553650.
  // The requested action is copy.
  send("XdndPosition", 0, (root_x << 16) | root_y, CurrentTime, static_cast<long>(atom("XdndActionCopy")));
  std::optional<bool> accepted;
  // The result is not checked, because `accepted` is left as nullopt when no status comes.
  serve_until("XdndStatus", &accepted);
  // Comparing against optional(true) sends both a refusal and no answer to XdndLeave.
  if (drop && accepted == std::optional<bool>(true)) {
    send("XdndDrop", 0, CurrentTime, 0, 0);
    serve_until("XdndFinished", nullptr);
  } else {
    send("XdndLeave", 0, 0, 0, 0);
  }
  // Destroying the source window also gives up its ownership of the selection.
  XDestroyWindow(m_display, source);
  XFlush(m_display);
  return accepted;
}

// Sends the WM_DELETE_WINDOW request a window manager would send for a close button. Whether the
// program then exits is up to it, and nothing here waits; the demo test waits on the process
// afterwards.
void Display::close(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(m_display, window, False, NoEventMask, &event);
  XFlush(m_display);
}

// Raises the window and asks for focus, then polls for up to 5 s. The result is false if focus
// never lands on exactly this window.
bool Display::focus(Window window) {
  XRaiseWindow(m_display, window);
  XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
  XFlush(m_display);
  return eventually(
      [&] {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_display, &focused, &revert);
        return focused == window;
      },
      5s);
}

// The pointer moves in root coordinates on the current screen (-1). Modifiers, given as keysym
// names such as "Control_L", are held down around the press and release.
void Display::click(Window window, int x, int y, unsigned button, const std::vector<std::string>& modifiers) {
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, &root_x, &root_y, &child);
  XTestFakeMotionEvent(m_display, -1, root_x, root_y, CurrentTime);
  for (const std::string& name : modifiers) {
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XStringToKeysym(name.c_str())), True, CurrentTime);
  }
  XTestFakeButtonEvent(m_display, button, True, CurrentTime);
  XTestFakeButtonEvent(m_display, button, False, CurrentTime);
  for (const std::string& name : modifiers) {
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, XStringToKeysym(name.c_str())), False, CurrentTime);
  }
  XFlush(m_display);
}

// `name` is a keysym name such as "Return". No Shift is added, so this fits keys typed without it.
void Display::key(const std::string& name) {
  const KeyCode code = XKeysymToKeycode(m_display, XStringToKeysym(name.c_str()));
  XTestFakeKeyEvent(m_display, code, True, CurrentTime);
  XTestFakeKeyEvent(m_display, code, False, CurrentTime);
  XFlush(m_display);
}

// XStringToKeysym accepts a letter or digit as its own name but wants names such as "colon" for
// punctuation, so those characters are mapped by hand.
void Display::type(const std::string& text) {
  for (char c : text) {
    char name[2] = {c, 0};
    KeySym sym = XStringToKeysym(name);
    switch (c) {
      case ':':
        sym = XK_colon;
        break;
      case '/':
        sym = XK_slash;
        break;
      case '.':
        sym = XK_period;
        break;
      case '_':
        sym = XK_underscore;
        break;
      case '-':
        sym = XK_minus;
        break;
      case ' ':
        sym = XK_space;
        break;
      default:
        break;
    }
    const KeyCode code = XKeysymToKeycode(m_display, sym);
    // Shift is held when the key's unshifted keysym is not the wanted one. For 'A', the keycode is
    // the one for 'a', and its level 0 is 'a', which differs from 'A', so Shift is pressed.
    const bool shifted = XkbKeycodeToKeysym(m_display, code, 0, 0) != sym;
    const KeyCode shift = XKeysymToKeycode(m_display, XK_Shift_L);
    if (shifted) XTestFakeKeyEvent(m_display, shift, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, True, CurrentTime);
    XTestFakeKeyEvent(m_display, code, False, CurrentTime);
    if (shifted) XTestFakeKeyEvent(m_display, shift, False, CurrentTime);
  }
  XFlush(m_display);
}

}  // namespace zephrune::e2e

namespace zephrune::e2e {

// Sets up XDG data and config folders under `root` that make a test script the default handler for
// http, https, mailto and tel addresses. The script appends each address it receives to
// opened.txt.
StandInHandler::StandInHandler(const std::filesystem::path& root) : m_root(root) {
  namespace fs = std::filesystem;
  fs::create_directories(root / "data" / "applications");
  fs::create_directories(root / "config");
  const fs::path script = root / "record-address";
  // printf '%s\n' writes the address as it is, one per line, with no escapes interpreted, which is
  // what lets opened() split the file on newlines.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (root / "opened.txt").string() << "'\n";
  // Makes the script executable by its owner, replacing any other permission bits.
  fs::permissions(script, fs::perms::owner_all);
  std::ofstream(root / "data" / "applications" / "zephrune-test-handler.desktop")
      << "[Desktop Entry]\nType=Application\nName=Test handler\nNoDisplay=true\nExec=" << script.string()
      << " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/tel;\n";
  std::ofstream(root / "config" / "mimeapps.list") << "[Default Applications]\n"
                                                      "x-scheme-handler/http=zephrune-test-handler.desktop\n"
                                                      "x-scheme-handler/https=zephrune-test-handler.desktop\n"
                                                      "x-scheme-handler/mailto=zephrune-test-handler.desktop\n"
                                                      "x-scheme-handler/tel=zephrune-test-handler.desktop\n";
}

// The handler only takes effect when a launched program gets both variables.
std::vector<std::string> StandInHandler::env() const {
  return {"XDG_DATA_HOME=" + (m_root / "data").string(), "XDG_CONFIG_HOME=" + (m_root / "config").string()};
}

// Returns the addresses in the order they were opened. The list is empty while opened.txt does not
// exist yet, that is, before anything has been opened.
std::vector<std::string> StandInHandler::opened() const {
  std::ifstream in(m_root / "opened.txt");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zephrune::e2e
