// Helpers for the tests that need an X display: skipping without one, running xdotool.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

inline bool HaveDisplay() {
  const char* d = std::getenv("DISPLAY");
  return d && *d;
}

inline bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

// Runs a shell command and returns what it printed on standard output.
inline std::string Capture(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buf[256];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The X id of the visible window titled exactly `title`, waiting up to ~10 s for it; empty
// when there is none. xdotool gives up when a window vanishes while it walks the window tree
// (the X error ends it), so the search is repeated rather than left to wait by itself; and it
// cannot read names stored as UTF-8 WM_NAME (SDL's message boxes), which xwininfo can.
inline std::string FindXWindow(const std::string& title) {
  const std::string byXdotool = "xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -n 1";
  const std::string byTree = "for w in $(xwininfo -root -tree 2>/dev/null | grep -F '\"" + title +
                             "\":' | awk '{print $1}'); do xwininfo -id $w 2>/dev/null | grep -q IsViewable && "
                             "echo $w && break; done";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::string id = Capture(byXdotool);
    if (id.empty()) id = Capture(byTree);
    if (!id.empty()) return id;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::string();
}

// Gives window `id` the keyboard focus and types `keys` (xdotool key names) into it as real
// key presses. Test programs may run at the same time on one display; the lock keeps one
// program's focus change and key presses from interleaving with another's.
inline int TypeInto(const std::string& id, const std::string& keys, const std::string& delayMs = "40") {
  return std::system(("flock -w 60 /tmp/zephkit-xkeys.lock xdotool windowfocus --sync " + id + " key --delay " +
                      delayMs + " " + keys)
                         .c_str());
}

#define SKIP_WITHOUT_DISPLAY()                                               \
  do {                                                                       \
    if (!HaveDisplay()) GTEST_SKIP() << "no X display (DISPLAY is not set)"; \
  } while (0)

#define SKIP_WITHOUT_XDOTOOL()                                     \
  do {                                                             \
    SKIP_WITHOUT_DISPLAY();                                        \
    if (!HaveXdotool()) GTEST_SKIP() << "xdotool is not installed"; \
  } while (0)
