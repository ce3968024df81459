// A small X11 client for the whole-program tests: finds the program's window
// by its title, reports its size, grabs its pixels and asks it to close the
// way a window manager would.
//
//   x11_probe find <title>              prints "<width> <height>" once the window exists
//   x11_probe grab <title> <file.ppm>   writes the window's pixels as a binary PPM
//   x11_probe close <title>             sends WM_DELETE_WINDOW
//   x11_probe compare <a.ppm> <b.ppm>   prints the share of pixels that differ

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include <cstdlib>

namespace {

// Searches depth first, testing a window before its children, and needs the whole title to match.
// The recursion returns 0, which is no valid window ID, both when nothing matches and when
// XQueryTree fails for a window.
Window find_by_title(Display* d, Window w, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(d, w, &name) != 0 && name != nullptr) {
    bool match = title == name;
    XFree(name);
    if (match) return w;
  }
  Window root, parent;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count) == 0) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && found == 0; ++i) found = find_by_title(d, children[i], title);
  // Xlib allocates the child list, so it is freed here whether or not the search succeeded; a
  // window without children leaves the pointer null.
  if (children != nullptr) XFree(children);
  return found;
}

// Polls the whole window tree every 100 ms, so the probe can be started before the program has
// opened its window. Returns 0 once the time is up; the steady clock keeps the wait right if the
// system time is changed.
Window wait_for_window(Display* d, const std::string& title, int seconds) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    Window w = find_by_title(d, DefaultRootWindow(d), title);
    if (w != 0) return w;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

int grab(Display* d, Window w, const char* path) {
  XWindowAttributes a;
  XGetWindowAttributes(d, w, &a);
  XImage* img = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height), AllPlanes,
                          ZPixmap);
  if (img == nullptr) return 3;
  FILE* f = std::fopen(path, "wb");
  if (f == nullptr) return 4;
  std::fprintf(f, "P6\n%d %d\n255\n", a.width, a.height);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      // The shifts fit a visual with 8 bits a channel and red in the high byte: a pixel of
      // 0x336699 is written as the bytes 0x33, 0x66, 0x99.
      unsigned long p = XGetPixel(img, x, y);
      unsigned char rgb[3] = {static_cast<unsigned char>((p & img->red_mask) >> 16),
                              static_cast<unsigned char>((p & img->green_mask) >> 8),
                              static_cast<unsigned char>(p & img->blue_mask)};
      std::fwrite(rgb, 1, 3, f);
    }
  }
  std::fclose(f);
  XDestroyImage(img);
  return 0;
}

// Returns 0 once the request is sent, which does not mean that the window has closed; a caller has
// to watch for that itself.
int close_window(Display* d, Window w) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  // Format 32 makes the server read the data as longs, the member filled in below.
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window.
  XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  return 0;
}

bool read_ppm(const char* path, int& w, int& h, std::vector<unsigned char>& rgb) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return false;
  int max = 0;
  // The fgetc consumes the single whitespace byte after 255. A space at the end of the scan format
  // would also skip leading pixel bytes that happen to look like whitespace, such as 10 or 32.
  bool ok = std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && max == 255 && std::fgetc(f) != EOF;
  if (ok) {
    rgb.resize(static_cast<size_t>(w) * h * 3);
    ok = std::fread(rgb.data(), 1, rgb.size(), f) == rgb.size();
  }
  std::fclose(f);
  return ok;
}

// A pixel differs when a channel moved by more than 24 of 255.
int compare(const char* a, const char* b) {
  int wa, ha, wb, hb;
  std::vector<unsigned char> pa, pb;
  // An unreadable file and a difference in size both give status 3, so the loop below can index
  // both arrays alike.
  if (!read_ppm(a, wa, ha, pa) || !read_ppm(b, wb, hb, pb) || wa != wb || ha != hb) return 3;
  size_t differ = 0;
  for (size_t i = 0; i < pa.size(); i += 3) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(static_cast<int>(pa[i + c]) - static_cast<int>(pb[i + c])) > 24) {
        ++differ;
        // One channel is enough, so a pixel counts once. Channels of 100 and 124 still match; 100
        // and 125 do not.
        break;
      }
    }
  }
  std::printf("%.6f\n", static_cast<double>(differ) / (static_cast<double>(wa) * ha));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Handled before the display is opened, so two images can be compared without an X server.
  if (argc == 4 && std::string(argv[1]) == "compare") return compare(argv[2], argv[3]);
  if (argc < 3) {
    std::fprintf(stderr, "usage: x11_probe find|grab|close <title> [file]\n");
    return 2;
  }
  Display* d = XOpenDisplay(nullptr);
  if (d == nullptr) {
    std::fprintf(stderr, "x11_probe: cannot open display\n");
    return 2;
  }
  std::string cmd = argv[1];
  Window w = wait_for_window(d, argv[2], 60);
  if (w == 0) {
    std::fprintf(stderr, "x11_probe: no window titled \"%s\"\n", argv[2]);
    return 1;
  }
  int rc = 0;
  if (cmd == "find") {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    std::printf("%d %d\n", a.width, a.height);
  } else if (cmd == "grab" && argc >= 4) {
    rc = grab(d, w, argv[3]);
  } else if (cmd == "close") {
    rc = close_window(d, w);
  } else {
    rc = 2;
  }
  XCloseDisplay(d);
  return rc;
}
