/*
 * Keeps the latest refusal and a running count per server name. Record overwrites the server's
 * entry in place, and Latest returns a copy made under the same lock.
 */
#include "host/zazod/net/refused_requests.h"

#include <ctime>

namespace zazo::zazod {

void RefusedRequests::Record(std::string_view server, const std::string& client,
                             std::string_view request, int code, std::string_view reason) {
  char time_text[16] = "";
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // If the conversion fails, the entry's time stays empty.
  if (localtime_r(&now, &local) != nullptr) {
    std::strftime(time_text, sizeof time_text, "%H:%M:%S", &local);
  }
  std::lock_guard lock(mu_);
  Entry* entry = nullptr;
  for (Entry& e : entries_) {
    if (e.server == server) entry = &e;
  }
  if (entry == nullptr) {
    entries_.push_back(Entry{std::string(server), {}, {}, {}, {}, 0, 0});
    // The pointer is taken after push_back, since growth may move the entries.
    entry = &entries_.back();
  }
  entry->client = client;
  entry->request.assign(request);
  entry->reason.assign(reason);
  entry->time = time_text;
  entry->code = code;
  ++entry->count;
}

std::vector<RefusedRequests::Entry> RefusedRequests::Latest() const {
  std::lock_guard lock(mu_);
  return entries_;
}

}  // namespace zazo::zazod
