#include "platform/EventTranslate.h"

#include <cmath>

namespace {

struct UsageEntry {
  int usage;
  std::uint8_t scanCode;
  bool extended;
};

// USB HID keyboard usage -> PC set-1 make code, for every key of a 105-key PC keyboard plus
// the function keys F13-F24 and the Japanese/Brazilian extra keys. Keys that the set-1
// protocol sends with an E0 prefix carry the extended flag. NumLock and Pause follow the
// convention of key-message lParam: NumLock is 0x45 with the extended bit, Pause plain 0x45.
constexpr UsageEntry kUsageTable[] = {
    // letters A-Z (usages 4-29)
    {4, 0x1E, false}, {5, 0x30, false}, {6, 0x2E, false}, {7, 0x20, false}, {8, 0x12, false},
    {9, 0x21, false}, {10, 0x22, false}, {11, 0x23, false}, {12, 0x17, false}, {13, 0x24, false},
    {14, 0x25, false}, {15, 0x26, false}, {16, 0x32, false}, {17, 0x31, false}, {18, 0x18, false},
    {19, 0x19, false}, {20, 0x10, false}, {21, 0x13, false}, {22, 0x1F, false}, {23, 0x14, false},
    {24, 0x16, false}, {25, 0x2F, false}, {26, 0x11, false}, {27, 0x2D, false}, {28, 0x15, false},
    {29, 0x2C, false},
    // digits 1-9, 0 (usages 30-39)
    {30, 0x02, false}, {31, 0x03, false}, {32, 0x04, false}, {33, 0x05, false}, {34, 0x06, false},
    {35, 0x07, false}, {36, 0x08, false}, {37, 0x09, false}, {38, 0x0A, false}, {39, 0x0B, false},
    // Enter, Escape, Backspace, Tab, Space
    {40, 0x1C, false}, {41, 0x01, false}, {42, 0x0E, false}, {43, 0x0F, false}, {44, 0x39, false},
    // - = [ ] \ (ISO #) ; ' ` , . /
    {45, 0x0C, false}, {46, 0x0D, false}, {47, 0x1A, false}, {48, 0x1B, false}, {49, 0x2B, false},
    {50, 0x2B, false}, {51, 0x27, false}, {52, 0x28, false}, {53, 0x29, false}, {54, 0x33, false},
    {55, 0x34, false}, {56, 0x35, false},
    // Caps Lock, F1-F12
    {57, 0x3A, false}, {58, 0x3B, false}, {59, 0x3C, false}, {60, 0x3D, false}, {61, 0x3E, false},
    {62, 0x3F, false}, {63, 0x40, false}, {64, 0x41, false}, {65, 0x42, false}, {66, 0x43, false},
    {67, 0x44, false}, {68, 0x57, false}, {69, 0x58, false},
    // Print Screen, Scroll Lock, Pause
    {70, 0x37, true}, {71, 0x46, false}, {72, 0x45, false},
    // Insert, Home, Page Up, Delete, End, Page Down
    {73, 0x52, true}, {74, 0x47, true}, {75, 0x49, true}, {76, 0x53, true}, {77, 0x4F, true},
    {78, 0x51, true},
    // Right, Left, Down, Up
    {79, 0x4D, true}, {80, 0x4B, true}, {81, 0x50, true}, {82, 0x48, true},
    // Num Lock, keypad / * - + Enter
    {83, 0x45, true}, {84, 0x35, true}, {85, 0x37, false}, {86, 0x4A, false}, {87, 0x4E, false},
    {88, 0x1C, true},
    // keypad 1-9, 0, decimal point
    {89, 0x4F, false}, {90, 0x50, false}, {91, 0x51, false}, {92, 0x4B, false}, {93, 0x4C, false},
    {94, 0x4D, false}, {95, 0x47, false}, {96, 0x48, false}, {97, 0x49, false}, {98, 0x52, false},
    {99, 0x53, false},
    // ISO key between left Shift and Z, Application (menu), Power, keypad =
    {100, 0x56, false}, {101, 0x5D, true}, {102, 0x5E, true}, {103, 0x59, false},
    // F13-F24
    {104, 0x64, false}, {105, 0x65, false}, {106, 0x66, false}, {107, 0x67, false},
    {108, 0x68, false}, {109, 0x69, false}, {110, 0x6A, false}, {111, 0x6B, false},
    {112, 0x6C, false}, {113, 0x6D, false}, {114, 0x6E, false}, {115, 0x76, false},
    // keypad comma; Ro, Katakana/Hiragana, Yen, Henkan, Muhenkan
    {133, 0x7E, false}, {135, 0x73, false}, {136, 0x70, false}, {137, 0x7D, false},
    {138, 0x79, false}, {139, 0x7B, false},
    // SysRq (Alt+Print Screen)
    {154, 0x54, false},
    // Left Ctrl, Left Shift, Left Alt, Left Windows, Right Ctrl, Right Shift, Right Alt (AltGr),
    // Right Windows
    {224, 0x1D, false}, {225, 0x2A, false}, {226, 0x38, false}, {227, 0x5B, true},
    {228, 0x1D, true}, {229, 0x36, false}, {230, 0x38, true}, {231, 0x5C, true},
};

WPARAM ButtonFlag(int button) {
  switch (button) {
    case PlatformEvent::Left: return MK_LBUTTON;
    case PlatformEvent::Right: return MK_RBUTTON;
    case PlatformEvent::Middle: return MK_MBUTTON;
    default: return 0;
  }
}

WPARAM KeyFlags(const PlatformEvent& e, WPARAM buttons) {
  WPARAM flags = buttons;
  if (e.shift) flags |= MK_SHIFT;
  if (e.ctrl) flags |= MK_CONTROL;
  return flags;
}

// Client and screen coordinates go into lParam as signed 16-bit words, as on Windows.
LPARAM PointParam(int x, int y) {
  return MAKELPARAM(static_cast<std::uint16_t>(static_cast<std::int16_t>(x)),
                    static_cast<std::uint16_t>(static_cast<std::int16_t>(y)));
}

LPARAM SizeParam(int w, int h) {
  return MAKELPARAM(static_cast<std::uint16_t>(w < 0 ? 0 : w), static_cast<std::uint16_t>(h < 0 ? 0 : h));
}

void Push(std::vector<MSG>& out, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  MSG m;
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  out.push_back(m);
}

void PushSize(std::vector<MSG>& out, HWND hwnd, TranslateState& state, WPARAM type, LPARAM lParam) {
  // The SDL layer reports some changes twice (a maximise, then the size change it causes);
  // the window procedure needs each distinct state once.
  if (state.haveSize && state.lastSizeType == type && state.lastSizeParam == lParam) return;
  state.haveSize = true;
  state.lastSizeType = type;
  state.lastSizeParam = lParam;
  Push(out, hwnd, WM_SIZE, type, lParam);
}

}  // namespace

bool PcScanCodeOfUsage(int usage, PcKey* key) {
  for (const auto& entry : kUsageTable) {
    if (entry.usage == usage) {
      if (key) {
        key->scanCode = entry.scanCode;
        key->extended = entry.extended;
      }
      return true;
    }
  }
  return false;
}

void TranslateEvent(const PlatformEvent& e, HWND hwnd, TranslateState& state, std::vector<MSG>& out) {
  switch (e.kind) {
    case PlatformEvent::KeyDown:
    case PlatformEvent::KeyUp: {
      PcKey key;
      if (!PcScanCodeOfUsage(e.usage, &key)) return;  // no scan code: nothing the engine can read
      const bool up = e.kind == PlatformEvent::KeyUp;
      const bool isAlt = e.usage == kUsageLeftAlt || e.usage == kUsageRightAlt;
      // As on Windows: keys typed with Alt (but not Ctrl+Alt, which is AltGr), the Alt key
      // itself and F10 are system keys. Only system keys carry the Alt context bit.
      const bool sys = (e.alt && !e.ctrl) || isAlt || e.usage == kUsageF10;
      const bool context = sys && e.alt;
      UINT message = up ? (sys ? WM_SYSKEYUP : WM_KEYUP) : (sys ? WM_SYSKEYDOWN : WM_KEYDOWN);
      Push(out, hwnd, message, 0, MakeKeyLParam(key.scanCode, key.extended, context, up || e.repeat, up));
      return;
    }
    case PlatformEvent::MouseMove:
      state.buttonsHeld = e.buttonsHeld & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON);
      Push(out, hwnd, WM_MOUSEMOVE, KeyFlags(e, state.buttonsHeld), PointParam(e.x, e.y));
      return;
    case PlatformEvent::ButtonDown:
    case PlatformEvent::ButtonUp: {
      const WPARAM flag = ButtonFlag(e.button);
      if (!flag) return;  // side buttons have no message here
      const bool down = e.kind == PlatformEvent::ButtonDown;
      if (down)
        state.buttonsHeld |= flag;
      else
        state.buttonsHeld &= ~flag;
      UINT base = e.button == PlatformEvent::Left ? WM_LBUTTONDOWN
                  : e.button == PlatformEvent::Right ? WM_RBUTTONDOWN
                                                     : WM_MBUTTONDOWN;
      // base is DOWN; base + 1 UP; base + 2 DBLCLK (the second press of a double click).
      UINT message = !down ? base + 1 : (e.clicks == 2 ? base + 2 : base);
      Push(out, hwnd, message, KeyFlags(e, state.buttonsHeld), PointParam(e.x, e.y));
      return;
    }
    case PlatformEvent::Wheel: {
      const long delta = std::lround(static_cast<double>(e.wheel) * WHEEL_DELTA);
      if (delta == 0) return;
      const auto word = static_cast<std::uint16_t>(static_cast<std::int16_t>(delta));
      Push(out, hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<std::uint16_t>(KeyFlags(e, state.buttonsHeld)), word),
           PointParam(e.screenX, e.screenY));
      return;
    }
    case PlatformEvent::SizeChanged:
    case PlatformEvent::Restored:
    case PlatformEvent::Maximized:
      PushSize(out, hwnd, state, e.maximized || e.kind == PlatformEvent::Maximized ? SIZE_MAXIMIZED : SIZE_RESTORED,
               SizeParam(e.width, e.height));
      return;
    case PlatformEvent::Minimized:
      PushSize(out, hwnd, state, SIZE_MINIMIZED, 0);
      return;
    case PlatformEvent::FocusGained:
      Push(out, hwnd, WM_ACTIVATE, WA_ACTIVE, 0);
      Push(out, hwnd, WM_SETFOCUS, 0, 0);
      return;
    case PlatformEvent::FocusLost:
      Push(out, hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
      Push(out, hwnd, WM_KILLFOCUS, 0, 0);
      return;
    case PlatformEvent::Close:
      Push(out, hwnd, WM_CLOSE, 0, 0);
      return;
    case PlatformEvent::Exposed:
      Push(out, hwnd, WM_PAINT, 0, 0);
      return;
  }
}
