#include "Music.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <memory>

#include "base/Error.h"
#include "platform/SafeWriter.h"

namespace content {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBeat = 60.0 / kMusicBpm;  // seconds
constexpr double kBar = 4 * kBeat;

double MidiToHz(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// Fixed-seed noise source (xorshift), so the drums sound the same every run.
class Noise {
 public:
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (state & 0xFFFFFF) / 8388608.0 - 1.0;
  }

 private:
  std::uint32_t state = 0x2545F491u;
};

// Band-limited sawtooth step (polyBLEP) for a phase in [0, 1) advancing by dt per sample.
double PolyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

class Mixer {
 public:
  explicit Mixer(std::size_t frames) : left(frames), right(frames) {}
  std::size_t Frames() const { return left.size(); }
  void Put(std::size_t i, double v, double pan) {  // pan -1 (left) .. 1 (right)
    if (i >= left.size()) return;
    left[i] += static_cast<float>(v * std::sqrt(0.5 * (1 - pan)));
    right[i] += static_cast<float>(v * std::sqrt(0.5 * (1 + pan)));
  }
  std::vector<float> left, right;
};

std::size_t ToFrame(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kMusicRate)); }

// ---- instruments: each adds one note or hit starting at time t0 (seconds) ----

void Kick(Mixer& m, double t0, double gain) {
  const std::size_t start = ToFrame(t0), n = ToFrame(0.45);
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double freq = 44.0 + 120.0 * std::exp(-t * 28.0);
    phase += freq / kMusicRate;
    const double click = i < 60 ? (1.0 - i / 60.0) * 0.3 : 0.0;
    m.Put(start + i, gain * (std::sin(2 * kPi * phase) * std::exp(-t * 6.5) + click), 0.0);
  }
}

void Snare(Mixer& m, Noise& noise, double t0, double gain) {
  const std::size_t start = ToFrame(t0), n = ToFrame(0.3);
  double prev = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double white = noise.Next();
    const double bright = white - prev * 0.6;  // tilt towards the highs
    prev = white;
    const double body = std::sin(2 * kPi * 190.0 * t) * std::exp(-t * 30.0);
    m.Put(start + i, gain * (bright * std::exp(-t * 16.0) * 0.6 + body * 0.5), 0.1);
  }
}

void Hat(Mixer& m, Noise& noise, double t0, double gain, bool open, double pan) {
  const std::size_t start = ToFrame(t0), n = ToFrame(open ? 0.25 : 0.06);
  double prev = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double white = noise.Next();
    const double high = white - prev;  // first difference: only the highs are left
    prev = white;
    m.Put(start + i, gain * high * std::exp(-t * (open ? 14.0 : 70.0)), pan);
  }
}

// A plucky low saw through a one-pole low-pass whose cut-off falls after the attack.
void Bass(Mixer& m, double t0, double length, double note, double gain) {
  const std::size_t start = ToFrame(t0), n = ToFrame(length + 0.05);
  const double freq = MidiToHz(note), dt = freq / kMusicRate;
  double phase = 0, lp = 0, lp2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double saw = 2 * phase - 1 - PolyBlep(phase, dt);
    phase += dt;
    if (phase >= 1) phase -= 1;
    const double cutoff = 180.0 + 1400.0 * std::exp(-t * 14.0);
    const double a = 1 - std::exp(-2 * kPi * cutoff / kMusicRate);
    lp += a * (saw - lp);
    lp2 += a * (lp - lp2);
    const double env = std::min(1.0, t * 400) * (t < length ? 1.0 : std::max(0.0, 1 - (t - length) / 0.05));
    m.Put(start + i, gain * lp2 * env, 0.0);
  }
}

// A warm chord note: three detuned saws, slow attack and release, spread across the field.
void Pad(Mixer& m, double t0, double length, double note, double gain) {
  const double attack = 0.9, release = 1.2;
  const std::size_t start = ToFrame(t0), n = ToFrame(length + release);
  const double detune[3] = {-0.09, 0.0, 0.11};
  const double pans[3] = {-0.7, 0.0, 0.7};
  for (int v = 0; v < 3; ++v) {
    const double dt = MidiToHz(note + detune[v]) / kMusicRate;
    double phase = 0.31 * v, lp = 0, lp2 = 0;
    const double a = 1 - std::exp(-2 * kPi * 1100.0 / kMusicRate);
    for (std::size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kMusicRate;
      const double saw = 2 * phase - 1 - PolyBlep(phase, dt);
      phase += dt;
      if (phase >= 1) phase -= 1;
      lp += a * (saw - lp);
      lp2 += a * (lp - lp2);
      double env = std::min(1.0, t / attack);
      if (t > length) env *= std::max(0.0, 1 - (t - length) / release);
      m.Put(start + i, gain * lp2 * env / 3.0, pans[v]);
    }
  }
}

// The lead: a pulse with vibrato after the attack.
void Lead(Mixer& m, double t0, double length, double note, double gain, double pan) {
  const std::size_t start = ToFrame(t0), n = ToFrame(length + 0.15);
  const double freq = MidiToHz(note);
  double phase = 0, lp = 0;
  const double a = 1 - std::exp(-2 * kPi * 2600.0 / kMusicRate);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double vibrato = 1 + 0.004 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t * 3);
    const double dt = freq * vibrato / kMusicRate;
    const double saw1 = 2 * phase - 1 - PolyBlep(phase, dt);
    double p2 = phase + 0.3;
    if (p2 >= 1) p2 -= 1;
    const double saw2 = 2 * p2 - 1 - PolyBlep(p2, dt);
    phase += dt;
    if (phase >= 1) phase -= 1;
    lp += a * ((saw1 - saw2) * 0.5 - lp);
    double env = std::min(1.0, t * 60) * (0.75 + 0.25 * std::exp(-t * 6));
    if (t > length) env *= std::max(0.0, 1 - (t - length) / 0.15);
    m.Put(start + i, gain * lp * env, pan);
  }
}

// Chords of the progression, one every two bars: A minor, F, C, G.
struct Chord {
  int root;        // bass note (MIDI)
  int notes[4];    // pad voicing (MIDI)
};
const Chord kChords[4] = {
    {45, {57, 60, 64, 69}},  // Am
    {41, {57, 60, 65, 69}},  // F
    {48, {55, 60, 64, 67}},  // C
    {43, {55, 59, 62, 67}},  // G
};

// The lead's melody over the eight bars of one pass of the progression: (beat, length in
// beats, MIDI note). Two phrases; the second answers the first an octave higher at its end.
struct Note {
  double beat, beats;
  int note;
};
const Note kMelodyA[] = {
    {0, 1.5, 76}, {1.5, 0.5, 74}, {2, 1, 72}, {3, 1, 69},  {4, 2, 72},   {6, 1, 74}, {7, 1, 76},
    {8, 1.5, 77}, {9.5, 0.5, 76}, {10, 1, 74}, {11, 1, 72}, {12, 3, 69}, {15, 1, 72},
    {16, 1.5, 76}, {17.5, 0.5, 79}, {18, 1, 76}, {19, 1, 72}, {20, 2, 74}, {22, 2, 72},
    {24, 1, 71}, {25, 1, 72}, {26, 1, 74}, {27, 1, 79}, {28, 4, 76},
};
const Note kMelodyB[] = {
    {0, 0.5, 81}, {0.5, 0.5, 79}, {1, 0.5, 76}, {1.5, 0.5, 79}, {2, 2, 81}, {4, 0.5, 77}, {4.5, 0.5, 76},
    {5, 0.5, 72}, {5.5, 0.5, 76}, {6, 2, 77}, {8, 0.5, 79}, {8.5, 0.5, 76}, {9, 0.5, 72}, {9.5, 0.5, 76},
    {10, 2, 79}, {12, 1, 79}, {13, 1, 81}, {14, 2, 83}, {16, 1.5, 84}, {17.5, 0.5, 83}, {18, 2, 81},
    {20, 1, 77}, {21, 1, 76}, {22, 2, 72}, {24, 1, 74}, {25, 1, 76}, {26, 1, 79}, {27, 1, 83}, {28, 4, 81},
};

// A wash of noise through a low-pass whose cut-off rises over its length, swelling into the
// downbeat at t0 + length: the riser at the end of each build-up.
void Riser(Mixer& m, Noise& noise, double t0, double length, double gain) {
  const std::size_t start = ToFrame(t0), n = ToFrame(length);
  double lp = 0, lp2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double x = static_cast<double>(i) / n;  // 0 .. 1 over the riser
    const double cutoff = 300.0 + 7000.0 * x * x;
    const double a = 1 - std::exp(-2 * kPi * cutoff / kMusicRate);
    lp += a * (noise.Next() - lp);
    lp2 += a * (lp - lp2);
    m.Put(start + i, gain * lp2 * x * x, std::sin(2 * kPi * x * 3) * 0.5);
  }
}

// A long bright noise burst on the first beat of a section.
void Crash(Mixer& m, Noise& noise, double t0, double gain) {
  const std::size_t start = ToFrame(t0), n = ToFrame(2.5);
  double prev = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double white = noise.Next();
    const double high = white - 0.8 * prev;
    prev = white;
    m.Put(start + i, gain * high * std::exp(-t * 1.8), i % 2 ? 0.4 : -0.4);
  }
}

// What plays in each bar.
struct Section {
  bool kick, snare, hats, bass, pads;
  int melody;       // -1 none, 0 = A, 1 = B: a pass of eight bars starts on bars that are multiples of 8
  int rollBars;     // snare roll over the section's last rollBars bars
  bool riser;       // a noise riser over the section's last two bars
  bool crash;       // a crash on the section's first beat
  double padGain, kickGain;
};

int SectionIndexAt(int bar) {
  int index = 0;
  for (int i = 0; i < static_cast<int>(std::size(kMusicSections)); ++i)
    if (bar >= kMusicSections[i].firstBar) index = i;
  return index;
}

Section SectionSettings(int index, int barInSection) {
  switch (index) {
    case 0:  // intro: the pads swell from nothing
      return {false, false, false, false, true, -1, 0, false, false, 0.06 + 0.015 * barInSection, 0};
    case 1:  // build-up 1
      return {true, false, true, true, true, -1, 1, true, false, 0.16, 0.7};
    case 2:  // theme A
      return {true, true, true, true, true, 0, 0, false, true, 0.16, 0.8};
    case 3:  // break 1
      return {false, false, false, false, true, 1, 0, false, false, 0.18, 0};
    case 4:  // build-up 2
      return {true, false, true, true, true, -1, 2, true, false, 0.14, 0.75};
    case 5:  // theme B
      return {true, true, true, true, true, 1, 0, false, true, 0.16, 0.8};
    case 6:  // break 2
      return {false, false, true, true, false, -1, 0, false, false, 0, 0};
    case 7:  // build-up 3
      return {true, false, true, true, true, -1, 4, true, false, 0.12, 0.8};
    case 8:  // finale
      return {true, true, true, true, true, barInSection < 8 ? 0 : 1, 0, false, barInSection % 8 == 0, 0.17, 0.85};
    default:  // outro: the kick fades over four bars, then the pads alone
      return {barInSection < 4, false, false, false, true, -1, 0, false, false, 0.15, 0.6 - 0.15 * barInSection};
  }
}

}  // namespace

std::vector<float> RenderMusic() {
  const std::size_t frames = ToFrame(kMusicBars * kBar);
  Mixer m(frames);
  Noise noise;
  for (int bar = 0; bar < kMusicBars; ++bar) {
    const int index = SectionIndexAt(bar);
    const int first = kMusicSections[index].firstBar;
    const int next = index + 1 < static_cast<int>(std::size(kMusicSections)) ? kMusicSections[index + 1].firstBar
                                                                              : kMusicBars;
    const Section s = SectionSettings(index, bar - first);
    const double t = bar * kBar;
    const Chord& chord = kChords[(bar / 2) % 4];
    if (s.crash && bar == first) Crash(m, noise, t, 0.22);
    if (s.crash && index == 8 && bar != first) Crash(m, noise, t, 0.18);
    if (s.pads && bar % 2 == 0)
      for (int note : chord.notes) Pad(m, t, 2 * kBar, note, s.padGain);
    if (s.riser && bar == next - 2) Riser(m, noise, t, 2 * kBar, 0.5);
    const bool rolling = s.rollBars > 0 && bar >= next - s.rollBars;
    for (int beat = 0; beat < 4; ++beat) {
      const double tb = t + beat * kBeat;
      if (s.kick) Kick(m, tb, s.kickGain);
      if (s.snare && (beat == 1 || beat == 3)) Snare(m, noise, tb, 0.45);
      if (rolling) {
        // A roll that doubles its pace in its last bar: eighths, then sixteenths, louder.
        const double progress = (bar - (next - s.rollBars) + beat / 4.0) / s.rollBars;
        const int hits = bar == next - 1 ? 4 : 2;
        for (int h = 0; h < hits; ++h) Snare(m, noise, tb + h * kBeat / hits, 0.12 + 0.3 * progress);
      }
      if (s.hats) {
        Hat(m, noise, tb, 0.10, false, -0.3);
        Hat(m, noise, tb + kBeat / 2, 0.16, beat == 3 && bar % 4 == 3, 0.3);
      }
      if (s.bass) {
        // Eighths on the root, the second of each beat an octave up.
        Bass(m, tb, kBeat * 0.42, chord.root, 0.38);
        Bass(m, tb + kBeat / 2, kBeat * 0.35, chord.root + 12, 0.28);
      }
    }
    if (s.melody >= 0 && bar % 8 == 0 && bar + 8 <= next) {
      const Note* begin = s.melody == 0 ? kMelodyA : kMelodyB;
      const std::size_t count = s.melody == 0 ? std::size(kMelodyA) : std::size(kMelodyB);
      const double gain = index == 3 ? 0.14 : 0.18;
      for (std::size_t i = 0; i < count; ++i) {
        Lead(m, t + begin[i].beat * kBeat, begin[i].beats * kBeat * 0.9, begin[i].note, gain, 0.0);
      }
    }
  }

  // Ping-pong echo of three eighths on the whole mix, then a gentle bus saturation and a fade
  // over the last four seconds.
  const std::size_t delay = ToFrame(3 * kBeat / 2);
  std::vector<float> echoL(frames, 0.0f), echoR(frames, 0.0f);
  for (std::size_t i = delay; i < frames; ++i) {
    echoL[i] = static_cast<float>(0.22 * m.right[i - delay] + 0.35 * echoR[i - delay]);
    echoR[i] = static_cast<float>(0.22 * m.left[i - delay] + 0.35 * echoL[i - delay]);
  }
  std::vector<float> out(frames * 2);
  const double fadeStart = kMusicBars * kBar - 4.0;
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kMusicRate;
    const double fade = t > fadeStart ? std::max(0.0, 1 - (t - fadeStart) / 4.0) : 1.0;
    out[2 * i] = static_cast<float>(std::tanh((m.left[i] + 0.5 * echoL[i]) * 1.1) * 0.9 * fade);
    out[2 * i + 1] = static_cast<float>(std::tanh((m.right[i] + 0.5 * echoR[i]) * 1.1) * 0.9 * fade);
  }
  return out;
}

void WriteOggVorbis(const std::string& path, const std::vector<float>& interleaved, const std::string& title) {
  SafeWriter file(path);

  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, kMusicRate, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    throw Error("generate: the Vorbis encoder refused its settings");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x5A4B4954);  // fixed serial number: the same file every run

  // A failed write is kept by the writer and raised by Commit, after the encoder is cleared.
  auto writePage = [&](const ogg_page& page) {
    file.TryWrite(page.header, static_cast<std::size_t>(page.header_len));
    file.TryWrite(page.body, static_cast<std::size_t>(page.body_len));
  };

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) writePage(page);

  const std::size_t frames = interleaved.size() / 2;
  const std::size_t chunk = 4096;
  bool eos = false;
  for (std::size_t pos = 0; !eos;) {
    const std::size_t n = std::min(chunk, frames - pos);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);  // end of stream
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i) {
        buffer[0][i] = interleaved[2 * (pos + i)];
        buffer[1][i] = interleaved[2 * (pos + i) + 1];
      }
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      pos += n;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
        ogg_stream_packetin(&os, &packet);
        while (!eos && ogg_stream_pageout(&os, &page) != 0) {
          writePage(page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (n == 0 && !eos) {
      while (ogg_stream_flush(&os, &page) != 0) writePage(page);
      eos = true;
    }
  }

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  file.Commit();
}

}  // namespace content
