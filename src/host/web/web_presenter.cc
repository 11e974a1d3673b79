#include "host/web/web_presenter.h"

#include <chrono>
#include <type_traits>

#include "host/web/page_json.h"
#include "host/web/request_checks.h"
#include "zazo/zazo.h"

namespace zazo::web {
namespace {

bool IsDialogEvent(const ClientEvent& e) {
  return std::holds_alternative<CommandEvent>(e) || std::holds_alternative<TextEvent>(e) ||
         std::holds_alternative<SelectEvent>(e) || std::holds_alternative<CloseEvent>(e) ||
         std::holds_alternative<MessageBoxOk>(e);
}

}  // namespace

WebPresenter::WebPresenter(boost::asio::io_context& io, WebServerOptions options,
                           WebServer::Log log, std::chrono::milliseconds status_period)
    : io_(io),
      token_(options.token),
      log_(std::move(log)),
      loop_(io),
      dialogs_(loop_, [this] { DialogsChanged(); }),
      server_(io, std::move(options), *this, log_),
      status_timer_(io),
      status_period_(status_period) {}

WebPresenter::~WebPresenter() {
  *alive_ = false;
  Stop();
}

Status WebPresenter::Start(PageHost& host) {
  host_ = &host;
  DriverLoaded();
  if (Status s = server_.Start(); !s.ok()) return s;
  // The status ticker: every page sees the rotor move without asking.
  std::weak_ptr<bool> alive = alive_;
  auto tick = std::make_shared<std::function<void()>>();
  *tick = [this, alive, weak_tick = std::weak_ptr<std::function<void()>>(tick)] {
    status_timer_.expires_after(status_period_);
    status_timer_.async_wait([this, alive, weak_tick](const boost::system::error_code& ec) {
      const auto a = alive.lock();
      if (ec || !a || !*a || stopped_) return;
      SendStatus(false);
      if (auto t = weak_tick.lock()) (*t)();
    });
  };
  status_tick_ = tick;
  (*tick)();
  return {};
}

void WebPresenter::DriverLoaded() {
  if (host_ != nullptr) live_slots_.Load(host_->Status().slots);
}

void WebPresenter::Stop() {
  if (stopped_) return;
  stopped_ = true;
  status_timer_.cancel();
  server_.Stop();
  dialogs_.Abandon();
}

void WebPresenter::Reply(SessionId session, const std::string& json) {
  server_.Send(session, json);
}

void WebPresenter::Error(SessionId session, std::string_view reason) {
  Reply(session, ErrorJson(reason));
}

void WebPresenter::OnOpen(SessionId session) {
  sessions_[session] = Session{};
  SendStatus(true);
  Reply(session, FramesJson(dialogs_.frames(), session == owner_));
}

void WebPresenter::OnClose(SessionId session) {
  const auto it = sessions_.find(session);
  if (it != sessions_.end()) {
    // A button held down in a page that went away must not keep a motor on.
    if (it->second.turning_azimuth != 0) host_->SimTurn(SimAxis::kAzimuth, 0);
    if (it->second.turning_elevation != 0) host_->SimTurn(SimAxis::kElevation, 0);
    sessions_.erase(it);
  }
  if (session == owner_ && setup_running_) {
    if (log_) log_("web: the page running the setup has closed; cancelling its dialogs");
    dialogs_.Abandon();
  }
}

void WebPresenter::HandleMessage(SessionId session, std::string_view text) {
  auto parsed = ParseClientMessage(text);
  if (const auto* bad = std::get_if<ParseError>(&parsed)) {
    if (log_)
      log_("web: session " + std::to_string(session) + " sent a bad message: " + bad->reason);
    return Error(session, bad->reason);
  }
  const ClientMessage& m = std::get<ClientMessage>(parsed);
  if (!token_.empty() && (!m.token || !SecretsEqual(*m.token, token_))) {
    if (log_) log_("web: session " + std::to_string(session) + " sent a message without the token");
    Error(session, "missing or wrong token");
    server_.Close(session);
    return;
  }
  const ClientEvent& event = m.event;
  if (IsDialogEvent(event)) {
    if (session != owner_) return Error(session, "the setup is not open in this page");
    if (zazo::Status s = dialogs_.Check(event); !s.ok()) return Error(session, s.message());
    // Run the procedure from a handler of its own, after this socket's next
    // read is armed: the procedure may open a nested modal dialog, whose loop
    // must be able to read this page's following clicks.
    std::weak_ptr<bool> alive = alive_;
    boost::asio::post(io_, [this, alive, event] {
      const auto a = alive.lock();
      if (!a || !*a) return;
      const LiveSlots::Delivery delivery = live_slots_.BeforeEvent(dialogs_, event);
      if (zazo::Status s = dialogs_.Deliver(event); !s.ok()) {
        if (log_) log_("web: a dialog event arrived too late (" + s.message() + ")");
        return;
      }
      live_slots_.AfterEvent(dialogs_, delivery, event);
    });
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
          setup_running_ = true;
          owner_ = session;
          notice_.clear();
          SendStatus(true);
          std::weak_ptr<bool> alive = alive_;
          boost::asio::post(io_, [this, alive, session] {
            const auto a = alive.lock();
            if (a && *a) RunSetup(session);
          });
        } else if constexpr (std::is_same_v<T, SimTurn>) {
          auto& s = sessions_[session];
          (e.axis == SimAxis::kAzimuth ? s.turning_azimuth : s.turning_elevation) = e.direction;
          host_->SimTurn(e.axis, e.direction);
          SendStatus(true);
        } else if constexpr (std::is_same_v<T, SimTrim>) {
          host_->SimTrim(e.axis, e.step);
          SendStatus(true);
        }
      },
      event);
}

void WebPresenter::RunSetup(SessionId session) {
  std::int32_t result = DRVCNF_CANCEL;
  // The page may have closed before this handler ran.
  if (sessions_.count(session) != 0 && !stopped_) {
    if (log_) log_("web: session " + std::to_string(session) + " opened the setup");
    result = host_->Configure();
  }
  owner_ = 0;
  setup_running_ = false;
  if (stopped_ || dialogs_.stopped()) return;
  if (result == DRVCNF_RESTART) {
    live_slots_.Saved();
    // The driver never learns whether its writes reached the file; the store
    // does, and the user must not be told "saved" when they did not.
    const zazo::Status saved = host_->SettingsSaved();
    const bool ok = host_->Restart();
    notice_ = saved.ok() ? "Settings saved."
                         : "The settings could not be saved (" + saved.message() +
                               "); the new values are in force until zazod stops.";
    notice_ += ok ? " The driver was restarted (disabled and enabled) so that the serial "
                    "settings and the calibration take effect."
                  : " Restarting the driver failed.";
    if (log_) {
      log_(std::string(saved.ok() ? "web: setup saved" : "web: setup not saved") +
           (ok ? "; driver restarted" : "; restart failed"));
    }
  } else if (result == DRVCNF_CANCEL) {
    notice_ =
        "Setup cancelled. Choices made in the dialogs stay in force until zazod restarts; "
        "only OK saves them.";
  } else {
    notice_ = "The setup dialog could not be opened.";
    if (log_) log_("web: DRV_CONFIGURE returned " + std::to_string(result));
  }
  SendStatus(true);
  SendDialogs();
}

void WebPresenter::DialogsChanged() {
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

void WebPresenter::SendDialogs() {
  if (sessions_.empty()) return;
  const std::string mine = FramesJson(dialogs_.frames(), true);
  const std::string others = FramesJson(dialogs_.frames(), false);
  for (const auto& [id, s] : sessions_) Reply(id, id == owner_ ? mine : others);
}

void WebPresenter::SendStatus(bool force) {
  if (sessions_.empty()) return;
  PageStatus status = host_->Status();
  status.running = live_slots_.slots();
  std::string texts[3];  // closed, mine, elsewhere
  for (auto& [id, s] : sessions_) {
    const int which = !setup_running_ ? 0 : id == owner_ ? 1 : 2;
    if (texts[which].empty()) {
      static constexpr const char* kSetup[3] = {"closed", "mine", "elsewhere"};
      texts[which] = StatusJson(status, kSetup[which], notice_);
    }
    if (force || texts[which] != s.last_status) {
      s.last_status = texts[which];
      Reply(id, texts[which]);
    }
  }
}

}  // namespace zazo::web
