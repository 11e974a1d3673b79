#ifndef ZAZO_HOST_ZAZOD_NET_BOOST_ASIO_H_
#define ZAZO_HOST_ZAZOD_NET_BOOST_ASIO_H_

// The one way zazod includes Boost.Asio. Boost 1.74's Asio, built as C++20
// by g++ 12, uses std::exchange without including <utility>, so <utility>
// must come first.
// clang-format off
#include <utility>
#include <boost/asio.hpp>
// clang-format on

#endif  // ZAZO_HOST_ZAZOD_NET_BOOST_ASIO_H_
