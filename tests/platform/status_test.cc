/*
 * Checks that a Status keeps its code and message from creation through later additions of
 * context. Failures are built directly, from an errno value or from a std::error_code, and each
 * route is compared with the code and text it must give. Expected system wording is taken from
 * std::generic_category() at run time, so the checks don't depend on one platform's phrasing.
 * Suffixes and prefixes may change a failure's text but not its code, and they leave a success
 * without any message.
 */
#include "platform/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>
#include <system_error>

namespace zazo {
namespace {

TEST(StatusTest, OkCarriesNoMessage) {
  const Status s = Status::Ok();
  EXPECT_TRUE(s.ok());
  EXPECT_EQ(s.code(), StatusCode::kOk);
  EXPECT_EQ(s.message(), "");
  EXPECT_TRUE(Status().ok());
}

TEST(StatusTest, ErrorKeepsItsCodeAndMessage) {
  struct Case {
    Status status;
    StatusCode code;
  } cases[] = {
      {Status::Error("plain"), StatusCode::kFailed},
      {Status::Error(StatusCode::kUnavailable, "plain"), StatusCode::kUnavailable},
      {Status::InvalidArgument("plain"), StatusCode::kInvalidArgument},
      {Status::NotFound("plain"), StatusCode::kNotFound},
      // A failure can never pass for success.
      {Status::Error(StatusCode::kOk, "plain"), StatusCode::kFailed},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(c.status.ok()) << StatusCodeName(c.code);
    EXPECT_EQ(c.status.code(), c.code);
    EXPECT_EQ(c.status.message(), "plain");
  }
}

TEST(StatusTest, ErrnoNamesTheFailureAndItsCode) {
  struct Case {
    int error;
    StatusCode code;
  } cases[] = {
      {ENOENT, StatusCode::kNotFound},
      {EACCES, StatusCode::kPermissionDenied},
      {EPERM, StatusCode::kPermissionDenied},
      {EADDRINUSE, StatusCode::kAlreadyInUse},
      {ECONNREFUSED, StatusCode::kUnavailable},
      {ETIMEDOUT, StatusCode::kUnavailable},
      {EMFILE, StatusCode::kResourceExhausted},
      {ENOSPC, StatusCode::kResourceExhausted},
      {EINVAL, StatusCode::kInvalidArgument},
      {EIO, StatusCode::kIoError},
      {0, StatusCode::kFailed},
  };
  for (const Case& c : cases) {
    // Zero is still a failure here: the last row expects kFailed, with the generic text for 0
    // after the colon.
    const Status s = Status::FromErrno("cannot open /x", c.error);
    EXPECT_FALSE(s.ok()) << c.error;
    EXPECT_EQ(s.code(), c.code) << c.error;
    EXPECT_EQ(s.message(), "cannot open /x: " + std::generic_category().message(c.error));
  }
}

TEST(StatusTest, ErrnoTextIsTheSystemsText) {
  for (int error : {ENOENT, EACCES, EADDRINUSE}) {
    EXPECT_EQ(ErrnoText(error), std::generic_category().message(error));
    EXPECT_EQ(Status::FromErrno("x", error).message(), "x: " + ErrnoText(error));
  }
}

TEST(StatusTest, ErrorCodesOfTheSystemGoThroughErrno) {
  const std::error_code system(ECONNREFUSED, std::system_category());
  EXPECT_EQ(Status::FromErrorCode("connect", system).code(), StatusCode::kUnavailable);
  EXPECT_EQ(Status::FromErrorCode("connect", system).message(),
            Status::FromErrno("connect", ECONNREFUSED).message());
  // A default std::error_code holds 0 in the system category and gives success, whereas FromErrno
  // turns 0 into kFailed.
  EXPECT_TRUE(Status::FromErrorCode("connect", std::error_code()).ok());

  // Values in the future category aren't errno numbers, so reading one as errno would name an
  // unrelated failure. The result is kIoError with the category's own text.
  const std::error_code other = std::make_error_code(std::future_errc::no_state);
  const Status s = Status::FromErrorCode("wait", other);
  EXPECT_EQ(s.code(), StatusCode::kIoError);
  EXPECT_EQ(s.message(), "wait: " + other.message());
}

TEST(StatusTest, SuffixExtendsAFailureOnly) {
  // The suffix lands after the errno text with nothing inserted between, so the caller supplies
  // the "; " itself.
  const Status s = Status::FromErrno("ioperm", EPERM).WithSuffix("; needs root");
  EXPECT_EQ(s.code(), StatusCode::kPermissionDenied);
  EXPECT_EQ(s.message(), "ioperm: " + std::generic_category().message(EPERM) + "; needs root");
  EXPECT_TRUE(Status::Ok().WithSuffix("; needs root").ok());
  EXPECT_EQ(Status::Ok().WithSuffix("; x").message(), "");
}

// Context put in front of a failure keeps what kind of failure it is, so a
// caller further up can still tell a missing file from a refused one.
TEST(StatusTest, PrefixKeepsTheCode) {
  // These four values map to four different codes, so a prefix that replaced the code with a fixed
  // one would fail here.
  for (const int error : {EPERM, ENOENT, EADDRINUSE, ENOSPC}) {
    const Status inner = Status::FromErrno("ioperm", error);
    const Status s = inner.WithPrefix("--board isa: ");
    EXPECT_EQ(s.code(), inner.code()) << error;
    EXPECT_EQ(s.message(), "--board isa: " + inner.message());
  }
  EXPECT_TRUE(Status::Ok().WithPrefix("rotctld: ").ok());
  EXPECT_EQ(Status::Ok().WithPrefix("rotctld: ").message(), "");
}

}  // namespace
}  // namespace zazo
