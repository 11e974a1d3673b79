#ifndef ZAZO_PLATFORM_DIALOG_SERVICE_H_
#define ZAZO_PLATFORM_DIALOG_SERVICE_H_

#include <cstdint>

#include "platform/dialog_template.h"

namespace zazo {

// Message, notification and style numbers, in the numbering of the original
// platform (its 16-bit dialog manager), so that procedures and presenters
// speak the same numbers as the templates.
inline constexpr std::uint16_t kWmInitDialog = 0x0110;
inline constexpr std::uint16_t kWmCommand = 0x0111;
inline constexpr std::uint16_t kWmTimer = 0x0113;
inline constexpr std::uint16_t kWmUser = 0x0400;

// Button messages and notifications.
inline constexpr std::uint16_t kBmGetCheck = kWmUser + 0;
inline constexpr std::uint16_t kBmSetCheck = kWmUser + 1;  // 0x401; wParam 1 ticks, 0 clears
inline constexpr std::uint16_t kBnClicked = 0;

// Combo box messages and notifications.
inline constexpr std::uint16_t kCbAddString = kWmUser + 3;  // lParam: const char*
inline constexpr std::uint16_t kCbGetCount = kWmUser + 6;
inline constexpr std::uint16_t kCbGetCurSel = kWmUser + 7;
inline constexpr std::uint16_t kCbGetLbText = kWmUser + 8;      // wParam index, lParam char*
inline constexpr std::uint16_t kCbGetLbTextLen = kWmUser + 9;   // wParam index
inline constexpr std::uint16_t kCbSelectString = kWmUser + 13;  // wParam start, lParam prefix
inline constexpr std::uint16_t kCbSetCurSel = kWmUser + 14;     // wParam index
inline constexpr std::intptr_t kCbErr = -1;
inline constexpr std::uint16_t kCbnSelChange = 1;

// Edit notifications.
inline constexpr std::uint16_t kEnChange = 0x0300;

// Standard command ids.
inline constexpr std::uint16_t kIdOk = 1;
inline constexpr std::uint16_t kIdCancel = 2;

// ShowWindow commands.
inline constexpr std::int16_t kSwHide = 0;
inline constexpr std::int16_t kSwShow = 5;

// MessageBox styles.
inline constexpr std::uint16_t kMbOk = 0x0000;
inline constexpr std::uint16_t kMbIconExclamation = 0x0030;

// Virtual key of the Ctrl key.
inline constexpr std::int16_t kVkControl = 0x11;

// kWmCommand's long parameter: the control's window in the low word, the
// notification code in the high word.
inline constexpr std::intptr_t MakeCommandLParam(std::uint16_t control_window,
                                                 std::uint16_t notification) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(notification) << 16) |
                                    control_window);
}
inline constexpr std::uint16_t CommandNotification(std::intptr_t lparam) {
  return static_cast<std::uint16_t>((static_cast<std::uintptr_t>(lparam) >> 16) & 0xFFFF);
}

// A dialog procedure: the service calls it with the dialog's handle, the
// message and its two parameters, and it returns nonzero for a message it
// handled and 0 otherwise. The driver's procedures are bound to the driver
// instance they act on (src/setup/dialog_procedure.h), so the service never
// needs to know about Driver.
class DialogProcedure {
 public:
  virtual std::int16_t Call(std::uint16_t dialog, std::uint16_t message, std::uint16_t wparam,
                            std::intptr_t lparam) = 0;

 protected:
  ~DialogProcedure() = default;
};

// The dialog, message-box, key-state, resource and library services of the
// setup dialogs.
//
// Threading: every call is made on the host thread, and the service calls
// procedures only on the host thread: kWmInitDialog, kWmCommand and kWmTimer
// are all delivered there, from inside the DialogBox call that runs the
// dialog (a nested message loop on the original platform, a nested host loop
// in zazod). The rotor tick keeps running on its own context meanwhile and
// may run concurrently with any procedure; procedures never call this service
// while they hold the interrupt gate. Calls are reentrant in the one way the
// dialogs need: a procedure may call DialogBox again (a nested modal dialog).
// While a nested dialog runs, user input reaches only the innermost dialog;
// window timers of the outer dialogs keep firing, as in the original
// platform's modal loop, so an outer procedure may receive kWmTimer while an
// inner DialogBox call is on the stack.
//
// Handles are 16-bit and nonzero; 0 is "none". Operations on a handle or
// control id that names no live dialog or control do nothing and return 0
// (or kCbErr). All texts are Windows ANSI byte strings (see dialog_template.h).
// The service copies every text it is given; the driver keeps ownership of its
// buffers, the service of everything it returns.
class DialogService {
 public:
  virtual ~DialogService() = default;

  // --- The custom-control library ---

  // Loads a library by name (the driver loads only "bwcc.dll", whose window
  // classes the templates use). Returns a module handle; a result below 32 is
  // a failure code and must not be freed. While the library is loaded the
  // classes of IsCustomControlClass exist; without it a dialog that uses them
  // cannot be created.
  virtual std::uint16_t LoadLibrary(const char* name) = 0;
  // Releases a handle that LoadLibrary returned (32 or above).
  virtual void FreeLibrary(std::uint16_t module) = 0;

  // --- Modal dialogs ---

  // Creates dialog `template_id` of `module` with `owner` as owner window (0
  // for none), sends the procedure kWmInitDialog (wParam: the control that
  // will get the focus; lParam 0) and runs it modally until the procedure
  // calls EndDialog. Returns the value given to EndDialog, or -1 when the
  // dialog cannot be created (no such template, a window class that does not
  // exist). `procedure` must stay valid until DialogBox returns. The user
  // closing the dialog's window (system menu Close) reaches the procedure as
  // kWmCommand kIdCancel. Window timers of the dialog end with it.
  virtual std::int16_t DialogBox(const ResourceModule& module, std::uint16_t template_id,
                                 std::uint16_t owner, DialogProcedure& procedure) = 0;
  // Ends a dialog that DialogBox runs: DialogBox returns `result` once the
  // procedure's current message handling has returned. Nothing more is
  // delivered to the procedure after that.
  virtual void EndDialog(std::uint16_t dialog, std::int16_t result) = 0;

  // --- Controls ---

  // Replaces a control's text.
  virtual void SetDlgItemText(std::uint16_t dialog, std::uint16_t id, const char* text) = 0;
  // Copies at most size - 1 characters of a control's text and a terminator
  // into `buffer` (nothing for a size of 0); returns the characters copied.
  virtual int GetDlgItemText(std::uint16_t dialog, std::uint16_t id, char* buffer, int size) = 0;
  // Sets a control's text to the signed decimal form of `value` ("%d").
  virtual void SetDlgItemInt(std::uint16_t dialog, std::uint16_t id, std::int16_t value) = 0;
  // The control's text read as a signed integer by ParseDialogInt
  // (dialog_rules.h); 0 when it is not one.
  virtual std::int16_t GetDlgItemInt(std::uint16_t dialog, std::uint16_t id) = 0;

  // Sends a control message. Handled, with the original platform's results:
  //  - combo boxes: kCbAddString appends a copy of the text (index of the new
  //    entry); kCbGetCount; kCbSelectString selects the entry FindComboPrefix
  //    (dialog_rules.h) finds from start index wParam (as a signed 16-bit
  //    value) and returns its index, or leaves the selection alone and returns
  //    kCbErr; kCbSetCurSel selects entry wParam, or clears the selection and
  //    returns kCbErr for an index outside the list; kCbGetCurSel gives the
  //    selected index or kCbErr; kCbGetLbTextLen gives an entry's length or
  //    kCbErr; kCbGetLbText copies entry wParam and its terminator to the
  //    buffer at lParam, which the caller sizes from kCbGetLbTextLen, and
  //    returns the length or kCbErr;
  //  - check boxes and radio buttons: kBmSetCheck sets the mark (wParam 1
  //    ticked, 0 clear); kBmGetCheck gives it.
  // Selecting by message sends no notification. Anything else returns 0.
  virtual std::intptr_t SendDlgItemMessage(std::uint16_t dialog, std::uint16_t id,
                                           std::uint16_t message, std::uint16_t wparam,
                                           std::intptr_t lparam) = 0;
  // Marks `check_id` and clears every other control whose id lies from
  // `first_id` to `last_id`; a `check_id` outside the range clears them all.
  virtual void CheckRadioButton(std::uint16_t dialog, std::uint16_t first_id, std::uint16_t last_id,
                                std::uint16_t check_id) = 0;
  // The window handle of a control, or 0.
  virtual std::uint16_t GetDlgItem(std::uint16_t dialog, std::uint16_t id) = 0;
  // kSwHide or kSwShow a window (a control from GetDlgItem).
  virtual void ShowWindow(std::uint16_t window, std::int16_t command) = 0;
  // Replaces a window's text: a dialog's caption, or a control's text.
  virtual void SetWindowText(std::uint16_t window, const char* text) = 0;

  // --- Window timers ---

  // Starts (or restarts) timer `timer_id` of a dialog: kWmTimer with wParam
  // `timer_id` every `period_ms`, delivered on the host thread between other
  // messages, never during a call into the procedure. Returns nonzero on
  // success, 0 when no timer is available. The timer ends when KillTimer is
  // called or the dialog ends, whichever comes first.
  virtual std::uint16_t SetTimer(std::uint16_t dialog, std::uint16_t timer_id,
                                 std::uint16_t period_ms) = 0;
  virtual void KillTimer(std::uint16_t dialog, std::uint16_t timer_id) = 0;

  // --- Message boxes and keys ---

  // Shows a modal message box owned by `owner` (0 for none) and returns the
  // button pressed (1 for OK). A null `caption` means the platform's default
  // caption. The driver only uses kMbOk | kMbIconExclamation (0x30).
  virtual std::int16_t MessageBox(std::uint16_t owner, const char* text, const char* caption,
                                  std::uint16_t style) = 0;
  // The key's state at the time of the message being handled; negative (top
  // bit set) while the key is down.
  virtual std::int16_t GetKeyState(std::int16_t virtual_key) = 0;

  // --- Raw-data resources ---
  //
  // The steps of the original platform, each of which can fail: find a
  // resource of `module` by number and type (0 when missing); load it into
  // memory the service owns (0 on failure); lock the loaded memory to get a
  // writable copy of exactly SizeofResource bytes (nullptr on failure);
  // unlock; free. Writes through the locked pointer change only that loaded
  // copy, never the module's data. Each loaded handle is freed once with
  // FreeResource, locked or not; after that its memory is gone.
  virtual std::uint16_t FindResource(const ResourceModule& module, std::uint16_t id,
                                     std::uint16_t type) = 0;
  virtual std::uint16_t LoadResource(const ResourceModule& module, std::uint16_t resource) = 0;
  virtual std::uint32_t SizeofResource(const ResourceModule& module, std::uint16_t resource) = 0;
  virtual char* LockResource(std::uint16_t loaded) = 0;
  virtual void GlobalUnlock(std::uint16_t loaded) = 0;
  virtual void FreeResource(std::uint16_t loaded) = 0;
};

}  // namespace zazo

#endif  // ZAZO_PLATFORM_DIALOG_SERVICE_H_
