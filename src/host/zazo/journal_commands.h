#ifndef ZAZO_HOST_ZAZO_JOURNAL_COMMANDS_H_
#define ZAZO_HOST_ZAZO_JOURNAL_COMMANDS_H_

#include <cstdint>
#include <string>

#include "platform/status.h"

namespace zazo::cli {

// Where zazod keeps its pass journal by default: journal.sqlite in
// $XDG_CONFIG_HOME/zazo (else ~/.config/zazo), or the service's
// /var/lib/zazo/journal.sqlite when only that one exists.
std::string DefaultJournalPath();

// `zazo passes`: the latest `last` passes, newest first, one line each
// (start, duration, client, max and 95th percentile error, stalls), then
// how each motor's latest speed compares with the passes before. Writes to
// `out`.
Status ListPasses(const std::string& journal, int last, std::string* out);

// `zazo pass N --csv | --json`: the pass's samples.
Status ExportPass(const std::string& journal, std::int64_t id, bool json, std::string* out);

}  // namespace zazo::cli

#endif  // ZAZO_HOST_ZAZO_JOURNAL_COMMANDS_H_
