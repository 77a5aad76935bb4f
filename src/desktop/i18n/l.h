#pragma once

#include <vector>

#include <QString>

#include "desktop/i18n/text.h"

// The interface language and the translation of source texts. Main thread only. Every function that depends
// on the language reads it from a property, so a binding that calls one is evaluated again when it changes.
namespace fenwa::desktop::L {

enum class Lang : quint8 { zhHans, zhHant, en, ja };

struct Choice {
  QString code;
  Text title;  // each language names itself
};

Lang current();

// Takes a code of choices(); any other code follows the system.
void apply(const QString& code);

// The language that serves a system whose first preferred language is `tag` ("zh-Hant-TW", "de-DE").
Lang forSystemLanguage(const QString& tag);

std::vector<Choice> choices();

// Also recognises a template whose values were filled in elsewhere, as in the core's messages. A text that no
// table knows comes back unchanged.
QString translate(const QString& source);

// The translation of a template, filled by position.
QString formatted(const QString& source, const std::vector<TemplateValue>& values);

}  // namespace fenwa::desktop::L
