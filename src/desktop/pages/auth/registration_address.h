#pragma once

#include <QStringList>

namespace fenwa::desktop {

// The address that a registration uses. Where the panel accepts only some domains, the user types the part
// before the "@" and chooses the rest, though a whole address with an accepted domain works too.
struct RegistrationAddress {
  QString typed;
  QStringList suffixes;  // each with its "@"; empty when any address is accepted
  QString chosenSuffix;

  // The panel's list, each entry with exactly one leading "@".
  static QStringList suffixesOf(const QStringList& listed);

  // The entry of `suffixes` that the typed text ends in; empty when there is none.
  QString typedSuffix() const;
  QString address() const;
  // Empty when the address can be sent.
  QString problem() const;

 private:
  QString prefix() const;
  QString typedDomain() const;
};

}  // namespace fenwa::desktop
