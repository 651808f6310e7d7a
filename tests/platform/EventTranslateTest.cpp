// Scan codes of keys and the window messages made from input and window events.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "platform/EventTranslate.h"

namespace {

// USB HID keyboard usage ids (the numbering of SDL scancodes) of the keys used below.
enum Usage {
  // Letters run in alphabetical order from 4, so X, the 24th, is 4 + 23 = 27. The digits start
  // with 1 at 30 and end with 0 at 39.
  kA = 4, kC = 6, kM = 16, kQ = 20, kV = 25, kX = 27, kZ = 29,
  k1 = 30, k9 = 38, k0 = 39,
  kEnter = 40, kEscape = 41, kBackspace = 42, kTab = 43, kSpace = 44, kGrave = 53,
  kF1 = 58, kF2 = 59, kF3 = 60, kF4 = 61, kF5 = 62, kF10 = 67, kF11 = 68, kF12 = 69,
  kPrintScreen = 70, kPause = 72, kInsert = 73, kHome = 74, kPageUp = 75, kDelete = 76, kEnd = 77, kPageDown = 78,
  kRight = 79, kLeft = 80, kDown = 81, kUp = 82,
  kNumLock = 83, kKpDivide = 84, kKpMultiply = 85, kKpMinus = 86, kKpPlus = 87, kKpEnter = 88,
  kKp1 = 89, kKp2 = 90, kKp4 = 92, kKp6 = 94, kKp7 = 95, kKp8 = 96, kKp9 = 97, kKp0 = 98, kKpPeriod = 99,
  kIsoBackslash = 100, kApplication = 101,
  // The right-hand modifiers follow the left-hand ones in the same order, so each is its left twin
  // plus 4: left Alt 226, right Alt 230.
  kLeftCtrl = 224, kLeftShift = 225, kLeftAlt = 226, kLeftGui = 227, kRightCtrl = 228, kRightShift = 229,
  kRightAlt = 230, kRightGui = 231,
};

// scanCode alone does not name a key. Left and keypad 4 both have 0x4B, and the extended flag
// tells them apart.
struct ScanCase {
  int usage;
  const char* name;
  int scanCode;
  bool extended;
};

TEST(ScanCodes, KeysOfAPcKeyboard) {
  // Some pairs are easy to get wrong. Num Lock and Pause share 0x45, and Num Lock is the extended
  // one. The two Shift keys have codes of their own, 0x2A and 0x36, neither extended, while right
  // Ctrl and right Alt repeat the left code with the flag set.
  const ScanCase cases[] = {
      {kA, "A", 0x1E, false},          {kM, "M", 0x32, false},           {kQ, "Q", 0x10, false},
      {kZ, "Z", 0x2C, false},          {kX, "X", 0x2D, false},           {kC, "C", 0x2E, false},
      {kV, "V", 0x2F, false},          {k1, "1", 0x02, false},           {k9, "9", 0x0A, false},
      {k0, "0", 0x0B, false},          {kEscape, "Escape", 0x01, false}, {kEnter, "Enter", 0x1C, false},
      {kBackspace, "Backspace", 0x0E, false}, {kTab, "Tab", 0x0F, false}, {kGrave, "grave", 0x29, false},
      {kSpace, "Space", 0x39, false},  {kF1, "F1", 0x3B, false},         {kF2, "F2", 0x3C, false},
      {kF3, "F3", 0x3D, false},        {kF4, "F4", 0x3E, false},         {kF5, "F5", 0x3F, false},
      {kF10, "F10", 0x44, false},      {kF11, "F11", 0x57, false},       {kF12, "F12", 0x58, false},
      // arrows and the editing block are E0-extended; the keypad digits share their codes
      {kUp, "Up", 0x48, true},         {kLeft, "Left", 0x4B, true},      {kRight, "Right", 0x4D, true},
      {kDown, "Down", 0x50, true},     {kKp8, "keypad 8", 0x48, false},  {kKp4, "keypad 4", 0x4B, false},
      {kKp6, "keypad 6", 0x4D, false}, {kKp2, "keypad 2", 0x50, false},  {kInsert, "Insert", 0x52, true},
      {kKp0, "keypad 0", 0x52, false}, {kDelete, "Delete", 0x53, true},  {kKpPeriod, "keypad .", 0x53, false},
      {kHome, "Home", 0x47, true},     {kKp7, "keypad 7", 0x47, false},  {kEnd, "End", 0x4F, true},
      {kKp1, "keypad 1", 0x4F, false}, {kPageUp, "Page Up", 0x49, true}, {kKp9, "keypad 9", 0x49, false},
      {kPageDown, "Page Down", 0x51, true},
      {kKpEnter, "keypad Enter", 0x1C, true}, {kKpDivide, "keypad /", 0x35, true},
      {kKpMultiply, "keypad *", 0x37, false}, {kPrintScreen, "Print Screen", 0x37, true},
      {kKpMinus, "keypad -", 0x4A, false}, {kKpPlus, "keypad +", 0x4E, false},
      {kNumLock, "Num Lock", 0x45, true}, {kPause, "Pause", 0x45, false},
      {kIsoBackslash, "ISO backslash", 0x56, false}, {kApplication, "Application", 0x5D, true},
      {kLeftCtrl, "left Ctrl", 0x1D, false}, {kRightCtrl, "right Ctrl", 0x1D, true},
      {kLeftShift, "left Shift", 0x2A, false}, {kRightShift, "right Shift", 0x36, false},
      {kLeftAlt, "left Alt", 0x38, false}, {kRightAlt, "right Alt", 0x38, true},
      {kLeftGui, "left Windows", 0x5B, true}, {kRightGui, "right Windows", 0x5C, true},
  };
  for (const auto& c : cases) {
    PcKey key;
    // ASSERT and not EXPECT, because key holds nothing worth comparing when the lookup fails.
    ASSERT_TRUE(PcScanCodeOfUsage(c.usage, &key)) << c.name;
    EXPECT_EQ(key.scanCode, c.scanCode) << c.name;
    EXPECT_EQ(key.extended, c.extended) << c.name;
  }
}

TEST(ScanCodes, EveryLetterAndDigitHasADistinctCode) {
  // One slot for each value a byte can hold, indexed by scan code.
  std::vector<bool> used(256, false);
  for (int usage = 4; usage <= 39; ++usage) {  // A-Z, 1-0
    PcKey key;
    ASSERT_TRUE(PcScanCodeOfUsage(usage, &key)) << usage;
    // None of these keys is extended, so the codes must differ by themselves; the flag cannot
    // separate two of them.
    EXPECT_FALSE(key.extended) << usage;
    EXPECT_FALSE(used[key.scanCode]) << "usage " << usage << " repeats code " << int(key.scanCode);
    used[key.scanCode] = true;
  }
}

TEST(ScanCodes, KeysWithoutACodeAreRefused) {
  // The null output pointer is part of the test: a refused usage must return false without writing
  // a key. The list has gaps in the numbering as well as 400, which is past the range of a byte.
  for (int usage : {0, 1, 3, 116, 200, 400}) EXPECT_FALSE(PcScanCodeOfUsage(usage, nullptr)) << usage;
}

// A made-up handle that is compared but belongs to no real window. It is not null, so a message
// with its hwnd left unset would be noticed.
HWND const kWindow = reinterpret_cast<HWND>(0x1000);

// Runs the events in order through one TranslateState and collects the messages, of which an event
// may add none, one or two. Without a state argument each call starts afresh, so held buttons and
// the last window size carry over between events of one call but not between calls. Pass a state
// to keep it.
std::vector<MSG> Translate(std::vector<PlatformEvent> events, TranslateState* state = nullptr) {
  TranslateState local;
  std::vector<MSG> out;
  for (const auto& e : events) TranslateEvent(e, kWindow, state ? *state : local, out);
  return out;
}

// alt and ctrl say what is held at the time of the event, so a press of Alt itself is built with
// alt set to true.
PlatformEvent Key(PlatformEvent::Kind kind, int usage, bool repeat = false, bool alt = false, bool ctrl = false) {
  PlatformEvent e;
  e.kind = kind;
  e.usage = usage;
  e.repeat = repeat;
  e.alt = alt;
  e.ctrl = ctrl;
  return e;
}

// lParam is kept as 32 bits, the part of the message value that has defined key fields, even where
// LPARAM is wider.
struct KeyCase {
  const char* name;
  PlatformEvent event;
  UINT message;
  std::uint32_t lParam;
};

TEST(TranslateKeys, MessageAndLParamBits) {
  const auto down = PlatformEvent::KeyDown;
  const auto up = PlatformEvent::KeyUp;
  // Alt+Enter repeat is 0x40000000 (was down) + 0x20000000 (Alt) + 0x001C0000 (scan code) + 1 =
  // 0x601C0001. A release sets bits 30 and 31 together, hence the leading C in "X up". F10 is a
  // system key even without Alt, and its bit 29 then stays clear.
  const KeyCase cases[] = {
      // bits 0-15 repeat count 1, 16-23 scan code, 24 extended, 29 Alt, 30 was down, 31 released
      {"X down", Key(down, kX), WM_KEYDOWN, 0x002D0001u},
      {"X repeat", Key(down, kX, true), WM_KEYDOWN, 0x402D0001u},
      {"X up", Key(up, kX), WM_KEYUP, 0xC02D0001u},
      {"Escape down", Key(down, kEscape), WM_KEYDOWN, 0x00010001u},
      {"Left down (extended)", Key(down, kLeft), WM_KEYDOWN, 0x014B0001u},
      {"Left up (extended)", Key(up, kLeft), WM_KEYUP, 0xC14B0001u},
      {"keypad 4 down", Key(down, kKp4), WM_KEYDOWN, 0x004B0001u},
      {"Alt+Enter first press", Key(down, kEnter, false, true), WM_SYSKEYDOWN, 0x201C0001u},
      {"Alt+Enter repeat", Key(down, kEnter, true, true), WM_SYSKEYDOWN, 0x601C0001u},
      {"Alt+Enter release", Key(up, kEnter, false, true), WM_SYSKEYUP, 0xE01C0001u},
      {"Alt itself", Key(down, kLeftAlt, false, true), WM_SYSKEYDOWN, 0x20380001u},
      {"F10 alone", Key(down, kF10), WM_SYSKEYDOWN, 0x00440001u},
      {"F10 release", Key(up, kF10), WM_SYSKEYUP, 0xC0440001u},
      {"Ctrl+Alt (AltGr) is not a system key", Key(down, kQ, false, true, true), WM_KEYDOWN, 0x00100001u},
      {"Ctrl+X", Key(down, kX, false, false, true), WM_KEYDOWN, 0x002D0001u},
  };
  for (const auto& c : cases) {
    auto out = Translate({c.event});
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].hwnd, kWindow) << c.name;
    EXPECT_EQ(out[0].message, c.message) << c.name;
    // A release sets bit 31, which may be sign-extended in a 64-bit LPARAM. The cast drops the
    // upper half so that the bits compare equal either way.
    EXPECT_EQ(static_cast<std::uint32_t>(out[0].lParam), c.lParam) << c.name;
    // The helper returns the code without the extended bit: 0x014B0001 gives 0x4B.
    EXPECT_EQ(KeyScanCode(out[0].lParam), (c.lParam >> 16) & 0xFF) << c.name;
  }
  EXPECT_TRUE(Translate({Key(down, 0)}).empty()) << "a key with no scan code sends nothing";
}

// clicks is 2 for the second press of a double click. button is 0 for a move, which has none.
PlatformEvent Mouse(PlatformEvent::Kind kind, int button, int x, int y, int clicks = 1) {
  PlatformEvent e;
  e.kind = kind;
  e.button = button;
  e.x = x;
  e.y = y;
  e.clicks = clicks;
  return e;
}

TEST(TranslateMouse, ButtonsCarryTheHeldButtonsAndClientPosition) {
  const auto D = PlatformEvent::ButtonDown, U = PlatformEvent::ButtonUp;
  const auto L = PlatformEvent::Left, R = PlatformEvent::Right, M = PlatformEvent::Middle;
  PlatformEvent shiftMove = Mouse(PlatformEvent::MouseMove, 0, 7, 8);
  // Both buttons are up by the time this move is sent, so the held left button comes from the
  // event itself. The state takes it over: the middle press that follows carries MK_LBUTTON too.
  shiftMove.buttonsHeld = MK_LBUTTON;
  shiftMove.shift = true;
  PlatformEvent ctrlDown = Mouse(D, M, 1, 2);
  ctrlDown.ctrl = true;
  // The order matters, since each wParam depends on the presses and releases before it. Twelve
  // events give eleven messages, as the last one, button 4, sends nothing.
  auto out = Translate({Mouse(D, L, 10, 20), Mouse(D, R, 11, 21), Mouse(U, L, 12, 22), Mouse(U, R, 13, 23), shiftMove,
                  ctrlDown, Mouse(U, M, 1, 2), Mouse(D, L, 5, 6, 2), Mouse(U, L, 5, 6, 2), Mouse(D, R, 3, 4, 2),
                  Mouse(D, M, 3, 4, 2), Mouse(D, 4, 0, 0)});
  struct Expect {
    UINT message;
    WPARAM wParam;
    int x, y;
  };
  // A press includes its own button in wParam and a release does not: left up while right is held
  // gives MK_RBUTTON alone. A press with clicks 2 becomes a double-click message in place of the
  // plain press, and its release stays an ordinary one.
  const Expect expected[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, 10, 20},
      {WM_RBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 11, 21},
      {WM_LBUTTONUP, MK_RBUTTON, 12, 22},
      {WM_RBUTTONUP, 0, 13, 23},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, 7, 8},
      {WM_MBUTTONDOWN, MK_LBUTTON | MK_MBUTTON | MK_CONTROL, 1, 2},
      {WM_MBUTTONUP, MK_LBUTTON, 1, 2},
      {WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 6},
      {WM_LBUTTONUP, 0, 5, 6},
      {WM_RBUTTONDBLCLK, MK_RBUTTON, 3, 4},
      {WM_MBUTTONDBLCLK, MK_RBUTTON | MK_MBUTTON, 3, 4},
  };
  ASSERT_EQ(out.size(), std::size(expected)) << "side buttons send nothing";
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].message, expected[i].message) << i;
    EXPECT_EQ(out[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(LOWORD(out[i].lParam), expected[i].x) << i;
    EXPECT_EQ(HIWORD(out[i].lParam), expected[i].y) << i;
  }
}

TEST(TranslateMouse, PositionsLeftOfTheWindowStayNegative) {
  // Each coordinate is packed into 16 bits, -5 as 0xFFFB and -300 as 0xFED4. Reading the word back
  // as a signed 16-bit value restores the sign; LOWORD alone would give 65531.
  auto out = Translate({Mouse(PlatformEvent::MouseMove, 0, -5, -300)});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(static_cast<std::int16_t>(LOWORD(out[0].lParam)), -5);
  EXPECT_EQ(static_cast<std::int16_t>(HIWORD(out[0].lParam)), -300);
}

TEST(TranslateMouse, WheelDeltaKeyFlagsAndScreenPosition) {
  struct Case {
    float notches;
    bool shift, ctrl;
    int delta;
    WPARAM flags;
  };
  // One notch is 120, so half a notch gives 60 and two give 240. The sign gives the direction.
  const Case cases[] = {
      {1.0f, false, false, 120, 0},
      {-1.0f, false, false, -120, 0},
      {2.0f, true, false, 240, MK_SHIFT},
      {-1.0f, false, true, -120, MK_CONTROL},
      {0.5f, false, false, 60, 0},
  };
  for (const auto& c : cases) {
    PlatformEvent e;
    e.kind = PlatformEvent::Wheel;
    e.wheel = c.notches;
    e.shift = c.shift;
    e.ctrl = c.ctrl;
    // The client and screen positions differ on purpose: the wheel message must carry 305, 406,
    // unlike the button and move messages, which carry the client position.
    e.x = 5;
    e.y = 6;
    e.screenX = 305;
    e.screenY = 406;
    auto out = Translate({e});
    ASSERT_EQ(out.size(), 1u) << c.notches;
    EXPECT_EQ(out[0].message, WM_MOUSEWHEEL);
    // The high word is signed and the low word holds the key flags, so a delta of -120 must not
    // disturb the flags beside it.
    EXPECT_EQ(static_cast<std::int16_t>(HIWORD(out[0].wParam)), c.delta) << c.notches;
    EXPECT_EQ(LOWORD(out[0].wParam), c.flags) << c.notches;
    EXPECT_EQ(LOWORD(out[0].lParam), 305);
    EXPECT_EQ(HIWORD(out[0].lParam), 406);
  }
  // The held buttons are part of the key flags.
  TranslateState state;
  PlatformEvent wheel;
  wheel.kind = PlatformEvent::Wheel;
  wheel.wheel = 1.0f;
  // The wheel event does not say that a button is held. MK_LBUTTON in its message comes from the
  // press before it, through the shared state.
  auto out = Translate({Mouse(PlatformEvent::ButtonDown, PlatformEvent::Left, 0, 0), wheel}, &state);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(LOWORD(out[1].wParam), MK_LBUTTON);
}

// Width and height stay 0 for events that carry no size. maximized goes with a size event, so a
// plain SizeChanged can be matched to the maximised state it belongs to.
PlatformEvent Window(PlatformEvent::Kind kind, int w = 0, int h = 0, bool maximized = false) {
  PlatformEvent e;
  e.kind = kind;
  e.width = w;
  e.height = h;
  e.maximized = maximized;
  return e;
}

TEST(TranslateWindow, SizeMinimiseFocusCloseAndPaint) {
  using E = PlatformEvent;
  // Eleven events also give eleven messages, but they do not pair up by index: two size events are
  // dropped, and each of the two focus events sends two messages.
  auto out = Translate({
      Window(E::SizeChanged, 800, 600),
      Window(E::SizeChanged, 800, 600),  // the same state again: dropped
      Window(E::Minimized),
      Window(E::Restored, 800, 600),
      Window(E::Maximized, 1600, 1170, true),
      Window(E::SizeChanged, 1600, 1170, true),  // the size change that follows a maximise: dropped
      Window(E::Restored, 640, 480),
      Window(E::FocusGained),
      Window(E::FocusLost),
      Window(E::Close),
      Window(E::Exposed),
  });
  struct Expect {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  // The third row repeats the first size and is still sent, because the window was minimised in
  // between; a size is dropped only when it matches the state last reported. On both focus changes
  // WM_ACTIVATE comes before the focus message.
  const Expect expected[] = {
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)},
      {WM_SIZE, SIZE_MINIMIZED, 0},
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(800, 600)},
      {WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(1600, 1170)},
      {WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480)},
      {WM_ACTIVATE, WA_ACTIVE, 0},
      {WM_SETFOCUS, 0, 0},
      {WM_ACTIVATE, WA_INACTIVE, 0},
      {WM_KILLFOCUS, 0, 0},
      {WM_CLOSE, 0, 0},
      {WM_PAINT, 0, 0},
  };
  // Stops on a wrong count, since the loop below runs over out and would index past the end of
  // expected.
  ASSERT_EQ(out.size(), std::size(expected));
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].hwnd, kWindow) << i;
    EXPECT_EQ(out[i].message, expected[i].message) << i;
    EXPECT_EQ(out[i].wParam, expected[i].wParam) << i;
    EXPECT_EQ(out[i].lParam, expected[i].lParam) << i;
  }
}

}  // namespace
