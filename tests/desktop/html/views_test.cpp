#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/design/design.h"
#include "desktop/design/style.h"
#include "desktop/html/html_renderer.h"
#include "desktop/html/html_text.h"
#include "desktop/html/html_views.h"
#include "support/desktop/events.h"
#include "support/desktop/hostile_html.h"

namespace fenwa::desktop {
namespace {

std::unique_ptr<QWidget> shown(const Views& views) {
  auto window = std::make_unique<QWidget>();
  column(window.get(), {scrolling(column(views))});
  window->resize(480, 360);
  window->show();
  testing::Settle();
  return window;
}

TEST(HTMLViews, LinksOpenThroughTheCallerOnceTheWebsiteIsKnown) {
  installDesign();
  QProperty<QString> website;
  QStringList opened;
  const auto window = shown({HTMLBlockView(
      "<p><a href=faq>relative</a> and text</p><p><a href='javascript:x'>script</a></p>"
      "<p><a href='//chip.test' style='background:red'>chip</a> <b style='background:red'>inert</b></p>",
      {}, {website, [&](const QString& link) { opened += link; }})});
  const auto clickEverything = [&] {
    for (auto* label : window->findChildren<QLabel*>()) {
      for (const int x : {8, 400}) QTest::mouseClick(label, Qt::LeftButton, {}, {x, 8});
    }
  };

  clickEverything();
  EXPECT_EQ(opened, QStringList{"https://chip.test"});

  website = "https://site.test";
  testing::Settle();
  opened.clear();
  clickEverything();
  EXPECT_EQ(opened, (QStringList{"https://site.test/faq", "https://chip.test"}));
}

// A stage that took quadratic time would not end; the benchmark says how long they do take.
TEST(HTMLViews, HostileDocumentsAreCutShort) {
  installDesign();
  for (const QString& html : testing::HostileHtml()) {
    SCOPED_TRACE(html.left(60).toStdString());
    EXPECT_LE(HTML::plain(html).size(), html.size());
    const auto window = shown({HTMLBlockView(html, {}, {"https://site.test"}),
                               HTMLInlineText(html, Font(), Theme::text, {.lines = 2})});
    qsizetype characters = 0;
    for (const auto* label : window->findChildren<QLabel*>()) characters += label->text().size();
    EXPECT_LE(characters, 2 * (HTMLRenderer::kMaxCharacters + HTMLRenderer::kMaxPieces));
    EXPECT_LE(window->findChildren<QWidget*>().size(), 3 * HTMLRenderer::kMaxPieces);
  }
}

}  // namespace
}  // namespace fenwa::desktop
