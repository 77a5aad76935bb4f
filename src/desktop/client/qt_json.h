/*
 * Lets Qt strings, lists and string-keyed maps pass through the JSON codec by way of their
 * standard library counterparts. Elements are converted by the codec of their own type, so the
 * containers nest.
 */
#pragma once

#include <map>

#include <QList>
#include <QMap>
#include <QString>

#include "base/json.h"

// Qt's texts and containers in the JSON codec.
namespace fenwa::json {

template <>
struct Codec<QString> {
  static Value Write(const QString& source) { return ToValue(source.toStdString()); }
  static Result<> Read(const Value& value, QString& into) {
    // The target is assigned only after a successful read, here and in the codecs below, so a
    // failure leaves it as it was.
    const auto text = FromValue<std::string>(value);
    if (!text) return Fail(text.error());
    into = QString::fromStdString(*text);
    return {};
  }
};

template <class T>
struct Codec<QList<T>> {
  static Value Write(const QList<T>& source) { return ToValue(std::vector<T>(source.begin(), source.end())); }
  static Result<> Read(const Value& value, QList<T>& into) {
    const auto items = FromValue<std::vector<T>>(value);
    if (!items) return Fail(items.error());
    into = QList<T>(items->begin(), items->end());
    return {};
  }
};

template <class T>
struct Codec<QMap<QString, T>> {
  static Value Write(const QMap<QString, T>& source) {
    Object members;
    // Keys go out as UTF-8 and are read back with fromStdString.
    for (const auto& [key, item] : source.asKeyValueRange())
      members.emplace(key.toStdString(), ToValue(item));
    return members;
  }
  static Result<> Read(const Value& value, QMap<QString, T>& into) {
    const auto members = FromValue<std::map<std::string, T>>(value);
    if (!members) return Fail(members.error());
    // Entries already in the map are replaced, not merged with those read.
    into.clear();
    for (const auto& [key, item] : *members) into.insert(QString::fromStdString(key), item);
    return {};
  }
};

}  // namespace fenwa::json
