// The one failure type of the engine.
//
// Every failure is a constant message text that begins with the raising component's name
// ("Timeline: Invalid block index."). It is thrown as an Error and caught only at the entry
// point, which shows it in the "Error message" box. A few texts are formatted (a pack name,
// a file name), so the text is owned by the exception rather than pointing at a constant.
#pragma once

#include <stdexcept>
#include <string>

class Error : public std::runtime_error {
 public:
  explicit Error(const char* text) : std::runtime_error(text) {}
  explicit Error(const std::string& text) : std::runtime_error(text) {}
  ~Error() override;  // defined in one place, so the type's identity is too
};
