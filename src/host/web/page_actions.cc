/*
 * Carries the page's requests onto the driver's io_context and reports the results to a listener.
 * Session calls are wrapped by Queue and run later as handlers there; dialog events pass through
 * the two trackers of running settings, and RunSetup turns the outcome of a whole setup into a
 * notice. Start must come first, since queued work is dropped while there is no host, and after
 * Stop queued work is dropped as well. Posted handlers hold a weak reference to a shared flag,
 * which tells them whether this object still exists.
 */
#include "host/web/page_actions.h"

#include <vector>

#include "host/web/page_json.h"
#include "zazo/zazo.h"

namespace zazo::web {

PageActions::PageActions(boost::asio::io_context& driver_io, Logger& log,
                         std::chrono::milliseconds refresh_period)
    : io_(driver_io),
      log_(log),
      loop_(driver_io),
      dialogs_(loop_, [this] { OnDialogsChanged(); }),
      refresh_timer_(driver_io),
      refresh_period_(refresh_period) {}

// The flag drops first: handlers still waiting in the io_context find it false or gone and return
// before they touch a member.
PageActions::~PageActions() {
  *alive_ = false;
  Stop();
  SetListener(nullptr);
}

void PageActions::SetListener(Listener* listener) {
  std::lock_guard lock(listener_mu_);
  listener_ = listener;
}

// The host is kept by pointer and must outlive the use made of it here. It is set first because
// DriverLoaded does nothing without it.
void PageActions::Start(PageHost& host) {
  host_ = &host;
  host_->Refresh();
  DriverLoaded();
  ArmRefresh();
}

void PageActions::ArmRefresh() {
  // What only the driver thread may read (the rotor's fault, say) reaches
  // the status through the host's refresh; the pages hear of it after.
  refresh_timer_.expires_after(refresh_period_);
  std::weak_ptr<bool> alive = alive_;
  refresh_timer_.async_wait([this, alive](const boost::system::error_code& ec) {
    const auto a = alive.lock();
    // Cancelling the timer arrives as an error code; the other tests cover a wait that had already
    // completed when the object stopped or went away.
    if (ec || !a || !*a || stopped_) return;
    host_->Refresh();
    Tell([](Listener& l) { l.StatusRefreshed(); });
    // Armed again only after the refresh is done, so slow refreshes cannot pile up.
    ArmRefresh();
  });
}

void PageActions::DriverLoaded() {
  if (host_ == nullptr) return;
  // The driver read every setting from the file as it is now.
  host_->SavedChanged();
  // The refresh follows SavedChanged so that the status copied next reflects the file just loaded.
  // Right after a load, that saved state is also the running one, and both trackers start from it.
  host_->Refresh();
  const PageStatus loaded = host_->Status();
  live_slots_.Load(loaded.slots);
  live_settings_.Load(loaded.saved);
  TellRunning();
}

void PageActions::TellRunning() {
  Tell([&](Listener& l) {
    l.RunningSlotsChanged(live_slots_.slots());
    l.RunningSettingsChanged(live_settings_.view());
  });
}

void PageActions::Stop() {
  if (stopped_) return;
  // Set before the dialogs are abandoned, so that a change reported on the way out posts no new
  // flush.
  stopped_ = true;
  refresh_timer_.cancel();
  dialogs_.Abandon();
}

// The work never runs inside this call, and the conditions are tested when its turn comes, not
// when it is queued. Dropped work sends no reply to the session.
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
    // Both notes are locals because deliveries nest: a click served inside Deliver gets notes of
    // its own and leaves these intact.
    const LiveSettings::Delivery settings = live_settings_.BeforeEvent(dialogs_, event);
    if (zazo::Status s = dialogs_.Deliver(event); !s.ok()) {
      log_.Line(Severity::kInfo, "web: a dialog event arrived too late (" + s.message() + ")");
      // An event that passed Check but was not delivered is logged only, and the trackers take
      // nothing from it.
      return;
    }
    live_slots_.AfterEvent(dialogs_, delivery, event);
    live_settings_.AfterEvent(dialogs_, settings, event);
    TellRunning();
  });
}

void PageActions::Turn(SessionId session, SimAxis axis, std::int8_t direction) {
  Queue([this, session, axis, direction] {
    host_->SimTurn(axis, direction);
    // An empty message stands for success; DialogEvent and Restore put the reason for a failure in
    // the same place.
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
  // Unlike Stop, this waits its turn in the queue and leaves the object able to take further
  // requests.
  Queue([this] { dialogs_.Abandon(); });
}

void PageActions::Restore(SessionId session) {
  Queue([this, session] {
    if (zazo::Status s = host_->RestoreSaved(); !s.ok()) {
      Tell([&](Listener& l) {
        l.ActionDone(session, "the saved settings were not restored: " + s.message());
      });
      return;
    }
    // The reload told DriverLoaded: the running settings are the file's.
    log_.Line(Severity::kNotice,
              "web: session " + std::to_string(session) + " restored the saved settings");
    Tell([&](Listener& l) {
      l.SetupEnded(
          "The saved settings were restored: the driver was closed (relays off) and loaded "
          "again from zlmdrv.ini; every choice that was running unsaved is gone.",
          false);
    });
  });
}

std::vector<UnsavedChoice> PageActions::Unsaved() const {
  // The status supplies the file's side of the comparison, the trackers the running side.
  const PageStatus now = host_->Status();
  return UnsavedChoices(live_settings_.view(), live_slots_.slots(), now.saved, now.slots);
}

std::string PageActions::CancelNotice() const {
  std::string notice = "Setup cancelled.";
  const auto& saved_by = live_settings_.saved_by();
  if (!saved_by.empty()) {
    notice += " Already saved to zlmdrv.ini by ";
    for (std::size_t i = 0; i < saved_by.size(); ++i) {
      // Three entries read "A, B and C", two read "A and B".
      if (i > 0) notice += i + 1 == saved_by.size() ? " and " : ", ";
      notice += saved_by[i];
    }
    notice += ".";
  }
  const std::vector<UnsavedChoice> unsaved = Unsaved();
  if (unsaved.empty()) {
    notice += " Nothing is running unsaved.";
  } else {
    notice += " Running but not saved (until zazod restarts, or Restore the saved settings): " +
              DescribeChoices(unsaved) + ".";
  }
  return notice;
}

void PageActions::RunSetup(SessionId session) {
  log_.Line(Severity::kNotice, "web: session " + std::to_string(session) + " opened the setup");
  // Cleared before the dialogs open, so the cancel notice names only what this setup saved.
  live_settings_.BeginSetup();
  const std::int32_t result = host_->Configure();
  // On shutdown the result is no user's choice, so it is neither logged nor announced.
  if (stopped_ || dialogs_.stopped()) return;
  std::string notice;
  bool failed = false;
  if (result == DRVCNF_RESTART) {
    // Must come before Unsaved below, or an emptied slot's old port and bands would still be
    // listed as unsaved.
    live_slots_.Saved();
    // The driver never learns whether its writes reached the file; the store
    // does, and the user must not be told "saved" when they did not.
    const zazo::Status saved = host_->SettingsSaved();
    const bool ok = host_->Restart();
    // The restart is tried even when saving failed; either failure marks the whole setup as
    // failed.
    failed = !saved.ok() || !ok;
    notice = saved.ok() ? "Settings saved to zlmdrv.ini."
                        : "The settings could not be saved (" + saved.message() +
                              "); the new values are in force until zazod stops.";
    notice += ok ? " The driver was restarted (disabled and enabled) so that the serial "
                   "settings and the calibration take effect."
                 : " Restarting the driver failed.";
    if (const auto unsaved = Unsaved(); saved.ok() && !unsaved.empty()) {
      // The setup's OK does not save the calibration: a wizard cancelled
      // on the way still runs unsaved.
      notice += " Still running but not saved: " + DescribeChoices(unsaved) + ".";
    }
    log_.Line(failed ? Severity::kError : Severity::kNotice,
              std::string(saved.ok() ? "web: setup saved" : "web: setup not saved") +
                  (ok ? "; driver restarted" : "; restart failed"));
  } else if (result == DRVCNF_CANCEL) {
    // Built now rather than in the posted handler, so it describes the state at the moment of
    // cancelling.
    notice = CancelNotice();
    log_.Line(Severity::kNotice, "web: " + notice);
  } else {
    notice = "The setup dialog could not be opened.";
    failed = true;
    log_.Line(Severity::kError, "web: DRV_CONFIGURE returned " + std::to_string(result));
  }
  // Told from a handler of its own, behind whatever the setup queued (the
  // host publishes the driver's new report that way), so the page's status
  // shows the restarted driver.
  std::weak_ptr<bool> alive = alive_;
  boost::asio::post(io_, [this, alive, failed, notice = std::move(notice)]() mutable {
    const auto a = alive.lock();
    if (!a || !*a) return;
    // The running values go out before the end of the setup is announced, so a listener already
    // has them when the notice arrives.
    Tell([&](Listener& l) {
      l.RunningSlotsChanged(live_slots_.slots());
      l.RunningSettingsChanged(live_settings_.view());
      l.SetupEnded(std::move(notice), failed);
    });
    SendDialogs();
  });
}

void PageActions::OnDialogsChanged() {
  // Several changes before the posted handler runs are sent as one update, built from the frames
  // as they are by then.
  if (flush_posted_ || stopped_) return;
  flush_posted_ = true;
  std::weak_ptr<bool> alive = alive_;
  boost::asio::post(io_, [this, alive] {
    const auto a = alive.lock();
    if (!a || !*a) return;
    // Lowered before sending, so that a change made from here on posts a new flush instead of
    // being lost.
    flush_posted_ = false;
    SendDialogs();
  });
}

void PageActions::SendDialogs() {
  // Both texts come from the same frames in one go, so the two audiences see the same state of the
  // dialogs.
  std::string mine = FramesJson(dialogs_.frames(), true);
  std::string others = FramesJson(dialogs_.frames(), false);
  Tell([&](Listener& l) { l.DialogsChanged(std::move(mine), std::move(others)); });
}

}  // namespace zazo::web
