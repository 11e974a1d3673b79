#ifndef ZAZO_HOST_ZAZOD_NET_REFUSED_REQUESTS_H_
#define ZAZO_HOST_ZAZOD_NET_REFUSED_REQUESTS_H_

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zazo::zazod {

// The last request each line server refused, for the setup page to show
// where it happened: which client sent what, when, and why. Record runs on
// the network threads at each refusal, Latest on any thread; the lock is
// held only for a few string copies, and only then.
class RefusedRequests {
 public:
  struct Entry {
    std::string server;       // "rotctld", "rigctld"
    std::string client;       // the client's address and port
    std::string request;      // as the log shows it
    std::string reason;       // empty when the handler could not say
    std::string time;         // local time of day, "22:41:07"
    int code = 0;             // the reply's hamlib code
    std::uint64_t count = 0;  // refusals by this server so far
  };

  void Record(std::string_view server, const std::string& client, std::string_view request,
              int code, std::string_view reason);
  // One entry per server that has refused anything, in the order each
  // first did.
  std::vector<Entry> Latest() const;

 private:
  mutable std::mutex mu_;
  std::vector<Entry> entries_;
};

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_ZAZOD_NET_REFUSED_REQUESTS_H_
