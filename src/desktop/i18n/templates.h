#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QRegularExpression>
#include <QStringList>

#include "desktop/i18n/text.h"

namespace fenwa::desktop {

// Fills "%s", "%d", "%02d" and "%.1f" strictly by position and turns "%%" into "%". A placeholder without a
// value stays empty, and values are never read as templates themselves.
QString fillTemplate(const QString& pattern, const std::vector<TemplateValue>& values);

// Finds the template that a filled text was made from, and takes its values out again.
class TemplateMatcher {
 public:
  struct Match {
    QString key;
    std::vector<TemplateValue> values;
  };

  // Keys without "%s" or "%d" are left out.
  explicit TemplateMatcher(QStringList keys);

  // The longest template that matches the whole text, of those that `usable` lets through.
  std::optional<Match> match(const QString& text,
                             const std::function<bool(const QString& key)>& usable = {}) const;

 private:
  struct Template {
    QString key;
    QRegularExpression pattern;
  };

  std::vector<Template> templates_;
};

}  // namespace fenwa::desktop
