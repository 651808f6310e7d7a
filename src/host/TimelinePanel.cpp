/*
 * Shows the timeline as a strip along the bottom of the window and lets the mouse seek, pan, zoom
 * and edit blocks in it. OnMouse turns messages into a view range and a drag state; Describe reads
 * both together with the timeline for each frame and builds the description that Draw hands to the
 * platform. The two share LayOut and the viewed time range, so what is drawn and what is hit
 * agree. A finished drag is written to the sequence file and not into the timeline, so the block
 * is shown at its dropped place until the timeline has it there. The waveform comes from a worker
 * thread that shares nothing with the panel but a Peaks object.
 */
#include "host/TimelinePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "base/Error.h"
#include "fx/FX.h"
#include "host/SequenceFile.h"
#include "platform/OggDecoder.h"
#include "platform/SafeWriter.h"
#include "sequence/SequenceText.h"
#include "timeline/MusicStream.h"
#include "timeline/Timeline.h"

namespace {

// Columns of a sequence line the panel edits.
constexpr int kColumnStart = 2;
constexpr int kColumnLength = 3;
// Rewritten only when dragging a block's left edge has changed the stream start; a plain move
// leaves this column alone.
constexpr int kColumnStreamStart = 13;
// A press this close to a block's edge takes the edge.
constexpr float kEdgeGrab = 5.0f;
// Edits move by whole hundredths of a second.
constexpr double kEditStep = 10.0;
// The shortest stretch the axis shows, ms.
constexpr double kShortestView = 500.0;
// The frame times kept for the graph (a few seconds of frames).
constexpr std::size_t kFrameTimes = 180;

// The cast to 16 signed bits keeps positions left of or above the client area negative: 0xFFFF is
// -1 and not 65535. A drag that leaves the window depends on it.
int ClientX(LPARAM lParam) { return static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))); }
int ClientY(LPARAM lParam) { return static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam))); }

// Two decimals match the 10 ms edit step: 12340 becomes "12.34 s".
std::string Seconds(double ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", ms / 1000.0);
  return text;
}

void Say(Timeline& timeline, const std::string& text) {
  timeline.ShowMessage(text.c_str());
  std::printf("%s\n", text.c_str());
  // Flushed so that a program reading the output through a pipe gets the line at once.
  std::fflush(stdout);
}

}  // namespace

// Held by shared_ptr by both the panel and one worker, so either may let go first. The worker
// fills values and then sets done; the panel must not read values before it sees done. cancel goes
// the other way and asks the worker to stop.
struct TimelinePanel::Peaks {
  static constexpr int kMs = 10;  // one value per 10 ms of music
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  std::vector<float> values;  // 0 .. 1, the loudest sample of each stretch
};

TimelinePanel::Layout TimelinePanel::LayOut(int width, int height, int rows) {
  Layout l;
  l.width = std::max(width, 1);
  // About a third of the window, held between 140 and 300 pixels but not taller than the window.
  // At height 720 it is 245, so the top lies at 475 and the rows start at 539; ten rows are then
  // 17 pixels high each.
  l.height = std::min(std::max(static_cast<int>(std::lround(height * 0.34)), 140), std::min(300, std::max(height, 1)));
  l.left = 0;
  l.top = std::max(height - l.height, 0);
  l.timeLeft = 62;
  // Kept at least one pixel right of timeLeft, because TimeAt divides by the difference.
  l.timeRight = std::max(static_cast<float>(width - 8), l.timeLeft + 1);
  l.rulerTop = l.top + 20;
  l.rulerHeight = 16;
  l.waveTop = l.rulerTop + l.rulerHeight;
  l.waveHeight = 26;
  l.rowsTop = l.waveTop + l.waveHeight + 2;
  // At least 1, as the next line divides by it; a timeline without blocks has no tracks.
  l.rows = std::max(rows, 1);
  l.rowHeight = std::max(10, std::min(40, (l.top + l.height - 2 - l.rowsTop) / l.rows));
  return l;
}

TimelinePanel::TimelinePanel(Timeline& t) : timeline(t) {}

TimelinePanel::~TimelinePanel() {
  // Cancelling first spares the join from waiting until the whole music is decoded. The joins are
  // needed because destroying a running std::thread ends the program.
  if (peaks) peaks->cancel = true;
  for (std::thread& worker : workers)
    if (worker.joinable()) worker.join();
}

void TimelinePanel::Toggle() {
  visible = !visible;
  // Starts the frame times afresh, or the time the panel was hidden would show up as one very long
  // frame.
  haveFrameTick = false;
  frameTimes.clear();
  // Decoding starts when the panel is first shown and is not repeated on later toggles, since
  // peaks stays set.
  if (visible && !peaks) StartPeaks();
  if (!visible) {
    // Hiding the panel drops an unfinished drag without writing it to the file.
    drag = Drag::None;
    hovering = false;
  }
}

void TimelinePanel::MusicChanged() {
  if (peaks) peaks->cancel = true;
  // The old worker holds its own reference and is not disturbed by this. While the panel is
  // hidden, peaks stays null and Toggle starts the new job later.
  peaks.reset();
  if (visible) StartPeaks();
}

void TimelinePanel::StartPeaks() {
  // Set even if there turns out to be no music: a non-null peaks keeps Toggle from trying again.
  peaks = std::make_shared<Peaks>();
  MusicStream* stream = timeline.GetStream();
  std::shared_ptr<const std::vector<std::uint8_t>> bytes = stream ? stream->Encoded() : nullptr;
  if (!bytes) {
    peaks->done = true;  // no music to draw
    return;
  }
  // Finished workers are joined as new ones start; the last ones when the panel goes.
  for (auto it = workers.begin(); it != workers.end();) {
    // May wait, but not for a full decode: a new job starts only after MusicChanged has cancelled
    // the one before, which then leaves its loop at the next check.
    if (it->joinable()) it->join();
    it = workers.erase(it);
  }
  std::shared_ptr<Peaks> job = peaks;
  // Captures the job and the encoded bytes by value and not the panel, so neither can vanish under
  // the thread when the music changes.
  workers.emplace_back([job, bytes] {
    std::string error;
    std::unique_ptr<OggDecoder> decoder = OggDecoder::Open(*bytes, "music", &error);
    if (!decoder || decoder->Rate() <= 0 || decoder->Channels() <= 0) {
      job->done = true;
      return;
    }
    const int channels = decoder->Channels();
    // At 44100 Hz this is 441: frames 0 to 440 go into value 0 and frame 441 starts value 1. A
    // double, since other rates need not divide evenly: 22050 Hz gives 220.5.
    const double framesPerValue = static_cast<double>(decoder->Rate()) * Peaks::kMs / 1000.0;
    std::vector<std::int16_t> buffer(4096 * static_cast<std::size_t>(channels));
    std::vector<float> values;
    std::int64_t frame = 0;
    int loudest = 0;
    while (!job->cancel) {
      const std::int64_t n = decoder->Read(buffer.data(), 4096, &error);
      // Zero or less ends the loop, at the end of the music or on a decoding error; what was
      // decoded up to then is still used.
      if (n <= 0) break;
      for (std::int64_t i = 0; i < n; ++i, ++frame) {
        const std::size_t at = static_cast<std::size_t>(static_cast<double>(frame) / framesPerValue);
        if (at >= values.size()) values.resize(at + 1, 0.0f);
        for (int c = 0; c < channels; ++c) {
          // Taken as int, because the absolute value of -32768 does not fit 16 bits.
          const int v = std::abs(static_cast<int>(buffer[static_cast<std::size_t>(i * channels + c)]));
          loudest = std::max(loudest, v);
          values[at] = std::max(values[at], static_cast<float>(v));
        }
      }
    }
    // Scaled to the loudest sample of the piece, so quiet music fills the strip too: with a
    // loudest of 16384, a sample of 8192 becomes 0.5. Pure silence skips the division by zero.
    if (loudest > 0)
      for (float& v : values) v /= static_cast<float>(loudest);
    job->values = std::move(values);
    // Has to come after values is in place, because Describe reads the vector as soon as it sees
    // this flag.
    job->done = true;
  });
}

// The set sorts the track numbers and drops duplicates; a track's position in the result is its
// row. Blocks on tracks 7, 1 and 4 give rows 0 to 2 for 1, 4 and 7. Blocks without an effect make
// no row.
std::vector<std::int32_t> TimelinePanel::Tracks() const {
  std::set<std::int32_t> tracks;
  for (std::uint32_t i = 0; i < timeline.GetBlockCount(); ++i) {
    const TimelineBlock* b = const_cast<Timeline&>(timeline).GetBlock(i);
    if (b->effect) tracks.insert(b->track);
  }
  return std::vector<std::int32_t>(tracks.begin(), tracks.end());
}

// The inverse of XOf. With the axis from 62 to 1062 and a view of 0 to 10000 ms, x = 562 is 5000
// ms.
double TimelinePanel::TimeAt(float x, const Layout& l) const {
  return viewStart + (static_cast<double>(x) - l.timeLeft) * (viewEnd - viewStart) / (l.timeRight - l.timeLeft);
}

// Divides by the length of the view, which ClampView keeps at 500 ms or more. The result is not
// limited to the axis: a time outside the view lands left or right of it.
float TimelinePanel::XOf(double t, const Layout& l) const {
  return static_cast<float>(l.timeLeft + (t - viewStart) * (l.timeRight - l.timeLeft) / (viewEnd - viewStart));
}

// Limits the span first and then shifts it whole, so hitting an end does not change the zoom. With
// a length of 10000 ms, a view of 9500 to 11500 becomes 8000 to 10000.
void TimelinePanel::ClampView() {
  const double length = std::max<double>(timeline.GetLength(), kShortestView);
  double span = std::min(std::max(viewEnd - viewStart, kShortestView), length);
  viewStart = std::min(std::max(viewStart, 0.0), length - span);
  viewEnd = viewStart + span;
}

// A factor below 1 zooms in. The time given by around keeps its place on the axis unless ClampView
// has to shift the view: 0 to 10000 around 5000 with 0.8 becomes 1000 to 9000.
void TimelinePanel::Zoom(double factor, double around) {
  viewStart = around - (around - viewStart) * factor;
  viewEnd = around + (viewEnd - around) * factor;
  ClampView();
}

void TimelinePanel::Seek(float x, const Layout& l) {
  // The position is held to the axis before it is converted, so dragging past either end seeks to
  // the edge of the view and not beyond it.
  const double t = std::min(std::max(TimeAt(std::min(std::max(x, l.timeLeft), l.timeRight), l), 0.0),
                            static_cast<double>(timeline.GetLength()));
  timeline.SeekTo(static_cast<std::uint32_t>(std::lround(t)));
}

// Returns the block's index in the timeline, or -1 when nothing is hit. Describe passes a null
// part, as the tooltip has no use for the edge.
int TimelinePanel::BlockAt(float x, float y, const Layout& l, Drag* part) const {
  if (y < l.rowsTop || x < l.timeLeft || x > l.timeRight) return -1;
  const int row = (static_cast<int>(y) - l.rowsTop) / l.rowHeight;
  const std::vector<std::int32_t> tracks = Tracks();
  if (row < 0 || row >= static_cast<int>(tracks.size())) return -1;
  // The last one drawn is on top.
  for (std::uint32_t k = timeline.GetBlockCount(); k-- > 0;) {
    const TimelineBlock* b = const_cast<Timeline&>(timeline).GetBlock(k);
    if (!b->effect || b->track != tracks[static_cast<std::size_t>(row)]) continue;
    const float x0 = XOf(b->start, l), x1 = XOf(b->end, l);
    // The grab zone reaches 5 pixels beyond both ends, which also makes very short blocks possible
    // to hit.
    if (x < x0 - kEdgeGrab || x > x1 + kEdgeGrab) continue;
    if (part) {
      // Edges count only on blocks wider than 15 pixels, since a narrower one would have hardly
      // any middle left to move it by. On a block from 100 to 140, x = 104 takes the start, 120
      // moves it and 137 takes the end.
      const bool wide = x1 - x0 > 3 * kEdgeGrab;
      *part = wide && std::fabs(x - x0) <= kEdgeGrab   ? Drag::Start
              : wide && std::fabs(x - x1) <= kEdgeGrab ? Drag::End
                                                       : Drag::Move;
    }
    return static_cast<int>(k);
  }
  return -1;
}

// Returns true when the panel has taken the message. A drag in progress keeps taking pointer moves
// outside the panel.
bool TimelinePanel::OnMouse(UINT message, WPARAM wParam, LPARAM lParam, int width, int height) {
  if (!visible) return false;
  // The view starts as the whole timeline. Describe does the same, as either may be the first to
  // run.
  if (!viewSet) {
    viewStart = 0;
    viewEnd = std::max<double>(timeline.GetLength(), kShortestView);
    viewSet = true;
  }
  const Layout l = LayOut(width, height, static_cast<int>(Tracks().size()));
  // Kept for Dragged, which gets no layout of its own.
  lastAxisWidth = l.timeRight - l.timeLeft;
  if (message == WM_MOUSEWHEEL) {
    // The wheel's position comes in screen pixels: the last pointer position in the window counts.
    if (mouseY < l.top || mouseY >= l.top + l.height) return false;
    const int notches = static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(wParam)));
    // One notch forward (120) gives 0.8 and one back gives 1.25, so the two cancel out. Wheels
    // that report parts of a notch zoom by correspondingly less.
    const double factor = std::pow(0.8, static_cast<double>(notches) / WHEEL_DELTA);
    Zoom(factor, TimeAt(static_cast<float>(std::min(std::max<float>(mouseX, l.timeLeft), l.timeRight)), l));
    return true;
  }
  const int x = ClientX(lParam), y = ClientY(lParam);
  mouseX = x;
  mouseY = y;
  const bool inside = y >= l.top && y < l.top + l.height && x >= 0 && x < width;
  hovering = inside;
  const float fx = static_cast<float>(x);
  switch (message) {
    // Block drags need no case of their own: mouseX is stored above, and Describe works out the
    // dragged position from it.
    case WM_MOUSEMOVE:
      if (drag == Drag::Seek) {
        Seek(fx, l);
      } else if (drag == Drag::Pan) {
        // Measured from the press and the view at that moment, so rounding and clamping do not add
        // up over many moves. With 10000 ms on 1000 pixels, dragging 100 pixels to the right shows
        // a view 1000 ms earlier.
        const double shift = (fx - pressX) * (pressEnd - pressStart) / (l.timeRight - l.timeLeft);
        viewStart = pressStart - shift;
        viewEnd = pressEnd - shift;
        ClampView();
      }
      return inside || drag != Drag::None;
    case WM_LBUTTONDOWN: {
      if (!inside) return false;
      // The ruler and the waveform below it both seek.
      if (y >= l.rulerTop && y < l.rowsTop) {
        drag = Drag::Seek;
        Seek(fx, l);
        return true;
      }
      Drag part = Drag::Move;
      const int block = BlockAt(fx, static_cast<float>(y), l, &part);
      // A press on an empty spot is still taken, so it does not reach what lies behind the panel.
      if (block < 0) return true;
      if (!sequencePath || sequencePath().empty()) {
        Say(timeline, "Blocks are moved in a sequence file: play with --sequence-file or --content");
        return true;
      }
      const TimelineBlock* b = timeline.GetBlock(static_cast<std::uint32_t>(block));
      drag = part;
      dragBlock = block;
      pressX = x;
      // Copied at the press: Dragged works from these values, and Commit compares the file with
      // them, even if the timeline is reloaded in the meantime.
      blockStart = b->start;
      blockEnd = b->end;
      blockStream = b->streamStart;
      return true;
    }
    case WM_LBUTTONUP:
      // Commit has to run while drag is still set, because Dragged chooses by it.
      if (drag == Drag::Move || drag == Drag::Start || drag == Drag::End) Commit();
      if (drag != Drag::None && drag != Drag::Pan) {
        drag = Drag::None;
        return true;
      }
      return inside;
    case WM_MBUTTONDOWN:
      if (!inside) return false;
      drag = Drag::Pan;
      pressX = x;
      pressStart = viewStart;
      pressEnd = viewEnd;
      return true;
    case WM_MBUTTONUP:
      if (drag == Drag::Pan) {
        drag = Drag::None;
        return true;
      }
      return inside;
    case WM_RBUTTONDOWN: return false;  // the menu opens over the panel too
    default: return inside || drag != Drag::None;
  }
}

// Gives the block's place under the current drag without changing anything, so the preview in
// Describe and the values Commit writes come from the same sum.
void TimelinePanel::Dragged(std::int64_t* start, std::int64_t* length, std::int64_t* streamStart) const {
  const double msPerPixel = (viewEnd - viewStart) / std::max(1.0f, lastAxisWidth);
  // Rounds the movement, not the resulting time, to 10 ms: at 4 ms per pixel, 7 pixels are 28 ms
  // and count as 30. A block that starts off the 10 ms grid keeps its offset.
  const std::int64_t delta = static_cast<std::int64_t>(std::lround((mouseX - pressX) * msPerPixel / kEditStep)) *
                             static_cast<std::int64_t>(kEditStep);
  const std::int64_t s = blockStart, e = blockEnd, st = blockStream;
  *start = s;
  *length = e - s;
  *streamStart = st;
  switch (drag) {
    case Drag::Move: *start = std::max<std::int64_t>(0, s + delta); break;
    // The end stays put and at least 10 ms of the block remain. A block from 2000 to 5000 with
    // stream start 0, its left edge dragged by 500, becomes start 2500, length 2500, stream start
    // 500.
    case Drag::Start: {
      const std::int64_t ns = std::min(std::max<std::int64_t>(0, s + delta), e - static_cast<std::int64_t>(kEditStep));
      *start = ns;
      *length = e - ns;
      // The picture at every time the block still covers stays: the effect time at the new
      // start is what it was there before.
      *streamStart = std::max<std::int64_t>(0, st + (ns - s));
      break;
    }
    case Drag::End: *length = std::max<std::int64_t>(static_cast<std::int64_t>(kEditStep), e - s + delta); break;
    default: break;
  }
}

void TimelinePanel::Commit() {
  std::int64_t start = 0, length = 0, stream = 0;
  Dragged(&start, &length, &stream);
  const int block = dragBlock;
  dragBlock = -1;
  // A click without a real movement ends here, so it neither touches the file nor adds an undo
  // step.
  if (start == blockStart && length == static_cast<std::int64_t>(blockEnd - blockStart) && stream == blockStream)
    return;
  try {
    const std::string path = sequencePath ? sequencePath() : "";
    if (path.empty()) return;
    const std::string before = ReadSequenceFile(path);
    std::int64_t fileStart = 0, fileLength = 0;
    // The block is found by its position in the file. If start or length there differ from those
    // at the press, the position may mean another line by now, so nothing is written.
    if (!ReadSequenceInteger(before, static_cast<std::size_t>(block), kColumnStart, &fileStart) ||
        !ReadSequenceInteger(before, static_cast<std::size_t>(block), kColumnLength, &fileLength) ||
        fileStart != blockStart || fileLength != static_cast<std::int64_t>(blockEnd - blockStart))
      throw Error("Timeline: The sequence file was changed since it was read; the block was not moved.");
    std::vector<std::pair<int, std::int64_t>> values = {{kColumnStart, start}, {kColumnLength, length}};
    if (stream != blockStream) values.emplace_back(kColumnStreamStart, stream);
    const std::string after = WriteSequenceIntegers(before, static_cast<std::size_t>(block), values);
    WriteFileSafely(path, after.data(), after.size());
    // Recorded after the write, so a write that throws leaves no undo step. Both whole texts are
    // kept: one to put back, one to recognise the file by.
    edits.push_back(Edit{path, before, after});
    // Describe shows the block at these values until the timeline reports the same ones.
    droppedBlock = block;
    droppedStart = start;
    droppedLength = length;
    droppedTick = Sys().TimeGetTime();
    // Makes the tooltip read the file again instead of showing the line as it was before the edit.
    cached = false;
    const std::uint32_t number = timeline.GetBlock(static_cast<std::uint32_t>(block))->index;
    // A block with index 0 is named by its position counted from one: position 4 is shown as block
    // 5.
    const std::uint32_t shown = number ? number : static_cast<std::uint32_t>(block) + 1;
    Say(timeline, "Block " + std::to_string(shown) + ": " + Seconds(static_cast<double>(start)) + " to " +
                      Seconds(static_cast<double>(start + length)));
  } catch (const Error& e) {
    Say(timeline, ::Describe(e));
  }
}

void TimelinePanel::Undo() {
  if (edits.empty()) {
    Say(timeline, "Nothing to undo");
    return;
  }
  // A copy and not a reference, since the element is removed below while its contents may still be
  // needed.
  const Edit edit = edits.back();
  try {
    // Putting the old text back would wipe out changes made elsewhere, so the file must be exactly
    // what the edit wrote. If it is not, the older steps go as well, because their texts build on
    // the same state.
    if (ReadSequenceFile(edit.path) != edit.after) {
      edits.clear();
      throw Error("Timeline: The sequence file was changed since the edit; nothing was undone.");
    }
    WriteFileSafely(edit.path, edit.before.data(), edit.before.size());
    // Removed only after the write has succeeded; a failed write leaves the step in place for
    // another try.
    edits.pop_back();
    // Ends the hold on the dropped position, or Describe could go on showing the move just undone.
    droppedBlock = -1;
    cached = false;
    Say(timeline, "Undone: the sequence file as before the edit");
  } catch (const Error& e) {
    Say(timeline, ::Describe(e));
  }
}

std::string TimelinePanel::LineOf(int block) {
  const std::string path = sequencePath ? sequencePath() : "";
  const std::uint32_t tick = Sys().TimeGetTime();
  // Describe asks on every frame while the pointer rests on a block, so the file is read again
  // only after 500 ms or when an edit has cleared cached.
  if (!path.empty() && (!cached || tick - cachedTick > 500)) {
    try {
      cachedText = ReadSequenceFile(path);
    } catch (const Error&) {
      // With no text the lookup below finds no line, and the description falls back to the block
      // itself.
      cachedText.clear();
    }
    cached = true;
    cachedTick = tick;
  }
  const std::string& text = path.empty() ? fixedText : cachedText;
  const std::vector<SequenceLine> lines = SequenceBlockLines(text);
  if (block >= 0 && static_cast<std::size_t>(block) < lines.size()) {
    std::string line = text.substr(lines[block].begin, lines[block].end - lines[block].begin);
    // Lines of a file with CRLF endings would otherwise carry the carriage return into the
    // tooltip.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return "Line " + std::to_string(lines[block].number) + ": " + line;
  }
  const TimelineBlock* b = timeline.GetBlock(static_cast<std::uint32_t>(block));
  return "Block " + std::to_string(block + 1) + ": " + (b->effect && b->effect->GetName() ? b->effect->GetName() : "") +
         ", " + Seconds(b->start) + " to " + Seconds(b->end);
}

// Builds the whole picture anew for a frame. It also changes state: it clamps the view and lets go
// of a dropped block, so it is more than a query.
TimelinePanelDesc TimelinePanel::Describe(int width, int height) {
  if (!viewSet) {
    viewStart = 0;
    viewEnd = std::max<double>(timeline.GetLength(), kShortestView);
    viewSet = true;
  }
  // The timeline's length may have changed since the last frame, for instance through a reload.
  ClampView();
  const std::vector<std::int32_t> tracks = Tracks();
  const Layout l = LayOut(width, height, static_cast<int>(tracks.size()));
  lastAxisWidth = l.timeRight - l.timeLeft;
  TimelinePanelDesc d;
  d.left = l.left;
  d.top = l.top;
  d.width = l.width;
  d.height = l.height;
  d.timeLeft = l.timeLeft;
  d.timeRight = l.timeRight;
  d.rulerTop = l.rulerTop;
  d.rulerHeight = l.rulerHeight;
  d.waveTop = l.waveTop;
  d.waveHeight = l.waveHeight;
  d.rowsTop = l.rowsTop;
  d.rowHeight = l.rowHeight;
  for (std::int32_t t : tracks) d.rowLabels.push_back("Track " + std::to_string(t));
  const bool editable = sequencePath && !sequencePath().empty();
  // The status line lies under the panel: what it says shows in the panel's first line instead.
  if (const char* lasting = timeline.GetLastingMessage()) {
    d.title = lasting;
    d.titleWarns = true;
  } else if (const char* message = timeline.GetMessage()) {
    d.title = message;
  } else {
    d.title = editable ? "Timeline: click the ruler to seek, drag blocks or their edges to edit, Ctrl+Z undoes"
                       : "Timeline: click the ruler to seek, the wheel zooms, the middle button pans";
  }

  // The ruler: a labelled tick at least 60 pixels apart, minor ones between.
  const double msPerPixel = (viewEnd - viewStart) / (l.timeRight - l.timeLeft);
  static const double kSteps[] = {100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000};
  // The longest step stands if none reaches 60 pixels. At 10 ms per pixel, 500 ms would be 50
  // pixels, so 1000 ms is chosen, with minor ticks every 200 ms or 20 pixels.
  double step = kSteps[sizeof kSteps / sizeof kSteps[0] - 1];
  for (double s : kSteps)
    if (s / msPerPixel >= 60) {
      step = s;
      break;
    }
  const double minor = step / 5;
  // Starting from a multiple of the minor step keeps ticks on round times while the view is
  // panned.
  for (double t = std::floor(viewStart / minor) * minor; t <= viewEnd; t += minor) {
    if (t < viewStart) continue;
    TimelinePanelTick tick;
    tick.x = XOf(t, l);
    const double k = t / step;
    // Adding up minor leaves small rounding errors, so a labelled tick is recognised by being
    // close to a whole number of steps.
    if (std::fabs(k - std::round(k)) < 1e-6) {
      char text[32];
      std::snprintf(text, sizeof text, step < 1000 ? "%.1f s" : "%.0f s", t / 1000.0);
      tick.label = text;
    } else if (minor / msPerPixel < 6) {
      // Minor ticks closer than 6 pixels are left out; the labelled ones stay.
      continue;
    }
    d.ticks.push_back(tick);
  }

  // The blocks.
  const std::uint32_t now = timeline.GetNow();
  const std::int32_t solo = timeline.GetSoloBlock();
  const std::uint32_t tick = Sys().TimeGetTime();
  for (std::uint32_t i = 0; i < timeline.GetBlockCount(); ++i) {
    const TimelineBlock* b = timeline.GetBlock(i);
    if (!b->effect) continue;
    std::int64_t start = b->start, length = static_cast<std::int64_t>(b->end) - b->start, stream = b->streamStart;
    const bool dragged = dragBlock == static_cast<int>(i) && drag != Drag::None;
    if (dragged) {
      Dragged(&start, &length, &stream);
    } else if (droppedBlock == static_cast<int>(i)) {
      // Shown where it was dropped until the reload has it there (or a while has passed).
      if ((start == droppedStart && length == droppedLength) || tick - droppedTick > 3000) {
        // The reload has caught up, or 3 seconds have passed without it; from here on the
        // timeline's own values are shown.
        droppedBlock = -1;
      } else {
        start = droppedStart;
        length = droppedLength;
      }
    }
    TimelinePanelBlock box;
    box.left = XOf(static_cast<double>(start), l);
    box.right = XOf(static_cast<double>(start + length), l);
    // Drops blocks wholly outside the view. One that is partly visible keeps its true ends, which
    // may lie beyond the axis.
    if (box.right < l.timeLeft || box.left > l.timeRight) continue;
    box.row = static_cast<int>(std::find(tracks.begin(), tracks.end(), b->track) - tracks.begin());
    box.fadeIn = static_cast<float>(b->fadeIn / msPerPixel);
    box.fadeOut = static_cast<float>(b->fadeOut / msPerPixel);
    box.level = static_cast<float>(b->level);
    box.label = std::string(b->effect->GetName() ? b->effect->GetName() : "") +
                (b->mode ? " " + std::to_string(b->mode) : std::string());
    // Both ends count as inside. A negative solo index stands for no solo; otherwise only the solo
    // block can be current.
    box.current = b->start <= now && now <= b->end && (solo < 0 || solo == static_cast<std::int32_t>(i));
    box.dragged = dragged;
    d.blocks.push_back(box);
  }
  d.playhead = XOf(now, l);

  // The waveform, one value per pixel column.
  if (peaks && peaks->done && !peaks->values.empty()) {
    const std::vector<float>& v = peaks->values;
    const int columns = static_cast<int>(l.timeRight - l.timeLeft);
    d.waveform.resize(static_cast<std::size_t>(std::max(columns, 0)), 0.0f);
    for (int c = 0; c < columns; ++c) {
      const double t0 = TimeAt(l.timeLeft + static_cast<float>(c), l), t1 = TimeAt(l.timeLeft + c + 1.0f, l);
      // Takes the loudest of the values a column covers, so short peaks survive zooming out. At 10
      // ms per pixel, column 0 looks at values 0 and 1; the extra one at the end ensures a value
      // even when a column covers less than 10 ms. Columns past the end of the music stay 0.
      const long a = std::max(0L, static_cast<long>(t0 / Peaks::kMs));
      const long b = std::min(static_cast<long>(v.size()), static_cast<long>(std::ceil(t1 / Peaks::kMs)) + 1);
      float most = 0;
      for (long k = a; k < b; ++k) most = std::max(most, v[static_cast<std::size_t>(k)]);
      d.waveform[static_cast<std::size_t>(c)] = most;
    }
  }
  d.frameTimes.assign(frameTimes.begin(), frameTimes.end());

  // No tooltip during a drag, when the block is no longer where its line says.
  if (hovering && drag == Drag::None) {
    const int block = BlockAt(static_cast<float>(mouseX), static_cast<float>(mouseY), l, nullptr);
    if (block >= 0) {
      d.tooltip = LineOf(block);
      d.tooltipX = mouseX;
      d.tooltipY = mouseY;
    }
  }
  return d;
}

void TimelinePanel::Draw(HWND window, int width, int height) {
  const std::uint32_t tick = Sys().TimeGetTime();
  // The first frame after Toggle only sets the starting tick, as there is no earlier one to
  // measure from.
  if (haveFrameTick) {
    frameTimes.push_back(static_cast<float>(tick - lastFrameTick));
    while (frameTimes.size() > kFrameTimes) frameTimes.pop_front();
  }
  lastFrameTick = tick;
  haveFrameTick = true;
  Sys().DrawTimelinePanel(window, Describe(width, height));
}
