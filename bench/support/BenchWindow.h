// An 800 x 600 window with a current GL context, made through the platform layer, for the
// benchmarks that time whole frames. Without an X display (DISPLAY unset) or when the window
// cannot be made, ok stays false and the benchmark reports an error.
#pragma once

#include <string>

#include "platform/Platform.h"

namespace zephbench {

struct BenchWindow {
  // name: the window title; the window class is "zephbench" + name + the process id.
  explicit BenchWindow(const std::string& name);
  ~BenchWindow();
  BenchWindow(const BenchWindow&) = delete;
  BenchWindow& operator=(const BenchWindow&) = delete;

  std::string cls;
  HWND hwnd = nullptr;
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  bool ok = false;
};

}  // namespace zephbench
