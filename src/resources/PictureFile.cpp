/*
 * Encodes a bitmap to a byte vector and hands that to the file writer; the format is the caller's
 * argument, which the extension lookup can supply.
 */
#include "resources/PictureFile.h"

#include <cctype>
#include <memory>

#include "base/Error.h"
#include "platform/SafeWriter.h"

std::vector<std::uint8_t> EncodePicture(FIBITMAP* picture, FREE_IMAGE_FORMAT format, int flags) {
  std::unique_ptr<FIMEMORY, decltype(&FreeImage_CloseMemory)> memory(FreeImage_OpenMemory(), FreeImage_CloseMemory);
  BYTE* bytes = nullptr;
  DWORD size = 0;
  if (!picture || !memory || !FreeImage_SaveToMemory(format, picture, memory.get(), flags) ||
      !FreeImage_AcquireMemory(memory.get(), &bytes, &size) || !bytes)
    throw Error("PictureFile: Cannot encode the picture.");
  // The acquired buffer belongs to the memory stream, which closes on return, so the bytes are
  // copied out.
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

void SavePicture(const std::string& path, FIBITMAP* picture, FREE_IMAGE_FORMAT format, int flags) {
  // Encoding comes first, so if it raises, nothing has been written to the path.
  const std::vector<std::uint8_t> bytes = EncodePicture(picture, format, flags);
  WriteFileSafely(path, bytes.data(), bytes.size());
}

FREE_IMAGE_FORMAT PictureFormatOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "a.b/c" has its dot at 1, its slash at 3.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return FIF_UNKNOWN;
  std::string ext = path.substr(dot + 1);
  // Without the unsigned cast, a negative char would be undefined behaviour in tolower.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == "png") return FIF_PNG;
  if (ext == "jpg" || ext == "jpeg") return FIF_JPEG;
  return FIF_UNKNOWN;
}
