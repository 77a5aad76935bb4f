#include "desktop/i18n/l.h"

#include <QHash>
#include <QLocale>
#include <QProperty>

#include "desktop/i18n/tables.h"
#include "desktop/i18n/templates.h"
#include "desktop/i18n/traditional.h"

namespace fenwa::desktop::L {
namespace {

constexpr qsizetype kCacheLimit = 4000;

struct State {
  QProperty<Lang> language{Lang::zhHans};
  QHash<QString, QString> cache;
};

State& state() {
  static State instance;
  return instance;
}

Lang languageOf(const QString& code) {
  if (code == "zh") return Lang::zhHans;
  if (code == "zh-Hant") return Lang::zhHant;
  if (code == "en") return Lang::en;
  if (code == "ja") return Lang::ja;
  return forSystemLanguage(QLocale::system().uiLanguages().value(0, "zh-Hans"));
}

QString lookUp(const QString& source, const Tables::Table& table) {
  if (const auto row = table.constFind(source); row != table.cend()) return *row;
  static const TemplateMatcher matcher(Tables::en().keys());
  // A template that this language lacks would be shown empty, so the next one that matches is taken.
  const auto match = matcher.match(source, [&table](const QString& key) { return table.contains(key); });
  return match ? fillTemplate(table.value(match->key), match->values) : source;
}

}  // namespace

Lang current() { return state().language; }

void apply(const QString& code) {
  state().cache.clear();
  state().language = languageOf(code);
}

Lang forSystemLanguage(const QString& tag) {
  if (!tag.startsWith("zh")) return tag.startsWith("ja") ? Lang::ja : Lang::en;
  const bool traditional =
      tag.contains("Hant") || tag.endsWith("TW") || tag.endsWith("HK") || tag.endsWith("MO");
  return traditional ? Lang::zhHant : Lang::zhHans;
}

std::vector<Choice> choices() {
  return {{"system", "跟随系统"_t},
          {"zh", "简体中文"},
          {"zh-Hant", "繁體中文"},
          {"en", "English"},
          {"ja", "日本語"}};
}

QString translate(const QString& source) {
  const Lang language = current();
  if (language == Lang::zhHans || source.isEmpty()) return source;

  auto& cache = state().cache;
  if (const auto cached = cache.constFind(source); cached != cache.cend()) return *cached;
  const QString shown = language == Lang::zhHant
                            ? toTraditional(source)
                            : lookUp(source, language == Lang::en ? Tables::en() : Tables::ja());
  if (cache.size() > kCacheLimit) cache.clear();
  cache.insert(source, shown);
  return shown;
}

QString formatted(const QString& source, const std::vector<TemplateValue>& values) {
  return values.empty() ? translate(source) : fillTemplate(translate(source), values);
}

}  // namespace fenwa::desktop::L
