/*
 * Checks the form of addresses and passwords on the text alone.
 */
#include "desktop/pages/credentials.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace fenwa::desktop {

bool isEmailAddress(const QString& text) {
  // `\z` matches only at the very end, whereas `$` would also accept a trailing line break.
  static const QRegularExpression kPattern(R"(\A[^@\s]+@[^@\s]+\.[^@\s]+\z)",
                                           QRegularExpression::UseUnicodePropertiesOption);
  return kPattern.match(text).hasMatch();
}

bool isLongEnoughPassword(const QString& password) {
  // Counting graphemes makes an emoji of several UTF-16 units count once.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, password);
  int count = 0;
  while (characters.toNextBoundary() > 0) ++count;
  return count >= 8;
}

bool isSamePassword(const QString& password, const QString& again) {
  return password.normalized(QString::NormalizationForm_C) == again.normalized(QString::NormalizationForm_C);
}

}  // namespace fenwa::desktop
