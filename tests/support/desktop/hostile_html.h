/*
 * Fills strings up to 1 MiB of UTF-8 by repeating a short piece of markup or text between a fixed
 * start and end.
 */
#pragma once

#include <vector>

#include <QString>

namespace fenwa::testing {

// Documents of 1 MiB, each the worst case of one stage between the text and the screen.
inline std::vector<QString> HostileHtml() {
  const auto filled = [](const QString& start, const QString& piece, const QString& end = {}) {
    // Start and end are ASCII, so their size() is also their length in bytes, while the piece has
    // to be measured in UTF-8. For "<p>" and "汉", three bytes each, (1048576 - 3) / 3 gives 349524
    // pieces and 1048575 bytes in all.
    return start + piece.repeated(((1 << 20) - start.size() - end.size()) / piece.toUtf8().size()) + end;
  };
  return {filled("<p>", "<a "),
          filled("<p>", "<a '"),
          filled("<p>", "<!--"),
          filled("<p>", "<script "),
          filled("<p ", "a", ">x"),
          filled("<p style='", "color:red;", "'>x"),
          filled("", "< "),
          filled("", "x\n"),
          filled("<p>", "x"),
          filled("<p>", "汉"),
          filled("<p>", "✔x"),
          filled("<p>", "x汉😀ب "),
          filled("<p>", "&"),
          filled("", "<b>"),
          filled("", "<b></i>"),
          filled("", "<a href=x>"),
          filled("", "<p>x"),
          filled("", "<hr>"),
          filled("", "<b>x</b>y"),
          filled("", "<ul><li>some words"),
          filled("", "<div style='padding:40px;border:1px red'>some words "),
          filled("", "<a href=//x style='background:red'>x</a>")};
}

}  // namespace fenwa::testing
