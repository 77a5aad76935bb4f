/*
 * Turns parsed HTML nodes into the interface's own views. HTMLBlockView takes a node tree from the
 * cache and NodeViews walks it recursively: boxes become padded surfaces around their children,
 * and paragraphs become either one styled label or a row of chips. HTMLInlineText skips the tree
 * and puts a fragment's runs into a single label. Both build their label content with the append()
 * functions, which keep the text and its spans in step.
 */
#include "desktop/html/html_views.h"

#include <algorithm>

#include "desktop/design/adaptive.h"
#include "desktop/design/dynamic.h"
#include "desktop/design/label.h"
#include "desktop/design/pressable.h"
#include "desktop/html/html_renderer.h"
#include "desktop/html/html_text.h"

namespace fenwa::desktop {
namespace {

constexpr Color kCheckPurple{0xFF7B5EC6, 0xFF7B5EC6};

// Pages are built anew each time they are shown, with the same few documents.
class HTMLDocCache {
 public:
  // The key holds the options along with the text, since the same HTML at another size or link
  // base gives another tree. The cache is static and has no lock, so calls have to come from one
  // thread.
  static std::shared_ptr<const HTMLNode> document(const QString& html, const HTMLRenderer::Options& options) {
    constexpr qsizetype kMostDocuments = 200;
    static QHash<QString, std::shared_ptr<const HTMLNode>> cache;
    const QString key = QString("%1|%2|%3|").arg(options.size).arg(options.lineHeight).arg(options.gap) +
                        options.linkBase + '|' + html;
    if (auto found = cache.value(key)) return found;
    // Dropping everything leaves views in use unharmed: whoever holds a document shares its
    // ownership.
    if (cache.size() > kMostDocuments) cache.clear();
    return cache[key] = std::make_shared<HTMLNode>(HTMLRenderer::blocks(html, options));
  }
};

void append(StyledText& styled, const QString& text, TextSpan span) {
  if (text.isEmpty()) return;
  // The start has to be read before the text is added. Positions count UTF-16 units, as QString
  // does.
  span.start = static_cast<int>(styled.text.size());
  span.length = static_cast<int>(text.size());
  styled.text += text;
  styled.spans.push_back(std::move(span));
}

// Later assignments win: a link's colour replaces the muted one, and a colour from the style
// replaces both. With `links` off, the text of a link is drawn like any other.
void append(StyledText& styled, const HTMLTextRun& run, QFont::Weight weight, bool links) {
  const HTMLStyle& style = run.style;
  TextSpan span{
      .font = {style.size, style.bold ? QFont::DemiBold : weight, style.mono, false, style.underline},
      .italic = style.italic,
      .struck = style.strike};
  if (style.muted) span.color = Theme::secondary;
  if (links && !style.href.isEmpty()) {
    span.link = style.href;
    span.color = Theme::link;
    span.font.isUnderlined = !style.noUnderline;
  }
  if (style.color) span.color = *style.color;

  TextSpan check = span;
  check.color = kCheckPurple;
  bool first = true;
  // Splitting removes the check marks, so one is put back before each segment but the first. "a✔b"
  // becomes three spans, the middle one purple whatever the colour of the run.
  for (const QString& segment : run.text.split(kHeavyCheckMark)) {
    if (!std::exchange(first, false)) append(styled, kHeavyCheckMark, check);
    append(styled, segment, span);
  }
}

Font fontOf(const HTMLChip& chip) { return chip.bold ? Font::bold(chip.size) : Font::regular(chip.size); }

StyledText attributed(const HTMLNode& paragraph) {
  StyledText styled;
  for (const HTMLRun& run : paragraph.runs) {
    if (const auto* text = std::get_if<HTMLTextRun>(&run)) {
      append(styled, *text, QFont::Normal, true);
    } else if (const auto* chip = std::get_if<HTMLChip>(&run)) {
      // Inside a sentence a chip is a span with a background. The added spaces stand in for its
      // padding, which a span does not carry here.
      append(
          styled, ' ' + chip->text + ' ',
          {.font = fontOf(*chip), .color = chip->color, .background = chip->background, .link = chip->href});
    } else {
      styled.text += u'\n';
    }
  }
  return styled;
}

// Rounds to whole pixels first, so insets that all round to 0 add no wrapper.
View padded(View view, const QMarginsF& insets) {
  const QMargins whole = insets.toMargins();
  return whole.isNull() ? view : view.padding(whole.left(), whole.top(), whole.right(), whole.bottom());
}

Color orClear(const std::optional<QColor>& color) { return color ? Color(*color) : Theme::clear; }

// Keeps references to the look and the links, so an instance must not outlive them. It is meant to
// be used within one expression, as HTMLBlockView does.
class NodeViews {
 public:
  NodeViews(const HTMLLook& look, const HTMLLinks& links) : look_(look), links_(links) {}

  View children(const HTMLNode& box) const {
    return column(0, each(box.children, [this](const HTMLNode& child) {
                    return padded(block(child), {0, 0, 0, child.marginBottom});
                  }));
  }

 private:
  View block(const HTMLNode& node) const {
    if (node.kind == HTMLNode::Kind::rule) return ShopDivider(8, 8);
    if (node.kind == HTMLNode::Kind::paragraph) return isChipRow(node) ? chipRow(node) : text(node);
    const Surface surface{node.radius, orClear(node.background), orClear(node.border), node.borderWidth};
    // The order matters: padding goes inside the surface, so that the background covers it, and
    // the margin goes outside.
    return padded(padded(children(node), node.padding).background(surface), node.margin);
  }

  // True for a paragraph with at least one chip and otherwise nothing but blank text and line
  // breaks, which chipRow() then leaves out.
  static bool isChipRow(const HTMLNode& paragraph) {
    const auto isChip = [](const HTMLRun& run) { return std::holds_alternative<HTMLChip>(run); };
    const auto isWord = [](const HTMLRun& run) {
      const auto* text = std::get_if<HTMLTextRun>(&run);
      return text && !HTML::trimSpaces(text->text).isEmpty();
    };
    return std::ranges::any_of(paragraph.runs, isChip) && std::ranges::none_of(paragraph.runs, isWord);
  }

  View chipRow(const HTMLNode& paragraph) const {
    Views chips;
    for (const HTMLRun& run : paragraph.runs) {
      if (const auto* chip = std::get_if<HTMLChip>(&run)) chips.push_back(chipView(*chip));
    }
    return padded(FlowLayout(8, chips).aligned(paragraph.align), {paragraph.indent, 2, 0, 2});
  }

  View chipView(const HTMLChip& chip) const {
    const View title =
        padded(paragraph(chip.text, fontOf(chip), chip.color, {.align = Qt::AlignHCenter}), chip.padding);
    const Surface surface{chip.radius, chip.background};
    if (chip.href.isEmpty() || !links_.open) return title.background(surface);
    // The handler is copied into the lambda because the click comes long after this NodeViews is
    // gone.
    const View link =
        pressable(title, [open = links_.open, href = chip.href] { open(href); }, surface).tooltip(chip.href);
    link.widget()->setCursor(Qt::PointingHandCursor);
    return link;
  }

  View text(const HTMLNode& paragraph) const {
    // Treats 1.4 times the size as the height a line has anyway and adds what is missing. Size 13
    // with a line height of 26 gives 26 - 18.2 = 7.8, half of which also goes above and below the
    // paragraph.
    const double spacing = std::max(paragraph.lineHeight - 1.4 * paragraph.size, 0.0);
    auto* label = new Label(
        {.lines = 0, .align = paragraph.align, .lineSpacing = spacing, .selectable = look_.selectable});
    label->setLook(Font::regular(paragraph.size),
                   paragraph.boxText ? Color(*paragraph.boxText) : look_.color);
    label->setContent(attributed(paragraph));
    label->setLinkHandler(links_.open);
    return padded(label, {paragraph.indent, spacing / 2, 0, spacing / 2});
  }

  const HTMLLook& look_;
  const HTMLLinks& links_;
};

}  // namespace

View HTMLBlockView(Text html, const HTMLLook& look, const HTMLLinks& links) {
  // Reads `html` and the website when called, not when the view is made, so that a rebuild sees
  // their current values.
  const auto document = [=] {
    return HTMLDocCache::document(html, {look.size, look.lineHeight, look.gap, links.website});
  };
  return rebuild(document, [=](const auto& root) { return NodeViews(look, links).children(*root); }).grow();
}

View HTMLInlineText(Text html, const Font& font, const Color& color, const TextOptions& options) {
  auto* label = new Label(options);
  label->setLook(font, color);
  follow(label, std::move(html), [label, font](const QString& fragment) {
    StyledText styled;
    // No link handler is set on this label, hence `false`: its links should not look as if they
    // could be clicked.
    for (const HTMLTextRun& run : HTMLRenderer::inlineRuns(fragment, font.size))
      append(styled, run, font.weight, false);
    label->setContent(styled);
  });
  return label;
}

}  // namespace fenwa::desktop
