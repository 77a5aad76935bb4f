#pragma once

#include <QString>

// The checks that the sign-in, registration and password forms share.
namespace fenwa::desktop {

bool isEmailAddress(const QString& text);
// At least eight characters, counted as a reader would.
bool isLongEnoughPassword(const QString& password);
// Two spellings of one character count as the same.
bool isSamePassword(const QString& password, const QString& again);

}  // namespace fenwa::desktop
