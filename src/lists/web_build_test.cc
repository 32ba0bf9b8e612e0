#include "lists/web_build.h"

#include <gtest/gtest.h>

namespace tyd::lists {
namespace {

TEST(FeedLink, RelativeLinksBecomeAbsoluteAgainstTheFeed) {
  struct Case {
    const char* feed;
    const char* link;
    const char* expected;
  } cases[] = {
      {"https://bbs.example.org/web/new.atom", "files/a.zip",
       "https://bbs.example.org/web/files/a.zip"},
      {"https://bbs.example.org/web/new.atom", "/files/a.zip",
       "https://bbs.example.org/files/a.zip"},
      {"https://bbs.example.org", "files/a.zip", "https://bbs.example.org/files/a.zip"},
      {"https://bbs.example.org/new.atom", "ftp://ftp.example.org/a.zip",
       "ftp://ftp.example.org/a.zip"},
      {"https://bbs.example.org/new.atom", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FeedLink(c.feed, c.link), c.expected) << c.link;
}

}  // namespace
}  // namespace tyd::lists
