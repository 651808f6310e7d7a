// "Render AVI" and its progress dialog. Both are SDL windows with a GL context and an ImGui
// context of their own, so they never disturb the main window's state; each use saves and
// restores whatever contexts were current.
//
// Keyboard of the "Render AVI" dialog (the classic dialog rules of DialogKeys): the list has the
// focus first; Up / Down or typing the start of a name pick an encoder; Tab moves on; A "About",
// C "Configure...", 2 / 5 / 1 the 25 / 50 / 100 % sizes, S "Start" (with Alt while the list has
// the focus); Enter "Start", Escape "Cancel".
#include "platform/SdlRenderAvi.h"
#include "platform/HighDpi.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl2.h>
#include <backends/imgui_impl_sdl.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/DialogKeys.h"
#include "platform/Overlay.h"
#include "platform/SdlDialog.h"
#include "platform/VideoEncoders.h"

namespace {

// Size in window units; Create multiplies it by the pixel scale for rasterising and divides it out
// again when drawing.
constexpr float kFontSize = 15.0f;

// Settings chosen with "Configure..." for each encoder, kept for the rest of the run.
struct EncoderSettings {
  // These defaults also apply to an encoder that was never configured. A quality of -1 and a bit
  // rate of 0 stand for "Encoder default" in Configure.
  int keyInterval = 300;
  int quality = -1;
  std::int64_t bitRate = 0;
};
// Keyed by encoder name. Looking a name up with operator[] adds an entry with the defaults, so
// readers need no separate check for a missing one.
std::map<std::string, EncoderSettings> g_configured;

// An SDL window with its GL and ImGui contexts.
struct ImGuiWindow {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  ImGuiContext* imgui = nullptr;
  Uint32 id = 0;

  // Returns false with window null and nothing left to release, so a caller may simply drop the
  // object. On success the caller has to call Destroy, since there is no destructor to do it.
  bool Create(const char* caption, int x, int y, int w, int h) {
    // Taken before anything else because SDL_GL_CreateContext makes the new context current; the
    // caller's contexts come back when this goes out of scope, on the failure paths too.
    SavedContexts saved;
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    // Created hidden and shown only once the contexts, font and backends are ready. With high DPI
    // allowed, the drawable may have more pixels than the window has units.
    window = SDL_CreateWindow(caption, x, y, w, h, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) return false;
    gl = SDL_GL_CreateContext(window);
    if (!gl) {
      SDL_DestroyWindow(window);
      window = nullptr;
      return false;
    }
    SDL_GL_MakeCurrent(window, gl);
    id = SDL_GetWindowID(window);
    imgui = ImGui::CreateContext();
    ImGui::SetCurrentContext(imgui);
    ImGuiIO& io = ImGui::GetIO();
    // Null names keep ImGui from writing its settings and log files into the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsLight();
    ImGuiStyle& s = ImGui::GetStyle();
    s.WindowPadding = ImVec2(14, 12);
    s.WindowRounding = 0;
    s.WindowBorderSize = 0;
    s.FramePadding = ImVec2(8, 4);
    s.FrameRounding = 3;
    s.FrameBorderSize = 1;
    s.ItemSpacing = ImVec2(10, 7);
    s.Colors[ImGuiCol_WindowBg] = ImVec4(0.95f, 0.95f, 0.96f, 1.0f);
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Only probes whether the font can be opened, because ImGui asserts on a font file it cannot
    // load. After the fclose, f serves as a yes/no flag and is not read through.
    std::FILE* f = std::fopen(font, "rb");
    if (f) std::fclose(f);
    // Rasterised at the display's pixel scale, drawn at its size in window units.
    const float scale = PixelScale(window);
    if (!f || !io.Fonts->AddFontFromFileTTF(font, kFontSize * scale)) io.Fonts->AddFontDefault();
    // Undoes the enlargement of the glyphs: at a scale of 2 the font is rasterised at 30 pixels
    // and drawn at half that, which is 15 window units.
    io.FontGlobalScale = 1.0f / scale;
    ImGui_ImplSDL2_InitForOpenGL(window, gl);
    ImGui_ImplOpenGL2_Init();
    SDL_ShowWindow(window);
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
    return true;
  }

  // Does nothing when Create failed or Destroy already ran, as window is null then. Otherwise the
  // order matters: the backends shut down while both contexts are current, then the ImGui context
  // goes, then the GL context, then the window.
  void Destroy() {
    if (!window) return;
    SavedContexts saved;
    SDL_GL_MakeCurrent(window, gl);
    ImGui::SetCurrentContext(imgui);
    ImGui_ImplOpenGL2_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(imgui);
    // Must come before saved goes out of scope, so that it does not make the freed ImGui context
    // current again.
    saved.Destroyed(imgui);
    SDL_GL_MakeCurrent(window, nullptr);
    SDL_GL_DeleteContext(gl);
    SDL_DestroyWindow(window);
    window = nullptr;
  }

  // Makes the contexts current (the caller keeps a SavedContexts) and starts an ImGui frame with
  // one window filling the SDL window.
  void BeginFrame() {
    // Each window has its own pair of contexts, so both are selected before any backend call;
    // otherwise the frame would land in whichever window was used last.
    SDL_GL_MakeCurrent(window, gl);
    ImGui::SetCurrentContext(imgui);
    ImGui_ImplOpenGL2_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("##content", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoScrollbar);
  }

  // Closes the window opened by BeginFrame, so the two must be called in pairs with the same
  // contexts current.
  void EndFrame() {
    ImGui::End();
    ImGui::Render();
    int w = 0, h = 0;
    // The viewport is set in pixels, which on a high-DPI display differ from the window units used
    // for the layout.
    SDL_GL_GetDrawableSize(window, &w, &h);
    glViewport(0, 0, w, h);
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    glClearColor(bg.x, bg.y, bg.z, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL2_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window);
  }
};

// An SDL key as a DialogKeys key; false for keys a dialog does not use.
bool DialogKey(const SDL_Keysym& k, DialogKeys::Key* key, char* letter) {
  *letter = 0;
  // Uses the key symbol rather than typed text, so Shift does not change the result. Both Enter
  // keys count as the same key.
  switch (k.sym) {
    case SDLK_TAB: *key = DialogKeys::Tab; return true;
    case SDLK_LEFT: *key = DialogKeys::Left; return true;
    case SDLK_RIGHT: *key = DialogKeys::Right; return true;
    case SDLK_UP: *key = DialogKeys::Up; return true;
    case SDLK_DOWN: *key = DialogKeys::Down; return true;
    case SDLK_SPACE: *key = DialogKeys::Space; return true;
    case SDLK_RETURN:
    case SDLK_KP_ENTER: *key = DialogKeys::Enter; return true;
    case SDLK_ESCAPE: *key = DialogKeys::Escape; return true;
    default:
      // SDL's symbols for these keys equal their ASCII codes, so the cast below yields a
      // lower-case letter or a digit, the form in which the accelerators are given. Keypad digits
      // have other symbols and are not matched.
      if ((k.sym >= SDLK_a && k.sym <= SDLK_z) || (k.sym >= SDLK_0 && k.sym <= SDLK_9)) {
        *key = DialogKeys::Letter;
        *letter = static_cast<char>(k.sym);
        return true;
      }
      return false;
  }
}

// Sets the fields shared by all kinds of control; callers fill in items, selected, group, checked
// or isDefault afterwards where needed.
DialogControl Control(DialogControl::Kind kind, int id, const char* text, char accelerator = 0) {
  DialogControl c;
  c.kind = kind;
  c.id = id;
  c.text = text;
  c.accelerator = accelerator;
  return c;
}

// Control ids, as the dialog's resources number them.
enum : int {
  kList = 1016,
  kAbout = 1018,
  kConfigure = 1017,
  kSize25 = 1033,
  kSize50 = 1032,
  kSize100 = 1031,
};

// Incremental search of a list: characters typed within a second of each other form a prefix,
// and the first item starting with it (letter case aside) is chosen.
class TypeAhead {
 public:
  // Returns the index of the first match, or -1 when nothing matches. A failed search keeps its
  // prefix, so further characters only lengthen it until a pause clears it.
  int Type(const char* text, Uint32 now, const std::vector<std::string>& items) {
    // The gap is measured from the previous character, not from the start of the word: "m" at 5000
    // ms and "p" at 5900 search for "mp", while a "p" at 6001 starts afresh. Unsigned subtraction
    // keeps the gap right when the tick counter wraps.
    if (now - last_ > 1000) prefix_.clear();
    last_ = now;
    // The cast to unsigned char is required because tolower is undefined for negative values,
    // which bytes of non-ASCII text can be when char is signed.
    for (const char* p = text; *p; ++p) prefix_ += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    for (std::size_t i = 0; i < items.size(); ++i) {
      // Shorter items cannot match, and skipping them keeps the index k below within the item.
      if (items[i].size() < prefix_.size()) continue;
      bool match = true;
      for (std::size_t k = 0; k < prefix_.size() && match; ++k)
        match = std::tolower(static_cast<unsigned char>(items[i][k])) == static_cast<unsigned char>(prefix_[k]);
      if (match) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  std::string prefix_;
  Uint32 last_ = 0;
};

std::string ValueOrNa(int value) { return value < 0 ? std::string("N/A") : std::to_string(value); }

// The dialog's result is ignored because closing it in whatever way has the same effect. Events
// for other windows go to forward while it is open.
void ShowAbout(const VideoEncoderInfo& info, const std::function<void(const SDL_Event&)>& forward) {
  DialogDesc box;
  box.caption = "About";
  std::string text = info.description + "\n\nEncoder: " + info.name + " (" + info.library + ")\nFourCC: " +
                     FourccLabel(info.fourcc) + "\n";
  for (const auto& line : info.capabilities) text += line + "\n";
  box.controls.push_back(Control(DialogControl::Label, 0, text.c_str()));
  DialogControl ok = Control(DialogControl::Button, IDOK, "OK");
  ok.isDefault = true;
  box.controls.push_back(ok);
  RunSdlDialog(box, forward);
}

// Configure uses a position in the drop-down as an index into these tables, so the items must be
// built in the same order.
const int kKeyIntervals[] = {1, 12, 24, 48, 120, 240, 300, 600, 1200};
const std::int64_t kBitRates[] = {250000, 500000, 1000000, 2000000, 4000000, 8000000, 16000000, 32000000};

// Runs a modal dialog whose controls depend on what the encoder supports, and stores the choices
// only on OK. Control ids 1, 2 and 3 link each drop-down to the code that reads it back.
void Configure(const VideoEncoderInfo& info, const std::function<void(const SDL_Event&)>& forward) {
  // The reference stays valid while the dialog runs, since std::map does not move its elements
  // when others are added.
  EncoderSettings& settings = g_configured[info.name];
  DialogDesc box;
  box.caption = "Configure " + info.name;
  box.controls.push_back(Control(DialogControl::Label, 0, info.description.c_str()));
  if (info.defaultKeyInterval != 1) {
    DialogControl c = Control(DialogControl::DropDown, 1, "Key-frame interval:");
    // The stored interval is found by value: the default 300 selects index 6.
    for (std::size_t i = 0; i < sizeof kKeyIntervals / sizeof *kKeyIntervals; ++i) {
      c.items.push_back(std::to_string(kKeyIntervals[i]) + " frames");
      if (kKeyIntervals[i] == settings.keyInterval) c.selected = static_cast<int>(i);
    }
    box.controls.push_back(c);
  }
  if (info.qualityMax > 0) {
    DialogControl c = Control(DialogControl::DropDown, 2, "Quality (lower is better):");
    // This extra first item shifts the numbers by one: with qualityMin 0, quality 23 sits at index
    // 24, and reading back gives 0 + 24 - 1 = 23.
    c.items.push_back("Encoder default");
    for (int q = info.qualityMin; q <= info.qualityMax; ++q) {
      c.items.push_back(std::to_string(q));
      if (q == settings.quality) c.selected = static_cast<int>(c.items.size()) - 1;
    }
    box.controls.push_back(c);
  }
  if (info.usesBitRate) {
    DialogControl c = Control(DialogControl::DropDown, 3, "Bit rate:");
    // Takes index 0 here too, so kBitRates[0] is item 1 and a stored 4000000 selects item 5.
    c.items.push_back("Encoder default");
    for (std::int64_t rate : kBitRates) {
      c.items.push_back(std::to_string(rate / 1000) + " kbit/s");
      if (rate == settings.bitRate) c.selected = static_cast<int>(c.items.size()) - 1;
    }
    box.controls.push_back(c);
  }
  DialogControl ok = Control(DialogControl::Button, IDOK, "OK");
  ok.isDefault = true;
  box.controls.push_back(ok);
  box.controls.push_back(Control(DialogControl::Button, IDCANCEL, "Cancel"));
  // Everything but OK leaves the stored settings as they were.
  if (RunSdlDialog(box, forward) != IDOK) return;
  // Find yields null for a drop-down that was left out above, and the stored value then stays
  // unchanged.
  if (const DialogControl* c = box.Find(1)) settings.keyInterval = kKeyIntervals[c->selected];
  if (const DialogControl* c = box.Find(2))
    settings.quality = c->selected == 0 ? -1 : info.qualityMin + c->selected - 1;
  if (const DialogControl* c = box.Find(3)) settings.bitRate = c->selected == 0 ? 0 : kBitRates[c->selected - 1];
}

}  // namespace

// Returns 1 when started, 0 when cancelled or closed, and -1 when the window could not be created.
// The choice is written only when the result is 1.
int RunRenderAviDialog(RenderAviChoice* choice, const std::function<void(const SDL_Event&)>& forward) {
  const std::vector<VideoEncoderInfo> encoders = ListVideoEncoders(64);

  DialogDesc desc;
  desc.caption = "Render AVI";
  DialogControl list = Control(DialogControl::DropDown, kList, "");
  for (const auto& e : encoders) list.items.push_back(e.description);
  // Nothing is chosen at first, so info below is null and the buttons that need an encoder are
  // disabled.
  list.selected = -1;
  // The order of these push_back calls fixes the indices passed to keys later: 0 the list, 1
  // About, 2 Configure, 3 to 5 the sizes, 6 Start, 7 Cancel. Inserting a control means renumbering
  // those calls.
  desc.controls.push_back(list);
  desc.controls.push_back(Control(DialogControl::Button, kAbout, "About", 'a'));
  desc.controls.push_back(Control(DialogControl::Button, kConfigure, "Configure...", 'c'));
  for (auto [id, text, key] : {std::tuple<int, const char*, char>{kSize25, "25% size", '2'},
                               {kSize50, "50% size", '5'},
                               {kSize100, "100% size", '1'}}) {
    DialogControl r = Control(DialogControl::Radio, id, text, key);
    r.group = 1;
    r.checked = id == kSize100;
    desc.controls.push_back(r);
  }
  DialogControl start = Control(DialogControl::Button, IDOK, "Start", 's');
  start.isDefault = true;
  desc.controls.push_back(start);
  desc.controls.push_back(Control(DialogControl::Button, IDCANCEL, "Cancel"));
  // Keyboard and mouse input both go through this object, and the resulting selection and radio
  // states are read back from desc. It is therefore made after the last control is added.
  DialogKeys keys(desc);

  ImGuiWindow ui;
  if (!ui.Create("Render AVI", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 600, 560)) return -1;
  // Events for other windows (also those arriving during About and Configure) go to the queue;
  // this dialog's own are not wanted by anyone else.
  const Uint32 ownId = ui.id;
  auto passOn = [&forward, ownId](const SDL_Event& e) {
    if (OverlayEventWindow(e) != ownId) forward(e);
  };

  // -2 means still open; any other value ends the loop and is returned.
  int answer = -2;
  bool scrollToSelection = false;
  TypeAhead search;
  while (answer == -2) {
    SavedContexts saved;
    int pressed = 0;
    SDL_Event e;
    // A pass without an event still draws a frame.
    bool have = WaitForEvent(&e, 50);
    SDL_GL_MakeCurrent(ui.window, ui.gl);
    ImGui::SetCurrentContext(ui.imgui);
    DialogControl& listControl = *desc.Find(kList);
    while (have && !pressed && answer == -2) {
      const Uint32 target = OverlayEventWindow(e);
      // Target 0 means that the event belongs to no window; such events are handled here together
      // with the dialog's own.
      if (target != 0 && target != ui.id) {
        forward(e);
      } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
        answer = 0;
      } else if (e.type == SDL_KEYDOWN) {
        DialogKeys::Key key = DialogKeys::Escape;
        char letter = 0;
        const int before = listControl.selected;
        int result = 0;
        const bool shift = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        const bool alt = (e.key.keysym.mod & KMOD_ALT) != 0;
        const bool known = DialogKey(e.key.keysym, &key, &letter);
        // Characters typed into the focused list search it (the text input below); with Alt
        // they are the accelerators.
        const bool typed =
            known && keys.Focus() == 0 && !alt && (key == DialogKeys::Letter || key == DialogKeys::Space);
        // A typed character is left out here because it also arrives as SDL_TEXTINPUT. With the
        // list focused, S searches for an encoder starting with "s"; with the focus elsewhere, or
        // with Alt, it presses Start.
        if (known && !typed && keys.OnKey(key, shift, letter, &result)) pressed = result;
        if (listControl.selected != before) scrollToSelection = true;
      } else if (e.type == SDL_TEXTINPUT) {
        // Text is ignored when another control has the focus; its letters were already treated as
        // accelerators at the key press.
        if (keys.Focus() == 0) {
          const int found = search.Type(e.text.text, SDL_GetTicks(), listControl.items);
          if (found >= 0 && found != listControl.selected) {
            keys.OnSelect(0, found);
            scrollToSelection = true;
          }
        }
      } else if (e.type != SDL_KEYUP && e.type != SDL_QUIT) {
        // Key and text events do not get this far, so ImGui sees mainly the mouse and DialogKeys
        // alone decides what the keyboard does.
        ImGui_ImplSDL2_ProcessEvent(&e);
      }
      // No further event is taken once a button is pressed or the dialog is closed, because it
      // would be removed from the queue and lost. The rest stay queued for the next pass or for
      // the dialog about to open.
      if (!pressed && answer == -2) have = SDL_PollEvent(&e) != 0;
    }

    // Read once after the events, so a click on another encoder in this frame shows in the fields
    // from the next pass on.
    const int selected = listControl.selected;
    const VideoEncoderInfo* info =
        selected >= 0 && selected < static_cast<int>(encoders.size()) ? &encoders[selected] : nullptr;
    // Drawing is skipped when the keyboard already pressed a button; the press is acted on
    // directly below.
    if (answer == -2 && !pressed) {
      ui.BeginFrame();
      ImGui::TextUnformatted("Video encoder:");
      const float side = 130.0f;
      const float listWidth = ImGui::GetContentRegionAvail().x - side - ImGui::GetStyle().ItemSpacing.x;
      if (ImGui::BeginListBox("##encoders", ImVec2(listWidth, 12 * ImGui::GetTextLineHeightWithSpacing()))) {
        for (int i = 0; i < static_cast<int>(encoders.size()); ++i) {
          if (ImGui::Selectable(encoders[i].description.c_str(), i == selected)) keys.OnSelect(0, i);
          // Has to follow the item it scrolls to, inside the list box, as ImGui scrolls to the
          // current layout position.
          if (i == selected && scrollToSelection) ImGui::SetScrollHereY();
        }
        ImGui::EndListBox();
      }
      // Scrolls for one frame only; otherwise the list would jump back whenever the user scrolled
      // away from the selection.
      scrollToSelection = false;
      // Draws the focus mark by hand, since ImGui does not know the focus kept in keys. It uses
      // the rectangle of the last item, so it must be called right after the control with that
      // index.
      auto focusFrame = [&keys](int index) {
        if (keys.Focus() != index) return;
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddRect(ImVec2(a.x - 2, a.y - 2), ImVec2(b.x + 2, b.y + 2),
                                            IM_COL32(40, 100, 210, 255), 3.0f, 0, 1.5f);
      };
      focusFrame(0);
      ImGui::SameLine();
      ImGui::BeginGroup();
      ImGui::BeginDisabled(!info);
      if (ImGui::Button("About", ImVec2(side, 0))) keys.OnClick(1, &pressed);
      focusFrame(1);
      if (ImGui::Button("Configure...", ImVec2(side, 0))) keys.OnClick(2, &pressed);
      focusFrame(2);
      ImGui::EndDisabled();
      ImGui::EndGroup();

      auto field = [](const char* label, const std::string& value) {
        ImGui::TextUnformatted(label);
        ImGui::SameLine(130.0f);
        ImGui::TextUnformatted(value.c_str());
      };
      field("FourCC code:", info ? FourccLabel(info->fourcc).substr(0, 6) : std::string());
      field("Driver path:", info ? info->library : std::string());
      // "0" is shown while no encoder is chosen, "N/A" when the chosen one reports a negative
      // value.
      field("Key-frame rate:", info ? ValueOrNa(info->defaultKeyInterval) : std::string("0"));
      field("Quality:", info ? ValueOrNa(info->defaultQuality) : std::string("0"));
      std::string flags;
      if (info)
        for (const auto& line : info->capabilities) flags += line + "\n";
      field("Flags:", flags);

      ImGui::Separator();
      for (int i = 3; i <= 5; ++i) {
        DialogControl& r = desc.controls[i];
        // The radio buttons never close the dialog or open another, so no result is requested.
        if (ImGui::RadioButton(r.text.c_str(), r.checked)) keys.OnClick(i, nullptr);
        focusFrame(i);
        if (i < 5) ImGui::SameLine();
      }
      ImGui::Separator();
      // Two buttons and the gap take 2 * 96 + 10 = 202 units. The max below keeps the cursor from
      // moving left of its normal place in a narrow window.
      const float buttons = 2 * 96.0f + ImGui::GetStyle().ItemSpacing.x;
      ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - buttons));
      ImGui::BeginDisabled(!info);
      if (ImGui::Button("Start", ImVec2(96, 0))) keys.OnClick(6, &pressed);
      focusFrame(6);
      ImGui::EndDisabled();
      ImGui::SameLine();
      if (ImGui::Button("Cancel", ImVec2(96, 0))) keys.OnClick(7, &pressed);
      focusFrame(7);
      ui.EndFrame();
    }

    // "About", "Configure..." and "Start" do nothing until an encoder is chosen.
    if (pressed == IDCANCEL) {
      answer = 0;
    } else if (pressed == IDOK && info) {
      // An encoder for which Configure was never opened gets the defaults of EncoderSettings here.
      const EncoderSettings& s = g_configured[info->name];
      choice->encoder = info->name;
      // Falls back to 100 when neither smaller size is checked.
      choice->sizePercent = desc.Find(kSize25)->checked ? 25 : desc.Find(kSize50)->checked ? 50 : 100;
      choice->keyInterval = s.keyInterval;
      choice->quality = s.quality;
      choice->bitRate = s.bitRate;
      answer = 1;
    } else if (pressed == kAbout && info) {
      // Runs its own event loop inside this pass; the next pass makes this dialog's contexts
      // current again.
      ShowAbout(*info, passOn);
    } else if (pressed == kConfigure && info) {
      Configure(*info, passOn);
    }
  }
  ui.Destroy();
  return answer;
}

// Once cancelled is set it is never cleared, so each later Update returns false without drawing.
struct SdlProgressDialog::State {
  ImGuiWindow ui;
  bool cancelled = false;
};

SdlProgressDialog::SdlProgressDialog(std::unique_ptr<State> s) : state(std::move(s)) {}

SdlProgressDialog::~SdlProgressDialog() { state->ui.Destroy(); }

// Returns null when the window cannot be created. The position asked for is a wish and is moved to
// fit the usable area.
std::unique_ptr<SdlProgressDialog> SdlProgressDialog::Open(int x, int y) {
  auto s = std::make_unique<State>();
  // Below the main window when the screen has room there, else as low as it fits: its Cancel
  // button must stay on screen.
  constexpr int kWidth = 320, kHeight = 110;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
    // With a usable width of 1920 from 0, x is limited to 0 to 1600. The outer max wins if the
    // area is smaller than the window, keeping the left edge visible; std::clamp would not allow
    // such reversed limits.
    x = std::max(usable.x, std::min(x, usable.x + usable.w - kWidth));
    y = std::max(usable.y, std::min(y, usable.y + usable.h - kHeight));
  }
  if (!s->ui.Create("Rendering AVI", x, y, kWidth, kHeight)) return nullptr;
  return std::unique_ptr<SdlProgressDialog>(new SdlProgressDialog(std::move(s)));
}

// Handles the waiting events without blocking, draws one frame and returns false once the user has
// cancelled. Rendering has to call it regularly, as the window reacts only during these calls.
bool SdlProgressDialog::Update(int percent, const std::function<void(const SDL_Event&)>& forward) {
  ImGuiWindow& ui = state->ui;
  SavedContexts saved;
  SDL_GL_MakeCurrent(ui.window, ui.gl);
  ImGui::SetCurrentContext(ui.imgui);
  SDL_Event e;
  // Stops at the event that cancels and leaves the later ones in the queue.
  while (!state->cancelled && SDL_PollEvent(&e)) {
    const Uint32 target = OverlayEventWindow(e);
    if (target != 0 && target != ui.id) {
      forward(e);
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE) {
      state->cancelled = true;
    } else if (e.type == SDL_KEYDOWN) {
      // Cancel is the only control, so Enter and Space press it just as Escape does.
      const SDL_Keycode k = e.key.keysym.sym;
      if (k == SDLK_ESCAPE || k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE)
        state->cancelled = true;
    } else if (e.type != SDL_KEYUP && e.type != SDL_TEXTINPUT && e.type != SDL_QUIT) {
      ImGui_ImplSDL2_ProcessEvent(&e);
    }
  }
  if (state->cancelled) return false;
  // Keeps the bar's fraction between 0 and 1 whatever the caller passes: 130 is shown as 100%.
  percent = std::clamp(percent, 0, 100);
  ui.BeginFrame();
  ImGui::Text("%d%%", percent);
  // The empty overlay text suppresses ImGui's own percentage, which is already printed above; the
  // width of -1 stretches the bar to the right edge.
  ImGui::ProgressBar(static_cast<float>(percent) / 100.0f, ImVec2(-1, 0), "");
  const float width = 96.0f;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
  if (ImGui::Button("Cancel", ImVec2(width, 0))) state->cancelled = true;
  ui.EndFrame();
  // Evaluated after the button, so a click on Cancel is reported by this same call.
  return !state->cancelled;
}
