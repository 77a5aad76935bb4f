#include <random>

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "desktop/html/html_text.h"
#include "desktop/html/html_tokens.h"
#include "support/desktop/events.h"

namespace fenwa::desktop {
namespace {

using Cases = std::initializer_list<std::pair<QString, QString>>;

TEST(HTMLText, DecodesReferencesOnce) {
  for (const auto& [text, decoded] :
       Cases{{"&amp;&amp;lt; AT&T &nope;", "&&lt; AT&T &nope;"},
             {"&#65;&#X1f600;&ENSP;&yen;", "A😀 ¥"},
             {"&#xD800;&#x110000;&#;&#x;&# 65;&#x0x41;", "&#xD800;&#x110000;&#;&#x;&# 65;&#x0x41;"},
             {"&#000000065;&#0000000065;&", "A&#0000000065;&"}}) {
    EXPECT_EQ(HTML::decode(text), decoded);
  }
}

TEST(HTMLText, ResolvesOnlyWebLinks) {
  const QString site = "https://site.test/help";
  for (const auto& [target, link] : Cases{{" HTTP://a.test/X\t", "HTTP://a.test/X"},
                                          {"//a.test", "https://a.test"},
                                          {"faq", "https://site.test/help/faq"},
                                          {"/#/plan", "https://site.test/#/plan"},
                                          {"javascript:alert(1)", ""},
                                          {"file:///etc/passwd", ""},
                                          {" ", ""}}) {
    EXPECT_EQ(HTML::resolve(target, site).value_or(""), link);
  }
  EXPECT_FALSE(HTML::resolve("faq", ""));
  EXPECT_FALSE(HTML::resolve("faq", "ftp://site.test"));
}

TEST(HTMLText, ReadsColours) {
  for (const auto& [value, argb] : Cases{{"#FA0", "#ffffaa00"},
                                         {" White ", "#ffffffff"},
                                         {"transparent", "#00000000"},
                                         {"RGB(300, 0,16)", "#ffff0010"},
                                         {"rgba(0,0,0,.2)", "#33000000"},
                                         {"rgba(0,0,0,7)", "#ff000000"},
                                         {"rgba(0,0,0,1.2.3)", "#ff000000"},
                                         {"#80ff0000", "#80ff0000"}}) {
    EXPECT_EQ(HTML::color(value).value().name(QColor::HexArgb), argb);
  }
  for (const QString value : {"", "#", "#abcd", "#12345g", "rgb(-1,0,0)", "hsl(0,0%,0%)", "navajowhite"}) {
    EXPECT_FALSE(HTML::color(value)) << value.toStdString();
  }
}

// The scanners are linear replacements for these patterns, which define them.
TEST(HTMLText, ScannersAgreeWithTheirPatterns) {
  using Pattern = QRegularExpression;
  const Pattern token(R"(<!--.*?-->|<(/?)([a-zA-Z][a-zA-Z0-9]*)((?:[^>"']|"[^"]*"|'[^']*')*)>|[^<]+|<)",
                      Pattern::DotMatchesEverythingOption);
  const Pattern attribute(R"re(([a-zA-Z-]+)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re");
  const Pattern tag(R"(<\s*/?\s*[a-zA-Z][^>]*>)");
  const Pattern hidden(R"(<(script|style|head|title)\b.*?</\1\s*>)", Pattern::CaseInsensitiveOption);
  const Pattern anyTag("<[^>]*>");
  const QStringList pieces{"<", "<",    ">",     ">",      "</",      "a",       "a=",   "b",
                           "1", "=",    "\"",    "'",      " ",       "\n",      "<!--", "-->",
                           "-", "&lt;", "<head", "</HEAD", "<style>", "</style>"};
  std::mt19937 random(7);
  for (int round = 0; round < 20'000; ++round) {
    QString html;
    for (auto count = random() % 16; count > 0; --count) html += pieces[random() % pieces.size()];
    SCOPED_TRACE(html.toStdString());

    QStringList expected;
    QStringList found;
    for (const auto& match : token.globalMatch(html))
      expected << match.captured(0) << match.captured(2) << match.captured(3);
    HTMLTokenizer tokens(html);
    while (const auto next = tokens.next())
      found << next->source.toString() << next->name.toString() << next->attributes.toString();
    ASSERT_EQ(found, expected);

    std::optional<QString> value;
    for (const auto& match : attribute.globalMatch(html)) {
      if (!value && match.captured(1) == "a") value = HTML::decode(match.captured(match.lastCapturedIndex()));
    }
    ASSERT_EQ(attrValue(html, u"a"), value);

    ASSERT_EQ(HTML::hasTag(html), html.contains(tag));
    const QString text =
        html.contains(tag) ? HTML::decode(QString(html).replace(hidden, " ").replace(anyTag, " ")) : html;
    ASSERT_EQ(HTML::plain(html), text.simplified());
  }
}

}  // namespace
}  // namespace fenwa::desktop
