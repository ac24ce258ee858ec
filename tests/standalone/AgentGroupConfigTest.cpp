#include "standalone/AgentGroupConfig.h"

#include <gtest/gtest.h>

namespace pellora {
namespace {

TEST(AgentGroupConfigTest, Placeholder) {}

}  // namespace
}  // namespace pellora
