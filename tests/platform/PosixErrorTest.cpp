/*
 * Checks that PosixError keeps a known errno, turns zero, negative and unknown numbers into EIO,
 * and names the operation in its message.
 */
#include "platform/PosixError.h"

#include <gtest/gtest.h>

#include <cerrno>

using selvarin::platform::PosixError;

TEST(PosixError, KeepsAKnownErrnoAndNamesTheOperation) {
    PosixError error(ENOENT, "openat project.json");
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_NE(error.message().find("openat project.json"), std::string::npos);
}

TEST(PosixError, UnknownOrZeroErrnoBecomesEio) {
    EXPECT_EQ(PosixError(0, "x").code(), EIO);
    EXPECT_EQ(PosixError(99999, "x").code(), EIO);
    EXPECT_EQ(PosixError(-3, "x").code(), EIO);
}

TEST(PosixError, FromErrnoReadsTheCurrentValue) {
    // Set right before the call, because library calls in between could change errno.
    errno = EACCES;
    EXPECT_EQ(PosixError::fromErrno("mkdirat").code(), EACCES);
}
