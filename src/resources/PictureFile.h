// Pictures written to files: encoded in memory by FreeImage, then written through the safe
// writer (platform/SafeWriter.h), so a failed write is seen and never leaves half a picture in
// place of the old one.
#pragma once

#include <FreeImage.h>

#include <cstdint>
#include <string>
#include <vector>

// The picture encoded as `format` with FreeImage's save flags; raises "PictureFile: Cannot
// encode the picture." when FreeImage cannot.
std::vector<std::uint8_t> EncodePicture(FIBITMAP* picture, FREE_IMAGE_FORMAT format, int flags);
// Encodes the picture and writes it to `path` ("-": standard output); raises Error.
void SavePicture(const std::string& path, FIBITMAP* picture, FREE_IMAGE_FORMAT format, int flags);
// FIF_PNG for a name ending in ".png", FIF_JPEG for ".jpg" or ".jpeg" (any letter case),
// FIF_UNKNOWN for any other.
FREE_IMAGE_FORMAT PictureFormatOf(const std::string& path);
