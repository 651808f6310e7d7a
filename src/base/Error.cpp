/*
 * Builds failures that carry a file name and a system reason beside their text, and joins the
 * three for display; any other std::exception shows just its what() text.
 */
#include "base/Error.h"

#include <cstring>
#include <utility>

Error::Error(const std::string& text, std::string f, std::string r)
    : std::runtime_error(text), file(std::move(f)), reason(std::move(r)) {}

Error::~Error() = default;

std::string Error::ReasonOf(int osError) { return std::strerror(osError); }

std::string Describe(const std::exception& failure) {
  std::string text = failure.what();
  if (const Error* e = dynamic_cast<const Error*>(&failure)) {
    if (!e->File().empty()) text = e->File() + ": " + text;
    if (!e->Reason().empty()) text += " (" + e->Reason() + ")";
  }
  return text;
}
