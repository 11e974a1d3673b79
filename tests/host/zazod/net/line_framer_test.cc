#include "host/zazod/net/line_framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zazo::zazod {
namespace {

// Feeds each chunk and renders everything that comes out: "L:<line>" or
// "TOO_LONG".
std::vector<std::string> FeedAll(LineFramer& framer, const std::vector<std::string>& chunks) {
  std::vector<std::string> out;
  for (const std::string& chunk : chunks) {
    framer.Feed(chunk);
    while (auto item = framer.Next()) {
      out.push_back(item->kind == LineFramer::Item::Kind::kLine ? "L:" + std::string(item->line)
                                                                : "TOO_LONG");
    }
  }
  return out;
}

TEST(LineFramerTest, CutsLinesAcrossChunks) {
  LineFramer framer(16);
  EXPECT_EQ(FeedAll(framer, {"F 1425", "0000\n", "f\np\n", "\n"}),
            (std::vector<std::string>{"L:F 14250000", "L:f", "L:p", "L:"}));
  EXPECT_EQ(framer.pending(), 0u);
}

TEST(LineFramerTest, KeepsAHalfLineAsPending) {
  LineFramer framer(16);
  EXPECT_TRUE(FeedAll(framer, {"P 90 4"}).empty());
  EXPECT_EQ(framer.pending(), 6u);
}

TEST(LineFramerTest, ReportsAnOverlongLineOnceAndResumesAfterIt) {
  LineFramer framer(8);
  // The limit itself is fine; one more byte is too long.
  EXPECT_EQ(FeedAll(framer, {"12345678\n", "123456789\n", "p\n"}),
            (std::vector<std::string>{"L:12345678", "TOO_LONG", "L:p"}));
  // An overlong line with no newline in sight is reported as soon as it
  // passes the limit, and everything up to its newline is dropped, however
  // many chunks it spans.
  LineFramer streaming(8);
  EXPECT_EQ(FeedAll(streaming, {"aaaaaaaaaa", std::string(5000, 'a'), "aaa\nq\n"}),
            (std::vector<std::string>{"TOO_LONG", "L:q"}));
  EXPECT_EQ(streaming.pending(), 0u);
}

}  // namespace
}  // namespace zazo::zazod
