#ifndef ZAZO_HOST_COMMON_NUMBER_PARSE_H_
#define ZAZO_HOST_COMMON_NUMBER_PARSE_H_

#include <optional>
#include <string_view>

namespace zazo::zazod {

// A whole token as a finite decimal number ("270", "45.000000", "7.1e6",
// "-5", "+10"), independent of the locale; anything else, trailing
// characters included, gives nothing.
std::optional<double> ParseNumber(std::string_view token);

// ParseNumber for an argument of the hamlib protocols, which also take a
// decimal comma ("161,35"): a desktop in a comma locale prints its numbers
// so (Gpredict's "P %.2f %.2f"), and hamlib's daemons read them as points.
// One comma, and only in a token without a point.
std::optional<double> ParseHamlibNumber(std::string_view token);

// A whole token as a decimal integer ("-1", "2400", "+5"); nothing otherwise.
std::optional<long long> ParseInteger(std::string_view token);

}  // namespace zazo::zazod

#endif  // ZAZO_HOST_COMMON_NUMBER_PARSE_H_
