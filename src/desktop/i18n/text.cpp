#include "desktop/i18n/text.h"

#include "desktop/i18n/l.h"

namespace fenwa::desktop {

Text Text::joined(Text left, Text right) {
  return [left = std::move(left), right = std::move(right)] { return left.str() + right.str(); };
}

Phrase::Phrase(const QString& source) : Text([source] { return L::translate(source); }), source_(source) {}

Text Phrase::filled(std::vector<TemplateValue> values) const {
  return [source = source_, values = std::move(values)] { return L::formatted(source, values); };
}

Phrase operator""_t(const char* source, std::size_t size) {
  return Phrase(QString::fromUtf8(source, static_cast<qsizetype>(size)));
}

}  // namespace fenwa::desktop
