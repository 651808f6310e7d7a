// The developer viewer's timeline panel (F8 and the System menu): the production as rows of
// blocks along a ruler in seconds, with the music's waveform, the playhead, the blocks active
// now highlighted and the frame time of the last seconds. Clicking or dragging on the ruler
// seeks, the wheel zooms the time axis, the middle button pans it, and the pointer on a block
// shows its line of the sequence. When the sequence is a file (--sequence-file, --content),
// dragging a block moves it and dragging an edge moves its start or end: the file is written
// back with that line's values changed and every other byte kept, and the live reload takes it
// as an edit by hand; Ctrl+Z undoes the edits one by one.
//
// The panel lays itself out and reads the mouse here; the platform only draws it. Hidden, it
// does nothing at all per frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/Platform.h"

class Timeline;

class TimelinePanel {
 public:
  // Where the panel is in a window of width x height client pixels.
  struct Layout {
    int left = 0, top = 0, width = 0, height = 0;
    float timeLeft = 0, timeRight = 0;
    int rulerTop = 0, rulerHeight = 0;
    int waveTop = 0, waveHeight = 0;
    int rowsTop = 0, rowHeight = 0, rows = 0;
  };
  static Layout LayOut(int width, int height, int rows);

  explicit TimelinePanel(Timeline& timeline);
  ~TimelinePanel();
  TimelinePanel(const TimelinePanel&) = delete;
  TimelinePanel& operator=(const TimelinePanel&) = delete;

  void Toggle();
  bool Visible() const { return visible; }

  // The sequence's text, for the lines shown on blocks (a production played from its pack).
  void SetSequenceText(std::string text) { fixedText = std::move(text); }
  // The sequence file that edits are written to (its path now, "" when there is none); blocks
  // can be dragged only with one.
  void SetSequenceFile(std::function<std::string()> path) { sequencePath = std::move(path); }

  // A mouse message in client pixels of a width x height window; true when the panel took it
  // (the effects do not get it then).
  bool OnMouse(UINT message, WPARAM wParam, LPARAM lParam, int width, int height);
  // Ctrl+Z: the last edit written is undone (the file gets its text from before it back).
  void Undo();
  // The music changed: its waveform is computed again.
  void MusicChanged();

  // Draws the panel over the frame (after it, before the buffer swap).
  void Draw(HWND window, int width, int height);
  // What Draw hands the platform (also for tests).
  TimelinePanelDesc Describe(int width, int height);

  // The visible stretch of the production, ms.
  double ViewStart() const { return viewStart; }
  double ViewEnd() const { return viewEnd; }
  // Time at an x of the axis, and back (for the layout of width x height).
  double TimeAt(float x, const Layout& layout) const;
  float XOf(double t, const Layout& layout) const;

 private:
  enum class Drag { None, Seek, Pan, Move, Start, End };
  struct Edit {
    std::string path, before, after;
  };
  struct Peaks;  // the waveform, computed off the frame path

  std::vector<std::int32_t> Tracks() const;
  int BlockAt(float x, float y, const Layout& layout, Drag* part) const;
  void Seek(float x, const Layout& layout);
  void Zoom(double factor, double around);
  void ClampView();
  // The block's start, length and stream start after the drag so far.
  void Dragged(std::int64_t* start, std::int64_t* length, std::int64_t* streamStart) const;
  void Commit();
  std::string LineOf(int block);
  void StartPeaks();

  Timeline& timeline;
  bool visible = false;
  double viewStart = 0, viewEnd = 0;
  bool viewSet = false;
  int mouseX = -1, mouseY = -1;
  bool hovering = false;

  Drag drag = Drag::None;
  int dragBlock = -1;
  int pressX = 0;
  double pressStart = 0, pressEnd = 0;  // the view while panning
  std::uint32_t blockStart = 0, blockEnd = 0, blockStream = 0;
  // An edit written, shown where it was dropped until the reload takes it.
  int droppedBlock = -1;
  std::int64_t droppedStart = 0, droppedLength = 0;
  std::uint32_t droppedTick = 0;

  std::vector<Edit> edits;
  std::string fixedText;
  std::function<std::string()> sequencePath;
  std::string cachedText;
  std::uint32_t cachedTick = 0;
  bool cached = false;

  std::deque<float> frameTimes;
  std::uint32_t lastFrameTick = 0;
  bool haveFrameTick = false;

  float lastAxisWidth = 1;  // pixels of the axis at the last layout
  std::shared_ptr<Peaks> peaks;
  std::vector<std::thread> workers;
};
