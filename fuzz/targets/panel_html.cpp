// The HTML of a plan or a notice.

#include <cmath>

#include "desktop/html/html_renderer.h"
#include "desktop/html/html_text.h"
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

void run(std::string_view input) {
  const QString html = QString::fromUtf8(input.data(), input.size());
  check(HTMLRenderer::blocks(html, {.lineHeight = 1.5, .gap = 8, .linkBase = "https://panel.example/"}), 0);
  HTMLRenderer::inlineRuns(html, 13);
  HTML::plain(html);
}

const bool kRegistered = Register("panel_html", run);

}  // namespace
}  // namespace fenwa::fuzz
