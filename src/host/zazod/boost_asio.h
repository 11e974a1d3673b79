#ifndef ZAZO_HOST_ZAZOD_BOOST_ASIO_H_
#define ZAZO_HOST_ZAZOD_BOOST_ASIO_H_

// The one way zazod includes Boost.Asio. Boost 1.74's Asio, built as C++20
// by g++ 12, uses std::exchange without including <utility>.
#include <utility>

#include <boost/asio.hpp>

#endif  // ZAZO_HOST_ZAZOD_BOOST_ASIO_H_
