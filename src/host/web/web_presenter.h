#ifndef ZAZO_HOST_WEB_WEB_PRESENTER_H_
#define ZAZO_HOST_WEB_WEB_PRESENTER_H_

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "host/web/asio.h"
#include "host/web/live_slots.h"
#include "host/web/page_actions.h"
#include "host/web/page_host.h"
#include "host/web/web_server.h"

namespace zazo::web {

// The setup page's sessions on the network threads: the HTTP/WebSocket
// server, the token check of every message, the status and dialog frames
// pushed to every page. What a page asks the driver to do goes to
// PageActions, queued to the driver thread; the pages hear the driver's
// result when it has run. Nothing here waits on the driver: the status is
// what PageHost::Status last saw published.
//
// Sessions: every page gets the status (after each of PageActions' periodic
// refreshes, when it changed) and the dialog frames. The first page that
// presses Setup owns the setup until DRV_CONFIGURE returns: only it sees the
// dialogs and may press their controls; the others are told the setup is
// open elsewhere. When the owner's socket closes, its dialogs are abandoned
// (PageActions::Abandon), so the driver thread never waits on a dialog
// nobody sees. A turn button held in a page that goes away is released. The
// status carries the radio slots both as saved and as the driver holds them.
//
// Threading: every handler runs on one strand of `network_io`, which any
// number of threads may run. Start before those threads run; Stop from any
// thread; destroy once no thread runs `network_io` any more, before it is
// destroyed. `actions` and `log` must outlive the presenter.
class WebPresenter final : private WebSessionHandler, private PageActions::Listener {
 public:
  // Pages are sent a status that changed after each of `actions`' periodic
  // refreshes; events that change it send it at once.
  WebPresenter(boost::asio::io_context& network_io, PageActions& actions, WebServerOptions options,
               Logger& log);
  ~WebPresenter();
  WebPresenter(const WebPresenter&) = delete;
  WebPresenter& operator=(const WebPresenter&) = delete;

  // Listens, and from then on answers pages with what `host` (which must
  // outlive the presenter's use of it, until Stop) says.
  Status Start(PageHost& host);
  // Closes every session and stops listening. Any thread.
  void Stop();
  std::uint16_t port() const { return server_.port(); }

  // Handles one text message of a session as the socket would; public for
  // the tests of the message rules. On the strand; replies go through the
  // server.
  void HandleMessage(SessionId session, std::string_view text);

 private:
  // WebSessionHandler, on the strand.
  void OnOpen(SessionId session) override;
  void OnMessage(SessionId session, std::string_view text) override {
    HandleMessage(session, text);
  }
  void OnClose(SessionId session) override;

  // PageActions::Listener, on the driver thread: each posts to the strand.
  void DialogsChanged(std::string owner_frames, std::string other_frames) override;
  void RunningSlotsChanged(const LiveSlots::Slots& slots) override;
  void RunningSettingsChanged(const LiveSettings::View& settings) override;
  void SetupEnded(std::string notice, bool failed) override;
  void ActionDone(SessionId session, std::string error) override;
  void StatusRefreshed() override;

  // Runs `f` on the strand, unless the presenter has gone.
  template <typename F>
  void OnStrand(F&& f);
  void StopOnStrand();
  void Reply(SessionId session, const std::string& json);
  void Error(SessionId session, std::string_view reason);
  void SendDialogs();
  void SendStatus(bool force);

  Strand strand_;
  PageActions& actions_;
  std::string token_;
  PageHost* host_ = nullptr;
  Logger& log_;
  WebServer server_;
  // A refresh's news is on its way to the strand (set on the driver thread,
  // cleared on the strand).
  std::atomic<bool> refresh_posted_{false};
  // Some page is open (set on the strand): with none, a refresh posts
  // nothing, so the driver thread allocates nothing for the page.
  std::atomic<bool> pages_open_{false};
  struct Session {
    std::int8_t turning_azimuth = 0;
    std::int8_t turning_elevation = 0;
    std::string last_status;  // the status text last sent, to send changes only
  };
  // Everything below: on the strand only.
  std::map<SessionId, Session> sessions_;
  SessionId owner_ = 0;  // the session running the setup, 0 when none
  bool setup_running_ = false;
  std::string owner_frames_, other_frames_;  // the dialogs as last told
  LiveSlots::Slots running_{};
  LiveSettings::View running_settings_{};
  bool running_known_ = false;  // running_settings_ told since start
  std::string notice_;
  bool notice_failed_ = false;
  bool stopped_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_WEB_PRESENTER_H_
