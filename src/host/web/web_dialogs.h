#ifndef ZAZO_HOST_WEB_WEB_DIALOGS_H_
#define ZAZO_HOST_WEB_WEB_DIALOGS_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/web/client_message.h"
#include "host/web/modal_loop.h"
#include "platform/dialog_service.h"
#include "platform/status.h"

namespace zazo::web {

// One control of an open dialog as the page shows it.
struct WebControl {
  const ControlTemplate* source = nullptr;
  std::uint16_t window = 0;
  std::string text;  // Windows ANSI
  // Counts the procedure's text changes (not the page's typing), so the page
  // replaces what the user typed only when the procedure set a new text.
  std::uint32_t revision = 0;
  bool visible = true;
  int check = 0;
  std::vector<std::string> entries;  // drop-down lists, ANSI
  int selection = -1;
};

// An open dialog, or a message box (then `source` is null).
struct WebFrame {
  std::uint16_t handle = 0;
  std::uint16_t owner = 0;
  const DialogTemplate* source = nullptr;
  std::string caption;  // ANSI
  std::vector<WebControl> controls;
  DialogProcedure* procedure = nullptr;
  std::map<std::uint16_t, std::uint32_t> timers;  // dialog timer id -> loop timer
  bool ended = false;
  std::int16_t result = 0;
  // Message boxes.
  std::string text;  // ANSI
  std::uint16_t style = 0;
  bool answered = false;

  // The control with that id; null when there is none (or `id` is
  // kNoControlId).
  const WebControl* Control(std::uint16_t id) const;
  WebControl* Control(std::uint16_t id);
};

// The DialogService that zazod gives the driver: dialogs live in the host
// process and the page draws them.
//
// DialogBox and MessageBox are modal as on the original platform: they run
// the host loop (ModalLoop::RunOne) on the calling thread until the dialog
// ends, so every other handler of that loop (the driver work that rotctld,
// rigctld and the page queue, window timers) keeps running meanwhile. Browser
// input arrives through Deliver, from a handler of that loop, and reaches the
// innermost frame only. Window timers are real loop timers.
//
// When the presenter calls Abandon (the browser that ran the setup went
// away) or the loop stops, every open frame is cancelled from the inside
// out: a dialog gets kWmCommand kIdCancel, as when its close box is pressed,
// and ends with kIdCancel if its procedure does not end it; a message box
// returns kIdOk. DialogBox calls made while abandoned (or after the loop has
// stopped) fail with -1, so the host loop is never left waiting on a dialog
// nobody can see.
//
// Threading: host thread only (the contract of DialogService).
class WebDialogs final : public DialogService {
 public:
  // `changed` is called (on the host thread) after anything the page shows
  // has changed; the presenter coalesces and sends a snapshot.
  WebDialogs(ModalLoop& loop, std::function<void()> changed);
  ~WebDialogs() override;

  // The frames open now, outermost first.
  const std::vector<std::unique_ptr<WebFrame>>& frames() const { return frames_; }
  bool Active() const { return !frames_.empty(); }
  // The open dialog with that handle, also once its procedure has ended it;
  // null for a message box or a handle of nothing open.
  const WebFrame* Frame(std::uint16_t handle) const;

  // Checks that an event from the page fits the innermost frame as it stands
  // now: nothing when it does, else the reason for the error reply.
  zazo::Status Check(const ClientEvent& event) const;
  // Delivers a checked event: updates the control, then sends the procedure
  // its kWmCommand. May run a nested dialog before it returns. An event that
  // no longer fits (the frame ended meanwhile) is dropped and reported.
  zazo::Status Deliver(const ClientEvent& event);

  // Called before and after every call into a dialog procedure, each of
  // which is a call into the driver of its own: zazod saves the settings a
  // dialog's OK writes as one batch when the procedure returns.
  void set_procedure_hooks(std::function<void()> before, std::function<void()> after) {
    before_procedure_ = std::move(before);
    after_procedure_ = std::move(after);
  }

  // Cancels everything that is open (see above); DialogBox fails until the
  // outermost frame has closed. Does nothing when nothing is open.
  void Abandon();
  bool abandoned() const { return abandoned_; }
  // Whether the loop has stopped under a modal frame (shutdown).
  bool stopped() const { return stopped_; }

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

  // The caption a message box without one of its own gets.
  static constexpr const char* kDefaultCaption = "Error";
  // Longest text an edit holds; longer input is cut.
  static constexpr std::size_t kEditLimit = 255;

 private:
  struct Loaded {
    std::vector<char> bytes;
    bool locked = false;
  };

  WebFrame* FindDialog(std::uint16_t dialog);
  const WebFrame* FindDialog(std::uint16_t dialog) const;
  WebControl* FindControl(std::uint16_t dialog, std::uint16_t id);
  WebControl* FindWindow(std::uint16_t window, WebFrame** owner);
  const WebFrame* Innermost() const;
  std::uint16_t NewHandle();
  std::int16_t Call(WebFrame& frame, std::uint16_t message, std::uint16_t wparam,
                    std::intptr_t lparam);
  void RunModal(WebFrame& frame);
  void StopTimers(WebFrame& frame);
  void OnTimer(std::uint16_t dialog, std::uint16_t timer_id);
  void Changed();

  ModalLoop& loop_;
  std::function<void()> changed_;
  std::function<void()> before_procedure_, after_procedure_;
  std::vector<std::unique_ptr<WebFrame>> frames_;
  bool abandoned_ = false;
  bool stopped_ = false;  // the loop has stopped: nothing modal runs any more
  bool ctrl_down_ = false;
  int libraries_ = 0;
  std::uint16_t next_handle_ = 0x100;
  std::map<std::uint16_t, const RawResource*> found_;
  std::map<std::uint16_t, Loaded> loaded_;
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_WEB_DIALOGS_H_
