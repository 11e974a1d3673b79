/*
 * Plays dialogs for tests without a window system. A test queues lists of actions per dialog
 * template; DialogBox takes the next list, builds a record with the template's controls and runs
 * the list synchronously against the dialog procedure. An action becomes a state change, a message
 * or a callback, while the procedure calls back into the same object for text, timers and
 * resources. Calls that take a dialog handle search the stack of open dialogs, so they succeed
 * only while that DialogBox call is running. Misuse is collected as error text rather than
 * stopping the run, and records stay readable after their dialog has closed.
 */
#include "support/scripted_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "platform/dialog_rules.h"

namespace zazo::testing {

namespace {

// Sets only the kind; the builders below fill in the fields that Play reads for it, and the others
// keep their defaults.
DialogAction Make(DialogAction::Kind kind) {
  DialogAction a;
  a.kind = kind;
  return a;
}

std::string Num(unsigned value) { return std::to_string(value); }

bool IsCombo(const ControlState& c) { return c.kind == ControlKind::kDropDownList; }

}  // namespace

DialogAction Click(std::uint16_t id) { return Command(id, kBnClicked); }

DialogAction Command(std::uint16_t id, std::uint16_t notification) {
  DialogAction a = Make(DialogAction::Kind::kCommand);
  a.id = id;
  a.notification = notification;
  return a;
}

// Play stores the index as the control's selection and then sends the change notification, so one
// action stands for both halves of a user's choice.
DialogAction Select(std::uint16_t id, int index) {
  DialogAction a = Make(DialogAction::Kind::kSelect);
  a.id = id;
  a.index = index;
  return a;
}

// The text replaces the control's whole content; it is not appended or sent key by key.
DialogAction Type(std::uint16_t id, std::string text) {
  DialogAction a = Make(DialogAction::Kind::kType);
  a.id = id;
  a.text = std::move(text);
  return a;
}

// A template_id of 0 ticks the innermost open dialog. Another value names an open dialog by
// template, which lets the script of a nested dialog fire the timer of the one beneath it.
DialogAction Tick(std::uint16_t template_id) {
  DialogAction a = Make(DialogAction::Kind::kTick);
  a.id = template_id;
  return a;
}

// The key stays in the state given here, across messages and dialogs, until another such action
// changes it.
DialogAction Ctrl(bool down) {
  DialogAction a = Make(DialogAction::Kind::kCtrl);
  a.down = down;
  return a;
}

// Only sends the cancel command. The dialog ends if its procedure answers with EndDialog;
// otherwise the script goes on.
DialogAction Close() { return Click(kIdCancel); }

// Delivers the message as given, with no control lookup and no change to the recorded state
// beforehand.
DialogAction Send(std::uint16_t message, std::uint16_t wparam, std::intptr_t lparam) {
  DialogAction a = Make(DialogAction::Kind::kSend);
  a.message = message;
  a.wparam = wparam;
  a.lparam = lparam;
  return a;
}

// The callback runs between two messages and sees the record as the preceding actions left it. It
// must not be empty: calling an empty std::function throws.
DialogAction Check(std::function<void(const DialogRecord&)> check) {
  DialogAction a = Make(DialogAction::Kind::kCheck);
  a.check = std::move(check);
  return a;
}

const ControlState& DialogRecord::Control(std::uint16_t id) const {
  for (const ControlState& c : controls) {
    if (c.id == id) return c;
  }
  // A record has no access to the error list of ScriptedDialogs, so a missing control is reported
  // on stderr. The caller then gets a shared default control, which keeps the returned reference
  // valid.
  std::fprintf(stderr, "ScriptedDialogs: dialog %u has no control %u\n", template_id, id);
  static const ControlState kNone;
  return kNone;
}

bool DialogRecord::Has(std::uint16_t id) const {
  for (const ControlState& c : controls) {
    if (c.id == id) return true;
  }
  return false;
}

// Scripts of one template form a queue: the first opening that gets as far as needing a script
// takes the first one, the next opening the second.
void ScriptedDialogs::Script(std::uint16_t template_id, std::vector<DialogAction> actions) {
  scripts_[template_id].push_back(std::move(actions));
}

// Searches from the newest record backwards. Openings that failed have records too, so the result
// may be one whose creation returned -1.
const DialogRecord& ScriptedDialogs::Last(std::uint16_t template_id) const {
  for (auto it = dialogs_.rbegin(); it != dialogs_.rend(); ++it) {
    if (it->template_id == template_id) return *it;
  }
  Error("no dialog " + Num(template_id) + " was opened");
  static const DialogRecord kNone;
  return kNone;
}

// Counts attempts, including those that failed before any message was delivered.
int ScriptedDialogs::Openings(std::uint16_t template_id) const {
  int n = 0;
  for (const DialogRecord& r : dialogs_) n += r.template_id == template_id ? 1 : 0;
  return n;
}

// Const so that const queries such as Last can report as well.
void ScriptedDialogs::Error(std::string message) const { errors_.push_back(std::move(message)); }

// --- Library ---

std::uint16_t ScriptedDialogs::LoadLibrary(const char* name) {
  // Logged before the failure check, so refused attempts show up in the log too.
  library_loads_.emplace_back(name != nullptr ? name : "");
  // A configured failure code is returned as it is and leaves the load count alone, so FreeLibrary
  // is not owed for it.
  if (library_failure_.has_value()) return *library_failure_;
  ++libraries_loaded_;
  return 0x2000;
}

void ScriptedDialogs::FreeLibrary(std::uint16_t module) {
  // Module handles below 32 are error codes on this platform. Passing one here is reported and
  // changes no count; the 0x2000 given by LoadLibrary passes the test.
  if (module < 32) {
    Error("FreeLibrary of failure code " + Num(module));
    return;
  }
  ++library_frees_;
  --libraries_loaded_;
  if (libraries_loaded_ < 0) Error("FreeLibrary without LoadLibrary");
}

// --- Dialogs ---

std::int16_t ScriptedDialogs::DialogBox(const ResourceModule& module, std::uint16_t template_id,
                                        std::uint16_t owner, DialogProcedure& procedure) {
  DialogRecord& record = dialogs_.emplace_back();
  // The index, not the reference, is what stays usable later: a procedure may open a nested
  // dialog, which appends to dialogs_ while this call is still running.
  const std::size_t index = dialogs_.size() - 1;
  record.template_id = template_id;
  record.owner = owner;

  const DialogTemplate* t = module.FindDialog(template_id);
  // Creation failures return before the script queue is touched, so the script stays queued for
  // the next opening of this template.
  if (t == nullptr || fail_create_.count(template_id) != 0) {
    record.ended = true;
    record.result = -1;
    return -1;
  }
  // Custom-control classes exist only while the library is loaded.
  bool needs_library = IsCustomControlClass(t->window_class);
  for (const ControlTemplate& c : t->controls) {
    needs_library = needs_library || IsCustomControlClass(c.window_class);
  }
  // Loads are counted, so the classes are available as long as loads outnumber frees. Failing here
  // adds no error, since a test may want to see how the caller handles -1.
  if (needs_library && libraries_loaded_ <= 0) {
    record.ended = true;
    record.result = -1;
    return -1;
  }

  auto script = scripts_.find(template_id);
  if (script == scripts_.end() || script->second.empty()) {
    Error("dialog " + Num(template_id) + " opened without a script");
    record.ended = true;
    record.result = -1;
    return -1;
  }
  // Moved out and removed before any message is sent, so a nested opening of the same template
  // takes the following script.
  std::vector<DialogAction> actions = std::move(script->second.front());
  script->second.pop_front();

  // Handles are 0x100 apart and controls number upwards from handle + 1. With handle 0x300, the
  // third control (i = 2) gets window 0x303 and the next dialog 0x400, so windows stay distinct
  // for up to 255 controls.
  record.handle = next_dialog_;
  next_dialog_ = static_cast<std::uint16_t>(next_dialog_ + 0x100);
  record.caption = TextOrEmpty(t->caption);
  std::uint16_t focus = 0;
  for (std::size_t i = 0; i < t->controls.size(); ++i) {
    const ControlTemplate& c = t->controls[i];
    ControlState& s = record.controls.emplace_back();
    s.id = c.id;
    s.window = static_cast<std::uint16_t>(record.handle + 1 + i);
    s.kind = c.kind;
    s.window_class = TextOrEmpty(c.window_class);
    s.text = TextOrEmpty(c.text);
    // Keeps the first control with a tab stop; 0 means there is none. It travels as wparam of the
    // init message.
    if (focus == 0 && (c.flags & kTabStop) != 0) focus = s.window;
  }

  // Must come before the init message: the procedure sets up its controls while handling it, and
  // FindOpen knows only the dialogs on this stack.
  open_.push_back({index, &procedure});
  Deliver(index, procedure, kWmInitDialog, focus, 0);
  std::size_t next = 0;
  // An EndDialog during a message stops the loop before the next action. If it came during the
  // init message, no action is played at all.
  while (!dialogs_[index].ended && next < actions.size()) {
    Play(index, procedure, actions[next++]);
  }
  // Looked up again because the messages may have opened further dialogs.
  DialogRecord& done = dialogs_[index];
  // Without this the call could not return in a defined state: a script that never leads to
  // EndDialog yields -1 and an error.
  if (!done.ended) {
    Error("script of dialog " + Num(template_id) + " ran out before EndDialog");
    done.ended = true;
    done.result = -1;
    done.timers_at_end = done.live_timers;
  }
  // Unplayed actions mean the dialog closed earlier than the test expected. With 5 actions and an
  // end during the third, 2 are reported.
  if (next < actions.size()) {
    Error("dialog " + Num(template_id) + " ended with " + Num(actions.size() - next) +
          " actions left");
  }
  done.live_timers.clear();  // timers end with the window
  open_.pop_back();
  return done.result;
}

// Only marks the record. The dialog stays on the open stack until DialogBox returns, so the
// procedure can still read its controls after this call. A second call is reported and the first
// result stands.
void ScriptedDialogs::EndDialog(std::uint16_t dialog, std::int16_t result) {
  DialogRecord* r = FindOpen(dialog);
  if (r == nullptr) {
    Error("EndDialog of a dialog that is not open");
    return;
  }
  if (r->ended) {
    Error("EndDialog twice on dialog " + Num(r->template_id));
    return;
  }
  r->ended = true;
  r->result = result;
  // Keeps a copy, because DialogBox clears live_timers; a test can thus see which timers were
  // never killed.
  r->timers_at_end = r->live_timers;
}

std::int16_t ScriptedDialogs::Deliver(std::size_t record, DialogProcedure& procedure,
                                      std::uint16_t message, std::uint16_t wparam,
                                      std::intptr_t lparam) {
  const std::int16_t result = procedure.Call(dialogs_[record].handle, message, wparam, lparam);
  // Logged after the procedure returns, so calls are listed in order of completion. If a nested
  // dialog's script ticks this dialog, the tick is listed before the message that opened the
  // nested one.
  dialogs_[record].calls.push_back({message, wparam, lparam, result});
  return result;
}

void ScriptedDialogs::Play(std::size_t record_index, DialogProcedure& procedure,
                           const DialogAction& a) {
  DialogRecord& r = dialogs_[record_index];
  // A missing control is reported but gives window 0, and the command is still delivered.
  auto window_of = [&](std::uint16_t id) -> std::uint16_t {
    for (const ControlState& c : r.controls) {
      if (c.id == id) return c.window;
    }
    Error("dialog " + Num(r.template_id) + " has no control " + Num(id));
    return 0;
  };
  switch (a.kind) {
    case DialogAction::Kind::kCommand:
      Deliver(record_index, procedure, kWmCommand, a.id,
              MakeCommandLParam(window_of(a.id), a.notification));
      break;
    case DialogAction::Kind::kSelect: {
      ControlState* c = FindControl(r.handle, a.id, "Select");
      if (c == nullptr) break;
      // Valid indices run from 0 to size - 1: with 3 entries, 2 is accepted, while 3 and -1 are
      // errors that send nothing.
      if (!IsCombo(*c) || a.index < 0 || a.index >= static_cast<int>(c->entries.size())) {
        Error("cannot select entry " + std::to_string(a.index) + " of control " + Num(a.id));
        break;
      }
      // Set before the notification, so that the procedure reads the new selection when it handles
      // the message.
      c->selection = a.index;
      Deliver(record_index, procedure, kWmCommand, a.id,
              MakeCommandLParam(c->window, kCbnSelChange));
      break;
    }
    case DialogAction::Kind::kType: {
      ControlState* c = FindControl(r.handle, a.id, "Type");
      if (c == nullptr) break;
      // Reported only; the text is still stored and the notification sent.
      if (c->kind != ControlKind::kEdit) Error("typing into control " + Num(a.id));
      c->text = a.text;
      Deliver(record_index, procedure, kWmCommand, a.id, MakeCommandLParam(c->window, kEnChange));
      break;
    }
    case DialogAction::Kind::kTick: {
      // The owner of the timer: this dialog, or the innermost open one of
      // the template named.
      const Open* target = &open_.back();
      // A nonzero id is searched from the top of the stack down, so of two open dialogs of one
      // template the inner one gets the tick.
      if (a.id != 0) {
        target = nullptr;
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
          if (dialogs_[it->record].template_id == a.id) {
            target = &*it;
            break;
          }
        }
      }
      if (target == nullptr) {
        Error("tick for dialog " + Num(a.id) + ", which is not open");
        break;
      }
      DialogRecord& owner = dialogs_[target->record];
      // Ticks are modelled for timer number 1 alone. It has to be live, so a tick after KillTimer
      // or a failed SetTimer is an error and reaches no procedure.
      if (owner.live_timers.count(1) == 0) {
        Error("tick in dialog " + Num(owner.template_id) + " without a live timer 1");
        break;
      }
      Deliver(target->record, *target->procedure, kWmTimer, 1, 0);
      break;
    }
    case DialogAction::Kind::kCtrl:
      ctrl_down_ = a.down;
      break;
    case DialogAction::Kind::kSend:
      Deliver(record_index, procedure, a.message, a.wparam, a.lparam);
      break;
    case DialogAction::Kind::kCheck:
      a.check(r);
      break;
  }
}

// Closed dialogs keep their records but are not found here, so using a stale handle ends up as an
// error in the caller.
DialogRecord* ScriptedDialogs::FindOpen(std::uint16_t dialog) {
  for (const Open& o : open_) {
    if (dialogs_[o.record].handle == dialog) return &dialogs_[o.record];
  }
  return nullptr;
}

// Reports each failure itself, naming the operation, so callers need only handle nullptr.
ControlState* ScriptedDialogs::FindControl(std::uint16_t dialog, std::uint16_t id,
                                           const char* operation) {
  DialogRecord* r = FindOpen(dialog);
  if (r == nullptr) {
    Error(std::string(operation) + " on a dialog that is not open");
    return nullptr;
  }
  // Rejected before the search, which would otherwise return the first control carrying this id.
  if (id == kNoControlId) {
    Error(std::string(operation) + " on an unnumbered control");
    return nullptr;
  }
  for (ControlState& c : r->controls) {
    if (c.id == id) return &c;
  }
  Error(std::string(operation) + ": dialog " + Num(r->template_id) + " has no control " + Num(id));
  return nullptr;
}

// Covers controls of all open dialogs, not the dialogs' own handles. It reports nothing, leaving
// that to callers, and writes *owner only on a hit.
ControlState* ScriptedDialogs::FindWindow(std::uint16_t window, DialogRecord** owner) {
  for (const Open& o : open_) {
    DialogRecord& r = dialogs_[o.record];
    for (ControlState& c : r.controls) {
      if (c.window == window) {
        if (owner != nullptr) *owner = &r;
        return &c;
      }
    }
  }
  return nullptr;
}

// --- Controls ---

void ScriptedDialogs::SetDlgItemText(std::uint16_t dialog, std::uint16_t id, const char* text) {
  if (ControlState* c = FindControl(dialog, id, "SetDlgItemText")) c->text = TextOrEmpty(text);
}

int ScriptedDialogs::GetDlgItemText(std::uint16_t dialog, std::uint16_t id, char* buffer,
                                    int size) {
  const ControlState* c = FindControl(dialog, id, "GetDlgItemText");
  // A missing control reads as empty text and still goes through the copy, so buffer and return
  // value are handled the same way in both cases.
  return CopyControlText(c != nullptr ? c->text : std::string(), buffer, size);
}

void ScriptedDialogs::SetDlgItemInt(std::uint16_t dialog, std::uint16_t id, std::int16_t value) {
  if (ControlState* c = FindControl(dialog, id, "SetDlgItemInt")) c->text = std::to_string(value);
}

std::int16_t ScriptedDialogs::GetDlgItemInt(std::uint16_t dialog, std::uint16_t id) {
  ControlState* c = FindControl(dialog, id, "GetDlgItemInt");
  if (c == nullptr) return 0;
  // Text that does not parse as a number gives 0, which the caller cannot tell from a real 0.
  return ParseDialogInt(c->text.c_str()).value_or(0);
}

std::intptr_t ScriptedDialogs::SendDlgItemMessage(std::uint16_t dialog, std::uint16_t id,
                                                  std::uint16_t message, std::uint16_t wparam,
                                                  std::intptr_t lparam) {
  ControlState* c = FindControl(dialog, id, "SendDlgItemMessage");
  if (c == nullptr) return 0;
  // The production service's table: only the fake's complaints are its own.
  const ControlMessageResult r =
      SendControlMessage({c->kind, c->entries, c->selection, c->check}, message, wparam, lparam);
  using Misuse = ControlMessageResult::Misuse;
  // The switch only records complaints; the value computed by SendControlMessage is returned in
  // each case.
  switch (r.misuse) {
    case Misuse::kNone:
      break;
    case Misuse::kUnmodelled:
      Error("unmodelled message " + Num(message) + " to control " + Num(id));
      break;
    case Misuse::kNotAList:
      Error("combo message to control " + Num(id) + ", which is no combo box");
      break;
    case Misuse::kNotMarkable:
      Error("kBmSetCheck to control " + Num(id));
      break;
  }
  return r.value;
}

void ScriptedDialogs::CheckRadioButton(std::uint16_t dialog, std::uint16_t first_id,
                                       std::uint16_t last_id, std::uint16_t check_id) {
  DialogRecord* r = FindOpen(dialog);
  if (r == nullptr) {
    Error("CheckRadioButton on a dialog that is not open");
    return;
  }
  // The counter is wider than the ids: with last_id 0xFFFF a 16-bit one would wrap to 0 and never
  // leave the loop. For 10 to 12 with check_id 11, the marks become 0, 1, 0; a check_id outside
  // the range clears them all.
  for (std::uint32_t id = first_id; id <= last_id; ++id) {
    ControlState* c = FindControl(dialog, static_cast<std::uint16_t>(id), "CheckRadioButton");
    if (c == nullptr) continue;
    if (!IsMarkable(c->kind)) Error("CheckRadioButton over control " + Num(id));
    c->check = id == check_id ? 1 : 0;
  }
}

// The window number serves ShowWindow and SetWindowText; 0 stands for a control that was not
// found.
std::uint16_t ScriptedDialogs::GetDlgItem(std::uint16_t dialog, std::uint16_t id) {
  ControlState* c = FindControl(dialog, id, "GetDlgItem");
  return c != nullptr ? c->window : 0;
}

void ScriptedDialogs::ShowWindow(std::uint16_t window, std::int16_t command) {
  ControlState* c = FindWindow(window, nullptr);
  if (c == nullptr) {
    Error("ShowWindow of unknown window " + Num(window));
    return;
  }
  if (command == kSwHide) {
    c->visible = false;
  } else if (command == kSwShow) {
    c->visible = true;
  } else {
    Error("unmodelled ShowWindow command " + std::to_string(command));
  }
}

void ScriptedDialogs::SetWindowText(std::uint16_t window, const char* text) {
  // Dialog handles and control windows share one number space, so the dialog is tried first and
  // the controls after it.
  if (DialogRecord* r = FindOpen(window)) {
    r->caption = TextOrEmpty(text);
    return;
  }
  if (ControlState* c = FindWindow(window, nullptr)) {
    c->text = TextOrEmpty(text);
    return;
  }
  Error("SetWindowText of unknown window " + Num(window));
}

// --- Timers ---

std::uint16_t ScriptedDialogs::SetTimer(std::uint16_t dialog, std::uint16_t timer_id,
                                        std::uint16_t period_ms) {
  DialogRecord* r = FindOpen(dialog);
  if (r == nullptr) {
    Error("SetTimer on a dialog that is not open");
    return 0;
  }
  // The request is logged even when timers are set to fail, so a test can check that it was made.
  // Only a successful one becomes live, and repeating an id replaces its period.
  r->timers_set.emplace_back(timer_id, period_ms);
  if (fail_timers_) return 0;
  r->live_timers[timer_id] = period_ms;
  return timer_id;
}

void ScriptedDialogs::KillTimer(std::uint16_t dialog, std::uint16_t timer_id) {
  DialogRecord* r = FindOpen(dialog);
  if (r == nullptr) {
    Error("KillTimer on a dialog that is not open");
    return;
  }
  // Killing a timer that is not live is no error; it is logged all the same.
  r->timers_killed.push_back(timer_id);
  r->live_timers.erase(timer_id);
}

// --- Message boxes and keys ---

std::int16_t ScriptedDialogs::MessageBox(std::uint16_t owner, const char* text, const char* caption,
                                         std::uint16_t style) {
  // A null caption is flagged separately because the stored string is empty for both null and "".
  message_boxes_.push_back({owner, text != nullptr ? text : "", caption == nullptr,
                            caption != nullptr ? caption : "", style});
  // Answers at once whatever buttons the style asks for, so the caller never blocks.
  return kIdOk;
}

std::int16_t ScriptedDialogs::GetKeyState(std::int16_t virtual_key) {
  // The original platform sets the top bit (and the low bits of the toggle
  // state); -128 is what it gives for a key held down.
  if (virtual_key == kVkControl && ctrl_down_) return -128;
  return 0;
}

// --- Resources ---

std::uint16_t ScriptedDialogs::FindResource(const ResourceModule& module, std::uint16_t id,
                                            std::uint16_t type) {
  const RawResource* r = module.FindRaw(id, type);
  // Configured failures go by id alone, whatever the type, and look to the caller like an absent
  // resource.
  if (r == nullptr || fail_find_.count(id) != 0) {
    resource_log_.push_back("find " + Num(id) + " failed");
    return 0;
  }
  resource_log_.push_back("find " + Num(id));
  const std::uint16_t handle = next_found_++;
  // Holds a pointer to the module's resource, not a copy, so the module must outlive the use of
  // this handle.
  found_[handle] = r;
  return handle;
}

std::uint16_t ScriptedDialogs::LoadResource(const ResourceModule&, std::uint16_t resource) {
  auto f = found_.find(resource);
  if (f == found_.end()) {
    Error("LoadResource of a handle FindResource did not give");
    return 0;
  }
  const RawResource& r = *f->second;
  if (fail_load_.count(r.id) != 0) {
    resource_log_.push_back("load " + Num(r.id) + " failed");
    return 0;
  }
  resource_log_.push_back("load " + Num(r.id));
  const std::uint16_t handle = next_loaded_++;
  // Each load gets its own copy of the bytes and a lock count of 0. LockResource hands out a
  // writable pointer, and writes through it must not reach the module's data.
  loaded_[handle] = Loaded{r.id, std::vector<char>(r.data, r.data + r.size), 0};
  return handle;
}

// Takes the handle from FindResource, not the one from LoadResource, and leaves no entry in the
// log.
std::uint32_t ScriptedDialogs::SizeofResource(const ResourceModule&, std::uint16_t resource) {
  auto f = found_.find(resource);
  if (f == found_.end()) {
    Error("SizeofResource of a handle FindResource did not give");
    return 0;
  }
  return f->second->size;
}

char* ScriptedDialogs::LockResource(std::uint16_t loaded) {
  auto l = loaded_.find(loaded);
  if (l == loaded_.end()) {
    Error("LockResource of a handle that is not loaded");
    return nullptr;
  }
  if (fail_lock_.count(l->second.id) != 0) {
    resource_log_.push_back("lock " + Num(l->second.id) + " failed");
    return nullptr;
  }
  resource_log_.push_back("lock " + Num(l->second.id));
  // Locks are counted: two locks need two unlocks before FreeResource accepts the handle without
  // an error.
  ++l->second.locks;
  // Points into the loaded copy, so it is valid only until FreeResource.
  return l->second.bytes.data();
}

void ScriptedDialogs::GlobalUnlock(std::uint16_t loaded) {
  auto l = loaded_.find(loaded);
  if (l == loaded_.end() || l->second.locks == 0) {
    Error("GlobalUnlock of a handle that is not locked");
    return;
  }
  resource_log_.push_back("unlock " + Num(l->second.id));
  --l->second.locks;
}

void ScriptedDialogs::FreeResource(std::uint16_t loaded) {
  auto l = loaded_.find(loaded);
  if (l == loaded_.end()) {
    Error("FreeResource of a handle that is not loaded");
    return;
  }
  resource_log_.push_back("free " + Num(l->second.id));
  // Reported, but the copy is released anyway, so a later GlobalUnlock of the handle is an error
  // too.
  if (l->second.locks != 0) Error("FreeResource while locked");
  loaded_.erase(l);
}

}  // namespace zazo::testing
