#pragma once

#include "support/desktop/system_fixture.h"

namespace fenwa::desktop {

// A walk through part of the application that stops for pictures. scripts/screenshots says where they go and
// in which languages and size; without it the scenes run as tests and the pictures are thrown away.
class Scene : public testing::DesktopSystemTest {
 protected:
  explicit Scene(const char* panelType = "standard");

  // Once the core has answered, writes "<name>-<language>-<light or dark>.png" for each language. Afterwards
  // the window is in Simplified Chinese again.
  void Shoot(const QString& name);

 private:
  testing::TempDir scrap_;
};

}  // namespace fenwa::desktop
