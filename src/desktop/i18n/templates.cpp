#include "desktop/i18n/templates.h"

#include <algorithm>

#include "desktop/i18n/format.h"

namespace fenwa::desktop {
namespace {

// `modifier` is what stands between the percent sign and the letter: "", "02" or ".1".
QString render(const TemplateValue& filler, const QString& modifier) {
  QString text;
  if (const auto* fraction = std::get_if<double>(&filler.value)) {
    text = Format::fixed(*fraction, modifier.section('.', 1).toInt());
  } else if (const auto* whole = std::get_if<qint64>(&filler.value)) {
    text = QString::number(*whole);
  } else {
    text = std::get<Text>(filler.value).str();
  }
  return text.rightJustified(modifier.section('.', 0, 0).toInt(), modifier.startsWith('0') ? '0' : ' ');
}

bool hasIdeograph(const QString& text) {
  return std::ranges::any_of(text, [](QChar c) { return c.unicode() >= 0x3400 && c.unicode() <= 0x9FFF; });
}

QRegularExpression patternOf(const QString& key) {
  QString pattern = QRegularExpression::escape(key);  // which puts a backslash before each percent sign
  pattern.replace(R"(\%\%)", "%").replace(R"(\%s)", "(.+?)").replace(R"(\%d)", R"((\d+))");
  return QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                            QRegularExpression::DotMatchesEverythingOption);
}

}  // namespace

QString fillTemplate(const QString& pattern, const std::vector<TemplateValue>& values) {
  static const QRegularExpression kPlaceholder(R"(%%|%(\d*(?:\.\d+)?)[sdf])");
  QString filled;
  qsizetype copied = 0;
  auto next = values.begin();
  for (const auto& placeholder : kPlaceholder.globalMatch(pattern)) {
    filled += pattern.mid(copied, placeholder.capturedStart() - copied);
    copied = placeholder.capturedEnd();
    if (placeholder.captured() == "%%") {
      filled += '%';
    } else if (next != values.end()) {
      filled += render(*next++, placeholder.captured(1));
    }
  }
  return filled + pattern.mid(copied);
}

TemplateMatcher::TemplateMatcher(QStringList keys) {
  keys.removeIf([](const QString& key) { return !key.contains("%s") && !key.contains("%d"); });
  std::ranges::sort(keys, [](const QString& a, const QString& b) {
    return a.size() != b.size() ? a.size() > b.size() : a < b;
  });
  for (const QString& key : keys) templates_.push_back({key, patternOf(key)});
}

std::optional<TemplateMatcher::Match> TemplateMatcher::match(
    const QString& text, const std::function<bool(const QString& key)>& usable) const {
  if (!hasIdeograph(text)) return std::nullopt;
  for (const auto& [key, pattern] : templates_) {
    if (usable && !usable(key)) continue;
    const auto found = pattern.match(text);
    if (!found.hasMatch()) continue;
    const QStringList values = found.capturedTexts().mid(1);
    return Match{key, {values.begin(), values.end()}};
  }
  return std::nullopt;
}

}  // namespace fenwa::desktop
