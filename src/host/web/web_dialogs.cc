/*
 * Keeps modal dialogs and message boxes as a stack of frames that a page can draw and operate, in
 * place of real windows. DialogBox and MessageBox push a frame and stay in RunModal until it is
 * ended or answered; a nested call sits deeper on the C++ stack, so frames close from the
 * innermost outward. Page input passes through Check and Deliver, which update the control and
 * then run the dialog procedure through Call. The procedure calls back into the getters, setters
 * and EndDialog here. Dialogs, controls and resources all draw their handles from NewHandle.
 */
#include "host/web/web_dialogs.h"

#include <algorithm>
#include <string_view>
#include <type_traits>

#include "host/web/ansi_text.h"
#include "platform/dialog_rules.h"

namespace zazo::web {
namespace {

// The handle LoadLibrary gives for "bwcc.dll"; any value of 32 or more serves.
constexpr std::uint16_t kCustomControlsModule = 0x0BCC;
// LoadLibrary's failure code for a library that does not exist.
constexpr std::uint16_t kFileNotFound = 2;

// Radio buttons and check boxes count as buttons, so Check accepts a CommandEvent for them too.
// Deliver leaves their check mark alone: the procedure sets it, for instance through
// CheckRadioButton.
bool IsButton(ControlKind k) {
  return k == ControlKind::kPushButton || k == ControlKind::kDefaultPushButton ||
         k == ControlKind::kRadioButton || k == ControlKind::kCheckBox;
}

// Two strings that are each a prefix of the other have the same length and the same letters.
// "bwcc" against "bwcc.dll" passes in one direction only and so is not equal. Neither pointer may
// be null; LoadLibrary tests its argument first.
bool EqualNoCase(const char* a, const char* b) {
  return StartsWithNoCase(a, b) && StartsWithNoCase(b, a);
}

// A text of 300 bytes keeps its first 255; one of 255 or fewer comes back unchanged.
std::string CutEdit(std::string text) {
  if (text.size() > WebDialogs::kEditLimit) text.resize(WebDialogs::kEditLimit);
  return text;
}

}  // namespace

// The loop is held by reference and must outlive this object, because the destructor still cancels
// timers on it.
WebDialogs::WebDialogs(ModalLoop& loop, std::function<void()> changed)
    : loop_(loop), changed_(std::move(changed)) {}

// Timer callbacks capture this object, so none may stay registered with the loop once it is gone.
WebDialogs::~WebDialogs() {
  for (auto& f : frames_) StopTimers(*f);
}

void WebDialogs::Changed() {
  if (changed_) changed_();
}

// Starts at 0x100 and returns there after 0xFFFF, so 0 is never handed out and can mean "none" in
// GetDlgItem, FindResource and LoadResource. The caller must store the handle where this search
// looks (frames_, found_ or loaded_) before asking for another, or a wrapped counter could not see
// that it is taken.
std::uint16_t WebDialogs::NewHandle() {
  // Handles share one space (dialogs, controls, resources) so that a window
  // handle never names two things; wrap-around skips everything still live.
  for (;;) {
    const std::uint16_t h = next_handle_;
    next_handle_ = next_handle_ == 0xFFFF ? 0x100 : static_cast<std::uint16_t>(next_handle_ + 1);
    bool used = found_.count(h) != 0 || loaded_.count(h) != 0;
    for (const auto& f : frames_) {
      if (f->handle == h) used = true;
      for (const auto& c : f->controls) used = used || c.window == h;
    }
    if (!used) return h;
  }
}

// With duplicate ids the first control in template order wins, which is also the one Check
// examines.
const WebControl* WebFrame::Control(std::uint16_t id) const {
  if (id == kNoControlId) return nullptr;
  for (const WebControl& c : controls) {
    if (c.source->id == id) return &c;
  }
  return nullptr;
}

WebControl* WebFrame::Control(std::uint16_t id) {
  return const_cast<WebControl*>(static_cast<const WebFrame*>(this)->Control(id));
}

const WebFrame* WebDialogs::Frame(std::uint16_t handle) const {
  for (const auto& f : frames_) {
    if (f->handle == handle && f->source != nullptr) return f.get();
  }
  return nullptr;
}

// Finds dialogs at any depth, not just the innermost. Ended dialogs and message boxes are left
// out, so once a procedure has called EndDialog its further calls for that handle find nothing,
// even though the frame exists until DialogBox removes it.
WebFrame* WebDialogs::FindDialog(std::uint16_t dialog) {
  for (auto& f : frames_) {
    if (f->handle == dialog && f->source != nullptr && !f->ended) return f.get();
  }
  return nullptr;
}

const WebFrame* WebDialogs::FindDialog(std::uint16_t dialog) const {
  return const_cast<WebDialogs*>(this)->FindDialog(dialog);
}

WebControl* WebDialogs::FindControl(std::uint16_t dialog, std::uint16_t id) {
  WebFrame* f = FindDialog(dialog);
  return f != nullptr ? f->Control(id) : nullptr;
}

// Looks up a control by its window handle in every frame that has not ended. `owner` may be null
// when the caller does not need the frame.
WebControl* WebDialogs::FindWindow(std::uint16_t window, WebFrame** owner) {
  for (auto& f : frames_) {
    if (f->ended) continue;
    for (auto& c : f->controls) {
      if (c.window == window) {
        if (owner != nullptr) *owner = f.get();
        return &c;
      }
    }
  }
  return nullptr;
}

const WebFrame* WebDialogs::Innermost() const {
  return frames_.empty() ? nullptr : frames_.back().get();
}

// The one way into a dialog procedure, so the hooks and the change notice surround each message.
// An ended frame gets no more messages and yields 0. The procedure may open nested frames; that
// can move the pointers in frames_ but not the frames themselves, so `frame` keeps its address
// throughout.
std::int16_t WebDialogs::Call(WebFrame& frame, std::uint16_t message, std::uint16_t wparam,
                              std::intptr_t lparam) {
  if (frame.ended || frame.procedure == nullptr) return 0;
  if (before_procedure_) before_procedure_();
  const std::int16_t r = frame.procedure->Call(frame.handle, message, wparam, lparam);
  if (after_procedure_) after_procedure_();
  Changed();
  return r;
}

// Runs until this frame is finished: `ended` decides for a dialog, `answered` for a message box.
// An outer RunModal cannot continue before the inner one returns, which is what makes cancelling
// go from the inside out.
void WebDialogs::RunModal(WebFrame& frame) {
  bool cancel_sent = false;
  while (!(frame.source != nullptr ? frame.ended : frame.answered)) {
    if (abandoned_ || stopped_) {
      if (frame.source == nullptr) {
        frame.answered = true;
      } else if (!cancel_sent) {
        // Set before the call, so Cancel is sent once. If the procedure leaves the dialog open,
        // the next pass ends it by force.
        cancel_sent = true;
        Call(frame, kWmCommand, kIdCancel, 0);
      } else {
        // The procedure did not end on Cancel: end it as Cancel anyway, so
        // the host loop never waits on a dialog nobody sees.
        EndDialog(frame.handle, kIdCancel);
      }
      continue;
    }
    // The flag stays set, so after the innermost frame closes each enclosing RunModal takes the
    // cancel branch as well instead of waiting on a loop that has stopped.
    if (!loop_.RunOne()) stopped_ = true;
  }
}

void WebDialogs::StopTimers(WebFrame& frame) {
  for (const auto& [id, timer] : frame.timers) loop_.CancelTimer(timer);
  frame.timers.clear();
}

// Only sets a flag; the frames are closed by RunModal on its next pass. With nothing open the flag
// must stay clear, since it is reset only when the last frame closes and would otherwise make the
// next DialogBox fail.
void WebDialogs::Abandon() {
  if (Active()) abandoned_ = true;
}

zazo::Status WebDialogs::Check(const ClientEvent& event) const {
  const WebFrame* top = Innermost();
  if (top == nullptr) return zazo::Status::InvalidArgument("no dialog is open");
  // Shared test for events that name a control: the top frame must be this very dialog, still
  // running, and the control must exist and be visible. On success `out` points into that frame.
  auto control = [&](std::uint16_t dialog, std::uint16_t id,
                     const WebControl** out) -> zazo::Status {
    if (top->source == nullptr || top->handle != dialog || top->ended) {
      return zazo::Status::InvalidArgument("that dialog is not the active one");
    }
    for (const auto& c : top->controls) {
      if (c.source->id == id && id != kNoControlId) {
        if (!c.visible) return zazo::Status::InvalidArgument("that control is hidden");
        *out = &c;
        return zazo::Status::Ok();
      }
    }
    return zazo::Status::InvalidArgument("no such control");
  };
  const WebControl* c = nullptr;
  return std::visit(
      [&](const auto& e) -> zazo::Status {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, CommandEvent>) {
          if (zazo::Status s = control(e.dialog, e.id, &c); !s.ok()) return s;
          if (!IsButton(c->source->kind))
            return zazo::Status::InvalidArgument("that control is not a button");
          return zazo::Status::Ok();
        } else if constexpr (std::is_same_v<T, TextEvent>) {
          if (zazo::Status s = control(e.dialog, e.id, &c); !s.ok()) return s;
          if (c->source->kind != ControlKind::kEdit)
            return zazo::Status::InvalidArgument("that control is not an edit");
          return zazo::Status::Ok();
        } else if constexpr (std::is_same_v<T, SelectEvent>) {
          if (zazo::Status s = control(e.dialog, e.id, &c); !s.ok()) return s;
          if (c->source->kind != ControlKind::kDropDownList)
            return zazo::Status::InvalidArgument("that control is not a list");
          // The sign is tested first because a negative index cast to size_t would become huge.
          // With three entries 0 to 2 pass, while -1 and 3 are refused, so the page cannot clear a
          // selection.
          if (e.index < 0 || static_cast<std::size_t>(e.index) >= c->entries.size()) {
            return zazo::Status::InvalidArgument("no such entry");
          }
          return zazo::Status::Ok();
        } else if constexpr (std::is_same_v<T, CloseEvent>) {
          if (top->source == nullptr || top->handle != e.dialog || top->ended) {
            return zazo::Status::InvalidArgument("that dialog is not the active one");
          }
          return zazo::Status::Ok();
        } else if constexpr (std::is_same_v<T, MessageBoxOk>) {
          if (top->source != nullptr || top->handle != e.box)
            return zazo::Status::InvalidArgument("no such message box");
          return zazo::Status::Ok();
        } else {
          return zazo::Status::InvalidArgument("not a dialog event");
        }
      },
      event);
}

zazo::Status WebDialogs::Deliver(const ClientEvent& event) {
  // Checked again here because the frames may have changed since the event was sent. Success also
  // guarantees that frames_ is not empty and that the FindControl calls below return a control.
  if (zazo::Status s = Check(event); !s.ok()) return s;
  WebFrame& top = *frames_.back();
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, CommandEvent>) {
          WebControl& c = *FindControl(e.dialog, e.id);
          // The procedure may run a nested dialog whose own clicks set ctrl_down_. Saving and
          // restoring it gives the outer click its own Ctrl state back when the nested one is
          // done.
          const bool saved = ctrl_down_;
          ctrl_down_ = e.ctrl;
          Call(top, kWmCommand, e.id, MakeCommandLParam(c.window, kBnClicked));
          ctrl_down_ = saved;
        } else if constexpr (std::is_same_v<T, TextEvent>) {
          WebControl& c = *FindControl(e.dialog, e.id);
          // Stored before the notification, so a procedure that reads the text on kEnChange gets
          // the new one. The cut follows the conversion and so counts ANSI bytes, not UTF-8 bytes.
          c.text = CutEdit(Utf8ToAnsi(e.text));
          Call(top, kWmCommand, e.id, MakeCommandLParam(c.window, kEnChange));
        } else if constexpr (std::is_same_v<T, SelectEvent>) {
          WebControl& c = *FindControl(e.dialog, e.id);
          c.selection = e.index;
          Call(top, kWmCommand, e.id, MakeCommandLParam(c.window, kCbnSelChange));
        } else if constexpr (std::is_same_v<T, CloseEvent>) {
          Call(top, kWmCommand, kIdCancel, 0);
        } else if constexpr (std::is_same_v<T, MessageBoxOk>) {
          // Nothing is called for a message box; the flag lets its RunModal loop finish.
          top.answered = true;
          Changed();
        }
      },
      event);
  return zazo::Status::Ok();
}

// A result below 32 means failure, so callers can tell the 2 returned for any other name, or for
// null, from the module handle. Each success counts as one load to be matched by FreeLibrary.
std::uint16_t WebDialogs::LoadLibrary(const char* name) {
  if (name == nullptr || !EqualNoCase(name, "bwcc.dll")) return kFileNotFound;
  ++libraries_;
  return kCustomControlsModule;
}

void WebDialogs::FreeLibrary(std::uint16_t module) {
  if (module == kCustomControlsModule && libraries_ > 0) --libraries_;
}

// Returns -1 without opening anything when the template is missing, when a custom-control class is
// used without its library, or during cancelling. Otherwise it returns the value given to
// EndDialog. The frame points into the template and at the procedure, so both must last until this
// returns.
std::int16_t WebDialogs::DialogBox(const ResourceModule& module, std::uint16_t template_id,
                                   std::uint16_t owner, DialogProcedure& procedure) {
  const DialogTemplate* t = module.FindDialog(template_id);
  if (t == nullptr || abandoned_ || stopped_) return -1;
  // The custom-control classes exist only while their library is loaded.
  bool custom = IsCustomControlClass(t->window_class);
  for (const ControlTemplate& c : t->controls)
    custom = custom || IsCustomControlClass(c.window_class);
  if (custom && libraries_ == 0) return -1;

  auto frame = std::make_unique<WebFrame>();
  WebFrame& f = *frame;
  f.handle = NewHandle();
  // The frame joins frames_ before its controls are made, so NewHandle sees the dialog's handle
  // and those of the controls added so far.
  frames_.push_back(std::move(frame));
  f.owner = owner;
  f.source = t;
  f.caption = t->caption != nullptr ? t->caption : "";
  f.procedure = &procedure;
  f.controls.reserve(t->controls.size());
  std::uint16_t focus = 0;
  for (const ControlTemplate& c : t->controls) {
    WebControl wc;
    wc.source = &c;
    wc.window = 0;
    wc.text = c.text != nullptr ? c.text : "";
    f.controls.push_back(std::move(wc));
    f.controls.back().window = NewHandle();
    // The first control with a tab stop is passed to kWmInitDialog as the focus window; 0 when
    // there is none.
    if (focus == 0 && (c.flags & kTabStop) != 0) focus = f.controls.back().window;
  }
  Changed();
  // The procedure may already call EndDialog here; RunModal then returns at once.
  Call(f, kWmInitDialog, focus, 0);
  RunModal(f);
  StopTimers(f);
  const std::int16_t result = f.result;
  frames_.erase(
      std::find_if(frames_.begin(), frames_.end(), [&](const auto& p) { return p.get() == &f; }));
  // Cancelling covers the whole stack, so it is lifted only when the outermost frame has gone.
  // Clearing it sooner would leave outer dialogs waiting.
  if (frames_.empty()) abandoned_ = false;
  Changed();
  return result;
}

// Only marks the frame, because the procedure that calls this is usually still running inside it;
// DialogBox removes the frame after RunModal returns. A second call finds no dialog and leaves the
// first result in place.
void WebDialogs::EndDialog(std::uint16_t dialog, std::int16_t result) {
  WebFrame* f = FindDialog(dialog);
  if (f == nullptr) return;
  f->ended = true;
  f->result = result;
  StopTimers(*f);
  Changed();
}

// Unlike typing in the page, this sends no kEnChange to the procedure.
void WebDialogs::SetDlgItemText(std::uint16_t dialog, std::uint16_t id, const char* text) {
  if (WebControl* c = FindControl(dialog, id)) {
    c->text = TextOrEmpty(text);
    if (c->source->kind == ControlKind::kEdit) c->text = CutEdit(std::move(c->text));
    ++c->revision;
    Changed();
  }
}

int WebDialogs::GetDlgItemText(std::uint16_t dialog, std::uint16_t id, char* buffer, int size) {
  const WebControl* c = FindControl(dialog, id);
  return CopyControlText(c != nullptr ? c->text : std::string(), buffer, size);
}

void WebDialogs::SetDlgItemInt(std::uint16_t dialog, std::uint16_t id, std::int16_t value) {
  SetDlgItemText(dialog, id, std::to_string(value).c_str());
}

// A missing control and text that ParseDialogInt rejects both give 0, so the caller cannot tell
// them from a real zero.
std::int16_t WebDialogs::GetDlgItemInt(std::uint16_t dialog, std::uint16_t id) {
  WebControl* c = FindControl(dialog, id);
  if (c == nullptr) return 0;
  return ParseDialogInt(c->text.c_str()).value_or(0);
}

std::intptr_t WebDialogs::SendDlgItemMessage(std::uint16_t dialog, std::uint16_t id,
                                             std::uint16_t message, std::uint16_t wparam,
                                             std::intptr_t lparam) {
  WebControl* c = FindControl(dialog, id);
  if (c == nullptr) return 0;
  const ControlMessageResult r = SendControlMessage(
      {c->source->kind, c->entries, c->selection, c->check}, message, wparam, lparam);
  if (r.changed) Changed();
  return r.value;
}

// With ids 101 to 103 and check_id 102, control 102 gets 1 and the other two get 0. A check_id
// outside the range clears them all.
void WebDialogs::CheckRadioButton(std::uint16_t dialog, std::uint16_t first_id,
                                  std::uint16_t last_id, std::uint16_t check_id) {
  WebFrame* f = FindDialog(dialog);
  if (f == nullptr) return;
  for (auto& c : f->controls) {
    const std::uint16_t id = c.source->id;
    if (id == kNoControlId || id < first_id || id > last_id) continue;
    c.check = id == check_id ? 1 : 0;
  }
  Changed();
}

std::uint16_t WebDialogs::GetDlgItem(std::uint16_t dialog, std::uint16_t id) {
  WebControl* c = FindControl(dialog, id);
  return c != nullptr ? c->window : 0;
}

// Works on control handles only; a dialog's handle matches nothing. A hidden control also stops
// accepting page events, because Check refuses them.
void WebDialogs::ShowWindow(std::uint16_t window, std::int16_t command) {
  if (WebControl* c = FindWindow(window, nullptr)) {
    c->visible = command != kSwHide;
    Changed();
  }
}

void WebDialogs::SetWindowText(std::uint16_t window, const char* text) {
  const std::string t = TextOrEmpty(text);
  if (WebFrame* f = FindDialog(window)) {
    f->caption = t;
  } else if (WebControl* c = FindWindow(window, nullptr)) {
    c->text = c->source->kind == ControlKind::kEdit ? CutEdit(t) : t;
    ++c->revision;
  } else {
    return;
  }
  Changed();
}

std::uint16_t WebDialogs::SetTimer(std::uint16_t dialog, std::uint16_t timer_id,
                                   std::uint16_t period_ms) {
  WebFrame* f = FindDialog(dialog);
  if (f == nullptr) return 0;
  // Setting a timer id that is already running replaces it, so one id never has two loop timers.
  if (auto it = f->timers.find(timer_id); it != f->timers.end()) {
    loop_.CancelTimer(it->second);
    f->timers.erase(it);
  }
  // A period of 0 runs as fast as the loop allows on the original platform;
  // one millisecond keeps that from starving every other handler.
  const std::uint32_t period = period_ms == 0 ? 1 : period_ms;
  // The callback holds the handle and id rather than a frame pointer, so a late call looks them up
  // again and does nothing if either has gone.
  f->timers[timer_id] =
      loop_.StartTimer(period, [this, dialog, timer_id] { OnTimer(dialog, timer_id); });
  return 1;
}

void WebDialogs::KillTimer(std::uint16_t dialog, std::uint16_t timer_id) {
  WebFrame* f = FindDialog(dialog);
  if (f == nullptr) return;
  if (auto it = f->timers.find(timer_id); it != f->timers.end()) {
    loop_.CancelTimer(it->second);
    f->timers.erase(it);
  }
}

// Timers also reach dialogs beneath the innermost one, so a procedure can get kWmTimer while an
// earlier call into it is still waiting on a nested dialog.
void WebDialogs::OnTimer(std::uint16_t dialog, std::uint16_t timer_id) {
  WebFrame* f = FindDialog(dialog);
  if (f == nullptr || f->timers.count(timer_id) == 0) return;
  Call(*f, kWmTimer, timer_id, 0);
}

// `source` stays null, which marks the frame as a message box. While cancelling or after the loop
// has stopped, RunModal answers it on the first pass. The result is kIdOk whatever the style.
std::int16_t WebDialogs::MessageBox(std::uint16_t owner, const char* text, const char* caption,
                                    std::uint16_t style) {
  auto frame = std::make_unique<WebFrame>();
  WebFrame& f = *frame;
  f.handle = NewHandle();
  f.owner = owner;
  f.text = text != nullptr ? text : "";
  f.caption = caption != nullptr ? caption : kDefaultCaption;
  f.style = style;
  frames_.push_back(std::move(frame));
  Changed();
  RunModal(f);
  frames_.erase(
      std::find_if(frames_.begin(), frames_.end(), [&](const auto& p) { return p.get() == &f; }));
  if (frames_.empty()) abandoned_ = false;
  Changed();
  return kIdOk;
}

std::int16_t WebDialogs::GetKeyState(std::int16_t virtual_key) {
  // 0xFF80 is -128 as a signed 16-bit value: the high bit, which marks a key as down, is set.
  if (virtual_key == kVkControl && ctrl_down_) return static_cast<std::int16_t>(0xFF80);
  return 0;
}

std::uint16_t WebDialogs::FindResource(const ResourceModule& module, std::uint16_t id,
                                       std::uint16_t type) {
  const RawResource* r = module.FindRaw(id, type);
  if (r == nullptr) return 0;
  // Asking again for the same resource gives the same handle, so repeated lookups do not use up
  // handles.
  for (const auto& [h, found] : found_) {
    if (found == r) return h;
  }
  const std::uint16_t h = NewHandle();
  found_[h] = r;
  return h;
}

// Takes a FindResource handle and makes a fresh copy with its own handle, so writes through
// LockResource do not reach the module's data.
std::uint16_t WebDialogs::LoadResource(const ResourceModule&, std::uint16_t resource) {
  const auto it = found_.find(resource);
  if (it == found_.end()) return 0;
  const std::uint16_t h = NewHandle();
  Loaded& l = loaded_[h];
  l.bytes.assign(it->second->data, it->second->data + it->second->size);
  return h;
}

std::uint32_t WebDialogs::SizeofResource(const ResourceModule&, std::uint16_t resource) {
  const auto it = found_.find(resource);
  return it == found_.end() ? 0 : it->second->size;
}

// The pointer stays valid until FreeResource, since the copy is not resized after loading. An
// unknown handle or an empty resource gives null.
char* WebDialogs::LockResource(std::uint16_t loaded) {
  const auto it = loaded_.find(loaded);
  if (it == loaded_.end() || it->second.bytes.empty()) return nullptr;
  it->second.locked = true;
  return it->second.bytes.data();
}

void WebDialogs::GlobalUnlock(std::uint16_t loaded) {
  if (auto it = loaded_.find(loaded); it != loaded_.end()) it->second.locked = false;
}

void WebDialogs::FreeResource(std::uint16_t loaded) { loaded_.erase(loaded); }

}  // namespace zazo::web
