// zephkit daw: look into ".daw" wavelet videos, decode a frame into a PNG file, and make
// videos from pictures.
#include <FreeImage.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Commands.h"
#include "FileUtil.h"
#include "resources/PictureFile.h"
#include "wavelet/Daw.h"
#include "wavelet/Encoder.h"
#include "wavelet/Wavelet.h"

namespace {

// One text serves all three actions: each CommandLine below is given it, and DawCommand passes it
// to AnswersHelp. An option added to a Value call, or a changed default, has to be described here
// too.
const char kUsage[] =
    "usage: zephkit daw info FILE\n"
    "       zephkit daw decode FILE --frame N -o OUT.png|OUT.jpg|-\n"
    "       zephkit daw encode -o OUT.daw [--keep FRACTION] [--tag TEXT] FRAME.png ...\n"
    "\n"
    "info    prints tab-separated lines: 'tag', 'frames', 'width' and 'height' with the header's\n"
    "        values, then one 'frame' line per frame: its index and the compressed sizes of its\n"
    "        blue, green and red channels in bytes.\n"
    "decode  writes frame N (from 0) as the player shows it into a PNG or JPEG file, as the\n"
    "        extension says (\"-o -\": PNG on standard output), top row first as any picture\n"
    "        viewer shows it. Nothing is written when the video or frame is bad.\n"
    "encode  makes a video of the pictures, one frame each, in the order given. They must all\n"
    "        have the same size, both sides powers of two. Per channel the D4 wavelet transform\n"
    "        runs over the rows, then the columns; FRACTION (0 to 1, default 1) of the\n"
    "        coefficients are kept, the smallest are set to zero; each channel is compressed\n"
    "        with LZO1X-999. With every coefficient kept, decoding gives the pictures back\n"
    "        within one step of each channel value. TEXT is the four-character tag (default\n"
    "        'DAW0'; shorter is padded with spaces).\n";

using BitmapPtr = std::unique_ptr<FIBITMAP, decltype(&FreeImage_Unload)>;

int Info(const Args& args) {
  std::vector<std::string> files;
  CommandLine line("zephkit", "daw info", kUsage);
  line.Positionals(&files);
  // False from Parse ends the command with status 0 before the checks below, so a missing FILE is
  // no error then.
  if (!line.Parse(args)) return 0;
  if (files.size() > 1) throw UsageError("daw info", "more than one video given");
  if (files.empty()) throw UsageError("daw info", "no video given");
  const std::string& file = files[0];
  const DawVideo video = LoadDAW(file.c_str());
  std::printf("tag\t%s\nframes\t%u\nwidth\t%u\nheight\t%u\n", video.tag, video.frameCount, video.width, video.height);
  // Runs over the frames held, not over the header's count. Indexes start at 0, the numbering
  // --frame takes: a video of 24 frames ends with index 23.
  for (std::size_t i = 0; i < video.frames.size(); ++i) {
    const DawFrame& f = video.frames[i];
    std::printf("frame\t%zu\t%zu\t%zu\t%zu\n", i, f.channels[0].size(), f.channels[1].size(), f.channels[2].size());
  }
  return 0;  // main sees that everything printed reached standard output
}

// Checks the command line before loading the video, then takes the frame through the decoder into
// a 32-bit bitmap and saves a 24-bit copy of it. Saving comes last, so an error in an earlier step
// leaves the output file untouched.
int Decode(const Args& args) {
  std::string output, frameText;
  std::vector<std::string> files;
  CommandLine line("zephkit", "daw decode", kUsage);
  line.Value("--frame", &frameText).Value("-o", &output).Positionals(&files);
  if (!line.Parse(args)) return 0;
  if (files.size() > 1) throw UsageError("daw decode", "more than one video given");
  if (files.empty()) throw UsageError("daw decode", "no video given");
  const std::string& file = files[0];
  if (output.empty()) throw UsageError("daw decode", "no output given (-o OUT.png)");
  const FREE_IMAGE_FORMAT format = output == "-" ? FIF_PNG : PictureFormatOf(output);
  if (format == FIF_UNKNOWN)
    throw UsageError("daw decode", "-o wants a .png or .jpg file (or - for standard output), not \"" + output + "\"");
  char* end = nullptr;
  // With empty text strtoull is skipped and end stays null, which is why the test below asks for
  // empty text before it reads *end. "12x" stops at the x and is refused. The leading minus needs
  // its own test because strtoull accepts it and wraps: "-1" would become the largest value.
  const unsigned long long frame = frameText.empty() ? 0 : std::strtoull(frameText.c_str(), &end, 10);
  if (frameText.empty() || *end != '\0' || frameText[0] == '-')
    throw UsageError("daw decode", "--frame needs a frame number (0, 1, ...)");

  const DawVideo video = LoadDAW(file.c_str());
  // Compares with the frames held, so the index used below is in range: with 24 frames, 23 passes
  // and 24 is refused. A number too large for strtoull comes back as the largest value and is
  // refused here too.
  if (frame >= video.frames.size())
    throw Error("daw decode: no frame " + frameText + " (the video has " + std::to_string(video.frames.size()) +
                (video.frames.size() == 1 ? " frame)" : " frames)"));
  Wavelet decoder(video.width, video.height);
  decoder.SetConsole(nullptr);  // standard output holds only what the tool reports
  // The decoder carries the frame from call to call, so the order is fixed: unpack the
  // coefficients, turn them back into pixel values, then copy those into the bitmap.
  decoder.DecompressFrame(video.frames[frame]);
  decoder.InverseTransform();
  BitmapPtr image(FreeImage_Allocate(static_cast<int>(video.width), static_cast<int>(video.height), 32),
                  FreeImage_Unload);
  decoder.ToBitmap(image.get());
  // The picture's first scan line is its bottom row, as in the video: PNG writes it top first.
  BitmapPtr rgb(FreeImage_ConvertTo24Bits(image.get()), FreeImage_Unload);
  if (!rgb) throw Error("daw decode: cannot make the picture");
  // The quality flag has a meaning for JPEG only; PNG gets 0, the default flags.
  SavePicture(output, rgb.get(), format, format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0);
  return 0;
}

// A picture file as 32-bit BGRA, or an error naming it.
BitmapPtr LoadPicture(const std::string& path) {
  // The file's signature decides and the extension is only the fallback, so a PNG picture named
  // .jpg is still read as PNG.
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path.c_str(), 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path.c_str());
  // An unknown format and a failed load both end as null, so one check covers them. The unique_ptr
  // does not call its deleter on null.
  BitmapPtr picture(format == FIF_UNKNOWN ? nullptr : FreeImage_Load(format, path.c_str(), 0), FreeImage_Unload);
  if (!picture) throw Error("daw encode: cannot read the picture " + path);
  // The conversion returns a new bitmap even when the picture already has 32 bits, so each of the
  // two pointers frees its own.
  BitmapPtr bgra(FreeImage_ConvertTo32Bits(picture.get()), FreeImage_Unload);
  if (!bgra) throw Error("daw encode: cannot convert the picture " + path);
  return bgra;
}

// Builds the whole video in memory and writes it at the end, so a picture that is unreadable or of
// the wrong size, even the last one, leaves no partial output.
int Encode(const Args& args) {
  std::string output, tag = "DAW0", keepText;
  bool haveKeep = false;
  std::vector<std::string> pictures;
  CommandLine line("zephkit", "daw encode", kUsage);
  line.Value("-o", &output).Value("--tag", &tag).Value("--keep", &keepText, &haveKeep).Positionals(&pictures);
  if (!line.Parse(args)) return 0;
  if (tag.size() > 4) throw UsageError("daw encode", "the tag has at most four characters");
  double keep = 1.0;
  if (haveKeep) {
    char* end = nullptr;
    keep = std::strtod(keepText.c_str(), &end);
    // The range test is negated as a whole so that "nan", which strtod accepts, is refused as
    // well: every comparison with it is false.
    if (keepText.empty() || *end != '\0' || !(keep > 0.0 && keep <= 1.0))
      throw UsageError("daw encode", "--keep needs a fraction above 0, at most 1");
  }
  if (output.empty()) throw UsageError("daw encode", "no output given (-o OUT.daw)");
  if (pictures.empty()) throw UsageError("daw encode", "no pictures given");

  DawVideo video;
  // Spaces go in first and the tag then overwrites the front, so "AB" is stored as "AB" and two
  // spaces. The length check above keeps the copy within these four bytes.
  std::memset(video.tag, ' ', 4);
  std::memcpy(video.tag, tag.data(), tag.size());
  for (const std::string& path : pictures) {
    const BitmapPtr picture = LoadPicture(path);
    const std::uint32_t w = FreeImage_GetWidth(picture.get()), h = FreeImage_GetHeight(picture.get());
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    // The first picture sets the video's size. Later ones must equal it, so the power-of-two and
    // pixel limits are tested only once.
    if (video.frames.empty()) {
      if (!wavelet::IsPowerOfTwo(w) || !wavelet::IsPowerOfTwo(h))
        throw Error("daw encode: " + path + " is " + size + "; both sides must be powers of two");
      // The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the
      // limit.
      if (static_cast<std::uint64_t>(w) * h > daw::kMaxPixels) throw Error("daw encode: " + path + " is too large");
      video.width = w;
      video.height = h;
    } else if (w != video.width || h != video.height) {
      throw Error("daw encode: " + path + " is " + size + "; every picture must be " + std::to_string(video.width) +
                  "x" + std::to_string(video.height) + " like the first");
    }
    // FreeImage rows are padded, so the pitch goes along with the width. The picture is freed at
    // the end of each turn, which keeps one uncompressed picture in memory at a time.
    video.frames.push_back(
        wavelet::EncodeFrame(FreeImage_GetBits(picture.get()), FreeImage_GetPitch(picture.get()), w, h, keep));
  }
  video.frameCount = static_cast<std::uint32_t>(video.frames.size());
  const std::vector<std::uint8_t> bytes = WriteDAW(video);
  WriteFileSafely(output, bytes.data(), bytes.size());
  return 0;
}

}  // namespace

int DawCommand(const Args& args) {
  if (args.empty()) throw UsageError("daw", "no action given: info, decode or encode");
  const std::string& action = args[0];
  if (AnswersHelp(action, kUsage)) return 0;
  // Drops the action's name. "daw info" alone leaves an empty list, which Info reports as a
  // missing video.
  const Args rest(args.begin() + 1, args.end());
  if (action == "info") return Info(rest);
  if (action == "decode") return Decode(rest);
  if (action == "encode") return Encode(rest);
  throw UsageError("daw", "unknown action \"" + action + "\"");
}
