#pragma once

#include <stdexcept>

#include <gtest/gtest.h>

#include "desktop/client/core_client.h"
#include "desktop/client/gui_log.h"
#include "desktop/i18n/l.h"
#include "support/desktop/events.h"
#include "support/desktop/fake_core.h"
#include "support/environment.h"

namespace fenwa::desktop {

// A client whose first socket is absent and whose second is a fake core.
class ClientTest : public ::testing::Test {
 protected:
  ClientTest() {
    GuiLog::open(path("gui.log"));
    L::apply("zh");
  }

  QString path(const std::string& name) const { return (folder / name).c_str(); }

  template <class T>
  static T answerOf(Task<T> call) {
    if (!testing::SettleUntil([&] { return call.isReady(); }))
      throw std::runtime_error("the call never ended");
    return call.operator co_await().await_resume();
  }

  // "kind|message".
  template <class T>
  static QString failureOf(Task<T> call) {
    try {
      answerOf(std::move(call));
    } catch (const CoreError& failure) {
      return failure.kind + '|' + failure.message;
    }
    return "(no failure)";
  }

  static QString lastLogLine() { return GuiLog::tail(1).section("] ", 1); }

  testing::TempDir folder;
  testing::FakeCore core{path("user.sock")};
  CoreClient client{{path("service.sock"), core.SocketPath()}};
};

}  // namespace fenwa::desktop
