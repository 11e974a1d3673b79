/*
 * Connects the browser sessions to the driver's side: page messages are parsed, checked against
 * the token and passed on as actions, and the resulting dialogs and status go back as JSON. One
 * page at a time owns the setup and may send dialog events; the others see their own version of
 * the frames. Session state belongs to the strand, so calls coming from the driver's side post
 * their work there through OnStrand instead of touching it directly. Start must succeed before any
 * action results are listened for.
 */
#include "host/web/web_presenter.h"

#include <type_traits>
#include <vector>

#include "host/web/page_json.h"
#include "host/web/request_checks.h"

namespace zazo::web {
namespace {

// These events are accepted only from the page that owns the setup. A new dialog event has to be
// added here, or HandleMessage's visit would drop it without a reply.
bool IsDialogEvent(const ClientEvent& e) {
  return std::holds_alternative<CommandEvent>(e) || std::holds_alternative<TextEvent>(e) ||
         std::holds_alternative<SelectEvent>(e) || std::holds_alternative<CloseEvent>(e) ||
         std::holds_alternative<MessageBoxOk>(e);
}

std::string NoFrames(bool owner) { return FramesJson({}, owner); }

}  // namespace

// Members are initialised in declaration order, so strand_ and token_ must be declared before
// server_, which uses the strand and takes `options` by move.
WebPresenter::WebPresenter(boost::asio::io_context& network_io, PageActions& actions,
                           WebServerOptions options, Logger& log)
    : strand_(boost::asio::make_strand(network_io)),
      actions_(actions),
      token_(options.token),
      log_(log),
      server_(strand_, std::move(options), *this, log_),
      owner_frames_(NoFrames(true)),
      other_frames_(NoFrames(false)) {}

WebPresenter::~WebPresenter() {
  // The listener is removed first so that no new work is posted while the rest shuts down.
  actions_.SetListener(nullptr);
  *alive_ = false;
  StopOnStrand();  // no thread runs the strand any more
}

template <typename F>
void WebPresenter::OnStrand(F&& f) {
  // Tasks hold only a weak reference to the flag and test it before running, so one still queued
  // when the presenter is destroyed does nothing.
  std::weak_ptr<bool> alive = alive_;
  boost::asio::post(strand_, [alive, f = std::forward<F>(f)]() mutable {
    const auto a = alive.lock();
    if (a && *a) f();
  });
}

Status WebPresenter::Start(PageHost& host) {
  host_ = &host;
  // host_ is set before this because SendStatus needs it as soon as a page connects. When the
  // server fails to start, no listener is registered.
  if (Status s = server_.Start(); !s.ok()) return s;
  actions_.SetListener(this);
  return {};
}

void WebPresenter::Stop() {
  OnStrand([this] { StopOnStrand(); });
}

void WebPresenter::StopOnStrand() {
  if (stopped_) return;
  stopped_ = true;
  server_.Stop();
}

void WebPresenter::Reply(SessionId session, const std::string& json) {
  server_.Send(session, json);
}

void WebPresenter::Error(SessionId session, std::string_view reason) {
  Reply(session, ErrorJson(reason));
}

// The page gets constants first, then the status, then the frames now open, so one that joins in
// the middle of a setup shows the current state.
void WebPresenter::OnOpen(SessionId session) {
  sessions_[session] = Session{};
  pages_open_.store(true, std::memory_order_release);
  // Before anything that needs them.
  static const std::string constants = ConstantsJson();
  Reply(session, constants);
  SendStatus(true);
  Reply(session, session == owner_ ? owner_frames_ : other_frames_);
}

void WebPresenter::OnClose(SessionId session) {
  const auto it = sessions_.find(session);
  if (it != sessions_.end()) {
    // A button held down in a page that went away must not keep a motor on.
    if (it->second.turning_azimuth != 0) actions_.Turn(session, SimAxis::kAzimuth, 0);
    if (it->second.turning_elevation != 0) actions_.Turn(session, SimAxis::kElevation, 0);
    sessions_.erase(it);
  }
  // Updated after the erase, so closing the last page turns off the work in StatusRefreshed.
  pages_open_.store(!sessions_.empty(), std::memory_order_release);
  if (session == owner_ && setup_running_) {
    log_.Line(Severity::kNotice,
              "web: the page running the setup has closed; cancelling its dialogs");
    // owner_ and setup_running_ stay as they are until SetupEnded arrives, so no other page can
    // start a setup while the old dialogs are still closing.
    actions_.Abandon();
  }
}

void WebPresenter::HandleMessage(SessionId session, std::string_view text) {
  auto parsed = ParseClientMessage(text);
  if (const auto* bad = std::get_if<ParseError>(&parsed)) {
    log_.Line(Severity::kNotice,
              "web: session " + std::to_string(session) + " sent a bad message: " + bad->reason);
    return Error(session, bad->reason);
  }
  const ClientMessage& m = std::get<ClientMessage>(parsed);
  // Every message is checked, not just the first. The error is sent before the session is closed.
  if (!token_.empty() && (!m.token || !SecretsEqual(*m.token, token_))) {
    log_.Line(Severity::kNotice,
              "web: session " + std::to_string(session) + " sent a message without the token");
    Error(session, "missing or wrong token");
    server_.Close(session);
    return;
  }
  const ClientEvent& event = m.event;
  if (IsDialogEvent(event)) {
    if (session != owner_) return Error(session, "the setup is not open in this page");
    // Checked against the dialogs as they stand when it reaches the driver
    // thread; a refusal comes back as an error.
    actions_.DialogEvent(session, event);
    return;
  }
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, SetupRequest>) {
          if (setup_running_) {
            return Error(session, session == owner_ ? "the setup is already open in this page"
                                                    : "the setup is open in another browser");
          }
          // Claimed before the action is started, so a second request is refused from here on,
          // whichever page sends it.
          setup_running_ = true;
          owner_ = session;
          notice_.clear();
          notice_failed_ = false;
          SendStatus(true);
          actions_.Setup(session);
        } else if constexpr (std::is_same_v<T, RestoreRequest>) {
          // Not under the setup's dialogs: the driver is inside its call.
          if (setup_running_) {
            return Error(session, "close the setup before restoring the saved settings");
          }
          actions_.Restore(session);
        } else if constexpr (std::is_same_v<T, SimTurn>) {
          // The direction is remembered per axis so that OnClose knows which motors to stop; 0
          // means not turning.
          auto& s = sessions_[session];
          (e.axis == SimAxis::kAzimuth ? s.turning_azimuth : s.turning_elevation) = e.direction;
          actions_.Turn(session, e.axis, e.direction);  // the status follows once it has run
        } else if constexpr (std::is_same_v<T, SimTrim>) {
          actions_.Trim(session, e.axis, e.step);
        } else if constexpr (std::is_same_v<T, TakeOver>) {
          actions_.TakeOver(session);
        }
      },
      event);
}

// Both versions are stored as well as sent, since OnOpen needs them for pages that connect later.
void WebPresenter::DialogsChanged(std::string owner_frames, std::string other_frames) {
  OnStrand([this, mine = std::move(owner_frames), others = std::move(other_frames)]() mutable {
    owner_frames_ = std::move(mine);
    other_frames_ = std::move(others);
    SendDialogs();
  });
}

// Only stored; the next SendStatus carries it to the pages.
void WebPresenter::RunningSlotsChanged(const LiveSlots::Slots& slots) {
  OnStrand([this, slots] { running_ = slots; });
}

void WebPresenter::RunningSettingsChanged(const LiveSettings::View& settings) {
  OnStrand([this, settings] {
    running_settings_ = settings;
    running_known_ = true;
  });
}

// The notice stays in each status until the next setup clears it.
void WebPresenter::SetupEnded(std::string notice, bool failed) {
  OnStrand([this, failed, notice = std::move(notice)]() mutable {
    owner_ = 0;
    setup_running_ = false;
    notice_ = std::move(notice);
    notice_failed_ = failed;
    SendStatus(true);
  });
}

// An error goes only to the page that asked, while success sends a fresh status to every page.
void WebPresenter::ActionDone(SessionId session, std::string error) {
  OnStrand([this, session, error = std::move(error)] {
    if (!error.empty()) return Error(session, error);
    SendStatus(true);
  });
}

void WebPresenter::StatusRefreshed() {
  // Every page sees the rotor move without asking. A strand still busy
  // with the last refresh's news gets no second one.
  if (!pages_open_.load(std::memory_order_acquire)) return;
  if (refresh_posted_.exchange(true, std::memory_order_acq_rel)) return;
  OnStrand([this] {
    // Cleared before sending, so a refresh that arrives during SendStatus posts another round and
    // its news is not lost.
    refresh_posted_.store(false, std::memory_order_release);
    SendStatus(false);
  });
}

void WebPresenter::SendDialogs() {
  if (stopped_) return;
  for (const auto& [id, s] : sessions_) Reply(id, id == owner_ ? owner_frames_ : other_frames_);
}

// Without `force` a page gets the status only when its text differs from the last one sent to it.
void WebPresenter::SendStatus(bool force) {
  if (sessions_.empty() || stopped_ || host_ == nullptr) return;
  PageStatus status = host_->Status();
  status.running = running_;
  // Until the running settings have been reported there is nothing to compare with, so `unsaved`
  // is left as the host gave it.
  if (running_known_) {
    status.unsaved = UnsavedChoices(running_settings_, running_, status.saved, status.slots);
  }
  // Each variant is built once, when first needed. With owner 7 and pages 3, 7 and 9 during a
  // setup, page 7 gets "mine" and the others share "elsewhere", so StatusJson runs twice for three
  // pages.
  std::string texts[3];  // closed, mine, elsewhere
  for (auto& [id, s] : sessions_) {
    const int which = !setup_running_ ? 0 : id == owner_ ? 1 : 2;
    if (texts[which].empty()) {
      static constexpr const char* kSetup[3] = {"closed", "mine", "elsewhere"};
      texts[which] = StatusJson(status, kSetup[which], notice_, notice_failed_);
    }
    if (force || texts[which] != s.last_status) {
      s.last_status = texts[which];
      Reply(id, texts[which]);
    }
  }
}

}  // namespace zazo::web
