#pragma once

#include <QTranslator>

namespace fenwa::desktop {

// Puts the few texts that Qt shows by itself (the application's menu on macOS, the menu of a text field) into
// the interface language, for as long as it lives.
class ToolkitTexts : public QTranslator {
 public:
  ToolkitTexts();

  bool isEmpty() const override { return false; }
  QString translate(const char* context, const char* source, const char* comment, int count) const override;
};

}  // namespace fenwa::desktop
