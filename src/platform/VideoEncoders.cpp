#include "platform/VideoEncoders.h"
#include "platform/Libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cctype>
#include <cstring>
#include <set>

namespace {

bool IsHardwareFormat(AVPixelFormat f) {
  const AVPixFmtDescriptor* d = Av().av_pix_fmt_desc_get(f);
  return !d || (d->flags & AV_PIX_FMT_FLAG_HWACCEL);
}

// The picture format the writer gives the encoder: plain 4:2:0 for lossy encoders that take it,
// else the format closest to BGR24; AV_PIX_FMT_NONE when swscale cannot make any it takes.
AVPixelFormat PictureFormat(const AVCodec* codec) {
  const AVPixelFormat* list = codec->pix_fmts;
  if (!list) return AV_PIX_FMT_NONE;
  const AVCodecDescriptor* desc = Av().avcodec_descriptor_get(codec->id);
  const bool lossless = desc && (desc->props & AV_CODEC_PROP_LOSSLESS) && !(desc->props & AV_CODEC_PROP_LOSSY);
  if (!lossless)
    for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
      if (*p == AV_PIX_FMT_YUV420P) return *p;
  int loss = 0;
  const AVPixelFormat best = Av().avcodec_find_best_pix_fmt_of_list(list, AV_PIX_FMT_BGR24, 0, &loss);
  if (best == AV_PIX_FMT_NONE || IsHardwareFormat(best) || !Av().sws_isSupportedOutput(best)) return AV_PIX_FMT_NONE;
  return best;
}

bool HasPrivateOption(const AVCodec* codec, const char* name) {
  if (!codec->priv_class) return false;
  const AVClass* cls = codec->priv_class;
  return Av().av_opt_find(&cls, name, nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

bool IsWrapper(const AVCodec* codec) { return std::strncmp(codec->name, "lib", 3) == 0; }

// Writes one frame with the encoder into an AVI file in memory: encoders that need a device, a
// licence switch, a format this build lacks or an "experimental" compliance level (AMV at a
// height that is no multiple of 16) fail here rather than at the first frame of a render. The
// sides are even but no multiple of 4, as a scope's may be: encoders that want multiples of 8
// or 16 are no use for arbitrary window sizes.
bool WritesHere(const AVCodec* codec, AVPixelFormat format, const AVOutputFormat* avi) {
  constexpr int kWidth = 66, kHeight = 50;
  AVFormatContext* file = nullptr;
  AVCodecContext* c = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  bool ok = false;
  do {
    if (Av().avformat_alloc_output_context2(&file, avi, nullptr, nullptr) < 0 || !file) break;
    if (Av().avio_open_dyn_buf(&file->pb) < 0) break;
    AVStream* stream = Av().avformat_new_stream(file, nullptr);
    c = Av().avcodec_alloc_context3(codec);
    frame = Av().av_frame_alloc();
    packet = Av().av_packet_alloc();
    if (!stream || !c || !frame || !packet) break;
    c->width = kWidth;
    c->height = kHeight;
    c->pix_fmt = format;
    c->time_base = AVRational{1, 24};
    c->framerate = AVRational{24, 1};
    c->gop_size = 300;
    c->thread_count = 1;
    if (avi->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    stream->time_base = c->time_base;
    if (Av().avcodec_open2(c, codec, nullptr) < 0) break;
    if (Av().avcodec_parameters_from_context(stream->codecpar, c) < 0) break;
    if (Av().avformat_write_header(file, nullptr) < 0) break;
    frame->format = format;
    frame->width = kWidth;
    frame->height = kHeight;
    if (Av().av_frame_get_buffer(frame, 0) < 0) break;
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
      std::memset(frame->buf[plane]->data, 0x80, frame->buf[plane]->size);
    frame->pts = 0;
    bool failed = false;
    int packets = 0;
    for (AVFrame* send : {frame, static_cast<AVFrame*>(nullptr)}) {
      if (Av().avcodec_send_frame(c, send) < 0) {
        failed = true;
        break;
      }
      for (;;) {
        const int ret = Av().avcodec_receive_packet(c, packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) break;
        if (ret < 0) {
          failed = true;
          break;
        }
        Av().av_packet_rescale_ts(packet, c->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = Av().av_interleaved_write_frame(file, packet);
        Av().av_packet_unref(packet);
        if (written < 0) {
          failed = true;
          break;
        }
        ++packets;
      }
      if (failed) break;
    }
    if (failed || packets == 0) break;
    ok = Av().av_write_trailer(file) >= 0;
  } while (false);
  if (file && file->pb) {
    std::uint8_t* bytes = nullptr;
    Av().avio_close_dyn_buf(file->pb, &bytes);
    Av().av_free(bytes);
    file->pb = nullptr;
  }
  Av().av_packet_free(&packet);
  Av().av_frame_free(&frame);
  Av().avcodec_free_context(&c);
  Av().avformat_free_context(file);
  return ok;
}

void Describe(const AVCodec* codec, VideoEncoderInfo& info) {
  const AVCodecDescriptor* desc = Av().avcodec_descriptor_get(codec->id);
  const int props = desc ? desc->props : 0;
  const bool intraOnly = (props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  const bool lossless = (props & AV_CODEC_PROP_LOSSLESS) && !(props & AV_CODEC_PROP_LOSSY);
  std::vector<std::string>& caps = info.capabilities;
  if (intraOnly) caps.push_back("Intra-only: every frame is a key frame");
  if (props & AV_CODEC_PROP_LOSSLESS) caps.push_back(lossless ? "Lossless" : "Lossless mode available");
  if (props & AV_CODEC_PROP_LOSSY) caps.push_back("Lossy");
  if (props & AV_CODEC_PROP_REORDER) caps.push_back("Reorders frames (B-frames)");
  if (codec->capabilities & AV_CODEC_CAP_DELAY) caps.push_back("Delays output (buffered frames)");
  if (codec->capabilities & (AV_CODEC_CAP_FRAME_THREADS | AV_CODEC_CAP_SLICE_THREADS | AV_CODEC_CAP_OTHER_THREADS))
    caps.push_back("Multi-threaded");

  AVCodecContext* c = Av().avcodec_alloc_context3(codec);  // the encoder's own defaults
  const int gop = c ? c->gop_size : -1;
  info.defaultBitRate = c ? c->bit_rate : 0;
  Av().avcodec_free_context(&c);
  info.defaultKeyInterval = intraOnly ? 1 : (gop > 0 ? gop : -1);

  if (std::strcmp(codec->name, "libx264") == 0) {
    // The writer drives x264's constant rate factor.
    info.qualityMin = 0;
    info.qualityMax = 51;
    info.defaultQuality = 23;
    caps.push_back("Quality: constant rate factor 0-51");
  } else if (!lossless && (HasPrivateOption(codec, "mpv_flags") || std::strcmp(codec->name, "libxvid") == 0 ||
                           std::strcmp(codec->name, "libtheora") == 0)) {
    info.qualityMin = 1;
    info.qualityMax = 31;
    caps.push_back("Quality: quantiser scale 1-31");
  }
  info.usesBitRate = !lossless;
  if (info.usesBitRate) caps.push_back("Bit rate target");
}

}  // namespace

std::vector<VideoEncoderInfo> ListVideoEncoders(std::size_t limit) {
  std::vector<VideoEncoderInfo> found;
  const AVOutputFormat* avi = Av().av_guess_format("avi", nullptr, nullptr);
  if (!avi || !avi->codec_tag) return found;
  // Encoders that cannot open print why; that is no news to the user of a list.
  const int level = Av().av_log_get_level();
  Av().av_log_set_level(AV_LOG_QUIET);
  std::set<std::string> seen;
  void* it = nullptr;
  while (const AVCodec* codec = Av().av_codec_iterate(&it)) {
    if (found.size() >= limit) break;
    if (!Av().av_codec_is_encoder(codec) || codec->type != AVMEDIA_TYPE_VIDEO) continue;
    if (codec->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE)) continue;
    if (Av().avcodec_get_hw_config(codec, 0)) continue;  // needs a device
    // SVT-AV1 writes its banner and errors to standard error past av_log, and its test opening
    // on a small picture has been seen to hang; libaom and rav1e offer AV1 as well.
    if (std::strcmp(codec->name, "libsvtav1") == 0) continue;
    // Theora keeps its set-up in three header packets that an AVI file has no place for: a
    // player reads one frame fewer than were written.
    if (std::strcmp(codec->name, "libtheora") == 0) continue;
    if (Av().avformat_query_codec(avi, codec->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    const unsigned tag = Av().av_codec_get_tag(avi->codec_tag, codec->id);
    if (tag == 0) continue;
    const std::string description = codec->long_name ? codec->long_name : codec->name;
    if (seen.count(description)) continue;
    const AVPixelFormat format = PictureFormat(codec);
    if (format == AV_PIX_FMT_NONE || !WritesHere(codec, format, avi)) continue;
    seen.insert(description);
    VideoEncoderInfo info;
    info.name = codec->name;
    info.description = description;
    info.fourcc = tag;
    info.library = IsWrapper(codec) ? std::string("libavcodec / ") + codec->name : "libavcodec";
    Describe(codec, info);
    found.push_back(std::move(info));
  }
  Av().av_log_set_level(level);
  // Sorted as a list box sorts: letter case does not count.
  std::sort(found.begin(), found.end(), [](const VideoEncoderInfo& a, const VideoEncoderInfo& b) {
    return std::lexicographical_compare(a.description.begin(), a.description.end(), b.description.begin(),
                                        b.description.end(), [](char x, char y) {
                                          return std::tolower(static_cast<unsigned char>(x)) <
                                                 std::tolower(static_cast<unsigned char>(y));
                                        });
  });
  return found;
}

std::string FourccLabel(std::uint32_t fourcc) {
  std::string text = "'";
  for (int i = 0; i < 4; ++i) {
    const unsigned ch = (fourcc >> (8 * i)) & 0xFFu;
    char c = ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    text += c;
  }
  return text + "'\n";
}
