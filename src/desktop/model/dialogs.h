#pragma once

#include <optional>

#include <QProperty>

#include "desktop/model/destinations.h"

namespace fenwa::desktop {

struct Dialog {
  quint64 id = 0;
  DialogContent content;
  int width = 0;
  bool locked = false;  // The user cannot dismiss it, and no other dialog replaces it.

  bool operator==(const Dialog& other) const { return id == other.id; }
};

// The one open dialog. It is closed by its id, so a late answer to an earlier dialog cannot close this one.
class Dialogs {
 public:
  static constexpr int kStandardWidth = 420;
  static constexpr int kWideWidth = 460;

  const std::optional<Dialog>& current() const { return current_.value(); }

  // Replaces the open dialog; does nothing while that is locked.
  void show(DialogContent content, int width = kStandardWidth, bool locked = false) {
    if (!current() || !current()->locked) current_ = Dialog{++lastId_, std::move(content), width, locked};
  }

  void close(quint64 id) {
    if (current() && current()->id == id) clear();
  }

  void clear() { current_ = std::nullopt; }

 private:
  QProperty<std::optional<Dialog>> current_;
  quint64 lastId_ = 0;
};

}  // namespace fenwa::desktop
