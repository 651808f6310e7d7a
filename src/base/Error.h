// The one failure type of the engine.
//
// Every failure is a constant message text that begins with the raising component's name
// ("Timeline: Invalid block index."). It is thrown as an Error and caught only at the entry
// point, which shows it in the "Error message" box. A few texts are formatted (a pack name,
// a file name), so the text is owned by the exception rather than pointing at a constant.
//
// A failure that concerns a file may also carry the file's name and the operating system's
// reason ("Permission denied"). The text itself stays the component's own, word for word; the
// edge of a program puts the two around it with Describe.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

class Error : public std::runtime_error {
 public:
  explicit Error(const char* text) : std::runtime_error(text) {}
  explicit Error(const std::string& text) : std::runtime_error(text) {}
  // The failure `text` concerning `file`, with the system's `reason` ("" when there is none).
  Error(const std::string& text, std::string file, std::string reason);
  ~Error() override;  // defined in one place, so the type's identity is too

  const std::string& File() const { return file; }
  const std::string& Reason() const { return reason; }

  // The system's text for an errno value ("No such file or directory").
  static std::string ReasonOf(int osError);

 private:
  std::string file, reason;
};

// What the edge of a program shows for a failure: "<file>: <text> (<reason>)", the file and the
// reason only where the failure carries them.
std::string Describe(const std::exception& failure);
