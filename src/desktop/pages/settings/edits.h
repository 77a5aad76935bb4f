#pragma once

#include <algorithm>

#include <QList>

// Edits of the lists in the advanced settings, whose entries are told apart by their id.
namespace fenwa::desktop {

// In the place of the entry with its id, else at the end.
template <class Entry>
void putById(QList<Entry>& entries, const Entry& entry) {
  const auto found = std::ranges::find(entries, entry.id, &Entry::id);
  if (found == entries.end()) {
    entries.append(entry);
  } else {
    *found = entry;
  }
}

template <class Entry>
void removeById(QList<Entry>& entries, const QString& id) {
  entries.removeIf([&](const Entry& entry) { return entry.id == id; });
}

}  // namespace fenwa::desktop
