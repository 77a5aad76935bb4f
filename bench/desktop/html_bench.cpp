// How long the worst documents of 1 MiB take from their text to the screen.

#include <QApplication>

#include "desktop/design/design.h"
#include "desktop/design/style.h"
#include "desktop/html/html_text.h"
#include "desktop/html/html_views.h"
#include "support/desktop/hostile_html.h"
#include "support/figure.h"

using namespace fenwa;
using namespace fenwa::desktop;

namespace {

// An offscreen window may not paint by itself in time. grab() renders it before it returns, so the
// caller's timing includes the drawing.
void draw(View view) {
  QWidget window;
  column(&window, {scrolling(view)});
  window.resize(480, 360);
  window.show();
  QApplication::processEvents();
  window.grab();
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform while QApplication is constructed, so this must come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const QApplication application(argc, argv);
  installDesign();
  draw(label("The fonts are loaded by now. 汉✔"));

  double slowest = 0;
  QString culprit;
  for (const QString& html : testing::HostileHtml()) {
    // The slowest of the three ways counts, not their sum: 200, 350 and 120 ms give 350.
    const double millis =
        std::max({bench::TimeMillis([&] { draw(HTMLBlockView(html, {}, {"https://site.test"})); }),
                  bench::TimeMillis([&] { draw(HTMLInlineText(html, Font(), Theme::text, {.lines = 2})); }),
                  bench::TimeMillis([&] { draw(label(HTML::plain(html))); })});
    // The document is named by its first 24 characters, with line breaks and runs of spaces made
    // single spaces.
    if (millis > slowest) std::tie(slowest, culprit) = std::pair(millis, html.left(24).simplified());
  }
  bench::ReportAtMost("Slowest 1 MiB of panel HTML, drawn", slowest, 1000, "ms", culprit.toStdString() + "…");
}
