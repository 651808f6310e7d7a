// Translation of native input and window events into window messages.
//
// The SDL layer copies each event it receives into a PlatformEvent (plain values only) and
// hands it to TranslateEvent, which appends the window messages the engine's window
// procedure expects: key messages with PC set-1 scan codes in lParam, mouse messages with
// MK_* flags and client coordinates, WM_SIZE / WM_ACTIVATE / focus / close / paint. Keeping
// this free of SDL types lets it be checked without a display.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Win32Defs.h"

// PC set-1 make code of a key; `extended` for the keys sent with the E0 prefix.
struct PcKey {
  std::uint8_t scanCode = 0;
  bool extended = false;
};

// Looks up the set-1 code of a key given by its USB HID keyboard usage id (the numbering SDL
// uses for its scancodes). False for keys that have no set-1 code.
bool PcScanCodeOfUsage(int usage, PcKey* key);

// USB HID keyboard usage ids the translation treats specially.
constexpr int kUsageF10 = 67;
constexpr int kUsageLeftAlt = 226;
constexpr int kUsageRightAlt = 230;

struct PlatformEvent {
  enum Kind {
    KeyDown,
    KeyUp,
    MouseMove,
    ButtonDown,
    ButtonUp,
    Wheel,
    SizeChanged,  // client area now width x height
    Minimized,
    Maximized,    // client area now width x height
    Restored,     // client area now width x height
    FocusGained,
    FocusLost,
    Close,
    Exposed,
  };
  enum Button { Left = 1, Middle = 2, Right = 3 };

  Kind kind = KeyDown;
  // Keys: USB HID usage id of the key; repeat is set for auto-repeated presses.
  int usage = 0;
  bool repeat = false;
  // Modifier keys held when the event happened (keys and mouse).
  bool shift = false, ctrl = false, alt = false;
  // Mouse buttons: which button and the click count (2 for the second click of a double click).
  int button = 0;
  int clicks = 1;
  // MouseMove: MK_LBUTTON / MK_RBUTTON / MK_MBUTTON of the buttons held, as the event reports them.
  WPARAM buttonsHeld = 0;
  // Mouse position in client coordinates; for Wheel also in screen coordinates.
  int x = 0, y = 0;
  int screenX = 0, screenY = 0;
  // Wheel: notches turned, positive away from the user (fractions from smooth-scrolling devices).
  float wheel = 0.0f;
  // Size events: the client size; whether the window is maximised.
  int width = 0, height = 0;
  bool maximized = false;
};

// What the translation remembers between events of one window.
struct TranslateState {
  WPARAM buttonsHeld = 0;  // MK_* flags of the mouse buttons held
  bool haveSize = false;   // the last WM_SIZE sent, to drop exact repeats
  WPARAM lastSizeType = 0;
  LPARAM lastSizeParam = 0;
};

// Appends to `out` the messages (addressed to `hwnd`) that the event produces, in order.
void TranslateEvent(const PlatformEvent& event, HWND hwnd, TranslateState& state, std::vector<MSG>& out);
