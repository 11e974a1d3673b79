#ifndef ZAZO_HOST_WEB_PAGE_JSON_H_
#define ZAZO_HOST_WEB_PAGE_JSON_H_

#include <memory>
#include <string>
#include <vector>

#include "host/web/page_host.h"
#include "host/web/web_dialogs.h"

namespace zazo::web {

// The messages the server sends the page, as JSON text (UTF-8):
//
//   {"type":"status", "name":"ZAZO", "description":..., "state":..., "rotor":{...},
//    "slots":[...] (as saved), "running":[...] (as the driver holds them), "transmit":{...},
//    "receive":{...}, "sim":{...}|null, "setup":"closed"|"mine"|"elsewhere", "notice":"...",
//    "notice_failed":true|false (the notice tells of a failure),
//    "unsaved":[{"area","setting","running","saved"}...] (running values zlmdrv.ini lacks),
//    "refusals":[{"server","client","request","reason","time","code"}...] (each server's last)}
//   {"type":"dialogs", "owner":true|false, "frames":[...]}: the open frames,
//        outermost first; each dialog with its template geometry (dialog
//        units) and every control's live state; message boxes with their
//        text, caption and style
//   {"type":"error", "reason":"..."}
//
// Driver texts are converted from Windows ANSI.

std::string StatusJson(const PageStatus& status, std::string_view setup, std::string_view notice,
                       bool notice_failed = false);
std::string FramesJson(const std::vector<std::unique_ptr<WebFrame>>& frames, bool owner);
std::string ErrorJson(std::string_view reason);

// The name of a control kind in the page's messages ("push", "edit", ...).
const char* ControlKindName(ControlKind kind);

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_PAGE_JSON_H_
