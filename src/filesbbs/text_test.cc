#include "filesbbs/text.h"

#include <gtest/gtest.h>

namespace tyd::filesbbs {
namespace {

TEST(Spaces, GivesThatManyBlanks) { EXPECT_EQ(Spaces(3), "   "); }

}  // namespace
}  // namespace tyd::filesbbs
