#pragma once

#include <QHash>
#include <QString>

// The translations of phrases.tsv, by source text. Read once, on first use.
namespace fenwa::desktop::Tables {

using Table = QHash<QString, QString>;

const Table& en();
const Table& ja();

}  // namespace fenwa::desktop::Tables
