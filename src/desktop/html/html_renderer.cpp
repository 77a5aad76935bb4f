/*
 * Walks an HTML string token by token and builds from it either a tree of blocks or a flat list of
 * text runs. A stack of open elements carries the inherited style, the box to fill and the current
 * chip. Text gathers in one pending paragraph, which the edge of a block moves into the box at the
 * top of the stack. Counts of characters and pieces run through the whole walk and end it at the
 * limits. An instance serves one document, since nothing resets its state.
 */
#include "desktop/html/html_renderer.h"

#include <algorithm>
#include <array>

#include <QSet>

#include "desktop/html/html_text.h"
#include "desktop/html/html_tokens.h"
#include "desktop/html/inline_css.h"

namespace fenwa::desktop {
namespace {

constexpr QChar kEllipsis = u'…';
// In points. Fourteen nested quotes reach it (14 × 12), and deeper nesting indents no further, so
// text keeps some width.
constexpr double kDeepestIndent = 168;

// Names that end the pending paragraph, both where they open and where they close.
bool isBlock(const QString& name) {
  static const QSet<QString> kNames{"p",      "div",    "h1", "h2",      "h3",      "h4",
                                    "h5",     "h6",     "li", "ul",      "ol",      "blockquote",
                                    "pre",    "table",  "tr", "section", "article", "header",
                                    "footer", "center", "dl", "dt",      "dd",      "hr"};
  return kNames.contains(name);
}

// Elements whose whole content is skipped, tags and text alike.
bool isHidden(const QString& name) {
  static const QSet<QString> kNames{"script", "style",    "head",     "title",  "iframe",  "object",
                                    "svg",    "template", "noscript", "select", "textarea"};
  return kNames.contains(name);
}

// Elements without a closing tag. Pushing one would leave it open and let its style leak into what
// follows.
bool isVoid(const QString& name) {
  static const QSet<QString> kNames{"br",     "img", "hr",   "input", "meta",  "link",  "wbr",
                                    "source", "col", "area", "base",  "embed", "param", "track"};
  return kNames.contains(name);
}

// The digit of "h0" to "h9", or -1.
int headingLevel(const QString& name) {
  return name.size() == 2 && name[0] == u'h' ? name[1].digitValue() : -1;
}

// Elements that get the gap of the options below them when they close.
bool isSpaced(const QString& name) {
  static const QSet<QString> kNames{"p", "ul", "ol", "blockquote", "pre", "table"};
  return kNames.contains(name) || headingLevel(name) >= 0;
}

// The style flag that a tag switches on, as a pointer to member, or null when it sets none.
bool HTMLStyle::* traitOf(const QString& name) {
  static const QHash<QString, bool HTMLStyle::*> kTraits{
      {"b", &HTMLStyle::bold},     {"strong", &HTMLStyle::bold}, {"th", &HTMLStyle::bold},
      {"i", &HTMLStyle::italic},   {"em", &HTMLStyle::italic},   {"cite", &HTMLStyle::italic},
      {"var", &HTMLStyle::italic}, {"u", &HTMLStyle::underline}, {"ins", &HTMLStyle::underline},
      {"s", &HTMLStyle::strike},   {"del", &HTMLStyle::strike},  {"strike", &HTMLStyle::strike},
      {"code", &HTMLStyle::mono},  {"kbd", &HTMLStyle::mono},    {"samp", &HTMLStyle::mono},
      {"tt", &HTMLStyle::mono},    {"pre", &HTMLStyle::mono},    {"blockquote", &HTMLStyle::muted}};
  return kTraits.value(name, nullptr);
}

// Weighs the channels by how bright they look. Yellow gives about 226 and gets dark text; pure
// green gives 149.7, just under the threshold, and gets light text.
QColor textOn(const QColor& background) {
  const double luminance = 0.299 * background.red() + 0.587 * background.green() + 0.114 * background.blue();
  return luminance > 150 ? QColor(0x374151) : QColor(0xF3F4F6);
}

void trimLeading(QString& text) {
  // The const view yields const iterators, which can be subtracted from cbegin(), and does not
  // detach the string.
  text.remove(
      0, std::ranges::find_if_not(std::as_const(text), [](QChar c) { return c.isSpace(); }) - text.cbegin());
}

void trimTrailing(QString& text) {
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
}

// The result may be one character longer than `limit`, for the ellipsis. When the cut would fall
// between the halves of a surrogate pair, the first half goes too: with a low surrogate at 5, a
// limit of 5 keeps 4.
QString cutShort(const QString& text, qsizetype limit) {
  if (text.size() <= limit) return text;
  return text.left(text[limit].isLowSurrogate() ? std::max<qsizetype>(limit - 1, 0) : limit) + kEllipsis;
}

// Escaping comes before the breaks are put in, or their own brackets would be escaped too. "a <
// b\r\nc" becomes "a &lt; b<br>c"; replacing "\r\n" first makes it one break.
QString asMarkup(const QString& text) {
  return text.trimmed().toHtmlEscaped().replace("\r\n", "\n").replace("\n", "<br>");
}

}  // namespace

HTMLNode HTMLRenderer::blocks(const QString& html, const Options& options) {
  HTMLRenderer renderer(options, false);
  // Bare text is cut before it is escaped, so the work of escaping is bounded as well.
  renderer.run(HTML::hasTag(html) ? html : asMarkup(cutShort(html, kMaxInput)));
  return std::move(renderer.root_);
}

std::vector<HTMLTextRun> HTMLRenderer::inlineRuns(const QString& html, double size) {
  HTMLRenderer renderer({.size = size}, true);
  if (!HTML::hasTag(html)) return {{renderer.admit(html), {.size = size}}};
  renderer.run(html);
  std::vector<HTMLTextRun> runs;
  // std::get cannot throw here: inline mode makes no chips and turns breaks into spaces, so text
  // runs are all there is.
  for (HTMLRun& run : renderer.paragraph_->runs) runs.push_back(std::get<HTMLTextRun>(std::move(run)));
  // The last block edge leaves a space behind, which has no text to separate.
  if (!runs.empty()) trimTrailing(runs.back().text);
  return runs;
}

HTMLRenderer::HTMLRenderer(const Options& options, bool isInline) : options_(options), inline_(isInline) {
  // The base element has an empty tag, so no closing tag matches it and the stack keeps at least
  // one entry.
  stack_.push_back({.style = {.size = options.size, .lineHeight = options.lineHeight}, .container = &root_});
  // Inline text is one paragraph that never ends.
  if (inline_) ensure();
}

void HTMLRenderer::run(const QString& html) {
  const QString input = cutShort(html, kMaxInput);
  HTMLTokenizer tokens(input);
  while (const std::optional<HTMLToken> token = tokens.next()) {
    if (isFull()) {
      // When cut_ is set, admit() has already ended the last text with an ellipsis. Otherwise the
      // limit fell exactly between tokens and the mark is added here, in the document's base
      // style.
      if (!cut_) append(HTMLTextRun{kEllipsis, stack_.front().style});
      break;
    }
    read(*token);
  }
  flush();
}

void HTMLRenderer::read(const HTMLToken& token) {
  using Kind = HTMLToken::Kind;
  const QString name = token.name.toString().toLower();
  if (isHidden(name)) {
    // A stray closing tag must not take the depth below zero, or the next hidden element would
    // show its content.
    if (token.kind == Kind::close) hidden_ = std::max(hidden_ - 1, 0);
    if (token.kind == Kind::open && !token.source.endsWith(u"/>")) ++hidden_;
    return;
  }
  if (hidden_ > 0) return;
  if (token.kind == Kind::text) {
    // Decoded after tokenizing, so that "&lt;b&gt;" shows as text and is not read as a tag.
    text(HTML::decode(token.source));
  } else if (token.kind == Kind::open || name == "br") {
    // Any form of "br" lands here, so "</br>" breaks the line as well.
    open(name, token.attributes);
  } else if (token.kind == Kind::close) {
    close(name);
  }
}

// Adds text to the open chip or, without one, to the paragraph. Blanks at the start of a line are
// dropped, and a waiting list marker goes in front.
void HTMLRenderer::text(QString text) {
  if (pre_ == 0) text = HTML::collapseSpace(text);
  const Element& top = stack_.back();
  const bool startsLine = top.chip ? top.chip->text.isEmpty()
                                   : !paragraph_ || paragraph_->runs.empty() ||
                                         std::holds_alternative<HTMLLineBreak>(paragraph_->runs.back());
  // With a marker waiting, trimming is left until the marker is out, so a blank text still brings
  // it out.
  if (startsLine && (marker_.isEmpty() || top.chip)) trimLeading(text);
  if (text.isEmpty()) return;

  const auto add = [&](const QString& piece, const HTMLStyle& style) {
    const QString kept = admit(piece);
    if (top.chip) {
      top.chip->text += kept;
    } else {
      append(HTMLTextRun{kept, style});
    }
  };
  if (!marker_.isEmpty()) {
    // The exchange empties marker_, so the marker is written once. It takes the size of the text
    // but not its weight, colour or link.
    add(std::exchange(marker_, {}), {.size = top.style.size});
    trimLeading(text);
  }
  if (!text.isEmpty()) add(text, top.style);
}

// As much of a text as the limits allow. A heavy check mark is drawn as a run of its own, and counts as one.
QString HTMLRenderer::admit(const QString& text) {
  qsizetype length = 0;
  for (; length < text.size() && !isFull(); ++length, ++characters_) {
    // Such a mark can split one run into three, hence two extra pieces.
    if (text[length] == kHeavyCheckMark) pieces_ += 2;
  }
  // Tells run() whether the ellipsis is already in place.
  cut_ = length < text.size();
  return cutShort(text, length);
}

void HTMLRenderer::open(const QString& name, QStringView attributes) {
  // Must precede push(), so that earlier text lands in the enclosing box and not in the new one.
  if (isBlock(name)) flush();
  if (name == "br") {
    inline_ ? text(" ") : append(HTMLLineBreak{});
  } else if (name == "img") {
    const QString alt = attrValue(attributes, u"alt").value_or(QString());
    if (!HTML::trimSpaces(alt).isEmpty()) text(alt);
  } else if (name == "hr" && !inline_) {
    // In inline mode a rule falls through to the void check and leaves just the space that flush()
    // added.
    addBlock({.kind = HTMLNode::Kind::rule});
  } else if (!isVoid(name)) {
    push(name, attributes);
  }
}

void HTMLRenderer::push(const QString& name, QStringView attributes) {
  // Copying the parent is how style, box, depth and chip are inherited. The chip is shared by
  // pointer, so text in nested elements reaches the same chip.
  Element element = stack_.back();
  element.tag = name;
  element.ownsChip = element.noBullet = false;
  // Defaults of the tag come first, so that its style attribute can override them.
  applyName(element, attributes);
  if (const std::optional<QString> declarations = attrValue(attributes, u"style")) {
    const InlineCss css(*declarations, options_.size);
    css.applyTo(element.style);
    if (!inline_) decorate(element, css);
  }
  // Clears a marker that applyName() has just set, when the item itself hides its bullet.
  if (name == "li" && element.noBullet) marker_.clear();
  ++openCount_[name];
  stack_.push_back(std::move(element));
}

void HTMLRenderer::applyName(Element& element, QStringView attributes) {
  constexpr std::array kHeadingScales{1.5, 1.35, 1.2, 1.1, 1.0, 0.95};
  const QString& name = element.tag;
  HTMLStyle& style = element.style;
  if (const auto trait = traitOf(name)) style.*trait = true;
  if (name == "pre") {
    ++pre_;
  } else if (name == "blockquote") {
    ++quote_;
  } else if (name == "small") {
    // The floor keeps deeply nested elements from shrinking to nothing, as the cap below keeps
    // them from growing without end.
    style.size = std::max(style.size * 0.85, 1.0);
  } else if (name == "big") {
    style.size = std::min(style.size * 1.2, kLargestHTMLScale * options_.size);
  } else if (name == "a") {
    // A target that does not resolve clears the link, even one inherited from an outer element,
    // and the text stays.
    style.href = HTML::resolve(attrValue(attributes, u"href").value_or(QString()), options_.linkBase)
                     .value_or(QString());
  } else if (name == "font") {
    if (const auto color = HTML::color(attrValue(attributes, u"color").value_or(QString())))
      style.color = color;
  } else if (name == "ul" || name == "ol") {
    // Zero stands for bullets, so a numbered list must start above it.
    lists_.push_back(name == "ol" ? 1 : 0);
  } else if (name == "li" && !lists_.empty() && lists_.back() > 0) {
    // Uses the number, then advances it: the first item gets "1. " and leaves 2 behind.
    marker_ = QString::number(lists_.back()++) + ". ";
  } else if (name == "li") {
    // The item is not on the stack yet, so its parent is on top and decides about the bullet.
    marker_ = stack_.back().noBullet ? "" : "• ";
  } else if (const int level = headingLevel(name); level >= 1) {
    style.bold = true;
    // Relative to the document's size, not the parent's: at 13 points an h1 is 19.5. Levels 7 to 9
    // share the scale of h6.
    style.size = options_.size * kHeadingScales[std::min(level, 6) - 1];
  }
}

void HTMLRenderer::decorate(Element& element, const InlineCss& css) {
  if (!isBlock(element.tag)) {
    if (std::optional<HTMLChip> chip = css.makeChip(element.style)) {
      element.chip = std::make_shared<HTMLChip>(std::move(*chip));
      element.ownsChip = true;
    }
    return;
  }
  // Set before the depth check, so that bullets stay hidden in blocks too deep for a box of their
  // own.
  element.noBullet = css.hidesBullets();
  if (element.depth == kMaxBoxDepth) return;
  if (std::optional<HTMLNode> box = css.makeBox(element.style)) {
    // A fainter background lets what is behind it show through, so the text colour set further out
    // stays in force.
    if (box->background && box->background->alphaF() > 0.5F) element.style.boxText = textOn(*box->background);
    // Goes into the parent's box, as the element is not pushed yet. The pointer stays valid
    // because list nodes do not move.
    element.container = &addBlock(std::move(*box));
    ++element.depth;
  }
}

void HTMLRenderer::close(const QString& name) {
  // Must precede pop(), while the box that the text belongs to is still on top.
  if (isBlock(name)) flush();
  // Without this check, a closing tag that matches nothing would make pop() empty the stack.
  if (openCount_.value(name) > 0) pop(name);
  if (std::list<HTMLNode>& blocks = stack_.back().container->children; isSpaced(name) && !blocks.empty()) {
    // Taking the larger value keeps gaps from adding up when a paragraph and its list end
    // together.
    blocks.back().marginBottom = std::max(blocks.back().marginBottom, options_.gap);
  }
  if (name == "pre") pre_ = std::max(pre_ - 1, 0);
  if (name == "blockquote") quote_ = std::max(quote_ - 1, 0);
  if ((name == "ul" || name == "ol") && !lists_.empty()) lists_.pop_back();
}

// Closes the nearest element of that name, and those left open inside it.
void HTMLRenderer::pop(const QString& name) {
  Element closed;
  while (closed.tag != name) {
    closed = std::move(stack_.back());
    stack_.pop_back();
    --openCount_[closed.tag];
  }
  if (closed.ownsChip && !closed.chip->text.isEmpty()) {
    trimTrailing(closed.chip->text);
    append(std::move(*closed.chip));
  }
}

void HTMLRenderer::append(HTMLRun run) {
  ensure();
  paragraph_->runs.push_back(std::move(run));
  ++pieces_;
}

HTMLNode& HTMLRenderer::addBlock(HTMLNode node) {
  ++pieces_;
  return stack_.back().container->children.emplace_back(std::move(node));
}

void HTMLRenderer::ensure() {
  if (paragraph_) return;
  const HTMLStyle& style = stack_.back().style;
  // The outermost list adds no indent. Two nested lists inside one quote give 12 + 14 = 26 points.
  const double indent = 12.0 * quote_ + 14.0 * std::max(static_cast<double>(lists_.size()) - 1, 0.0);
  paragraph_ = {.kind = HTMLNode::Kind::paragraph,
                .align = style.align,
                .indent = std::min(indent, kDeepestIndent),
                .lineHeight = std::max(options_.size, style.size) * style.lineHeight,
                .size = options_.size,
                .boxText = style.boxText};
}

void HTMLRenderer::flush() {
  if (!paragraph_) return;
  std::vector<HTMLRun>& runs = paragraph_->runs;
  if (inline_) {
    // Keeps the words of neighbouring blocks apart. Nothing is added before the first text or
    // after a space.
    if (!runs.empty() && !std::get<HTMLTextRun>(runs.back()).text.endsWith(u' '))
      append(HTMLTextRun{" ", stack_.back().style});
    return;
  }
  while (!runs.empty() && std::holds_alternative<HTMLLineBreak>(runs.back())) runs.pop_back();
  // A paragraph left empty once its trailing breaks are gone makes no block.
  if (!runs.empty()) addBlock(std::move(*paragraph_));
  paragraph_.reset();
}

}  // namespace fenwa::desktop
