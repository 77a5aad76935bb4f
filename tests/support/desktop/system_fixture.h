#pragma once

#include <QSettings>
#include <gtest/gtest.h>

#include "platform/tools.h"
#include "support/core/core_process.h"
#include "support/desktop/window_driver.h"

namespace fenwa::testing {

// The real main window, in real time, on the real core and the sandbox with its nodes running. As root they
// all live in a network namespace of their own. Links are recorded instead of opened.
class DesktopSystemTest : public ::testing::Test, public WindowDriver {
 protected:
  explicit DesktopSystemTest(const char* panelType = "standard");
  ~DesktopSystemTest() override { DestroyWindow(); }

  // Signs the sandbox's customer in, in system-proxy mode, and waits for the main view with its account and
  // nodes.
  void Start();
  void StartSignedOut();

  // These end the test when it has not happened within a minute.
  void Await(const std::function<bool()>& condition);
  void AwaitText(const QString& part);
  // Until the core has answered everything that was asked of it.
  void AwaitAnswers();

 private:
  static SandboxOptions isolate(const char* panelType);
  desktop::Environment environment();

  TempDir folder_;
  desktop::SystemScheduler scheduler_;
  QSettings defaults_;
  std::unique_ptr<platform::Tools> tools_;

 protected:
  Sandbox sandbox;
  CoreProcess core;
  QStringList openedLinks;
  desktop::AppModel model;
};

}  // namespace fenwa::testing
