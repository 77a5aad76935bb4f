#include "desktop/i18n/tables.h"

#include <string_view>

#include <QStringList>

namespace fenwa::embedded {
std::string_view Phrases();
}

namespace fenwa::desktop::Tables {
namespace {

QString unescaped(const QString& cell) {
  if (!cell.contains('\\')) return cell;
  QStringList pieces = cell.split(R"(\\)");
  for (QString& piece : pieces) piece.replace(R"(\n)", "\n").replace(R"(\t)", "\t");
  return pieces.join('\\');
}

Table readColumn(int column) {
  Table table;
  for (const QString& line : QString::fromUtf8(embedded::Phrases()).split('\n', Qt::SkipEmptyParts)) {
    if (line.startsWith('#')) continue;
    const QStringList cells = line.split('\t');
    table.insert(unescaped(cells.first()), unescaped(cells.value(column)));
  }
  return table;
}

}  // namespace

const Table& en() {
  static const Table table = readColumn(1);
  return table;
}

const Table& ja() {
  static const Table table = readColumn(2);
  return table;
}

}  // namespace fenwa::desktop::Tables
