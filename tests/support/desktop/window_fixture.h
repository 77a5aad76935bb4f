#pragma once

#include "support/desktop/model_fixture.h"
#include "support/desktop/window_driver.h"

namespace fenwa::testing {

// ModelTest with the real main window on its model.
class WindowTest : public ModelTest, public WindowDriver {
 protected:
  WindowTest() { OpenWindow(model); }
  ~WindowTest() override { DestroyWindow(); }

  // Starts the model and goes there. Script the core first.
  void StartAt(desktop::Page page) {
    Start();
    model.navigate(page);
    Settle();
  }
  void StartAt(const desktop::SubPage& page) {
    Start();
    model.push(page);
    Settle();
  }
};

}  // namespace fenwa::testing
