/*
 * Checks that ownership goes to whichever thread asks first, even one since ended, and moves only
 * after a detach.
 */
#include "host/common/thread_checker.h"

#include <gtest/gtest.h>

#include <thread>

namespace zazo::zazod {
namespace {

TEST(ThreadCheckerTest, TheFirstCallerOwnsUntilDetached) {
  ThreadChecker checker;
  bool other = true;
  std::thread([&] { other = checker.OnOwnerThread(); }).join();
  EXPECT_TRUE(other);  // the first to ask
  EXPECT_FALSE(checker.OnOwnerThread());
  // Called from a thread that is not the owner; the next to ask takes over.
  checker.Detach();
  EXPECT_TRUE(checker.OnOwnerThread());
  EXPECT_TRUE(checker.OnOwnerThread());
  // `other` is still true here, so only this call can make it false.
  std::thread([&] { other = checker.OnOwnerThread(); }).join();
  EXPECT_FALSE(other);
}

}  // namespace
}  // namespace zazo::zazod
