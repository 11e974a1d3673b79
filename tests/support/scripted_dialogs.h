#ifndef ZAZO_TESTS_SUPPORT_SCRIPTED_DIALOGS_H_
#define ZAZO_TESTS_SUPPORT_SCRIPTED_DIALOGS_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dialog_service.h"

namespace zazo::testing {

// One control of a dialog the fake has created, as the user would see it.
struct ControlState {
  std::uint16_t id = kNoControlId;
  std::uint16_t window = 0;
  ControlKind kind = ControlKind::kStaticLeft;
  std::string window_class;
  std::string text;
  bool visible = true;
  int check = 0;                     // buttons: 1 ticked / marked
  std::vector<std::string> entries;  // combo boxes
  int selection = -1;                // combo boxes: selected index or -1
};

// One call of a dialog procedure and what it returned.
struct ProcedureCall {
  std::uint16_t message;
  std::uint16_t wparam;
  std::intptr_t lparam;
  std::int16_t result;
};

// Everything that happened to one dialog, kept after it has ended.
struct DialogRecord {
  std::uint16_t template_id = 0;
  std::uint16_t handle = 0;
  std::uint16_t owner = 0;
  std::string caption;
  std::vector<ControlState> controls;                               // template order
  std::map<std::uint16_t, std::uint16_t> live_timers;               // id -> period, now
  std::vector<std::pair<std::uint16_t, std::uint16_t>> timers_set;  // (id, period) in order
  std::vector<std::uint16_t> timers_killed;              // ids the procedure killed, in order
  std::map<std::uint16_t, std::uint16_t> timers_at_end;  // live when EndDialog was called
  std::vector<ProcedureCall> calls;
  bool ended = false;
  std::int16_t result = 0;

  // The control with that id; fails the calling test (through the fake's
  // errors) and gives an empty control when there is none.
  const ControlState& Control(std::uint16_t id) const;
  bool Has(std::uint16_t id) const;
};

struct MessageBoxRecord {
  std::uint16_t owner;
  std::string text;
  bool default_caption;  // no caption of its own
  std::string caption;
  std::uint16_t style;
};

// A user action in a scripted dialog. Build them with the functions below.
struct DialogAction {
  enum class Kind { kCommand, kSelect, kType, kTick, kCtrl, kSend, kCheck };
  Kind kind;
  std::uint16_t id = 0;            // control (kCommand, kSelect, kType); timer owner for kTick
  std::uint16_t notification = 0;  // kCommand
  int index = 0;                   // kSelect
  std::string text;                // kType
  bool down = false;               // kCtrl
  std::uint16_t message = 0;       // kSend
  std::uint16_t wparam = 0;        // kSend
  std::intptr_t lparam = 0;        // kSend
  std::function<void(const DialogRecord&)> check;  // kCheck
};

// Press a button: kWmCommand with kBnClicked.
DialogAction Click(std::uint16_t id);
// kWmCommand from a control with any notification code.
DialogAction Command(std::uint16_t id, std::uint16_t notification);
// Pick entry `index` of a drop-down list (it becomes the selection), then
// kWmCommand kCbnSelChange.
DialogAction Select(std::uint16_t id, int index);
// Type `text` into an edit (replacing its text), then kWmCommand kEnChange.
DialogAction Type(std::uint16_t id, std::string text);
// Let window timer 1 of this dialog fire once (kWmTimer). With
// `template_id`, the timer of the innermost open dialog of that template
// fires instead (an owner's timer while a nested dialog runs).
DialogAction Tick(std::uint16_t template_id = 0);
// Press or release Ctrl; GetKeyState(kVkControl) follows.
DialogAction Ctrl(bool down);
// The system menu's Close: kWmCommand kIdCancel.
DialogAction Close();
// Any message, straight to the procedure (its result is recorded).
DialogAction Send(std::uint16_t message, std::uint16_t wparam, std::intptr_t lparam);
// Look at the dialog as it stands at this point of the script.
DialogAction Check(std::function<void(const DialogRecord&)> check);

// A DialogService for tests: dialogs run from scripts instead of a user.
//
// The test queues one script per dialog opening (Script(template_id, ...));
// when the procedure under test calls DialogBox, the fake creates the dialog
// from its template, sends kWmInitDialog, then plays the script's actions
// one by one until the procedure calls EndDialog. A nested DialogBox call
// takes the next script queued for its template and runs inside the action
// that opened it, exactly as a modal dialog would. Every control's state,
// every timer, message box, resource step and procedure call is recorded and
// stays readable after the dialog has ended (dialogs(), Last()).
//
// Mistakes are collected in errors() instead of crashing: a script that runs
// out before EndDialog (the dialog then ends with -1), actions left over,
// a dialog opened without a script, a control id the template lacks, a
// message the fake does not model, a timer tick with no timer. A test that
// uses the fake should end with EXPECT_THAT(fake.errors(), IsEmpty()).
//
// Single-threaded: everything runs on the test's thread.
class ScriptedDialogs final : public DialogService {
 public:
  // Queues the script of the next opening of dialog `template_id`.
  void Script(std::uint16_t template_id, std::vector<DialogAction> actions);

  // Fault injection.
  void FailLibraryLoad(std::uint16_t code) { library_failure_ = code; }  // code < 32
  void FailDialogCreate(std::uint16_t template_id) { fail_create_.insert(template_id); }
  void FailFindResource(std::uint16_t id) { fail_find_.insert(id); }
  void FailLoadResource(std::uint16_t id) { fail_load_.insert(id); }
  void FailLockResource(std::uint16_t id) { fail_lock_.insert(id); }
  void FailTimers() { fail_timers_ = true; }

  // What happened.
  const std::deque<DialogRecord>& dialogs() const { return dialogs_; }
  // The last dialog of that template opened (created or not); fails (errors)
  // when there is none.
  const DialogRecord& Last(std::uint16_t template_id) const;
  // DialogBox calls for a template, including those that failed.
  int Openings(std::uint16_t template_id) const;
  const std::vector<MessageBoxRecord>& message_boxes() const { return message_boxes_; }
  const std::vector<std::string>& library_loads() const { return library_loads_; }
  int libraries_loaded() const { return libraries_loaded_; }  // loaded minus freed
  int library_frees() const { return library_frees_; }
  // Resource steps in order: "find 10000", "load 10000", "lock 10000",
  // "unlock 10000", "free 10000", with "failed" appended where one failed.
  const std::vector<std::string>& resource_log() const { return resource_log_; }
  int live_resources() const { return static_cast<int>(loaded_.size()); }
  const std::vector<std::string>& errors() const { return errors_; }
  // Whether the innermost open dialog exists (for checks from a procedure).
  bool AnyOpen() const { return !open_.empty(); }

  // DialogService.
  std::uint16_t LoadLibrary(const char* name) override;
  void FreeLibrary(std::uint16_t module) override;
  std::int16_t DialogBox(const ResourceModule& module, std::uint16_t template_id,
                         std::uint16_t owner, DialogProcedure& procedure) override;
  void EndDialog(std::uint16_t dialog, std::int16_t result) override;
  void SetDlgItemText(std::uint16_t dialog, std::uint16_t id, const char* text) override;
  int GetDlgItemText(std::uint16_t dialog, std::uint16_t id, char* buffer, int size) override;
  void SetDlgItemInt(std::uint16_t dialog, std::uint16_t id, std::int16_t value) override;
  std::int16_t GetDlgItemInt(std::uint16_t dialog, std::uint16_t id) override;
  std::intptr_t SendDlgItemMessage(std::uint16_t dialog, std::uint16_t id, std::uint16_t message,
                                   std::uint16_t wparam, std::intptr_t lparam) override;
  void CheckRadioButton(std::uint16_t dialog, std::uint16_t first_id, std::uint16_t last_id,
                        std::uint16_t check_id) override;
  std::uint16_t GetDlgItem(std::uint16_t dialog, std::uint16_t id) override;
  void ShowWindow(std::uint16_t window, std::int16_t command) override;
  void SetWindowText(std::uint16_t window, const char* text) override;
  std::uint16_t SetTimer(std::uint16_t dialog, std::uint16_t timer_id,
                         std::uint16_t period_ms) override;
  void KillTimer(std::uint16_t dialog, std::uint16_t timer_id) override;
  std::int16_t MessageBox(std::uint16_t owner, const char* text, const char* caption,
                          std::uint16_t style) override;
  std::int16_t GetKeyState(std::int16_t virtual_key) override;
  std::uint16_t FindResource(const ResourceModule& module, std::uint16_t id,
                             std::uint16_t type) override;
  std::uint16_t LoadResource(const ResourceModule& module, std::uint16_t resource) override;
  std::uint32_t SizeofResource(const ResourceModule& module, std::uint16_t resource) override;
  char* LockResource(std::uint16_t loaded) override;
  void GlobalUnlock(std::uint16_t loaded) override;
  void FreeResource(std::uint16_t loaded) override;

 private:
  struct Open {
    std::size_t record;  // index into dialogs_
    DialogProcedure* procedure;
  };
  struct Loaded {
    std::uint16_t id;  // resource number
    std::vector<char> bytes;
    int locks = 0;
  };

  DialogRecord* FindOpen(std::uint16_t dialog);
  ControlState* FindControl(std::uint16_t dialog, std::uint16_t id, const char* operation);
  ControlState* FindWindow(std::uint16_t window, DialogRecord** owner);
  std::int16_t Deliver(std::size_t record, DialogProcedure& procedure, std::uint16_t message,
                       std::uint16_t wparam, std::intptr_t lparam);
  void Play(std::size_t record_index, DialogProcedure& procedure, const DialogAction& action);
  void Error(std::string message) const;

  std::deque<DialogRecord> dialogs_;
  std::vector<Open> open_;
  std::map<std::uint16_t, std::deque<std::vector<DialogAction>>> scripts_;
  std::vector<MessageBoxRecord> message_boxes_;
  std::vector<std::string> library_loads_;
  int libraries_loaded_ = 0;
  int library_frees_ = 0;
  std::optional<std::uint16_t> library_failure_;
  std::set<std::uint16_t> fail_create_;
  std::set<std::uint16_t> fail_find_;
  std::set<std::uint16_t> fail_load_;
  std::set<std::uint16_t> fail_lock_;
  bool fail_timers_ = false;
  bool ctrl_down_ = false;
  std::uint16_t next_dialog_ = 0x1000;
  std::uint16_t next_found_ = 0x3000;
  std::uint16_t next_loaded_ = 0x4000;
  std::map<std::uint16_t, const RawResource*> found_;
  std::map<std::uint16_t, Loaded> loaded_;
  std::vector<std::string> resource_log_;
  mutable std::vector<std::string> errors_;
};

}  // namespace zazo::testing

#endif  // ZAZO_TESTS_SUPPORT_SCRIPTED_DIALOGS_H_
