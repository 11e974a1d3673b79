#ifndef ZAZO_HOST_WEB_PAGE_ACTIONS_H_
#define ZAZO_HOST_WEB_PAGE_ACTIONS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/web/asio.h"
#include "host/web/asio_modal_loop.h"
#include "host/web/client_message.h"
#include "host/web/live_settings.h"
#include "host/web/live_slots.h"
#include "host/web/page_host.h"
#include "host/web/web_dialogs.h"
#include "host/web/web_server.h"

namespace zazo::web {

// What the setup page does on the driver thread: the DialogService the
// driver's dialogs run on, DRV_CONFIGURE and the restart after it, the
// radio slots as the running driver holds them (LiveSlots) and the
// simulated controller's buttons. The page's sessions (WebPresenter, on the
// network threads) queue their actions here and hear back through a
// Listener when each has run, with the driver's own result.
//
// The setup dialog is modal: DRV_CONFIGURE runs the driver thread's loop
// (AsioModalLoop) until it returns, and that loop keeps serving the driver
// work queued meanwhile, the page's next clicks among it. When the page that
// runs the setup goes away, Abandon cancels its dialogs from the inside out
// (WebDialogs::Abandon); nothing is saved that the user had not confirmed
// with OK. A DRVCNF_RESTART result restarts the driver.
//
// Create it before the driver is loaded (the driver's platform holds
// dialogs()) and destroy it after the driver is gone, on the driver thread
// or once that thread has ended. The io_context is the driver thread's; it
// must not be created with a concurrency hint of 1: DialogBox's nested
// run_one relies on handlers posted before the nesting reaching the
// context's shared queue.
class PageActions final {
 public:
  // What the page's sessions hear. Called on the driver thread: an
  // implementation only queues the news to its own threads.
  class Listener {
   public:
    // The open dialogs changed: as their owner sees them and as the other
    // pages do (frames JSON, see page_json.h).
    virtual void DialogsChanged(std::string owner_frames, std::string other_frames) = 0;
    // The radio slots as the running driver holds them.
    virtual void RunningSlotsChanged(const LiveSlots::Slots& slots) = 0;
    // The other settings as the running driver holds them.
    virtual void RunningSettingsChanged(const LiveSettings::View& settings) { (void)settings; }
    // DRV_CONFIGURE has returned (or the saved settings were restored);
    // `notice` says what came of it, `failed` whether that is a failure.
    virtual void SetupEnded(std::string notice, bool failed) = 0;
    // An action of `session` has run: `error` empty, or why it was refused.
    virtual void ActionDone(SessionId session, std::string error) = 0;
    // The periodic refresh has run: PageHost::Status may say something new
    // (the rotor moved, a fault came or went) without any event.
    virtual void StatusRefreshed() {}

   protected:
    ~Listener() = default;
  };

  // `refresh_period`: how often PageHost::Refresh runs and the listener
  // hears StatusRefreshed, the page's one periodic status.
  // `log` must outlive this object.
  PageActions(boost::asio::io_context& driver_io, Logger& log,
              std::chrono::milliseconds refresh_period = std::chrono::milliseconds(250));
  ~PageActions();
  PageActions(const PageActions&) = delete;
  PageActions& operator=(const PageActions&) = delete;

  // The DialogService for the driver's platform.
  DialogService& dialogs() { return dialogs_; }
  // See WebDialogs::set_procedure_hooks.
  void set_procedure_hooks(std::function<void()> before, std::function<void()> after) {
    dialogs_.set_procedure_hooks(std::move(before), std::move(after));
  }

  // Any thread. Null detaches the listener; once that returns, the old one
  // is not called again.
  void SetListener(Listener* listener);

  // Driver thread. From Start on, acts on `host` (which must outlive this
  // object's use of it, until Stop).
  void Start(PageHost& host);
  // Driver thread: the driver was loaded (again): its radio slots are the
  // file's now. Start calls it; call it after every later load.
  void DriverLoaded();
  // Driver thread: cancels any open dialog and acts no more.
  void Stop();

  // Any thread: queued to the driver thread, in the order called.
  // Runs DRV_CONFIGURE for `session`; SetupEnded follows.
  void Setup(SessionId session);
  // A dialog event of the setup's page: checked against the innermost frame
  // and delivered to it. ActionDone follows only when it was refused.
  void DialogEvent(SessionId session, ClientEvent event);
  // The simulated controller's buttons; ActionDone follows.
  void Turn(SessionId session, SimAxis axis, std::int8_t direction);
  void Trim(SessionId session, SimAxis axis, std::int8_t step);
  void TakeOver(SessionId session);
  // The setup's page has gone: cancels its dialogs.
  void Abandon();
  // Loads the driver again with zlmdrv.ini as it is (PageHost::RestoreSaved);
  // SetupEnded follows with what came of it, or ActionDone with why not.
  void Restore(SessionId session);

 private:
  // Runs `work` on the driver thread unless stopped or destroyed first.
  void Queue(std::function<void()> work);
  // Calls the listener, if any, under the lock that SetListener takes.
  template <typename F>
  void Tell(F&& f) {
    std::lock_guard lock(listener_mu_);
    if (listener_ != nullptr) f(*listener_);
  }
  void RunSetup(SessionId session);
  void OnDialogsChanged();
  void SendDialogs();
  void ArmRefresh();
  void TellRunning();
  // What a cancelled setup leaves: which dialogs saved, what runs unsaved.
  std::string CancelNotice() const;
  std::vector<UnsavedChoice> Unsaved() const;

  boost::asio::io_context& io_;
  Logger& log_;
  AsioModalLoop loop_;
  WebDialogs dialogs_;
  LiveSlots live_slots_;
  LiveSettings live_settings_;
  PageHost* host_ = nullptr;
  boost::asio::steady_timer refresh_timer_;
  std::chrono::milliseconds refresh_period_;
  bool flush_posted_ = false;
  bool stopped_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::mutex listener_mu_;
  Listener* listener_ = nullptr;
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_PAGE_ACTIONS_H_
