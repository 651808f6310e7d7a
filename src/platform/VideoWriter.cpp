// Video files through libavformat/libavcodec: see VideoWriter.h.
#include "platform/VideoWriter.h"
#include "platform/Libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Error.h"
#include "platform/SafeWriter.h"

namespace {

// Turns a libav error code into text. The buffer starts zeroed and has the size libav asks for, so
// the result is a terminated string in any case.
std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  Av().av_strerror(code, text, sizeof text);
  return text;
}

// libavformat writes through these into the safe writer (a temporary file, or a FIFO, a device
// or standard output in place).
int WritePacket(void* opaque, std::uint8_t* data, int size) {
  // TryWrite gives 0 or an errno value. libavformat wants a negative code for failure and the byte
  // count for success, so a zero result reports the whole `size` as written.
  const int e = static_cast<SafeWriter*>(opaque)->TryWrite(data, static_cast<std::size_t>(size));
  return e ? AVERROR(e) : size;
}

// Moves the writer for a muxer that goes back to patch what it wrote. AVSEEK_FORCE is a libav flag
// and is masked off, so the writer sees a plain SEEK_SET, SEEK_CUR or SEEK_END.
std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
  if (whence & AVSEEK_SIZE) return AVERROR(ENOSYS);  // the muxers ask, and do without
  const std::int64_t at = static_cast<SafeWriter*>(opaque)->TrySeek(offset, whence & ~AVSEEK_FORCE);
  // A negative position is a negated errno: it is made positive again so that AVERROR can build
  // the libav code from it.
  return at < 0 ? AVERROR(static_cast<int>(-at)) : at;
}

// "<text> (<reason>)" of a writer's failure, for the messages below.
std::string WriterFailure(const Error& e) {
  // The brackets are left out when the error carries no reason.
  return std::string(e.what()) + (e.Reason().empty() ? "" : " (" + e.Reason() + ")");
}

bool HasName(const AVOutputFormat* format, const char* name) {
  // Short names may be lists ("mov,mp4,m4a,3gp,3g2,mj2", "matroska").
  const std::string names = std::string(",") + format->name + ",";
  // Commas around both the list and the name make this a whole-word match: "mp4" is found in
  // ",mov,mp4,m4a,", while "mp" is not.
  return names.find(std::string(",") + name + ",") != std::string::npos;
}

// Picks the encoder when the settings name none. The result is null when the container has no
// video codec or this libavcodec has no encoder for it, so callers check it.
const AVCodec* DefaultVideoEncoder(const AVOutputFormat* format) {
  if (HasName(format, "avi")) return Av().avcodec_find_encoder_by_name("mpeg4");
  if (HasName(format, "matroska") || HasName(format, "mp4") || HasName(format, "mov")) {
    // libx264 is an optional part of libavcodec, hence the second choice; mpeg4 is built into the
    // library itself.
    if (const AVCodec* x264 = Av().avcodec_find_encoder_by_name("libx264")) return x264;
    return Av().avcodec_find_encoder_by_name("mpeg4");
  }
  return format->video_codec != AV_CODEC_ID_NONE ? Av().avcodec_find_encoder(format->video_codec) : nullptr;
}

// Each list is in order of preference and ends with nullptr, which stops the search below.
const AVCodec* DefaultAudioEncoder(const AVOutputFormat* format) {
  const char* const* names = nullptr;
  static const char* const kAvi[] = {"pcm_s16le", nullptr};
  static const char* const kMatroska[] = {"flac", "libvorbis", "pcm_s16le", nullptr};
  static const char* const kMp4[] = {"aac", "libmp3lame", nullptr};
  if (HasName(format, "avi")) names = kAvi;
  else if (HasName(format, "matroska")) names = kMatroska;
  else if (HasName(format, "mp4") || HasName(format, "mov")) names = kMp4;
  // The first encoder present in this libavcodec wins. When a list yields nothing, control falls
  // through to the container's own default codec.
  if (names)
    for (; *names; ++names)
      if (const AVCodec* c = Av().avcodec_find_encoder_by_name(*names)) return c;
  return format->audio_codec != AV_CODEC_ID_NONE ? Av().avcodec_find_encoder(format->audio_codec) : nullptr;
}

// Lossless encoders keep the picture as it is (an RGB format where they have one); the others
// get plain 4:2:0 where they take it, which every player reads.
AVPixelFormat ChoosePixelFormat(const AVCodec* codec) {
  const AVPixelFormat* list = codec->pix_fmts;
  // An encoder may leave its list of formats null; 4:2:0 is then assumed, and avcodec_open2 has
  // the last word.
  if (!list) return AV_PIX_FMT_YUV420P;
  const AVCodecDescriptor* desc = Av().avcodec_descriptor_get(codec->id);
  // A codec that can work both ways, such as H.264, carries both flags and counts as lossy here,
  // so it gets 4:2:0.
  const bool lossless = desc && (desc->props & AV_CODEC_PROP_LOSSLESS) && !(desc->props & AV_CODEC_PROP_LOSSY);
  if (!lossless)
    for (const AVPixelFormat* p = list; *p != AV_PIX_FMT_NONE; ++p)
      if (*p == AV_PIX_FMT_YUV420P) return *p;
  int loss = 0;
  // Reached by lossless encoders and by lossy ones without plain 4:2:0. The format closest to the
  // BGR24 input is taken; the 0 says that the source has no alpha to keep.
  return Av().avcodec_find_best_pix_fmt_of_list(list, AV_PIX_FMT_BGR24, 0, &loss);
}

// Takes the first preferred format the encoder lists. The input is 16-bit, so S16 needs no
// conversion and S16P merely a split by channel. SendAudio must be able to fill each format named
// here: one added without a case there would be written as float.
AVSampleFormat ChooseSampleFormat(const AVCodec* codec) {
  static const AVSampleFormat kPreferred[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP,
                                              AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_S32,  AV_SAMPLE_FMT_S32P};
  // With no list from the encoder, the input's own format is tried.
  if (!codec->sample_fmts) return AV_SAMPLE_FMT_S16;
  for (AVSampleFormat want : kPreferred)
    for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p)
      if (*p == want) return want;
  // OpenAudio reports this as an error before any stream is made.
  return AV_SAMPLE_FMT_NONE;
}

}  // namespace

// Owns what one output file needs: encoders, muxer, output and reusable buffers. VideoWriter fills
// all of it, while JoinVideoFiles copies packets and leaves the encoders, scaler and frames null.
// Open can also fail half way, so the destructor has to cope with any of the pointers being null.
struct VideoWriter::State {
  VideoWriterSettings settings;
  // Where the bytes go while writing: the temporary file when the target is to be replaced,
  // otherwise the target itself.
  std::string partPath;
  std::string videoCodecName, audioCodecName;
  AVFormatContext* format = nullptr;
  std::unique_ptr<SafeWriter> out;  // removes its temporary file unless committed
  AVIOContext* io = nullptr;
  bool headerWritten = false;
  // Set once the output is committed. From then on WriteFrame and WriteAudio refuse, and Finish
  // returns true without doing anything.
  bool finished = false;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  // Both streams belong to `format` and go with it, so the destructor does not free them.
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwsContext* scaler = nullptr;
  // One picture reused for each video frame, with its buffer allocated in OpenVideo. `sound` gets
  // a new buffer for each SendAudio instead, as its length can change.
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVPacket* packet = nullptr;
  // Also the timestamp of the next picture, since the encoder's time base is one frame.
  std::int64_t framesWritten = 0;
  std::int64_t audioIn = 0;    // sample frames given to WriteAudio
  std::int64_t audioPts = 0;   // sample frames sent to the encoder
  std::vector<std::int16_t> pending;  // interleaved samples not yet a whole encoder frame

  // Without a Commit this drops the output. The order matters: the muxer goes first, then the I/O
  // context, and the writer last, because the context holds a raw pointer to it.
  ~State() {
    Av().sws_freeContext(scaler);
    Av().av_frame_free(&picture);
    Av().av_frame_free(&sound);
    Av().av_packet_free(&packet);
    Av().avcodec_free_context(&video);
    Av().avcodec_free_context(&audio);
    if (format) {
      // The I/O context is not the muxer's to release, so it is detached here and freed below.
      format->pb = nullptr;
      Av().avformat_free_context(format);
    }
    if (io) {
      // The buffer is freed through the context and not through the pointer first given to it,
      // because libavformat may have replaced it in the meantime.
      Av().av_freep(&io->buffer);
      Av().avio_context_free(&io);
    }
    out.reset();
  }

  // Builds the message and returns false, so that callers can write `return Fail(...)`. A negative
  // code adds libav's reason; 0 is for failures that have none. `error` may be null.
  bool Fail(const std::string& step, int code, std::string* error) const {
    if (error) *error = "VideoWriter: " + settings.path + ": " + step + (code < 0 ? ": " + AvError(code) : "");
    return false;
  }

  // Sends one frame (nullptr: flush) and writes every packet the encoder gives back.
  bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, const char* what, std::string* error) {
    // The loop below empties the encoder after each frame, which is what lets the next send be
    // accepted. After a nullptr the encoder takes no more frames.
    int ret = Av().avcodec_send_frame(codec, frame);
    if (ret < 0) return Fail(std::string("encoding ") + what, ret, error);
    for (;;) {
      ret = Av().avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants another frame first, EOF that a flush is complete. Encoders
      // may hold frames back, so one call can write no packet or several.
      if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return true;
      if (ret < 0) return Fail(std::string("encoding ") + what, ret, error);
      // The muxer may change the stream's time base while writing the header, so it is read here
      // for each packet. At 25 fps with a stream in milliseconds, frame 3 becomes 120.
      Av().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      ret = Av().av_interleaved_write_frame(format, packet);
      // The muxer has taken over the packet's data by now; this leaves the shared packet blank for
      // the next round, after a failure too.
      Av().av_packet_unref(packet);
      if (ret < 0) return Fail(std::string("writing ") + what, ret, error);
    }
  }

  // Needs `format` to be allocated and must run before the header is written, since that fixes the
  // streams. On failure, whatever was allocated so far stays in the State for its destructor.
  bool OpenVideo(std::string* error) {
    const VideoWriterSettings& s = settings;
    const AVCodec* codec =
        s.codec.empty() ? DefaultVideoEncoder(format->oformat) : Av().avcodec_find_encoder_by_name(s.codec.c_str());
    // Encoders are looked up by name alone, so an audio encoder could be named here; the type
    // check refuses it.
    if (!codec || codec->type != AVMEDIA_TYPE_VIDEO)
      return Fail("no video encoder \"" + (s.codec.empty() ? std::string("default") : s.codec) + "\"", 0, error);
    // Zero is a definite no. A negative answer means the container cannot tell, and is let through
    // for the header step to decide.
    if (Av().avformat_query_codec(format->oformat, codec->id, FF_COMPLIANCE_NORMAL) == 0)
      return Fail(std::string("the container cannot hold ") + codec->name + " video", 0, error);
    videoCodecName = codec->name;
    const AVPixelFormat pixels = ChoosePixelFormat(codec);
    const AVPixFmtDescriptor* pd = Av().av_pix_fmt_desc_get(pixels);
    if (!pd) return Fail(std::string("no picture format for ") + codec->name, 0, error);
    // A nonzero log2_chroma value means colour is stored at reduced resolution in that direction.
    // 641x480 is refused in 4:2:0, but accepted in a 4:4:4 format, where both values are 0.
    if (((s.width & 1) && pd->log2_chroma_w) || ((s.height & 1) && pd->log2_chroma_h))
      return Fail(std::string(codec->name) + " needs an even width and height, not " + std::to_string(s.width) + "x" +
                      std::to_string(s.height),
                  0, error);
    videoStream = Av().avformat_new_stream(format, nullptr);
    video = Av().avcodec_alloc_context3(codec);
    if (!videoStream || !video) return Fail("allocating the video stream", AVERROR(ENOMEM), error);
    video->width = s.width;
    video->height = s.height;
    video->pix_fmt = pixels;
    // One tick is one frame, so WriteFrame can use the frame number as the timestamp.
    video->time_base = AVRational{1, s.fps};
    video->framerate = AVRational{s.fps, 1};
    // An interval of 0 or less becomes 1, which makes each picture a key frame.
    video->gop_size = std::max(1, s.keyInterval);
    // As many as the encoder finds useful unless set; tiny pictures in one.
    video->thread_count = s.threads > 0 ? s.threads : s.height >= 64 ? 0 : 1;
    // Zero or less leaves the encoder's own bit rate.
    if (s.bitRate > 0) video->bit_rate = s.bitRate;
    AVDictionary* options = nullptr;
    // A negative quality leaves the encoder's default. libx264 takes the number as its `crf`
    // option; the others get a fixed quantiser in lambda units, 118 to a step, so quality 4
    // becomes 472.
    if (s.quality >= 0) {
      if (std::strcmp(codec->name, "libx264") == 0) {
        Av().av_dict_set_int(&options, "crf", s.quality, 0);
      } else {
        video->flags |= AV_CODEC_FLAG_QSCALE;
        video->global_quality = FF_QP2LAMBDA * s.quality;
      }
    }
    // Many encoders have no such option; for them the preset is passed over without an error.
    if (!s.preset.empty() && Av().av_opt_find(video->priv_data, "preset", nullptr, 0, 0))
      Av().av_dict_set(&options, "preset", s.preset.c_str(), 0);
    // Containers with this flag keep the codec's headers once, in the stream parameters. The
    // encoder has to know before it is opened.
    if (format->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    videoStream->time_base = video->time_base;
    videoStream->avg_frame_rate = video->framerate;
    int ret = Av().avcodec_open2(video, codec, &options);
    // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed before the
    // result is looked at, on success and failure alike.
    Av().av_dict_free(&options);
    if (ret < 0) return Fail(std::string("opening the ") + codec->name + " encoder", ret, error);
    // Has to come after opening, when the encoder has filled in its extradata.
    ret = Av().avcodec_parameters_from_context(videoStream->codecpar, video);
    if (ret < 0) return Fail("video stream parameters", ret, error);

    picture = Av().av_frame_alloc();
    if (!picture) return Fail("allocating a picture", AVERROR(ENOMEM), error);
    picture->format = pixels;
    picture->width = s.width;
    picture->height = s.height;
    ret = Av().av_frame_get_buffer(picture, 0);
    if (ret < 0) return Fail("allocating a picture", ret, error);
    // Both sides have the same size: the scaler changes the pixel format and, where the format
    // asks for it, the colour resolution.
    scaler = Av().sws_getContext(s.width, s.height, AV_PIX_FMT_BGR24, s.width, s.height, pixels, SWS_BICUBIC, nullptr,
                            nullptr, nullptr);
    if (!scaler) return Fail(std::string("converting pictures to ") + pd->name, 0, error);
    return true;
  }

  // The counterpart of OpenVideo, run when a sound rate is set. Nothing is resampled or remixed:
  // the encoder must take the given rate and channel count.
  bool OpenAudio(std::string* error) {
    const VideoWriterSettings& s = settings;
    const AVCodec* codec = s.audioCodec.empty() ? DefaultAudioEncoder(format->oformat)
                                                : Av().avcodec_find_encoder_by_name(s.audioCodec.c_str());
    if (!codec || codec->type != AVMEDIA_TYPE_AUDIO)
      return Fail("no audio encoder \"" + (s.audioCodec.empty() ? std::string("default") : s.audioCodec) + "\"", 0,
                  error);
    if (Av().avformat_query_codec(format->oformat, codec->id, FF_COMPLIANCE_NORMAL) == 0)
      return Fail(std::string("the container cannot hold ") + codec->name + " sound", 0, error);
    audioCodecName = codec->name;
    const AVSampleFormat samples = ChooseSampleFormat(codec);
    if (samples == AV_SAMPLE_FMT_NONE) return Fail(std::string("no sample format for ") + codec->name, 0, error);
    if (codec->supported_samplerates) {
      bool found = false;
      // The list ends with 0; a null list means the encoder names no restriction.
      for (const int* r = codec->supported_samplerates; *r; ++r) found = found || *r == s.audioRate;
      if (!found) return Fail(std::string(codec->name) + " cannot take " + std::to_string(s.audioRate) + " Hz", 0, error);
    }
    audioStream = Av().avformat_new_stream(format, nullptr);
    audio = Av().avcodec_alloc_context3(codec);
    if (!audioStream || !audio) return Fail("allocating the audio stream", AVERROR(ENOMEM), error);
    audio->sample_fmt = samples;
    audio->sample_rate = s.audioRate;
    Av().av_channel_layout_default(&audio->ch_layout, s.audioChannels);
    // One tick is one sample frame, the unit audioPts counts in.
    audio->time_base = AVRational{1, s.audioRate};
    if (format->oformat->flags & AVFMT_GLOBALHEADER) audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    audioStream->time_base = audio->time_base;
    int ret = Av().avcodec_open2(audio, codec, nullptr);
    if (ret < 0) return Fail(std::string("opening the ") + codec->name + " encoder", ret, error);
    ret = Av().avcodec_parameters_from_context(audioStream->codecpar, audio);
    if (ret < 0) return Fail("audio stream parameters", ret, error);
    sound = Av().av_frame_alloc();
    if (!sound) return Fail("allocating sound", AVERROR(ENOMEM), error);
    return true;
  }

  // Samples per encoder frame: the encoder's own size, or any size (here up to 4096) when it has none.
  int AudioFrameSize() const {
    // AAC, for example, asks for 1024 samples per frame, whereas PCM reports 0 and so gets blocks
    // of 4096.
    if (audio->frame_size > 0 && !(audio->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
      return audio->frame_size;
    return 4096;
  }

  // Encodes `count` sample frames from the front of `pending` (padding with silence up to
  // `frameSize` when the encoder wants whole frames only).
  bool SendAudio(int count, int frameSize, std::string* error) {
    const int channels = settings.audioChannels;
    // Lets go of the previous buffer, which the encoder may still hold a reference to, and a fresh
    // one is allocated below. The format, layout and sample count must be set before that
    // allocation, as they determine its size.
    Av().av_frame_unref(sound);
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    int ret = Av().av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    if (ret < 0) return Fail("allocating sound", ret, error);
    // True for encoders that accept neither a varying size nor a short last frame. With 300
    // samples left and a frame of 1024, such an encoder gets 300 samples and 724 of silence; the
    // others get a frame of 300.
    const bool wholeOnly = audio->frame_size > 0 && !(audio->codec->capabilities & (AV_CODEC_CAP_VARIABLE_FRAME_SIZE |
                                                                                    AV_CODEC_CAP_SMALL_LAST_FRAME));
    sound->nb_samples = wholeOnly ? frameSize : count;
    ret = Av().av_frame_get_buffer(sound, 0);
    if (ret < 0) return Fail("allocating sound", ret, error);
    const bool planar = Av().av_sample_fmt_is_planar(audio->sample_fmt);
    for (int i = 0; i < sound->nb_samples; ++i) {
      for (int ch = 0; ch < channels; ++ch) {
        const std::int16_t v = i < count ? pending[static_cast<std::size_t>(i) * channels + ch] : 0;
        const int plane = planar ? ch : 0;
        // Planar formats have one array per channel, packed ones a single interleaved array. In
        // stereo, sample 5 of channel 1 is index 5 of plane 1 or index 11 of plane 0.
        const int index = planar ? i : i * channels + ch;
        switch (audio->sample_fmt) {
          case AV_SAMPLE_FMT_S16:
          case AV_SAMPLE_FMT_S16P:
            reinterpret_cast<std::int16_t*>(sound->extended_data[plane])[index] = v;
            break;
          case AV_SAMPLE_FMT_S32:
          case AV_SAMPLE_FMT_S32P:
            // Scales to the full 32-bit range: -32768 becomes -2147483648, which just fits. A
            // multiplication is used because shifting a negative number left is not defined in
            // older C++.
            reinterpret_cast<std::int32_t*>(sound->extended_data[plane])[index] = static_cast<std::int32_t>(v) * 65536;
            break;
          default:  // FLT, FLTP
            // Maps the samples to the range from -1.0 up to just under 1.0.
            reinterpret_cast<float*>(sound->extended_data[plane])[index] = static_cast<float>(v) / 32768.0f;
            break;
        }
      }
    }
    sound->pts = audioPts;
    // Counts the padding as well, so after a padded last frame audioPts is larger than audioIn.
    audioPts += sound->nb_samples;
    // Removes the real samples and not the padding. This happens before encoding, so they are gone
    // from `pending` even if Encode fails.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(count) * channels);
    return Encode(audio, audioStream, sound, "sound", error);
  }
};

VideoWriter::VideoWriter(std::unique_ptr<State> s) : state(std::move(s)) {}

// Defined here because destroying the unique_ptr needs the complete State, which the header does
// not have.
VideoWriter::~VideoWriter() = default;

// Checks the settings, finds the container and opens the encoders before the output is created, so
// a wrong codec or size leaves no file behind. Each failure returns null, and the State's
// destructor releases what was made. The log level set below applies to the whole process.
std::unique_ptr<VideoWriter> VideoWriter::Open(const VideoWriterSettings& settings, std::string* error) {
  // The encoders' own statistics and notes stay quiet; warnings and errors are shown.
  Av().av_log_set_level(AV_LOG_WARNING);
  auto s = std::make_unique<State>();
  s->settings = settings;
  if (settings.path.empty()) {
    if (error) *error = "VideoWriter: no file name";
    return nullptr;
  }
  // A sound rate of 0 means no sound track, and the channel count is then not checked.
  if (settings.width <= 0 || settings.height <= 0 || settings.fps <= 0 || settings.fps > 1000 ||
      (settings.audioRate != 0 && (settings.audioRate < 1000 || settings.audioRate > 384000 ||
                                   settings.audioChannels < 1 || settings.audioChannels > 8))) {
    s->Fail("bad settings (" + std::to_string(settings.width) + "x" + std::to_string(settings.height) + ", " +
                std::to_string(settings.fps) + " fps, " + std::to_string(settings.audioRate) + " Hz, " +
                std::to_string(settings.audioChannels) + " channels)",
            0, error);
    return nullptr;
  }
  // A format name, when given, decides the container; otherwise the extension of the path does.
  int ret = Av().avformat_alloc_output_context2(&s->format, nullptr,
                                           settings.format.empty() ? nullptr : settings.format.c_str(),
                                           settings.path.c_str());
  if (ret < 0 || !s->format) {
    s->Fail(settings.format.empty() ? "cannot tell the container from the file name" :
                                      "no container \"" + settings.format + "\"",
            ret, error);
    return nullptr;
  }
  if (!s->OpenVideo(error)) return nullptr;
  if (settings.audioRate != 0 && !s->OpenAudio(error)) return nullptr;
  s->packet = Av().av_packet_alloc();
  if (!s->packet) {
    s->Fail("allocating a packet", AVERROR(ENOMEM), error);
    return nullptr;
  }
  // Such formats do not write through the I/O context set up below, so they are refused before an
  // output is made.
  if (s->format->oformat->flags & AVFMT_NOFILE) {
    s->Fail("the container writes no file of its own", 0, error);
    return nullptr;
  }
  // A descriptor of 0 or more is used as the output; a negative one means opening by path.
  // SafeWriter throws on failure, and this turns that into the null result callers expect.
  try {
    s->out = settings.descriptor >= 0 ? std::make_unique<SafeWriter>(settings.descriptor, settings.path)
                                      : std::make_unique<SafeWriter>(settings.path);
  } catch (const Error& e) {
    s->Fail("creating the file: " + WriterFailure(e), 0, error);
    return nullptr;
  }
  s->partPath = s->out->GetKind() == SafeWriter::Kind::Replace ? s->out->TemporaryPath() : s->out->Target();
  constexpr int kBufferSize = 1 << 16;
  // Must come from av_malloc, because libavformat may free or replace the buffer itself.
  auto* buffer = static_cast<unsigned char*>(Av().av_malloc(kBufferSize));
  s->io = buffer ? Av().avio_alloc_context(buffer, kBufferSize, 1, s->out.get(), nullptr, WritePacket, SeekPacket) : nullptr;
  if (!s->io) {
    // If making the context failed, the buffer is still ours to free; if the buffer itself is
    // null, this does nothing.
    Av().av_free(buffer);
    s->Fail("allocating the output", AVERROR(ENOMEM), error);
    return nullptr;
  }
  // On a pipe the muxer is told not to go back. Some then write a form that needs no patching;
  // others, such as plain MP4, refuse at the header.
  s->io->seekable = s->out->Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  s->format->pb = s->io;
  // Tells libavformat that the caller owns `pb`, so it does not close it.
  s->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // Set before the header, where the metadata is written. ReadVideoFileInfo reads the same tag
  // back.
  if (!settings.comment.empty()) Av().av_dict_set(&s->format->metadata, "comment", settings.comment.c_str(), 0);
  ret = Av().avformat_write_header(s->format, nullptr);
  if (ret < 0) {
    s->Fail("writing the header", ret, error);
    return nullptr;
  }
  s->headerWritten = true;
  return std::unique_ptr<VideoWriter>(new VideoWriter(std::move(s)));
}

bool VideoWriter::WriteFrame(const std::uint8_t* bgr, int rowStride, bool bottomUp, std::string* error) {
  State& s = *state;
  if (s.finished) return s.Fail("writing after the end", 0, error);
  // Rows may be padded but not shorter than the pixels: a width of 640 needs a stride of at least
  // 1920. The stride is positive here even for upside-down pictures, which `bottomUp` marks.
  if (!bgr || rowStride < s.settings.width * 3) return s.Fail("bad picture rows", 0, error);
  // The encoder may still refer to the last picture. This gives the frame a buffer of its own in
  // that case, so that drawing the new picture does not alter a queued one.
  int ret = Av().av_frame_make_writable(s.picture);
  if (ret < 0) return s.Fail("preparing a picture", ret, error);
  const std::uint8_t* src = bgr;
  int stride = rowStride;
  if (bottomUp) {
    // Starts at the last row in memory and walks backwards, which flips the picture without a
    // copy. For 480 rows of 1920 bytes that is offset 919680.
    src = bgr + static_cast<std::ptrdiff_t>(rowStride) * (s.settings.height - 1);
    stride = -rowStride;
  }
  const std::uint8_t* const planes[4] = {src, nullptr, nullptr, nullptr};
  const int strides[4] = {stride, 0, 0, 0};
  ret = Av().sws_scale(s.scaler, planes, strides, 0, s.settings.height, s.picture->data, s.picture->linesize);
  if (ret < 0) return s.Fail("converting a picture", ret, error);
  s.picture->pts = s.framesWritten;
  if (!s.Encode(s.video, s.videoStream, s.picture, "video", error)) return false;
  // Advanced after a successful Encode, so a failed frame does not use up its number.
  ++s.framesWritten;
  return true;
}

// Copies the samples into `pending` and encodes as many whole frames as have gathered, so calls
// can be of any length.
bool VideoWriter::WriteAudio(const std::int16_t* interleaved, std::size_t frames, std::string* error) {
  State& s = *state;
  if (s.finished) return s.Fail("writing after the end", 0, error);
  if (!s.audio) return s.Fail("no sound track was asked for", 0, error);
  // Nothing to add is a success, even with a null pointer.
  if (frames == 0) return true;
  if (!interleaved) return s.Fail("no samples", 0, error);
  s.pending.insert(s.pending.end(), interleaved, interleaved + frames * s.settings.audioChannels);
  s.audioIn += static_cast<std::int64_t>(frames);
  const int size = s.AudioFrameSize();
  // With frames of 1024, 2500 stereo sample frames give two sends, and 452 sample frames (904
  // values) wait for the next call or Finish.
  while (s.pending.size() >= static_cast<std::size_t>(size) * s.settings.audioChannels)
    if (!s.SendAudio(size, size, error)) return false;
  return true;
}

// Both encoders must be flushed before the trailer, the trailer written before the buffer is
// flushed, and the commit made last, so that an output with an earlier failure is not committed.
bool VideoWriter::Finish(std::string* error) {
  State& s = *state;
  if (s.finished) return true;
  if (s.audio) {
    const int size = s.AudioFrameSize();
    while (!s.pending.empty()) {
      // WriteAudio leaves less than one frame behind when it succeeds, so this is normally a
      // single short frame; the limit also covers a larger rest.
      const int count = static_cast<int>(std::min<std::size_t>(s.pending.size() / s.settings.audioChannels, size));
      if (!s.SendAudio(count, size, error)) return false;
    }
    if (!s.Encode(s.audio, s.audioStream, nullptr, "sound", error)) return false;
  }
  if (!s.Encode(s.video, s.videoStream, nullptr, "video", error)) return false;
  int ret = Av().av_write_trailer(s.format);
  if (ret < 0) return s.Fail("writing the trailer", ret, error);
  // Pushes the last bytes, up to 64 KiB, through WritePacket. The context remembers write errors,
  // including earlier ones that the trailer's result may not show.
  Av().avio_flush(s.io);
  if (s.io->error < 0) return s.Fail("writing the file", s.io->error, error);
  try {
    s.out->Commit();
  } catch (const Error& e) {
    return s.Fail("finishing the file: " + WriterFailure(e), 0, error);
  }
  s.finished = true;
  return true;
}

// Uses the same choice as OpenVideo, so a caller can learn the encoder without opening a file. The
// path is consulted when no format is named. The result is empty when no container matches or no
// encoder is found.
std::string VideoWriter::DefaultVideoCodec(const std::string& path, const std::string& format) {
  const AVOutputFormat* container =
      Av().av_guess_format(format.empty() ? nullptr : format.c_str(), format.empty() ? path.c_str() : nullptr, nullptr);
  const AVCodec* codec = container ? DefaultVideoEncoder(container) : nullptr;
  return codec ? codec->name : "";
}

// Counts pictures handed to the encoder, which may not have produced their packets yet.
std::int64_t VideoWriter::FramesWritten() const { return state->framesWritten; }
// Counts the sample frames accepted, including those still waiting in `pending` but not the
// silence added at the end.
std::int64_t VideoWriter::AudioFramesWritten() const { return state->audioIn; }
const std::string& VideoWriter::VideoCodecName() const { return state->videoCodecName; }
const std::string& VideoWriter::AudioCodecName() const { return state->audioCodecName; }
const std::string& VideoWriter::PartialPath() const { return state->partPath; }

// ---------------------------------------------------------------------------------------------
// Reading files back and joining them

namespace {

// Words messages as State::Fail does, but takes the path, because joining and reading deal with
// several files.
std::string FileFailure(const std::string& path, const std::string& what, int code) {
  return "VideoWriter: " + path + ": " + what + (code < 0 ? ": " + AvError(code) : "");
}

// An input file, closed on destruction.
struct InputFile {
  AVFormatContext* format = nullptr;
  // Closing a null context does nothing, so this also holds after a failed Open.
  ~InputFile() { Av().avformat_close_input(&format); }

  bool Open(const std::string& path, std::string* error) {
    int ret = Av().avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (ret < 0) {
      if (error) *error = FileFailure(path, "opening", ret);
      return false;
    }
    // Reads some packets ahead to fill in stream details that the file's header may not give.
    ret = Av().avformat_find_stream_info(format, nullptr);
    if (ret < 0) {
      if (error) *error = FileFailure(path, "reading the streams", ret);
      return false;
    }
    return true;
  }

  // The index of the best stream of this type, or a negative value when there is none.
  int Stream(AVMediaType type) const { return Av().av_find_best_stream(format, type, -1, -1, nullptr, 0); }
};

// Joined packets are copied without decoding and share one set of codec headers, so the extradata
// must agree byte for byte. Sizes are compared first, which keeps memcmp in bounds, and empty
// extradata skips it.
bool SameCoding(const AVCodecParameters* a, const AVCodecParameters* b) {
  return a->codec_id == b->codec_id && a->width == b->width && a->height == b->height && a->format == b->format &&
         a->extradata_size == b->extradata_size &&
         (a->extradata_size == 0 || std::memcmp(a->extradata, b->extradata, a->extradata_size) == 0);
}

}  // namespace

bool ReadVideoFileInfo(const std::string& path, VideoFileInfo& info, std::string* error) {
  Av().av_log_set_level(AV_LOG_ERROR);
  InputFile in;
  if (!in.Open(path, error)) return false;
  // Cleared once the file is open: after a failure to open, `info` keeps its old contents, and a
  // missing stream or comment leaves its fields at their defaults.
  info = VideoFileInfo{};
  if (const AVDictionaryEntry* tag = Av().av_dict_get(in.format->metadata, "comment", nullptr, 0)) info.comment = tag->value;
  const int video = in.Stream(AVMEDIA_TYPE_VIDEO);
  if (video >= 0) {
    const AVCodecParameters* p = in.format->streams[video]->codecpar;
    info.videoCodec = Av().avcodec_get_name(p->codec_id);
    info.width = p->width;
    info.height = p->height;
  }
  const int audio = in.Stream(AVMEDIA_TYPE_AUDIO);
  if (audio >= 0) {
    const AVCodecParameters* p = in.format->streams[audio]->codecpar;
    info.audioCodec = Av().avcodec_get_name(p->codec_id);
    info.audioRate = p->sample_rate;
    info.audioChannels = p->ch_layout.nb_channels;
  }
  return true;
}

// Joins files by copying their packets, without decoding, under one new header. Pictures come from
// each file in turn, sound from at most one file. A failure part way returns before the commit,
// and the State's destructor drops the output.
bool JoinVideoFiles(const VideoJoinSettings& settings, std::string* error) {
  Av().av_log_set_level(AV_LOG_WARNING);
  const std::string& target = settings.path;
  const auto fail = [error](const std::string& text) {
    if (error) *error = text;
    return false;
  };
  // The three lists run in parallel, one entry per file. A negative audioFrom means no sound and
  // passes the upper limit check.
  if (settings.files.empty() || settings.firstFrames.size() != settings.files.size() ||
      settings.frameCounts.size() != settings.files.size() || settings.fps <= 0 ||
      settings.audioFrom >= static_cast<int>(settings.files.size()))
    return fail("VideoWriter: " + target + ": nothing to join");

  // All inputs are opened and compared before the output exists, so a file that does not match
  // costs nothing but the message.
  std::vector<std::unique_ptr<InputFile>> inputs;
  std::vector<int> videoIndex;
  for (const std::string& file : settings.files) {
    inputs.push_back(std::make_unique<InputFile>());
    if (!inputs.back()->Open(file, error)) return false;
    const int v = inputs.back()->Stream(AVMEDIA_TYPE_VIDEO);
    if (v < 0) return fail(FileFailure(file, "no video stream", 0));
    // The first file sets the standard for the others and has nothing to be compared with itself.
    if (inputs.size() > 1 &&
        !SameCoding(inputs.front()->format->streams[videoIndex.front()]->codecpar, inputs.back()->format->streams[v]->codecpar))
      return fail(FileFailure(file, "the pictures are encoded otherwise than in " + settings.files.front(), 0));
    videoIndex.push_back(v);
  }
  int audioIndex = -1;
  if (settings.audioFrom >= 0) {
    audioIndex = inputs[settings.audioFrom]->Stream(AVMEDIA_TYPE_AUDIO);
    if (audioIndex < 0) return fail(FileFailure(settings.files[settings.audioFrom], "no audio stream", 0));
  }

  // The output, as VideoWriter::Open makes it.
  VideoWriter::State out;
  out.settings.path = target;
  int ret = Av().avformat_alloc_output_context2(&out.format, nullptr, settings.format.empty() ? nullptr : settings.format.c_str(),
                                           target.c_str());
  if (ret < 0 || !out.format)
    return fail(FileFailure(target, settings.format.empty() ? "cannot tell the container from the file name"
                                                            : "no container \"" + settings.format + "\"",
                            ret));
  const AVRational frameRate{settings.fps, 1};
  const AVRational frameTime{1, settings.fps};
  const AVStream* videoIn = inputs.front()->format->streams[videoIndex.front()];
  if (Av().avformat_query_codec(out.format->oformat, videoIn->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0)
    return fail(FileFailure(target, std::string("the container cannot hold ") + Av().avcodec_get_name(videoIn->codecpar->codec_id) +
                                        " video",
                            0));
  out.videoStream = Av().avformat_new_stream(out.format, nullptr);
  if (!out.videoStream) return fail(FileFailure(target, "allocating the video stream", AVERROR(ENOMEM)));
  ret = Av().avcodec_parameters_copy(out.videoStream->codecpar, videoIn->codecpar);
  if (ret < 0) return fail(FileFailure(target, "video stream parameters", ret));
  // The tag belongs to the container it was read from and may not be valid in this one; 0 lets the
  // muxer choose its own.
  out.videoStream->codecpar->codec_tag = 0;
  // This is a request: the muxer may settle on another time base in the header, so packets are
  // rescaled to whatever the stream then holds.
  out.videoStream->time_base = frameTime;
  out.videoStream->avg_frame_rate = frameRate;
  out.videoStream->r_frame_rate = frameRate;
  const AVStream* audioIn = nullptr;
  if (audioIndex >= 0) {
    audioIn = inputs[settings.audioFrom]->format->streams[audioIndex];
    if (Av().avformat_query_codec(out.format->oformat, audioIn->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 0)
      return fail(FileFailure(target, std::string("the container cannot hold ") +
                                          Av().avcodec_get_name(audioIn->codecpar->codec_id) + " sound",
                              0));
    out.audioStream = Av().avformat_new_stream(out.format, nullptr);
    if (!out.audioStream) return fail(FileFailure(target, "allocating the audio stream", AVERROR(ENOMEM)));
    ret = Av().avcodec_parameters_copy(out.audioStream->codecpar, audioIn->codecpar);
    if (ret < 0) return fail(FileFailure(target, "audio stream parameters", ret));
    out.audioStream->codecpar->codec_tag = 0;
    // Ticks of one sample where the rate is known, otherwise milliseconds.
    out.audioStream->time_base = AVRational{1, audioIn->codecpar->sample_rate > 0 ? audioIn->codecpar->sample_rate : 1000};
  }
  try {
    out.out = settings.descriptor >= 0 ? std::make_unique<SafeWriter>(settings.descriptor, target)
                                       : std::make_unique<SafeWriter>(target);
  } catch (const Error& e) {
    return fail(FileFailure(target, "creating the file: " + WriterFailure(e), 0));
  }
  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<unsigned char*>(Av().av_malloc(kBufferSize));
  out.io = buffer ? Av().avio_alloc_context(buffer, kBufferSize, 1, out.out.get(), nullptr, WritePacket, SeekPacket) : nullptr;
  if (!out.io) {
    Av().av_free(buffer);
    return fail(FileFailure(target, "allocating the output", AVERROR(ENOMEM)));
  }
  out.io->seekable = out.out->Seekable() ? AVIO_SEEKABLE_NORMAL : 0;
  out.format->pb = out.io;
  out.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  ret = Av().avformat_write_header(out.format, nullptr);
  if (ret < 0) return fail(FileFailure(target, "writing the header", ret));
  out.headerWritten = true;

  out.packet = Av().av_packet_alloc();
  if (!out.packet) return fail(FileFailure(target, "allocating a packet", AVERROR(ENOMEM)));
  AVPacket* packet = out.packet;
  // Shared by pictures and sound, which use the same packet one after the other. The old byte
  // position means nothing in the new file, so it is set to unknown, and the packet is left blank
  // on return.
  const auto write = [&](AVStream* stream) {
    packet->stream_index = stream->index;
    packet->pos = -1;
    const int r = Av().av_interleaved_write_frame(out.format, packet);
    Av().av_packet_unref(packet);
    return r;
  };

  // The sound goes along with the pictures, packet by packet in time order, as the muxer
  // interleaves it: the audio file is read on a cursor of its own.
  std::unique_ptr<InputFile> audioReader;
  if (audioIn) {
    // The file is opened a second time because the video loop consumes the packets of the first
    // opening, sound included.
    audioReader = std::make_unique<InputFile>();
    if (!audioReader->Open(settings.files[settings.audioFrom], error)) return false;
  }
  bool audioDone = !audioIn;
  // Starts below any time the pictures normally begin at, so the first call writes sound at once.
  double audioAt = -1.0;  // the time of the last sound packet written
  // Writes the sound up to the first packet past `seconds` (that one included): a call for a
  // time the sound has already passed writes nothing, or the sound would run ahead of the
  // pictures by a packet per frame.
  const auto audioUpTo = [&](double seconds) -> int {
    // With sound packets every 1024 samples at 48000 Hz and 25 fps, the call for 0 s writes the
    // packets at 0 and 0.021 s, the one for 0.04 s adds 0.043 s, and the one for 0.08 s adds 0.064
    // and 0.085 s.
    while (!audioDone && audioAt <= seconds) {
      int r = Av().av_read_frame(audioReader->format, packet);
      if (r == AVERROR_EOF) {
        audioDone = true;
        break;
      }
      if (r < 0) return r;
      if (packet->stream_index != audioIndex) {
        Av().av_packet_unref(packet);
        continue;
      }
      const AVRational tb = audioReader->format->streams[audioIndex]->time_base;
      // Taken before rescaling and writing, as the first changes the timestamp and the second
      // blanks the packet.
      const double at = packet->pts == AV_NOPTS_VALUE ? 0.0 : packet->pts * av_q2d(tb);
      Av().av_packet_rescale_ts(packet, tb, out.audioStream->time_base);
      r = write(out.audioStream);
      if (r < 0) return r;
      audioAt = at;
    }
    return 0;
  };

  for (std::size_t k = 0; k < inputs.size(); ++k) {
    const std::string& file = settings.files[k];
    AVFormatContext* in = inputs[k]->format;
    const AVRational tb = in->streams[videoIndex[k]]->time_base;
    std::int64_t frames = 0;
    for (;;) {
      ret = Av().av_read_frame(in, packet);
      if (ret == AVERROR_EOF) break;
      if (ret < 0) return fail(FileFailure(file, "reading", ret));
      if (packet->stream_index != videoIndex[k]) {
        Av().av_packet_unref(packet);
        continue;
      }
      // A file's first picture must be decodable alone: otherwise it would refer to pictures that,
      // in the joined video, belong to the file before.
      if (frames == 0 && !(packet->flags & AV_PKT_FLAG_KEY)) {
        Av().av_packet_unref(packet);
        return fail(FileFailure(file, "the pictures do not start with a key frame", 0));
      }
      // Timestamps in frames of the file, then of the whole video.
      const std::int64_t shift = settings.firstFrames[k];
      // Containers may round times, so the nearest frame is taken. At 30 fps in milliseconds,
      // frame 1 is stored as 33; 33 * 30 / 1000 is 0.99, which gives 1, and with a first frame of
      // 100 it becomes 101.
      if (packet->pts != AV_NOPTS_VALUE)
        packet->pts = Av().av_rescale_q_rnd(packet->pts, tb, frameTime, static_cast<AVRounding>(AV_ROUND_NEAR_INF)) + shift;
      if (packet->dts != AV_NOPTS_VALUE)
        packet->dts = Av().av_rescale_q_rnd(packet->dts, tb, frameTime, static_cast<AVRounding>(AV_ROUND_NEAR_INF)) + shift;
      // One frame, in the same unit as the timestamps, so it must be set before the rescaling
      // below converts all three.
      packet->duration = 1;
      // Decoding time is used because packets are stored in that order, while display times can
      // jump back and forth. A packet without one counts by its position in the file. Frame 100 at
      // 25 fps gives 4 seconds.
      const double seconds = static_cast<double>(packet->dts != AV_NOPTS_VALUE ? packet->dts : shift + frames) / settings.fps;
      Av().av_packet_rescale_ts(packet, frameTime, out.videoStream->time_base);
      ++frames;
      ret = write(out.videoStream);
      if (ret < 0) return fail(FileFailure(target, "writing video", ret));
      ret = audioUpTo(seconds);
      if (ret < 0) return fail(FileFailure(settings.files[settings.audioFrom], "reading sound", ret));
    }
    // The next file's timestamps start at its own firstFrames whatever was read here, so a short
    // file would leave a gap and a long one would overlap its successor.
    if (frames != settings.frameCounts[k])
      return fail(FileFailure(file, "holds " + std::to_string(frames) + " frames, not " +
                                        std::to_string(settings.frameCounts[k]),
                              0));
  }
  // A time beyond any real one, so the rest of the sound is copied to its end. Without sound,
  // audioDone is already true and this does nothing.
  ret = audioUpTo(1e300);
  if (ret < 0) return fail(FileFailure(settings.files[settings.audioFrom], "reading sound", ret));
  ret = Av().av_write_trailer(out.format);
  if (ret < 0) return fail(FileFailure(target, "writing the trailer", ret));
  Av().avio_flush(out.io);
  // As in Finish, write errors kept by the context are checked before the commit, so that an
  // incomplete file does not become the target.
  if (out.io->error < 0) return fail(FileFailure(target, "writing the file", out.io->error));
  try {
    out.out->Commit();
  } catch (const Error& e) {
    return fail(FileFailure(target, "finishing the file: " + WriterFailure(e), 0));
  }
  out.finished = true;
  return true;
}
