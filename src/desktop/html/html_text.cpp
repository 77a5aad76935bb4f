/*
 * Decodes character references, tells markup from bare text, strips it to plain text, and turns
 * link targets and colour values into usable ones or into nothing. `plain` chains several of these
 * steps, and their order counts: hidden elements go before tags, and references are decoded after
 * both. The functions keep no changing state between calls; HiddenElement alone remembers
 * positions, for one forward pass over one text. Input that can't be read yields nullopt or stays
 * as written.
 */
#include "desktop/html/html_text.h"

#include <algorithm>
#include <array>

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include "desktop/html/html_tokens.h"

namespace fenwa::desktop::HTML {
namespace {

// Digits only: Qt's own readers also take signs, spaces and prefixes.
std::optional<uint> readNumber(QStringView digits, int base) {
  const auto isDigit = [base](QChar c) {
    return (c >= u'0' && c <= u'9') || (base == 16 && c.toLower() >= u'a' && c.toLower() <= u'f');
  };
  bool ok = false;
  const uint number = digits.toUInt(&ok, base);
  // The digit test passes on an empty view, so it is `ok` that rejects that, along with numbers
  // too large for uint.
  return ok && std::ranges::all_of(digits, isDigit) ? std::optional(number) : std::nullopt;
}

// Takes the name without "&" and ";". Both "#65" and "#x41" give "A". Names match in any case.
std::optional<char32_t> referenced(QStringView name) {
  static const QHash<QString, char32_t> kNamed{
      {"amp", U'&'},    {"lt", U'<'},     {"gt", U'>'},    {"quot", U'"'},   {"apos", U'\''},
      {"nbsp", 0xA0},   {"copy", U'©'},   {"reg", U'®'},   {"trade", U'™'},  {"middot", U'·'},
      {"hellip", U'…'}, {"mdash", U'—'},  {"ndash", U'–'}, {"yen", U'¥'},    {"times", U'×'},
      {"divide", U'÷'}, {"laquo", U'«'},  {"raquo", U'»'}, {"ldquo", U'“'},  {"rdquo", U'”'},
      {"lsquo", U'‘'},  {"rsquo", U'’'},  {"bull", U'•'},  {"rarr", U'→'},   {"larr", U'←'},
      {"uarr", U'↑'},   {"darr", U'↓'},   {"deg", U'°'},   {"plusmn", U'±'}, {"sect", U'§'},
      {"para", U'¶'},   {"euro", U'€'},   {"pound", U'£'}, {"cent", U'¢'},   {"ensp", U' '},
      {"emsp", U' '},   {"thinsp", U' '}, {"check", U'✓'}, {"hearts", U'♥'}, {"star", U'☆'},
      {"zwj", 0x200D},  {"zwnj", 0x200C}};
  if (!name.startsWith(u'#')) {
    const auto found = kNamed.find(name.toString().toLower());
    return found == kNamed.end() ? std::nullopt : std::optional(*found);
  }
  const bool hexadecimal = name.startsWith(u"#x", Qt::CaseInsensitive);
  const std::optional<uint> code = readNumber(name.mid(hexadecimal ? 2 : 1), hexadecimal ? 16 : 10);
  // Surrogates and values past the end of Unicode are not characters, so they count as unreadable.
  if (!code || *code > QChar::LastValidCodePoint || QChar::isSurrogate(*code)) return std::nullopt;
  return *code;
}

// Returns the size of the text when nothing but space is left, so callers must check before they
// index.
qsizetype skipSpace(QStringView text, qsizetype at) {
  while (at < text.size() && text[at].isSpace()) ++at;
  return at;
}

bool isLineBreak(QChar c) {
  return (c >= u'\n' && c <= u'\r') || c == u'\x85' || c == QChar::LineSeparator ||
         c == QChar::ParagraphSeparator;
}

// An element whose content is not text. It remembers its next closing tag, so no stretch is searched twice.
class HiddenElement {
 public:
  // Keeps a view of the name, which must outlive this object; the string literals used below do.
  HiddenElement(const char16_t* name) : name_(name) {}

  // The end of this element, when it opens at `at` and closes before `lineEnd`.
  std::optional<qsizetype> endFrom(QStringView html, qsizetype at, qsizetype lineEnd) {
    // The first position after the name: one for the bracket, then the name's length.
    const qsizetype content = at + 1 + name_.size();
    if (!html.mid(at + 1).startsWith(name_, Qt::CaseInsensitive)) return std::nullopt;
    // The name must end here, so "<header>" does not pass for "head".
    if (content < html.size() && (html[content].isLetterOrNumber() || html[content] == u'_'))
      return std::nullopt;
    // Searches again once the remembered tag lies behind. This relies on calls moving forward
    // through the same text.
    if (closeStart_ < content) findClose(html, content);
    return closeStart_ < lineEnd ? std::optional(closeEnd_) : std::nullopt;
  }

 private:
  // Blanks before the bracket are allowed. For "</style >" at 10, the name ends at 17, the bracket
  // is at 18 and closeEnd_ becomes 19. A longer name such as "</styles>" fails the bracket test
  // and the search goes on.
  void findClose(QStringView html, qsizetype from) {
    for (closeStart_ = html.indexOf(u"</", from); closeStart_ >= 0;
         closeStart_ = html.indexOf(u"</", closeStart_ + 2)) {
      if (!html.mid(closeStart_ + 2).startsWith(name_, Qt::CaseInsensitive)) continue;
      closeEnd_ = skipSpace(html, closeStart_ + 2 + name_.size()) + 1;
      if (closeEnd_ <= html.size() && html[closeEnd_ - 1] == u'>') return;
    }
    // The size of the text means there is none. It is not below any line end, so endFrom() then
    // finds nothing and does not search again.
    closeStart_ = html.size();
  }

  QStringView name_;
  qsizetype closeStart_ = -1;
  qsizetype closeEnd_ = -1;
};

QString withoutHiddenElements(QStringView html) {
  std::array<HiddenElement, 4> elements{u"script", u"style", u"head", u"title"};
  QString kept;
  qsizetype lineEnd = -1;
  for (qsizetype at = 0; at < html.size();) {
    std::optional<qsizetype> end;
    if (html[at] == u'<') {
      // Looked up again once the old line end is passed, so each line is scanned for its end at
      // most once.
      if (lineEnd < at) lineEnd = std::find_if(html.begin() + at, html.end(), isLineBreak) - html.begin();
      for (HiddenElement& element : elements) end = end ? end : element.endFrom(html, at, lineEnd);
    }
    // A single space takes the element's place and keeps the words around it apart:
    // "a<style>x</style>b" becomes "a b".
    kept += end ? QChar(u' ') : html[at];
    at = end.value_or(at + 1);
  }
  return kept;
}

// Puts a space for each stretch from "<" to the next ">", so "a<br>b" becomes "a b". A bracket
// that is not closed stays, with all that follows it.
QString withoutTags(QStringView html) {
  QString kept;
  for (;;) {
    const qsizetype open = html.indexOf(u'<');
    const qsizetype close = open < 0 ? -1 : html.indexOf(u'>', open);
    if (close < 0) return kept.append(html);
    kept.append(html.left(open)).append(u' ');
    html = html.mid(close + 1);
  }
}

// Looks at the scheme alone; the rest of the address is not checked.
bool isWebAddress(QStringView text) {
  return text.startsWith(u"http://", Qt::CaseInsensitive) ||
         text.startsWith(u"https://", Qt::CaseInsensitive);
}

// Expects lower case, which color() sees to. The possessive quantifiers keep a long malformed
// value from causing repeated backtracking.
std::optional<QColor> functionalColor(const QString& value) {
  static const QRegularExpression kForm(
      R"(^rgba?\(\s*+(\d++)\s*+,\s*+(\d++)\s*+,\s*+(\d++)\s*+(?:,\s*+([\d.]++)\s*+)?\)$)",
      QRegularExpression::UseUnicodePropertiesOption);
  const auto match = kForm.match(value);
  if (!match.hasMatch()) return std::nullopt;
  const auto component = [&](int group) {
    // Clamped, because QColor takes components up to 255: "rgb(300, 0, 0)" gives full red.
    return static_cast<int>(std::min(match.captured(group).toLongLong(), 255LL));
  };
  QColor color(component(1), component(2), component(3));
  bool readable = false;
  const double alpha = match.captured(4).toDouble(&readable);
  // Without a readable alpha the colour stays opaque. Values above 1 count as 1.
  if (readable) color.setAlphaF(static_cast<float>(std::min(alpha, 1.0)));
  return color;
}

std::optional<QColor> hexadecimalColor(QStringView digits) {
  const std::optional<uint> number = readNumber(digits, 16);
  if (!number) return std::nullopt;
  // Multiplying by 17 doubles a hex digit, as F becomes FF: "f80" gives 255, 136, 0.
  if (digits.size() == 3) return QColor((*number >> 8) * 17, (*number >> 4 & 15) * 17, (*number & 15) * 17);
  if (digits.size() == 6) return QColor::fromRgb(*number);
  return digits.size() == 8 ? std::optional(QColor::fromRgba(*number)) : std::nullopt;
}

}  // namespace

QString decode(QStringView text) {
  // Counted from "&" and including ";". It bounds the search, so a text full of bare ampersands is
  // not scanned to its end for each one.
  constexpr qsizetype kLongestReference = 12;
  QString decoded;
  for (qsizetype at = text.indexOf(u'&'); at >= 0; at = text.indexOf(u'&')) {
    decoded += text.left(at);
    const qsizetype length = text.mid(at, kLongestReference).indexOf(u';');
    const std::optional<char32_t> code = length < 0 ? std::nullopt : referenced(text.mid(at + 1, length - 1));
    decoded += QStringView(QChar::fromUcs4(code.value_or(U'&')));
    // Skips the whole reference, or just "&" when it is unknown. In "a&lt;b" the semicolon is 3
    // past the "&", so reading resumes at "b". What was decoded is not read again: "&amp;lt;"
    // gives "&lt;".
    text = text.mid(at + 1 + (code ? length : 0));
  }
  return decoded.append(text);
}

// Looks for "<", an optional slash and a letter, with a ">" somewhere after them. "1 < 2 > 0" has
// no tag, while "< /p>" has one.
bool hasTag(QStringView text) {
  // Ending the text at its last ">" means that every "<" has one after it. Skipping space stops
  // there at the latest, so the indexing below stays in range.
  text = text.left(text.lastIndexOf(u'>') + 1);
  for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at)) {
    at = skipSpace(text, at + 1);
    if (text[at] == u'/') at = skipSpace(text, at + 1);
    if (isAsciiLetter(text[at])) return true;
  }
  return false;
}

QString plain(const QString& html) {
  // References are decoded after the tags are gone, so "&lt;b&gt;" survives as text. Without a tag
  // they are left as written, and only the blanks are folded.
  return collapseSpace(hasTag(html) ? decode(withoutTags(withoutHiddenElements(html))) : html).trimmed();
}

// Makes a link target absolute, or gives nullopt when that can't be done or its scheme is not a
// web one.
std::optional<QString> resolve(const QString& target, const QString& base) {
  static const QRegularExpression kScheme("^[a-zA-Z][a-zA-Z0-9+.-]*+:");
  QString link = trimSpaces(target).toString();
  // Must come before the scheme test below, which matches web addresses too and would refuse them.
  if (isWebAddress(link)) return link;
  if (link.startsWith("//")) return "https:" + link;
  if (link.isEmpty() || kScheme.match(link).hasMatch() || !isWebAddress(base)) return std::nullopt;
  // Without the final slash, resolving would replace the last part of the base: `a.html` against
  // "/docs" would give "/a.html" and not "/docs/a.html".
  const QUrl site(base.endsWith(u'/') ? base : base + u'/');
  const QUrl relative(link);
  if (!site.isValid() || !relative.isValid() || !relative.isRelative()) return std::nullopt;
  return site.resolved(relative).toString(QUrl::FullyEncoded);
}

std::optional<QColor> color(QStringView value) {
  static const QStringList kNames =
      QString(
          "transparent black white red green blue yellow orange purple gray grey silver pink brown cyan aqua "
          "magenta "
          "fuchsia navy teal maroon olive lime gold crimson darkred darkgreen darkblue orangered tomato "
          "coral salmon "
          "indigo violet skyblue royalblue dodgerblue steelblue darkgray darkgrey lightgray lightgrey "
          "dimgray dimgrey "
          "whitesmoke seagreen forestgreen limegreen darkorange firebrick deeppink hotpink khaki beige ivory "
          "lavender "
          "lightblue lightgreen lightyellow lightpink chocolate slategray slategrey midnightblue darkviolet")
          .split(u' ');
  // Lower case lets the prefix tests and the list match in any case.
  const QString name = trimSpaces(value).toString().toLower();
  if (name.startsWith(u'#')) return hexadecimalColor(QStringView(name).mid(1));
  if (name.startsWith("rgb")) return functionalColor(name);
  // The list decides which names count; QColor is not asked about others.
  return kNames.contains(name) ? std::optional(QColor(name)) : std::nullopt;
}

// Folds each run of white space, line breaks included, into one space. Runs at the ends leave a
// space too: " a \n b " becomes " a b ".
QString collapseSpace(QStringView text) {
  QString collapsed;
  collapsed.reserve(text.size());
  for (qsizetype at = 0; at < text.size();) {
    const qsizetype next = skipSpace(text, at);
    collapsed += next > at ? QChar(u' ') : text[at];
    // Moves on by at least one, also when there was no space to skip.
    at = std::max(next, at + 1);
  }
  return collapsed;
}

// Trims tabs and space characters but not line breaks, unlike QString::trimmed(). The result
// points into the caller's text and must not outlive it.
QStringView trimSpaces(QStringView text) {
  const auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
  while (!text.isEmpty() && isBlank(text.front())) text = text.mid(1);
  while (!text.isEmpty() && isBlank(text.back())) text.chop(1);
  return text;
}

}  // namespace fenwa::desktop::HTML
