#ifndef ZAZO_HOST_WEB_WEB_PRESENTER_H_
#define ZAZO_HOST_WEB_WEB_PRESENTER_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "host/web/asio.h"
#include "host/web/asio_modal_loop.h"
#include "host/web/live_slots.h"
#include "host/web/page_host.h"
#include "host/web/web_dialogs.h"
#include "host/web/web_server.h"

namespace zazo::web {

// The setup page of zazod: the HTTP/WebSocket server, the DialogService the
// driver's dialogs run on, and the glue between them and the daemon.
//
// Sessions: every page gets the status (about four times a second, when it
// changed) and the dialog frames. The first page that presses Setup owns the
// setup until DRV_CONFIGURE returns: only it sees the dialogs and may press
// their controls; the others are told the setup is open elsewhere. When the
// owner's socket closes, the open dialogs are cancelled from the inside out
// (WebDialogs::Abandon), so the host loop never waits on a dialog nobody
// sees; nothing is saved that the user had not already confirmed with OK.
// A DRVCNF_RESTART result restarts the driver and every page is told. The
// status carries the radio slots both as saved and as the driver holds them
// (LiveSlots), since a Cancel keeps the choices made in the dialogs.
//
// Create it before the driver is loaded (the driver's platform holds
// dialogs()), Start it once the daemon is up, destroy it after the driver is
// gone. Host loop only. The io_context must not be created with a
// concurrency hint of 1: DialogBox's nested run_one relies on handlers
// posted before the nesting reaching the context's shared queue.
class WebPresenter final : private WebSessionHandler {
 public:
  // `status_period`: how often pages are sent a status that changed; events
  // that change it send it at once.
  WebPresenter(boost::asio::io_context& io, WebServerOptions options, WebServer::Log log,
               std::chrono::milliseconds status_period = std::chrono::milliseconds(250));
  ~WebPresenter();
  WebPresenter(const WebPresenter&) = delete;
  WebPresenter& operator=(const WebPresenter&) = delete;

  // Listens, and from then on answers pages with what `host` (which must
  // outlive the presenter's use of it, until Stop) says and does.
  Status Start(PageHost& host);
  void Stop();
  // The driver was loaded (again): its radio slots are the file's now.
  // Start calls it; call it after every later load.
  void DriverLoaded();
  std::uint16_t port() const { return server_.port(); }

  // The DialogService for the driver's platform.
  DialogService& dialogs() { return dialogs_; }
  // See WebDialogs::set_procedure_hooks.
  void set_procedure_hooks(std::function<void()> before, std::function<void()> after) {
    dialogs_.set_procedure_hooks(std::move(before), std::move(after));
  }

  // Handles one text message of a session as the socket would; public for
  // the tests of the message rules. Replies go through the server.
  void HandleMessage(SessionId session, std::string_view text);

 private:
  void OnOpen(SessionId session) override;
  void OnMessage(SessionId session, std::string_view text) override {
    HandleMessage(session, text);
  }
  void OnClose(SessionId session) override;

  void Reply(SessionId session, const std::string& json);
  void Error(SessionId session, std::string_view reason);
  void RunSetup(SessionId session);
  void DialogsChanged();
  void SendDialogs();
  void SendStatus(bool force);
  std::string DialogsJson(bool owner) const;

  boost::asio::io_context& io_;
  std::string token_;
  PageHost* host_ = nullptr;
  WebServer::Log log_;
  AsioModalLoop loop_;
  WebDialogs dialogs_;
  WebServer server_;
  boost::asio::steady_timer status_timer_;
  std::chrono::milliseconds status_period_;
  LiveSlots live_slots_;
  struct Session {
    std::int8_t turning_azimuth = 0;
    std::int8_t turning_elevation = 0;
    std::string last_status;  // the status text last sent, to send changes only
  };
  std::map<SessionId, Session> sessions_;
  SessionId owner_ = 0;  // the session running the setup, 0 when none
  bool setup_running_ = false;
  bool flush_posted_ = false;
  std::shared_ptr<std::function<void()>> status_tick_;
  std::string notice_;
  bool stopped_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_WEB_PRESENTER_H_
