#pragma once

#include <optional>

#include <QList>
#include <QProperty>

#include "desktop/model/destinations.h"

namespace fenwa::desktop {

// The sidebar's page and the stack of sub-pages that covers it.
class Navigation {
 public:
  // Two pushes of the same sub-page are two entries.
  struct Entry {
    quint64 id = 0;
    SubPage page;

    bool operator==(const Entry& other) const { return id == other.id; }
  };

  Page page() const { return page_; }
  const QList<Entry>& stack() const { return stack_.value(); }
  std::optional<Entry> top() const;

  // Also closes every sub-page.
  void navigate(Page page);
  void push(SubPage page);
  // In place of the top entry, when there is one.
  void replace(SubPage page);
  void back();

 private:
  QProperty<Page> page_{Page::connect};
  QProperty<QList<Entry>> stack_;
  quint64 lastId_ = 0;
};

}  // namespace fenwa::desktop
