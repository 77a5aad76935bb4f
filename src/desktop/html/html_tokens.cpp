/*
 * Splits a panel's HTML into tokens by moving one position forward, and reads attributes out of
 * the tags found. The constructor makes one pass from the end that works out where a tag would
 * close from any position, so that next() can look the answer up instead of searching. Joining the
 * sources of the tokens gives the document back, because next() advances by exactly the source it
 * returns.
 */
#include "desktop/html/html_tokens.h"

#include <algorithm>

#include "desktop/html/html_text.h"

namespace fenwa::desktop {
namespace {

// Removes the characters at the start of `text` that satisfy `accepts`, and returns them.
template <class Predicate>
QStringView take(QStringView& text, Predicate accepts) {
  const QStringView taken(text.begin(), std::find_if_not(text.begin(), text.end(), accepts));
  text = text.mid(taken.size());
  return taken;
}

std::optional<QStringView> takeValue(QStringView& text) {
  // A quote that never closes falls through and becomes part of a bare value. An empty pair of
  // quotes gives an empty value, not nullopt.
  if (text.startsWith(u'"') || text.startsWith(u'\'')) {
    if (const qsizetype end = text.indexOf(text.front(), 1); end > 0) {
      return std::exchange(text, text.mid(end + 1)).mid(1, end - 1);
    }
  }
  const QStringView bare = take(text, [](QChar c) { return !c.isSpace() && c != u'>'; });
  return bare.isEmpty() ? std::nullopt : std::optional(bare);
}

}  // namespace

HTMLTokenizer::HTMLTokenizer(QStringView html)
    : html_(html), lastCommentEnd_(html.lastIndexOf(u"-->")), tagEnd_(html.size() + 1, -1) {
  // A quote leads on to wherever the text after the next quote of its kind leads.
  int afterDouble = -1;
  int afterSingle = -1;
  // Runs backwards because each entry builds on the one after it. In a="x>y"> the first quote
  // takes over the 7 stored after the second, so the ">" at 4 does not end the tag.
  for (int at = static_cast<int>(html.size()) - 1; at >= 0; --at) {
    const int following = tagEnd_[at + 1];
    switch (html[at].unicode()) {
      case u'>':
        tagEnd_[at] = at;
        break;
      case u'"':
        tagEnd_[at] = std::exchange(afterDouble, following);
        break;
      case u'\'':
        tagEnd_[at] = std::exchange(afterSingle, following);
        break;
      default:
        tagEnd_[at] = following;
    }
  }
}

std::optional<HTMLToken> HTMLTokenizer::next() {
  if (at_ == html_.size()) return std::nullopt;
  QStringView rest = html_.mid(at_);
  HTMLToken token{.source = take(rest, [](QChar c) { return c != u'<'; })};
  // A "<" that opens nothing becomes a text token of one character, so every call advances.
  if (token.source.isEmpty()) token = comment().value_or(tag().value_or(HTMLToken{.source = rest.left(1)}));
  at_ += token.source.size();
  return token;
}

std::optional<HTMLToken> HTMLTokenizer::comment() const {
  // Knowing the last "-->" spares a search to the end for each comment that never closes.
  if (!html_.mid(at_).startsWith(u"<!--") || lastCommentEnd_ < at_ + 4) return std::nullopt;
  return HTMLToken{HTMLToken::Kind::comment, html_.mid(at_, html_.indexOf(u"-->", at_ + 4) + 3 - at_)};
}

std::optional<HTMLToken> HTMLTokenizer::tag() const {
  const bool closing = html_.mid(at_).startsWith(u"</");
  const qsizetype start = at_ + (closing ? 2 : 1);
  // `start` can equal the size of the document, which is why tagEnd_ has one entry more. That
  // entry is -1, and testing it first keeps html_[start] in range.
  const int end = tagEnd_[start];
  if (end < 0 || !isAsciiLetter(html_[start])) return std::nullopt;
  QStringView inside = html_.mid(start, end - start);
  const QStringView name = take(inside, [](QChar c) { return isAsciiLetter(c) || (c >= u'0' && c <= u'9'); });
  return HTMLToken{closing ? HTMLToken::Kind::close : HTMLToken::Kind::open, html_.mid(at_, end + 1 - at_),
                   name, inside};
}

std::optional<QString> attrValue(QStringView attributes, QStringView name) {
  const auto inName = [](QChar c) { return isAsciiLetter(c) || c == u'-'; };
  const auto isSpace = [](QChar c) { return c.isSpace(); };
  while (!attributes.isEmpty()) {
    take(attributes, std::not_fn(inName));
    const QStringView found = take(attributes, inName);
    take(attributes, isSpace);
    if (!attributes.startsWith(u'=')) continue;
    attributes = attributes.mid(1);
    take(attributes, isSpace);
    // The value is consumed even under another name, so that its content is not read as
    // attributes.
    const std::optional<QStringView> value = takeValue(attributes);
    if (value && found.compare(name, Qt::CaseInsensitive) == 0) return HTML::decode(*value);
  }
  return std::nullopt;
}

}  // namespace fenwa::desktop
