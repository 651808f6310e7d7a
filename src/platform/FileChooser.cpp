// The open-file chooser drawn with ImGui over the program's picture: the folder, its
// subfolders and matching files, the filter's label, "Open" and "Cancel". Up/Down move the
// selection, Enter or a double click opens a folder or chooses a file, Backspace goes up a
// folder, Escape cancels.
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <string>

#include "platform/FolderList.h"
#include "platform/Overlay.h"

namespace {

// State and drawing of the dialog, without an event loop of its own: Key and Frame change the
// selection or finish it, and RunFileChooser polls Done after each. Both routes open entries
// through Activate, which either enters a folder or sets the chosen path.
class FileChooser {
 public:
  FileChooser(const std::string& folder, const std::string& label, const std::string& pattern)
      : folder_(folder.empty() ? "." : folder), label_(label), pattern_(pattern) {
    Enter(folder_);
  }

  bool Done() const { return done_; }
  bool Chosen() const { return chosen_; }
  const std::string& Path() const { return path_; }

  void Key(SDL_Keycode sym) {
    const int n = static_cast<int>(entries_.size());
    // Moves are clamped at both ends rather than wrapping, and scroll_ asks the next Frame to
    // bring the selected row into view.
    switch (sym) {
      case SDLK_UP:
        if (n) selected_ = std::max(0, selected_ - 1);
        scroll_ = true;
        break;
      case SDLK_DOWN:
        if (n) selected_ = std::min(n - 1, selected_ + 1);
        scroll_ = true;
        break;
      case SDLK_HOME: selected_ = 0, scroll_ = true; break;
      // In an empty list this gives -1, which Frame and Activate both reject by their range
      // checks.
      case SDLK_END: selected_ = n - 1, scroll_ = true; break;
      case SDLK_RETURN:
      case SDLK_KP_ENTER: Activate(selected_); break;
      case SDLK_BACKSPACE: Enter(JoinFolder(folder_, "..")); break;
      case SDLK_ESCAPE: done_ = true; break;
      default: break;
    }
  }

  void Frame(float width, float height) {
    // At least 10 pixels stay free on each side: a 640 x 480 picture gives a 560 x 420 window at
    // (40, 30), a 400 wide one a window 380 wide at x = 10.
    const float w = std::min(560.0f, width - 20.0f), h = std::min(420.0f, height - 20.0f);
    ImGui::SetNextWindowPos(ImVec2((width - w) * 0.5f, (height - h) * 0.5f));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    ImGui::Begin("Open", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::Text("Look in: %s", folder_.c_str());
    // Height kept free below the list for the two text lines and the button row; the negative
    // child height means "all but this much".
    const float footer = ImGui::GetFrameHeightWithSpacing() * 2 + ImGui::GetTextLineHeightWithSpacing();
    ImGui::BeginChild("##files", ImVec2(0, -footer), true);
    // The entry to open is only noted while drawing, since Activate may replace entries_ while the
    // loop still refers to it.
    int activate = -1;
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
      const FolderEntry& entry = entries_[static_cast<std::size_t>(i)];
      const std::string text = entry.folder ? "[" + entry.name + "]" : entry.name;
      // ImGui tells rows apart by their label, and a folder "a" and a file "[a]" would show the
      // same text, so the row index is added.
      ImGui::PushID(i);
      if (ImGui::Selectable(text.c_str(), i == selected_, ImGuiSelectableFlags_AllowDoubleClick)) {
        selected_ = i;
        // The first click only selects; AllowDoubleClick makes the row report the second one too.
        if (ImGui::IsMouseDoubleClicked(0)) activate = i;
      }
      // Done only on request, as scrolling to the selection in every frame would undo the user's
      // wheel scrolling.
      if (i == selected_ && scroll_) ImGui::SetScrollHereY();
      ImGui::PopID();
    }
    if (entries_.empty()) ImGui::TextDisabled("(cannot be read)");
    scroll_ = false;
    ImGui::EndChild();
    const bool fileSelected = selected_ >= 0 && selected_ < static_cast<int>(entries_.size()) &&
                              !entries_[static_cast<std::size_t>(selected_)].folder;
    ImGui::Text("File name: %s", fileSelected ? entries_[static_cast<std::size_t>(selected_)].name.c_str() : "");
    ImGui::Text("Files of type: %s", label_.c_str());
    const float buttons = 2 * 88.0f + ImGui::GetStyle().ItemSpacing.x;
    ImGui::SetCursorPosX(ImGui::GetWindowContentRegionMax().x - buttons);
    if (ImGui::Button("Open", ImVec2(88, 0))) activate = selected_;
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(88, 0))) done_ = true;
    ImGui::End();
    // Cancel sets done_ within this same frame and so wins over an activation.
    if (activate >= 0 && !done_) Activate(activate);
  }

 private:
  // folder_ changes even if the listing comes back empty, so the dialog shows the unreadable
  // folder and Backspace can still leave it.
  void Enter(const std::string& folder) {
    folder_ = folder;
    entries_ = ListFolder(folder_, pattern_);
    // Stays at the first entry when the folder has no matching files.
    selected_ = 0;
    // Start on the first file rather than on "..".
    for (std::size_t i = 0; i < entries_.size(); ++i)
      if (!entries_[i].folder) {
        selected_ = static_cast<int>(i);
        break;
      }
    scroll_ = true;
  }

  void Activate(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    // A copy, because Enter replaces the vector the entry lives in.
    const FolderEntry entry = entries_[static_cast<std::size_t>(index)];
    if (entry.folder) {
      Enter(JoinFolder(folder_, entry.name));
      return;
    }
    path_ = JoinFolder(folder_, entry.name);
    chosen_ = true;
    done_ = true;
  }

  std::string folder_, label_, pattern_;
  std::vector<FolderEntry> entries_;
  int selected_ = 0;
  bool scroll_ = true;
  // done_ without chosen_ means cancelled; path_ is set only together with chosen_.
  bool done_ = false;
  bool chosen_ = false;
  std::string path_;
};

}  // namespace

bool RunFileChooser(const OverlayTarget& target, const std::string& folder, const std::string& filterLabel,
                    const std::string& pattern, std::string* path) {
  OverlaySession session(target);
  FileChooser chooser(folder, filterLabel, pattern);
  const Uint32 windowId = SDL_GetWindowID(target.window);
  float mouseX = -1, mouseY = -1;
  bool leftDown = false;
  bool dirty = true;
  int settle = 2;  // ImGui lays a new window out over a frame or two

  while (!chooser.Done()) {
    // Draws only after input or while settling, so an idle dialog is not redrawn on every pass.
    if (dirty || settle > 0) {
      session.BeginFrame(mouseX, mouseY, leftDown);
      chooser.Frame(static_cast<float>(target.width), static_cast<float>(target.height));
      session.EndFrame();
      dirty = false;
      if (settle > 0) --settle;
      // A button or double click can finish the dialog inside Frame; leave before waiting for
      // another event.
      if (chooser.Done()) break;
    }
    SDL_Event e;
    if (!WaitForEvent(&e, 100)) continue;
    const Uint32 id = OverlayEventWindow(e);
    // Events of other windows go to their owner, while those without a window (id 0) are handled
    // here.
    if (id != 0 && id != windowId) {
      target.forward(e);
      continue;
    }
    switch (e.type) {
      case SDL_KEYDOWN:
        chooser.Key(e.key.keysym.sym);
        dirty = true;
        break;
      case SDL_MOUSEMOTION: {
        int px = e.motion.x, py = e.motion.y;
        // Converted in place, so that the mouse is in the same coordinates as the picture Frame
        // lays out in.
        target.toDrawing(&px, &py);
        mouseX = static_cast<float>(px);
        mouseY = static_cast<float>(py);
        dirty = true;
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int px = e.button.x, py = e.button.y;
        target.toDrawing(&px, &py);
        mouseX = static_cast<float>(px);
        mouseY = static_cast<float>(py);
        // Other buttons update the position only.
        if (e.button.button == SDL_BUTTON_LEFT) leftDown = e.type == SDL_MOUSEBUTTONDOWN;
        dirty = true;
        break;
      }
      case SDL_MOUSEWHEEL:
        ImGui::GetIO().MouseWheel += static_cast<float>(e.wheel.y);
        dirty = true;
        break;
      case SDL_WINDOWEVENT:
        target.forward(e);
        // The close event has already been forwarded, so the owner sees it as well; the dialog
        // counts as cancelled.
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) return false;
        dirty = true;
        break;
      default: break;
    }
  }
  // On cancelling, *path is left as it was.
  if (!chooser.Chosen()) return false;
  *path = chooser.Path();
  return true;
}
