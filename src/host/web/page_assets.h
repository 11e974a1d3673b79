#ifndef ZAZO_HOST_WEB_PAGE_ASSETS_H_
#define ZAZO_HOST_WEB_PAGE_ASSETS_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace zazo::web {

// The page's files (src/host/web/page/), built into the program so the
// daemon serves exactly the page it was built with, from any directory.
struct PageAsset {
  const char* path;          // request path, e.g. "/page.js"
  const char* content_type;  // with charset for text
  const unsigned char* data;
  std::size_t size;
};

std::span<const PageAsset> PageAssets();

// The asset for a request path ("/" is "/index.html"), or nullptr.
const PageAsset* FindPageAsset(std::string_view path);

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_PAGE_ASSETS_H_
