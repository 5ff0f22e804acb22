#include "bridge/rename.hpp"

#include <gtest/gtest.h>

namespace kovix::bridge {
namespace {

TEST(RenameMessages, Texts) {
  EXPECT_EQ(rename_skipped_message(1),
            "kovix-analyzer: rename skipped \xE2\x80\x94 1 reference(s) couldn't be precisely located "
            "(non-verbatim "
            "[view] usage or cross-component). Rename left unchanged.");
}

}  // namespace
}  // namespace kovix::bridge
