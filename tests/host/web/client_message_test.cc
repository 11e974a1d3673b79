/*
 * Feeds JSON frames from the page to ParseClientMessage, which returns a variant of either a
 * ClientMessage or a ParseError. A good message carries an optional token and an event whose type
 * follows from the "type" field. The tests cover good frames, the exact reason given for bad ones,
 * and the length limit on edit text.
 */
#include "host/web/client_message.h"

#include <gtest/gtest.h>

namespace zazo::web {
namespace {

TEST(ClientMessageTest, WellFormedMessages) {
  auto m =
      ParseClientMessage(R"({"type":"command","dialog":300,"id":1040,"ctrl":true,"token":"t"})");
  ASSERT_TRUE(std::holds_alternative<ClientMessage>(m));
  // cm and c refer into m, so they must be read before the next frame is assigned to it.
  const auto& cm = std::get<ClientMessage>(m);
  EXPECT_EQ(cm.token, "t");
  const auto& c = std::get<CommandEvent>(cm.event);
  EXPECT_EQ(c.dialog, 300);
  EXPECT_EQ(c.id, 1040);
  EXPECT_TRUE(c.ctrl);

  m = ParseClientMessage(R"({"type":"text","dialog":1,"id":1001,"text":"3E0"})");
  ASSERT_TRUE(std::holds_alternative<ClientMessage>(m));
  EXPECT_EQ(std::get<TextEvent>(std::get<ClientMessage>(m).event).text, "3E0");

  m = ParseClientMessage(R"({"type":"select","dialog":1,"id":1021,"index":1})");
  ASSERT_TRUE(std::holds_alternative<ClientMessage>(m));
  EXPECT_EQ(std::get<SelectEvent>(std::get<ClientMessage>(m).event).index, 1);

  m = ParseClientMessage(R"({"type":"sim_turn","axis":"elevation","direction":-1})");
  ASSERT_TRUE(std::holds_alternative<ClientMessage>(m));
  const auto& t = std::get<SimTurn>(std::get<ClientMessage>(m).event);
  EXPECT_EQ(t.axis, SimAxis::kElevation);
  EXPECT_EQ(t.direction, -1);

  m = ParseClientMessage(R"({"type":"setup"})");
  ASSERT_TRUE(std::holds_alternative<ClientMessage>(m));
  // A missing token is no parse error; it stays unset so that the caller can tell it from an empty
  // one.
  EXPECT_FALSE(std::get<ClientMessage>(m).token.has_value());

  m = ParseClientMessage(R"({"type":"take_over","token":"t"})");
  ASSERT_TRUE(std::holds_alternative<ClientMessage>(m));
  EXPECT_TRUE(std::holds_alternative<TakeOver>(std::get<ClientMessage>(m).event));
}

struct BadCase {
  const char* frame;
  const char* reason;
};

TEST(ClientMessageTest, MalformedMessagesAreErrorsWithAReason) {
  // Pairs are matched on the full reason text. Numbers are neither rounded nor wrapped: 1.5 is
  // refused as no integer, 65536 lies one past 16 bits, and 18446744073709551615 is the largest
  // unsigned 64-bit value, which would turn into -1 if forced into a signed one.
  const BadCase cases[] = {
      {"", "not JSON"},
      {"{", "not JSON"},
      {"{\"type\":\"setup\"", "not JSON"},
      {"[1,2]", "not a JSON object"},
      {"\"setup\"", "not a JSON object"},
      {"{}", "missing \"type\""},
      {R"({"type":7})", "\"type\" must be a string"},
      {R"({"type":"reboot"})", "unknown message type"},
      {R"({"type":"setup","token":5})", "\"token\" must be a string"},
      {R"({"type":"command","dialog":1})", "missing \"id\""},
      {R"({"type":"command","dialog":"1","id":1})", "\"dialog\" must be an integer"},
      {R"({"type":"command","dialog":1.5,"id":1})", "\"dialog\" must be an integer"},
      {R"({"type":"command","dialog":0,"id":1})", "\"dialog\" out of range"},
      {R"({"type":"command","dialog":65536,"id":1})", "\"dialog\" out of range"},
      {R"({"type":"command","dialog":1,"id":-1})", "\"id\" out of range"},
      {R"({"type":"command","dialog":1,"id":18446744073709551615})", "\"id\" out of range"},
      {R"({"type":"command","dialog":1,"id":1,"ctrl":1})", "\"ctrl\" must be true or false"},
      {R"({"type":"text","dialog":1,"id":1,"text":null})", "\"text\" must be a string"},
      {R"({"type":"select","dialog":1,"id":1,"index":40000})", "\"index\" out of range"},
      {R"({"type":"sim_turn","axis":"tilt","direction":1})",
       "\"axis\" must be \"azimuth\" or \"elevation\""},
      {R"({"type":"sim_turn","axis":"azimuth","direction":2})", "\"direction\" out of range"},
      {R"({"type":"sim_trim","axis":"azimuth","step":-21})", "\"step\" out of range"},
  };
  for (const BadCase& c : cases) {
    const auto m = ParseClientMessage(c.frame);
    // Must stop the test on failure, since std::get on the wrong alternative throws.
    ASSERT_TRUE(std::holds_alternative<ParseError>(m)) << c.frame;
    EXPECT_EQ(std::get<ParseError>(m).reason, c.reason) << c.frame;
  }
}

// Tests both sides of the limit: exactly kMaxEditText characters pass, and one more makes the
// whole message an error instead of being cut short.
TEST(ClientMessageTest, EditTextIsBounded) {
  const std::string ok(kMaxEditText, 'x');
  const std::string big(kMaxEditText + 1, 'x');
  EXPECT_TRUE(std::holds_alternative<ClientMessage>(
      ParseClientMessage(R"({"type":"text","dialog":1,"id":1,"text":")" + ok + "\"}")));
  EXPECT_TRUE(std::holds_alternative<ParseError>(
      ParseClientMessage(R"({"type":"text","dialog":1,"id":1,"text":")" + big + "\"}")));
}

}  // namespace
}  // namespace zazo::web
