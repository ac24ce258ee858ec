#pragma once

#include "platform/ServiceContext.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace pellora::test {

// The usual base of a test: a temporary home and a fresh service context, in that order, so
// every service the test builds is rooted in the temporary home and gone after the test.
class ContextTest : public ::testing::Test {
protected:
    TemporaryHome home;
    ScopedServiceContext services;
};

}  // namespace pellora::test
