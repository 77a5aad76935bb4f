#pragma once

#include <optional>

#include <QColor>
#include <QString>

// Pure functions on the HTML fragments of a panel. Each takes time in proportion to its input.
namespace fenwa::desktop::HTML {

// Replaces character references, once.
QString decode(QStringView text);

bool hasTag(QStringView text);

// One line without markup. A text that has no tag keeps its references.
QString plain(const QString& html);

// The web address that a link leads to, or nothing for other schemes and for a relative link without a base.
std::optional<QString> resolve(const QString& target, const QString& base);

// A CSS colour. Eight hexadecimal digits start with the alpha.
std::optional<QColor> color(QStringView value);

// Every run of white space as one space.
QString collapseSpace(QStringView text);
// Without tabs and space separators at the ends; line breaks stay.
QStringView trimSpaces(QStringView text);

}  // namespace fenwa::desktop::HTML
