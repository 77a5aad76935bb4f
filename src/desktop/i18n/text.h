#pragma once

#include <concepts>
#include <cstddef>
#include <functional>
#include <utility>
#include <variant>
#include <vector>

#include <QProperty>
#include <QString>

namespace fenwa::desktop {

// A text that is worked out each time it is read. Read inside a property binding it follows the language and
// every property it depends on, so a control that is handed one stays current by itself. It converts to
// QString wherever a snapshot is enough.
//
//   "余额"_t                               a source text, translated
//   "%d 个节点"_t(count)                   a template, translated and then filled
//   "节点"_t + "：" + name                 pieces joined, each still live
//   [&] { return model.appName(); }        anything else; may itself return a Text
//   node.tag                               outside text, shown as it is
class Text {
 public:
  Text() = default;
  Text(QString plain) : plain_(std::move(plain)) {}
  Text(const char* plain) : plain_(QString::fromUtf8(plain)) {}
  Text(const QProperty<QString>& property) : compute_([&property] { return property.value(); }) {}

  template <std::invocable Compute>
    requires(!std::derived_from<Compute, Text> && std::convertible_to<std::invoke_result_t<Compute>, QString>)
  Text(Compute compute) : compute_(std::move(compute)) {}

  QString str() const { return compute_ ? compute_() : plain_; }
  operator QString() const { return str(); }
  bool isEmpty() const { return str().isEmpty(); }

  static Text joined(Text left, Text right);

 private:
  QString plain_;
  std::function<QString()> compute_;
};

template <class Left, class Right>
  requires((std::derived_from<Left, Text> || std::derived_from<Right, Text>) &&
           std::convertible_to<const Left&, Text> && std::convertible_to<const Right&, Text>)
Text operator+(const Left& left, const Right& right) {
  return Text::joined(left, right);
}

// What fills one placeholder of a template: a text for "%s", a number for "%d", "%02d" or "%.1f".
struct TemplateValue {
  TemplateValue(std::integral auto number) : value(static_cast<qint64>(number)) {}
  TemplateValue(std::floating_point auto number) : value(static_cast<double>(number)) {}
  TemplateValue(std::convertible_to<Text> auto text) : value(Text(std::move(text))) {}

  std::variant<Text, qint64, double> value;
};

// A source text (Simplified Chinese) that reads as its translation. Call it to fill its placeholders.
class Phrase : public Text {
 public:
  explicit Phrase(const QString& source);

  template <class First, class... Rest>
  Text operator()(First first, Rest... rest) const {
    return filled({TemplateValue(std::move(first)), TemplateValue(std::move(rest))...});
  }

 private:
  Text filled(std::vector<TemplateValue> values) const;

  QString source_;
};

Phrase operator""_t(const char* source, std::size_t size);

}  // namespace fenwa::desktop
