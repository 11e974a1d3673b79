#include "host/web/page_actions.h"

#include <vector>

#include "host/web/page_json.h"
#include "zazo/zazo.h"

namespace zazo::web {

PageActions::PageActions(boost::asio::io_context& driver_io, WebServer::Log log,
                         std::chrono::milliseconds refresh_period)
    : io_(driver_io),
      log_(std::move(log)),
      loop_(driver_io),
      dialogs_(loop_, [this] { OnDialogsChanged(); }),
      refresh_timer_(driver_io),
      refresh_period_(refresh_period) {}

PageActions::~PageActions() {
  *alive_ = false;
  Stop();
  SetListener(nullptr);
}

void PageActions::SetListener(Listener* listener) {
  std::lock_guard lock(listener_mu_);
  listener_ = listener;
}

void PageActions::Start(PageHost& host) {
  host_ = &host;
  host_->Refresh();
  DriverLoaded();
  ArmRefresh();
}

void PageActions::ArmRefresh() {
  // What only the driver thread may read (the rotor's fault, say) reaches
  // the status through the host's refresh.
  refresh_timer_.expires_after(refresh_period_);
  std::weak_ptr<bool> alive = alive_;
  refresh_timer_.async_wait([this, alive](const boost::system::error_code& ec) {
    const auto a = alive.lock();
    if (ec || !a || !*a || stopped_) return;
    host_->Refresh();
    ArmRefresh();
  });
}

void PageActions::DriverLoaded() {
  if (host_ == nullptr) return;
  host_->Refresh();
  live_slots_.Load(host_->Status().slots);
  Tell([&](Listener& l) { l.RunningSlotsChanged(live_slots_.slots()); });
}

void PageActions::Stop() {
  if (stopped_) return;
  stopped_ = true;
  refresh_timer_.cancel();
  dialogs_.Abandon();
}

void PageActions::Queue(std::function<void()> work) {
  std::weak_ptr<bool> alive = alive_;
  boost::asio::post(io_, [this, alive, work = std::move(work)] {
    const auto a = alive.lock();
    if (a && *a && !stopped_ && host_ != nullptr) work();
  });
}

void PageActions::Setup(SessionId session) {
  Queue([this, session] { RunSetup(session); });
}

void PageActions::DialogEvent(SessionId session, ClientEvent event) {
  Queue([this, session, event = std::move(event)] {
    if (zazo::Status s = dialogs_.Check(event); !s.ok()) {
      Tell([&](Listener& l) { l.ActionDone(session, s.message()); });
      return;
    }
    // May run a nested modal dialog before it returns: its loop serves the
    // page's following clicks, queued here as this one was.
    const LiveSlots::Delivery delivery = live_slots_.BeforeEvent(dialogs_, event);
    if (zazo::Status s = dialogs_.Deliver(event); !s.ok()) {
      if (log_) log_("web: a dialog event arrived too late (" + s.message() + ")");
      return;
    }
    live_slots_.AfterEvent(dialogs_, delivery, event);
    Tell([&](Listener& l) { l.RunningSlotsChanged(live_slots_.slots()); });
  });
}

void PageActions::Turn(SessionId session, SimAxis axis, std::int8_t direction) {
  Queue([this, session, axis, direction] {
    host_->SimTurn(axis, direction);
    Tell([&](Listener& l) { l.ActionDone(session, {}); });
  });
}

void PageActions::TakeOver(SessionId session) {
  Queue([this, session] {
    host_->TakeOver();
    Tell([&](Listener& l) { l.ActionDone(session, {}); });
  });
}

void PageActions::Trim(SessionId session, SimAxis axis, std::int8_t step) {
  Queue([this, session, axis, step] {
    host_->SimTrim(axis, step);
    Tell([&](Listener& l) { l.ActionDone(session, {}); });
  });
}

void PageActions::Abandon() {
  Queue([this] { dialogs_.Abandon(); });
}

void PageActions::RunSetup(SessionId session) {
  if (log_) log_("web: session " + std::to_string(session) + " opened the setup");
  const std::int32_t result = host_->Configure();
  if (stopped_ || dialogs_.stopped()) return;
  std::string notice;
  if (result == DRVCNF_RESTART) {
    live_slots_.Saved();
    // The driver never learns whether its writes reached the file; the store
    // does, and the user must not be told "saved" when they did not.
    const zazo::Status saved = host_->SettingsSaved();
    const bool ok = host_->Restart();
    notice = saved.ok() ? "Settings saved."
                        : "The settings could not be saved (" + saved.message() +
                              "); the new values are in force until zazod stops.";
    notice += ok ? " The driver was restarted (disabled and enabled) so that the serial "
                   "settings and the calibration take effect."
                 : " Restarting the driver failed.";
    if (log_) {
      log_(std::string(saved.ok() ? "web: setup saved" : "web: setup not saved") +
           (ok ? "; driver restarted" : "; restart failed"));
    }
  } else if (result == DRVCNF_CANCEL) {
    notice =
        "Setup cancelled. Choices made in the dialogs stay in force until zazod restarts; "
        "only OK saves them.";
  } else {
    notice = "The setup dialog could not be opened.";
    if (log_) log_("web: DRV_CONFIGURE returned " + std::to_string(result));
  }
  // Told from a handler of its own, behind whatever the setup queued (the
  // host publishes the driver's new report that way), so the page's status
  // shows the restarted driver.
  std::weak_ptr<bool> alive = alive_;
  boost::asio::post(io_, [this, alive, notice = std::move(notice)]() mutable {
    const auto a = alive.lock();
    if (!a || !*a) return;
    Tell([&](Listener& l) {
      l.RunningSlotsChanged(live_slots_.slots());
      l.SetupEnded(std::move(notice));
    });
    SendDialogs();
  });
}

void PageActions::OnDialogsChanged() {
  if (flush_posted_ || stopped_) return;
  flush_posted_ = true;
  std::weak_ptr<bool> alive = alive_;
  boost::asio::post(io_, [this, alive] {
    const auto a = alive.lock();
    if (!a || !*a) return;
    flush_posted_ = false;
    SendDialogs();
  });
}

void PageActions::SendDialogs() {
  std::string mine = FramesJson(dialogs_.frames(), true);
  std::string others = FramesJson(dialogs_.frames(), false);
  Tell([&](Listener& l) { l.DialogsChanged(std::move(mine), std::move(others)); });
}

}  // namespace zazo::web
