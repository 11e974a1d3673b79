/*
 * Holds the ten instruction texts of the calibration wizard as character arrays and wraps each one
 * as a raw-data resource in a single table. The resource module built from the dialog templates
 * takes in that table. The wizard's LoadStepText looks a text up by step number plus variant
 * offset, writes a zero over its last byte and puts it in the text field. The ids in the table
 * therefore have to match the step numbers, and each text's size decides whether that write costs
 * a visible character.
 */
#include "setup/calibration_texts.h"

namespace zazo {

namespace {

// The space at the end is needed: FullText leaves out the literal's zero, so the wizard's
// terminating write lands on this space. Without it the last dot would be lost.
constexpr char kAzimuthDirection[] =
    "AZIMUTH: WHICH WAY?\n"
    "\n"
    "Find out which direction makes the displayed azimuth value rise.\n"
    "\n"
    "RIGHT means the rotor moves through east when it goes from north to south "
    "(clockwise, seen from above). LEFT means it moves through west (counter-clockwise).\n"
    "\n"
    "Swing the rotor a little each way with the controller's manual controls and watch "
    "the 'Azimuth' value below.\n"
    "\n"
    "Press the LEFT or RIGHT button to continue... ";

// Shown after the Right button. The raw count is read when OK is pressed, so the text has the user
// trim the voltage before entering the degrees.
constexpr char kAzimuthRightEnd[] =
    "AZIMUTH: RIGHT END\n"
    "\n"
    "Move the azimuth rotor RIGHT to the last mark in that direction. This is usually "
    "exactly 0, 90, 180 or 270 degrees, but not necessarily.\n"
    "\n"
    "Then trim the controller's azimuth output voltage until the 'Azimuth' value below "
    "reads between 250 and 254. The ideal value for this control is 254. On the "
    "Yaesu/Kenpro G-5400/G-5600 controller it is the control labelled 'OUTPUT VOLTAGE "
    "ADJUST' on the back of the box; the adjustment is very sensitive.\n"
    "\n"
    "Enter the azimuth in degrees where the antenna really points, not what the "
    "controller's meter says.\n"
    "\n"
    "Enter the value and press OK to continue...";

constexpr char kAzimuthLeftEnd[] =
    "AZIMUTH: LEFT END\n"
    "\n"
    "Move the azimuth rotor LEFT to the last mark in that direction. This is usually "
    "exactly 0, 90, 180 or 270 degrees, but not necessarily.\n"
    "\n"
    "Then trim the controller's azimuth output voltage until the 'Azimuth' value below "
    "reads between 250 and 254. The ideal value for this control is 254. On the "
    "Yaesu/Kenpro G-5400/G-5600 controller it is the control labelled 'OUTPUT VOLTAGE "
    "ADJUST' on the back of the box; the adjustment is very sensitive.\n"
    "\n"
    "Enter the azimuth in degrees where the antenna really points, not what the "
    "controller's meter says.\n"
    "\n"
    "Enter the value and press OK to continue...";

// Follows the right end, although its own text says LEFT. No degrees are entered here: the wizard
// derives the left end from the right one, 180 giving 181 and 359 giving 0, so the turn has to be
// exact.
constexpr char kAzimuthTurnLeft[] =
    "AZIMUTH: FULL TURN LEFT\n"
    "\n"
    "Now move the azimuth rotor EXACTLY 360 degrees using the LEFT control.\n"
    "\n"
    "Watch the antenna, not the controller's meter: stop when it points exactly where it "
    "pointed at the last mark.\n"
    "\n"
    "Press OK to continue...";

// Follows the left end, hence id 10012. The right end is derived as one degree less: 90 gives 89,
// and 0 gives -1, which wraps to 359.
constexpr char kAzimuthTurnRight[] =
    "AZIMUTH: FULL TURN RIGHT\n"
    "\n"
    "Now move the azimuth rotor EXACTLY 360 degrees using the RIGHT control.\n"
    "\n"
    "Watch the antenna, not the controller's meter: stop when it points exactly where it "
    "pointed at the last mark.\n"
    "\n"
    "Press OK to continue...";

constexpr char kElevationDirection[] =
    "ELEVATION: WHICH WAY?\n"
    "\n"
    "Find out which direction makes the displayed elevation value rise.\n"
    "\n"
    "UP means from the normal horizontal position towards increasing elevation. DOWN "
    "means the opposite.\n"
    "\n"
    "Move the elevation rotor a little each way with the controller's manual controls and "
    "watch the 'Elevation' value below.\n"
    "\n"
    "Press the UP or DOWN button to continue...";

// The entry is read as a signed 16-bit number, which is why a leading '-' works.
constexpr char kElevationUpEnd[] =
    "ELEVATION: UP END\n"
    "\n"
    "Move the elevation rotor UP to the last mark in that direction. This is normally "
    "exactly 0, 90 or 180 degrees; a 180-degree rotor may be set up to go only to 90.\n"
    "\n"
    "Then trim the controller's elevation output voltage until the 'Elevation' value below "
    "reads between 250 and 254. The ideal value for this control is 254. A 180-degree "
    "rotor such as the G-5400/G-5600 limited to 90 degrees cannot reach 254: set it as "
    "high as possible.\n"
    "\n"
    "Enter the elevation in degrees where the antenna really is. Enter negative numbers "
    "with a leading '-'.\n"
    "\n"
    "Enter the value and press OK to continue...";

constexpr char kElevationDownEnd[] =
    "ELEVATION: DOWN END\n"
    "\n"
    "Move the elevation rotor DOWN to the last mark in that direction. This is normally "
    "exactly 0, 90 or 180 degrees; a 180-degree rotor may be set up to go only to 90.\n"
    "\n"
    "Then trim the controller's elevation output voltage until the 'Elevation' value below "
    "reads between 250 and 254. The ideal value for this control is 254. A 180-degree "
    "rotor such as the G-5400/G-5600 limited to 90 degrees cannot reach 254: set it as "
    "high as possible.\n"
    "\n"
    "Enter the elevation in degrees where the antenna really is. Enter negative numbers "
    "with a leading '-'.\n"
    "\n"
    "Enter the value and press OK to continue...";

// Shown after the up end. The trim has to stay as it is because the first end's raw count was
// already taken with it; a new setting would put the two counts on different scales.
constexpr char kElevationSecondDown[] =
    "ELEVATION: DOWN END\n"
    "\n"
    "Move the elevation rotor DOWN to the last mark in that direction. This is normally "
    "exactly 0, 90 or 180 degrees, but not necessarily. Leave the output voltage trim as "
    "it is now.\n"
    "\n"
    "Enter the elevation in degrees where the antenna really is. Enter negative numbers "
    "with a leading '-'.\n"
    "\n"
    "Enter the value and press OK to continue...";

constexpr char kElevationSecondUp[] =
    "ELEVATION: UP END\n"
    "\n"
    "Move the elevation rotor UP to the last mark in that direction. This is normally "
    "exactly 0, 90 or 180 degrees, but not necessarily. Leave the output voltage trim as "
    "it is now.\n"
    "\n"
    "Enter the elevation in degrees where the antenna really is. Enter negative numbers "
    "with a leading '-'.\n"
    "\n"
    "Enter the value and press OK to continue...";

// A text with its terminating zero, and one that fills its resource exactly.
template <std::size_t N>
constexpr RawResource Text(std::uint16_t id, const char (&text)[N]) {
  // N counts the literal's zero, so the wizard's write replaces a zero with a zero. For "OK", N is
  // 3 and text[2] is already zero.
  return {id, kRtRcData, text, N};
}
template <std::size_t N>
constexpr RawResource FullText(std::uint16_t id, const char (&text)[N]) {
  // For "Go " N is 4 and the size 3; the wizard then zeroes text[2], the space, and shows "Go".
  return {id, kRtRcData, text, N - 1};
}

}  // namespace

// The extern declaration in the header gives this constexpr array external linkage. The variant
// offset follows the end chosen first, not the direction a text names, so 10002 turns left and
// 10012 turns right. The two direction questions have no variant.
constexpr RawResource kCalibrationTexts[kCalibrationTextCount] = {
    FullText(10000, kAzimuthDirection), Text(10001, kAzimuthRightEnd),
    Text(10011, kAzimuthLeftEnd),       Text(10002, kAzimuthTurnLeft),
    Text(10012, kAzimuthTurnRight),     Text(10003, kElevationDirection),
    Text(10004, kElevationUpEnd),       Text(10014, kElevationDownEnd),
    Text(10005, kElevationSecondDown),  Text(10015, kElevationSecondUp),
};

}  // namespace zazo
