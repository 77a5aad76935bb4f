// The HTML of a plan or a notice, read and then laid out at a page's width on a screen that is never shown.

#include <cmath>

#include <QApplication>
#include <QLabel>
#include <QLayout>

#include "desktop/design/design.h"
#include "desktop/design/style.h"
#include "desktop/html/html_renderer.h"
#include "desktop/html/html_text.h"
#include "desktop/html/html_views.h"
#include "fuzz/support/target.h"

namespace fenwa::fuzz {
namespace {

using namespace desktop;

void checkLink(const QString& href) {
  Check(href.isEmpty() || href.startsWith("http://", Qt::CaseInsensitive) ||
            href.startsWith("https://", Qt::CaseInsensitive),
        "a link leads to the web");
}

void checkLengths(std::initializer_list<double> lengths) {
  for (const double length : lengths) Check(std::abs(length) < 100'000, "a length can be laid out");
}

void check(const HTMLNode& node, int depth) {
  Check(depth <= HTMLRenderer::kMaxBoxDepth + 1, "boxes nest to a bounded depth");
  checkLengths({node.size, node.lineHeight, node.indent, node.marginBottom, node.borderWidth, node.radius});
  for (const QMarginsF& edges : {node.padding, node.margin}) {
    checkLengths({edges.left(), edges.top(), edges.right(), edges.bottom()});
  }
  for (const HTMLRun& run : node.runs) {
    if (const auto* text = std::get_if<HTMLTextRun>(&run)) {
      checkLink(text->style.href);
      checkLengths({text->style.size, text->style.lineHeight});
    } else if (const auto* chip = std::get_if<HTMLChip>(&run)) {
      checkLink(chip->href);
      checkLengths({chip->size, chip->radius});
    }
  }
  for (const HTMLNode& child : node.children) check(child, depth + 1);
}

QApplication& application() {
  static int argc = 1;
  static char name[] = "fuzz_panel_html";
  static char* argv[] = {name, nullptr};
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* application = [] {
    QApplication* made = qApp ? qApp : new QApplication(argc, argv);
    installDesign();
    return made;
  }();
  return *application;
}

void layOut(const QString& html) {
  constexpr int kWidth = 360;
  application();
  QWidget window;
  column(&window, {HTMLBlockView(html, {.lineHeight = 1.5, .gap = 8}, {"https://panel.example"}),
                   HTMLInlineText(html, Font(), Theme::text, {.lines = 2})});
  window.layout()->activate();
  const int height = window.heightForWidth(kWidth);
  Check(height < 10'000'000, "a document has a height that can be drawn");
  window.resize(kWidth, std::max(height, 1));
  window.layout()->activate();
  for (const QLabel* label : window.findChildren<QLabel*>()) {
    const int labelHeight = label->heightForWidth(kWidth);
    Check(labelHeight < 10'000'000, "a paragraph has a height that can be drawn");
  }
}

void run(std::string_view input) {
  const QString html = QString::fromUtf8(input.data(), input.size());
  layOut(html);
  check(HTMLRenderer::blocks(html, {.lineHeight = 1.5, .gap = 8, .linkBase = "https://panel.example/"}), 0);
  HTMLRenderer::inlineRuns(html, 13);
  HTML::plain(html);
}

const bool kRegistered = Register("panel_html", run);

}  // namespace
}  // namespace fenwa::fuzz
