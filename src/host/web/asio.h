#ifndef ZAZO_HOST_WEB_ASIO_H_
#define ZAZO_HOST_WEB_ASIO_H_

// The one way this library includes Boost.Asio: Boost 1.74's Asio uses
// std::exchange without including <utility>, which g++ 12 in C++20 mode
// does not bring in by itself.
// clang-format off
#include <utility>
// clang-format on

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

namespace zazo::web {

// Where the page's sockets and sessions run: one strand of the network
// io_context, so that its handlers never run at once, whichever of the
// network threads runs them.
using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;

}  // namespace zazo::web

#endif  // ZAZO_HOST_WEB_ASIO_H_
