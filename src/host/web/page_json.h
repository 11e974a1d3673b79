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
//   {"type":"constants", ...}: first on every socket, the driver's numbers
//        the page needs to read the others (see ConstantsJson)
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

// What the page knows of the driver's numbers only from here, so it holds
// no copy that could drift: {"type":"constants",
//   "stall_azimuth", "stall_elevation": the rotor status bits,
//   "wizard_template": the calibration wizard's dialog template,
//   "ok_id", "cancel_id": the OK and Cancel buttons' control ids,
//   "port_names": ["Port A","Port B"] by a slot's port number,
//   "bands": [{"name":"144","receive":bit,"transmit":bit}...],
//   "modes": {"1":"FM",...} by mode code,
//   "shared_row_names": {template: {control id: what it holds}} for fields
//        without a label of their own}.
std::string ConstantsJson();

std::string StatusJson(const PageStatus& status, std::string_view setup, std::string_view notice,
                       bool notice_failed = false);
std::string FramesJson(const std::vector<std::unique_ptr<WebFrame>>& frames, bool owner);
std::string ErrorJson(std::string_view reason);

// The name of a control kind in the page's messages ("push", "edit", ...).
const char* ControlKindName(ControlKind kind);

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_PAGE_JSON_H_
