#pragma once

#include <functional>

#include <QSettings>
#include <gtest/gtest.h>

#include "desktop/model/app_model.h"
#include "platform/tools.h"
#include "support/desktop/events.h"
#include "support/desktop/fake_core.h"
#include "support/desktop/manual_scheduler.h"
#include "support/environment.h"

namespace fenwa::testing {

// The macOS tools as one function, which is called off the main thread. By default none can be started.
class ScriptedTools final : public platform::Tools {
 public:
  platform::Output Run(const Context& ctx, const platform::Command& command) override {
    return Script(ctx, command);
  }

  std::function<platform::Output(const Context&, const platform::Command&)> Script =
      [](const Context&, const platform::Command&) {
        return platform::Output{.Status = Fail("no such tool")};
      };
};

// A real model in Simplified Chinese, before a fake core and on a manual clock. The core starts out with a
// signed-in user who has a plan and three nodes, and follows connects, disconnects and choices of node.
class ModelTest : public ::testing::Test {
 protected:
  ModelTest();

  // Starts the model and settles. Script the core first.
  void Start();
  void StartSignedOut();
  // The toast, after settling.
  QString Toast();

  TempDir folder;
  FakeCore core;
  ManualScheduler clock;
  ScriptedTools tools;
  QSettings defaults;
  QStringList openedLinks;
  bool browserWorks = true;
  // What the core answers as its status and its node list.
  QJsonObject status;
  QJsonObject nodes;
  desktop::AppModel model;

 private:
  desktop::Environment environment();
  void scriptConnection();
};

}  // namespace fenwa::testing
