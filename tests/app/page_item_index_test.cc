#include "app/page_item_index.h"

#include <gtest/gtest.h>

#include <thread>

namespace Zerapet::App {
namespace {

TEST(PageItemIndexTest, LaterLoadsOverwriteAndKeepHigherIndices) {
  PageItemIndex index;
  EXPECT_EQ(index.Find(0), std::nullopt);
  for (std::int32_t i = 0; i < 5; ++i) index.Set(i, static_cast<std::size_t>(i) + 10);
  // A second load publishing fewer items.
  for (std::int32_t i = 0; i < 3; ++i) index.Set(i, static_cast<std::size_t>(i) + 20);
  EXPECT_EQ(index.Find(0), 20U);
  EXPECT_EQ(index.Find(2), 22U);
  EXPECT_EQ(index.Find(4), 14U);
  EXPECT_EQ(index.Find(5), std::nullopt);
  EXPECT_EQ(index.Find(-1), std::nullopt);
  EXPECT_EQ(index.size(), 5U);
}

TEST(PageItemIndexTest, ReadersOnOtherThreadsSeeWholeEntries) {
  PageItemIndex index;
  constexpr std::int32_t kCount = 2000;
  std::thread writer([&] {
    for (std::int32_t i = 0; i < kCount; ++i) index.Set(i % 50, static_cast<std::size_t>(i));
  });
  for (std::int32_t i = 0; i < kCount; ++i) {
    const auto position = index.Find(i % 50);
    if (position) {
      EXPECT_EQ(*position % 50, static_cast<std::size_t>(i % 50));
    }
  }
  writer.join();
  EXPECT_EQ(index.size(), 50U);
}

}  // namespace
}  // namespace Zerapet::App
