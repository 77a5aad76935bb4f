#include <gtest/gtest.h>

#include "desktop/html/html_renderer.h"
#include "support/desktop/events.h"

namespace fenwa::desktop {
namespace {

HTMLNode render(const QString& html) { return HTMLRenderer::blocks(html, {.size = 14, .gap = 8}); }

// Paragraphs in parentheses after their indent, boxes in braces, chips in brackets, "_" for the gap below a
// block.
QString outline(const HTMLNode& box) {
  QString text;
  for (const HTMLNode& node : box.children) {
    if (node.kind == HTMLNode::Kind::rule) text += "—";
    if (node.kind == HTMLNode::Kind::box) text += '{' + outline(node) + '}';
    if (node.kind == HTMLNode::Kind::paragraph) {
      text += (node.indent > 0 ? QString::number(node.indent) : "") + '(';
      for (const HTMLRun& run : node.runs) {
        if (const auto* piece = std::get_if<HTMLTextRun>(&run)) text += piece->text;
        if (const auto* chip = std::get_if<HTMLChip>(&run)) text += '[' + chip->text + ']';
        if (std::holds_alternative<HTMLLineBreak>(run)) text += '|';
      }
      text += ')';
    }
    if (node.marginBottom == 8) text += '_';
  }
  return text;
}

const HTMLNode& innermost(const HTMLNode& node) {
  return node.children.empty() ? node : innermost(node.children.back());
}

HTMLStyle lastStyle(const QString& html) {
  return std::get<HTMLTextRun>(innermost(render(html)).runs.back()).style;
}

TEST(HTMLRenderer, BuildsBlocks) {
  const std::pair<const char*, const char*> cases[] = {
      {" 1 < 2 &amp;\r\nnext ", "(1 < 2 &amp;|next)"},
      {"<p> a \n b</p><P>c</P><div>d</div><hr>", "(a b)_(c)_(d)—"},
      {"<script>x</script></script><svg/>a<!-- <b> --><style><p>y</style>", "(a)"},
      {"<p>a</br> b<br><br></p><div><br></div>", "(a|b)_"},
      {"<li> a<ol><li>b<ul><li>c</ul><li>d</ol>", "(• a)(1. b)14(• c)_(2. d)_"},
      {"<ul style='list-style:none'><li>a</li></ul><li style='list-style-type:none'>b", "(a)_(b)"},
      {"<blockquote>a<blockquote>b</blockquote></blockquote>c", "12(a)24(b)_(c)"},
      {"<pre>a  b</pre><img src=x alt='A &gt; B'><img alt=' '>", "(a  b)_(A > B)"},
      {"<!DOCTYPE html><b title='>'>a < b</i></b>", "(<!DOCTYPE html>a < b)"},
      {"<span style='background:red'> a <b>b </b></span> <span style='padding:4px'>c</span>", "([a b] c)"},
      {"<span style='background:transparent'>a</span><b style='background:rgba(9,9,9,0)'>b</b>", "(ab)"},
      {"<div style='padding:0'><p>a</div>b<div style='border-radius:4px'>c</div>", "{(a)}(b)(c)"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(outline(render(html)), expected) << html;
}

TEST(HTMLRenderer, KeepsSizesFiniteAndBounded) {
  const std::pair<QString, double> cases[] = {
      {"<small><h2>", 18.9},
      {"<p style='font-size:20px !important'><small>", 17},
      {"<p style='font-size:12pt'>", 16},
      {"<p style='font-size:150%'><i style='font-size:2em'>", 42},
      {"<p style='font-size:100px'>", 42},
      {"<p style='font-size:5px'>", 11},
      {"<p style='font-size:20;font-size:medium;font-size:infpx;font-size:nanem;font-size:1e308em'>", 14},
      {QString("<big>").repeated(5000), 42},
  };
  for (const auto& [html, size] : cases)
    EXPECT_DOUBLE_EQ(lastStyle(html + "x").size, size) << html.left(80).toStdString();
  EXPECT_EQ(lastStyle("<p style='line-height:28px;line-height:nan'>x").lineHeight, 2);
  EXPECT_EQ(render("<p style='padding:0;border-radius:-5px'>x").children.front().radius, 0);
}

TEST(HTMLRenderer, ReadsBoxesAndTextStyles) {
  const HTMLNode root = render(
      "<div style='background:#000 url(x);border:1px solid red;padding:1px 2px 99px;"
      "padding-left:5px;margin:auto;margin-top:1em'>x");
  const HTMLNode& box = root.children.front();
  EXPECT_EQ(box.border, QColor(Qt::red));
  EXPECT_EQ(box.borderWidth, 1);
  EXPECT_EQ(box.padding, QMarginsF(5, 1, 2, 40));
  EXPECT_EQ(box.margin, QMarginsF(0, 14, 0, 0));
  EXPECT_EQ(box.children.front().boxText, QColor(0xF3F4F6));
  EXPECT_EQ(lastStyle("<div style='background:white'>x").boxText, QColor(0x374151));
  EXPECT_FALSE(lastStyle("<div style='background:rgba(0,0,0,0.3)'>x").boxText);

  const HTMLStyle style =
      lastStyle("<font color=blue><b><u><em style='font-weight:500;text-decoration:none;color:?'>x");
  EXPECT_TRUE(style.italic && style.noUnderline && !style.bold && !style.underline);
  EXPECT_EQ(style.color, QColor(Qt::blue));
}

TEST(HTMLRenderer, DeeperContentStaysInTheDeepestBox) {
  const QString html =
      QString("<div style='padding:0'>").repeated(30'000) + "x" + QString("</div>").repeated(30'000) + "y";
  EXPECT_EQ(outline(render(html)), QString(64, u'{') + "(x)" + QString(64, u'}') + "(y)");
}

TEST(HTMLRenderer, InlineTextIsOneLine) {
  const auto runs = [](const QString& html) {
    QString text;
    for (const HTMLTextRun& run : HTMLRenderer::inlineRuns(html, 13))
      text += run.style.bold ? run.text.toUpper() : run.text;
    return text;
  };
  EXPECT_EQ(runs("<p>a<br>b</p><hr><p style='padding:4px'><b style='background:red'>c</b> </p>"), "a b C");
  EXPECT_EQ(runs(" a &amp;\nb"), " a &amp;\nb");
}

}  // namespace
}  // namespace fenwa::desktop
