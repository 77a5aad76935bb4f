#include <QDirIterator>
#include <QFile>
#include <QProperty>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "desktop/i18n/l.h"
#include "desktop/i18n/tables.h"
#include "desktop/i18n/templates.h"
#include "support/desktop/events.h"
#include "support/environment.h"

namespace fenwa::desktop {
namespace {

// The letters of a text's placeholders, in order, and its bold tags.
QString placeholdersOf(const QString& text) {
  static const QRegularExpression kPlaceholder(R"(%%|%\d*(?:\.\d+)?([sdf])|(</?b>))");
  QString found;
  for (const auto& match : kPlaceholder.globalMatch(text)) found += match.captured(1) + match.captured(2);
  return found;
}

TEST(PhraseTables, EveryKeyHasBothValuesWithItsPlaceholders) {
  QFile file(testing::SourceDir() / "src/desktop/i18n/phrases.tsv");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  qsizetype rows = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.isEmpty() || line.startsWith('#')) continue;
    EXPECT_EQ(line.count('\t'), 2) << line.toStdString();
    ++rows;
  }
  EXPECT_EQ(Tables::en().size(), rows) << "a key occurs twice";

  for (const QString& key : Tables::en().keys()) {
    for (const QString& value : {Tables::en()[key], Tables::ja()[key]}) {
      EXPECT_FALSE(value.isEmpty()) << key.toStdString();
      EXPECT_EQ(placeholdersOf(value), placeholdersOf(key)) << key.toStdString();
    }
  }
}

TEST(PhraseTables, KnowEverySourceTextInTheCode) {
  // A long literal may be written in pieces.
  const QRegularExpression literal(R"re(((?:"(?:[^"\\\n]|\\.)*"\s*)+)(_t\b)?)re");
  const QRegularExpression seam(R"re(\A"|(?<!\\)"\s*("|\z))re");
  int checked = 0;
  QDirIterator files((testing::SourceDir() / "src/desktop").c_str(), {"*.cpp"}, QDir::Files,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    for (const auto& match : literal.globalMatch(file.readAll())) {
      if (!match.hasCaptured(2) || match.captured() == R"(""_t)") continue;  // The latter defines the suffix.
      const QString source = match.captured(1).remove(seam).replace(R"(\n)", "\n").replace(R"(\")", "\"");
      EXPECT_TRUE(Tables::en().contains(source))
          << source.toStdString() << " in " << file.fileName().toStdString();
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(Translation, ShowsASourceTextInEachLanguage) {
  const struct {
    const char* language;
    const char* source;
    const char* shown;
  } cases[] = {
      {"zh", "商店", "商店"},
      {"en", "商店", "Store"},
      {"ja", "商店", "ストア"},
      {"en", " / 月", " / mo"},
      {"en", " / 季付", " / quarter"},
      {"en", "重置  3 天后", "Resets in 3 days"},
      {"ja", "重置  3 天后", "3 日後にリセット"},
      {"en", "12 个节点", "12 nodes"},
      {"ja", "12 个节点", "12 件のノード"},
      {"en", "几 个节点", "几 个节点"},
      {"en", "12 个节点\n", "12 个节点\n"},
      {"en", "表里没有的句子", "表里没有的句子"},
      {"zh-Hant", "退出登录", "登出"},
      {"zh-Hant", "网络设置与节点", "網路設定與節點"},
      {"zh-Hant", "软件设置", "軟件設定"},
      {"zh-Hant", "开机启动", "開機啓動"},
      {"zh-Hant", "检测到其他代理软件", "檢測到其他代理軟件"},
  };
  for (const auto& [language, source, shown] : cases) {
    L::apply(language);
    EXPECT_EQ(L::translate(source), shown);
  }
}

TEST(Translation, FollowsTheSystemsFirstLanguage) {
  const std::pair<const char*, L::Lang> cases[] = {{"zh-Hans-CN", L::Lang::zhHans},
                                                   {"zh-HK", L::Lang::zhHant},
                                                   {"zh-Hant-US", L::Lang::zhHant},
                                                   {"ja-JP", L::Lang::ja},
                                                   {"de-DE", L::Lang::en}};
  for (const auto& [tag, language] : cases) EXPECT_EQ(L::forSystemLanguage(tag), language) << tag;
}

TEST(Translation, ABoundTextFollowsTheLanguageAndItsValues) {
  L::apply("zh");
  QProperty<QString> name("A");
  const Text text = "商店"_t + " · " + "%d 个节点"_t(3) + " · " + Text([&] { return name.value(); });
  const QProperty<QString> shown([&] { return text.str(); });
  EXPECT_EQ(shown.value(), "商店 · 3 个节点 · A");

  L::apply("en");
  name = "B";
  EXPECT_EQ(shown.value(), "Store · 3 nodes · B");
}

TEST(Templates, AreFilledByPosition) {
  EXPECT_EQ(fillTemplate("%d-%02d · %.1f MB · %d%% %s", {2026, 3, 0.25, 80, "x"}),
            "2026-03 · 0.2 MB · 80% x");
  EXPECT_EQ(fillTemplate("%s and %s", {"%s", "%d"}), "%s and %d");
  EXPECT_EQ(fillTemplate("%s|%s", {"only"}), "only|");
  EXPECT_EQ(fillTemplate("%s", {"one", "too many"}), "one");
}

TEST(Templates, TheLongestMatchGivesItsValuesBack) {
  const TemplateMatcher matcher({"失败：%s", "失败：%s（%d）", "已用 %d%%", "失败"});
  const auto match = matcher.match("失败：第一行\n(.*)（42）");
  ASSERT_TRUE(match);
  EXPECT_EQ(match->key, "失败：%s（%d）");
  EXPECT_EQ(fillTemplate("%s/%d", match->values), "第一行\n(.*)/42");
  EXPECT_TRUE(matcher.match("已用 80%"));
  EXPECT_FALSE(matcher.match("失败："));

  // One that the language has no value for gives way to the next that matches.
  const auto shorter =
      matcher.match("失败：x（42）", [](const QString& key) { return key != "失败：%s（%d）"; });
  ASSERT_TRUE(shorter);
  EXPECT_EQ(shorter->key, "失败：%s");
  EXPECT_EQ(fillTemplate("%s", shorter->values), "x（42）");
}

}  // namespace
}  // namespace fenwa::desktop
