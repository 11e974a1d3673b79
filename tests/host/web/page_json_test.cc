/*
 * Parses the text that StatusJson and ConstantsJson return and compares its fields with the status
 * passed in and with the constants the driver's headers define.
 */
#include "host/web/page_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "platform/dialog_service.h"
#include "setup/dialog_templates.h"
#include "zazo/zazo.h"

namespace zazo::web {
namespace {

TEST(StatusJsonTest, TheRotorCarriesTheRangesTheDialsDraw) {
  PageStatus s;
  s.min_elevation = 0;
  s.max_elevation = 88;
  const nlohmann::json rotor = nlohmann::json::parse(StatusJson(s, "closed", ""))["rotor"];
  EXPECT_EQ(rotor["min_elevation"], 0.0);
  EXPECT_EQ(rotor["max_elevation"], 88.0);
  // The test sets no azimuth limits, so these are the values a status carries when only its
  // elevation range is filled in.
  EXPECT_EQ(rotor["min_azimuth"], -180.0);
  EXPECT_EQ(rotor["max_azimuth"], 450.0);
}

// The page reads the driver's numbers from this message alone: each must
// be the driver's own.
TEST(ConstantsJsonTest, CarriesTheDriversOwnNumbers) {
  // Being const, this object cannot gain a missing key through [], so each key looked up below
  // must exist.
  const nlohmann::json c = nlohmann::json::parse(ConstantsJson());
  EXPECT_EQ(c["type"], "constants");
  EXPECT_EQ(c["stall_azimuth"], STALL_AZIM);
  EXPECT_EQ(c["stall_elevation"], STALL_ELEV);
  EXPECT_EQ(c["wizard_template"], kDialogCalibration);
  EXPECT_EQ(c["ok_id"], kIdOk);
  EXPECT_EQ(c["cancel_id"], kIdCancel);
  EXPECT_EQ(c["port_names"], nlohmann::json({"Port A", "Port B"}));
  const nlohmann::json bands = nlohmann::json::array(
      {{{"name", "144"}, {"receive", BAND_RX_144}, {"transmit", BAND_TX_144}},
       {{"name", "430"}, {"receive", BAND_RX_430}, {"transmit", BAND_TX_430}},
       {{"name", "1200"}, {"receive", BAND_RX_1200}, {"transmit", BAND_TX_1200}},
       {{"name", "2400"}, {"receive", BAND_RX_2400}, {"transmit", BAND_TX_2400}}});
  // Array equality covers order, length and every key, so a band added, moved or given another
  // field fails here.
  EXPECT_EQ(c["bands"], bands);
  // JSON object keys are strings, so the numeric mode is looked up by its decimal text.
  EXPECT_EQ(c["modes"][std::to_string(RADIO_MODE_FM)], "FM");
  EXPECT_EQ(c["modes"][std::to_string(RADIO_MODE_NCW)], "NCW");
  // Catches a mode added or dropped beyond the two checked by name.
  EXPECT_EQ(c["modes"].size(), 6u);
  const nlohmann::json rows = c["shared_row_names"][std::to_string(kDialogSetup)];
  EXPECT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[std::to_string(kSetupPortList + 3)], "port");
}

}  // namespace
}  // namespace zazo::web
