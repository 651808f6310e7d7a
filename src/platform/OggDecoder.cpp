// Ogg Vorbis from memory through libvorbisfile: see OggDecoder.h.
#include "platform/OggDecoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace {

// The byte source vorbisfile reads through: a cursor over the decoder's own copy.
struct Memory {
  std::vector<std::uint8_t> bytes;
  // Stays within 0 .. bytes.size(), so the subtraction in ReadMemory cannot wrap.
  std::size_t at = 0;
};

// Follows fread: copies whole items only and returns their number, not the bytes. With 10 bytes
// left, a request for 5 items of 4 bytes copies 8 bytes and returns 2.
size_t ReadMemory(void* to, size_t size, size_t count, void* source) {
  Memory& m = *static_cast<Memory*>(source);
  if (size == 0) return 0;
  const std::size_t items = std::min(count, (m.bytes.size() - m.at) / size);
  if (items) std::memcpy(to, m.bytes.data() + m.at, items * size);
  m.at += items * size;
  return items;
}

// Follows fseek: 0 on success, -1 with the cursor unmoved on a bad origin or a target outside the
// bytes. The position just past the last byte is allowed, as seeking to the end needs it.
int SeekMemory(void* source, ogg_int64_t offset, int whence) {
  Memory& m = *static_cast<Memory*>(source);
  ogg_int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(m.at);
  else if (whence == SEEK_END) base = static_cast<ogg_int64_t>(m.bytes.size());
  else if (whence != SEEK_SET) return -1;
  const ogg_int64_t to = base + offset;
  if (to < 0 || to > static_cast<ogg_int64_t>(m.bytes.size())) return -1;
  m.at = static_cast<std::size_t>(to);
  return 0;
}

long TellMemory(void* source) { return static_cast<long>(static_cast<Memory*>(source)->at); }

std::string VorbisError(long code) {
  switch (code) {
    case OV_EREAD: return "read error";
    case OV_ENOTVORBIS: return "not Ogg Vorbis";
    case OV_EVERSION: return "unsupported Vorbis version";
    case OV_EBADHEADER: return "bad Vorbis header";
    case OV_EFAULT: return "decoder fault";
    case OV_EINVAL: return "invalid position";
    case OV_ENOSEEK: return "stream not seekable";
    case OV_EBADLINK: return "damaged stream";
    default: return "decoding failed (" + std::to_string(code) + ")";
  }
}

}  // namespace

// The open file keeps a pointer to memory, so a State must stay at one address; it lives on the
// heap and only its unique_ptr moves.
struct OggDecoder::State {
  Memory memory;
  std::string name;
  OggVorbis_File file{};
  bool open = false;
  bool atEnd = false;
  int rate = 0, channels = 0;
  std::int64_t length = -1;

  ~State() {
    // Runs before the members are destroyed, so memory still exists while the file is cleared. The
    // flag skips files that never opened.
    if (open) ov_clear(&file);
  }
  // Returns false so that a caller can report and fail in one statement.
  bool Fail(const std::string& why, std::string* error) const {
    if (error) *error = "OggDecoder: " + name + ": " + why;
    return false;
  }
};

OggDecoder::OggDecoder(std::unique_ptr<State> s) : state(std::move(s)) {}
OggDecoder::~OggDecoder() = default;

std::unique_ptr<OggDecoder> OggDecoder::Open(std::vector<std::uint8_t> bytes, const std::string& name,
                                             std::string* error) {
  auto s = std::make_unique<State>();
  s->memory.bytes = std::move(bytes);
  s->name = name;
  // No close callback: the bytes belong to State, not to vorbisfile.
  const ov_callbacks callbacks = {ReadMemory, SeekMemory, nullptr, TellMemory};
  const int ret = ov_open_callbacks(&s->memory, &s->file, nullptr, 0, callbacks);
  if (ret < 0) {
    s->Fail(VorbisError(ret), error);
    return nullptr;
  }
  s->open = true;
  const vorbis_info* info = ov_info(&s->file, -1);
  if (!info || info->channels < 1 || info->rate < 1) {
    s->Fail("no stream information", error);
    return nullptr;
  }
  s->rate = static_cast<int>(info->rate);
  s->channels = info->channels;
  const ogg_int64_t total = ov_pcm_total(&s->file, -1);
  s->length = total >= 0 ? total : -1;
  return std::unique_ptr<OggDecoder>(new OggDecoder(std::move(s)));
}

int OggDecoder::Rate() const { return state->rate; }
int OggDecoder::Channels() const { return state->channels; }
std::int64_t OggDecoder::LengthFrames() const { return state->length; }

bool OggDecoder::Seek(std::int64_t frame, std::string* error) {
  State& s = *state;
  frame = std::max<std::int64_t>(frame, 0);
  if (s.length >= 0 && frame >= s.length) {
    // Only the flag changes here; the decoder keeps its old position, and Read gives 0 until a
    // Seek inside the stream clears it.
    s.atEnd = true;
    return true;
  }
  const int ret = ov_pcm_seek(&s.file, frame);
  if (ret < 0) return s.Fail("seeking to sample " + std::to_string(frame) + ": " + VorbisError(ret), error);
  s.atEnd = false;
  return true;
}

std::int64_t OggDecoder::Read(std::int16_t* out, std::size_t frames, std::string* error) {
  State& s = *state;
  if (s.atEnd) return 0;
  const std::size_t frameBytes = static_cast<std::size_t>(s.channels) * 2;
  std::size_t done = 0;
  // One ov_read may return far less than asked for, so the loop goes on until the request is
  // filled or the stream ends.
  while (done < frames) {
    int section = 0;
    // Capped at 65536 bytes, which also keeps the cast to int in range: 20000 stereo frames are
    // 80000 bytes and take at least two calls.
    const std::size_t want = std::min<std::size_t>((frames - done) * frameBytes, 1 << 16);
    const long got = ov_read(&s.file, reinterpret_cast<char*>(out + done * s.channels), static_cast<int>(want),
                             0 /* little-endian */, 2, 1, &section);
    if (got == 0) {
      // Frames decoded before the end are still returned; the next Read gives 0.
      s.atEnd = true;
      break;
    }
    // OV_HOLE is negative as well, so it has to be tested before the general error check.
    if (got == OV_HOLE) continue;  // a gap in the data: the decoder carries on after it
    if (got < 0) {
      s.Fail(VorbisError(got), error);
      return -1;
    }
    const vorbis_info* info = ov_info(&s.file, section);
    // Chained streams may switch format between sections. The frame size and the caller's buffer
    // rest on the values taken at opening, so a change ends the read with -1, even if earlier
    // frames were already written to out.
    if (!info || info->channels != s.channels || info->rate != s.rate) {
      s.Fail("a later part of the stream changes its rate or channels", error);
      return -1;
    }
    // Bytes to frames: 4096 bytes of stereo are 1024 frames.
    done += static_cast<std::size_t>(got) / frameBytes;
  }
  return static_cast<std::int64_t>(done);
}
