/*
 * Checks that the status JSON carries the elevation limits set in PageStatus, and azimuth limits
 * of -180 and 450 when the test sets none.
 */
#include "host/web/page_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace zazo::web {
namespace {

TEST(StatusJsonTest, TheRotorCarriesTheRangesTheDialsDraw) {
  PageStatus s;
  s.min_elevation = 0;
  s.max_elevation = 88;
  const nlohmann::json rotor = nlohmann::json::parse(StatusJson(s, "closed", ""))["rotor"];
  EXPECT_EQ(rotor["min_elevation"], 0.0);
  EXPECT_EQ(rotor["max_elevation"], 88.0);
  EXPECT_EQ(rotor["min_azimuth"], -180.0);
  EXPECT_EQ(rotor["max_azimuth"], 450.0);
}

}  // namespace
}  // namespace zazo::web
