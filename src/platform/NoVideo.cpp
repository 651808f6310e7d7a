// The video layer of a program that writes no video files: the presentation player, which
// never renders an AVI, so it neither links nor loads FFmpeg's libraries at start-up. Linked in
// place of VideoWriter.cpp and VideoEncoders.cpp (see CMakeLists.txt): a writer never opens,
// there are no encoders to list.
#include <string>
#include <vector>

#include "platform/VideoEncoders.h"
#include "platform/VideoWriter.h"

struct VideoWriter::State {};

namespace {

const std::string kNone;

}  // namespace

VideoWriter::VideoWriter(std::unique_ptr<State> s) : state(std::move(s)) {}
VideoWriter::~VideoWriter() = default;

std::unique_ptr<VideoWriter> VideoWriter::Open(const VideoWriterSettings& settings, std::string* error) {
  if (error) *error = "VideoWriter: " + settings.path + ": this program writes no video files";
  return nullptr;
}

bool VideoWriter::WriteFrame(const std::uint8_t*, int, bool, std::string*) { return false; }
bool VideoWriter::WriteAudio(const std::int16_t*, std::size_t, std::string*) { return false; }
bool VideoWriter::Finish(std::string*) { return false; }
std::string VideoWriter::DefaultVideoCodec(const std::string&, const std::string&) { return ""; }
std::int64_t VideoWriter::FramesWritten() const { return 0; }
std::int64_t VideoWriter::AudioFramesWritten() const { return 0; }
const std::string& VideoWriter::VideoCodecName() const { return kNone; }
const std::string& VideoWriter::AudioCodecName() const { return kNone; }
const std::string& VideoWriter::PartialPath() const { return kNone; }

std::vector<VideoEncoderInfo> ListVideoEncoders(std::size_t) { return {}; }
std::string FourccLabel(std::uint32_t) { return "''\n"; }
