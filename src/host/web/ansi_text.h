#ifndef ZAZO_HOST_WEB_ANSI_TEXT_H_
#define ZAZO_HOST_WEB_ANSI_TEXT_H_

#include <string>
#include <string_view>

namespace zazo::web {

// The driver's texts are Windows ANSI (code page 1252) bytes; the page speaks
// UTF-8. Both directions are total: a byte the code page leaves undefined, a
// character it cannot hold, and broken UTF-8 all become '?', so a text never
// grows a stray byte on its way through.
std::string AnsiToUtf8(std::string_view ansi);
std::string Utf8ToAnsi(std::string_view utf8);

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_ANSI_TEXT_H_
