#include "base/html_entities.h"

#include <gtest/gtest.h>

namespace fenwa {
namespace {

TEST(HtmlUnescape, DecodesAsABrowserDoes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a &amp; b &yen;5 &hellip;", "a & b ¥5 …"},
      {"&amp;lt;", "&lt;"},
      {"&copy2026 &notin; &notit;", "©2026 ∉ ¬it;"},
      {"&#20013;&#x6587;&#X1F600 &#150;", "中文😀 –"},
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"R&D &; &# &#x; &", "R&D &; &# &#x; &"},
  };
  for (const auto& [html, text] : cases) EXPECT_EQ(HtmlUnescape(html), text);
}

}  // namespace
}  // namespace fenwa
