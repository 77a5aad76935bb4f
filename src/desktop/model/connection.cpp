/*
 * Drives the connection by sending commands to the core and copying its answers into the shared
 * `state_`. `busy` acts as the lock: the public commands test it first, `runBusy()` and
 * `connectDespiteConflicts()` hold it from `acquire()` to `release()`, and `release()` starts a
 * reconnect that was asked for meanwhile. Other code can run during a `co_await`, so `toggle()`
 * and `applyChoice()` test the state again before they connect.
 */
#include "desktop/model/connection.h"

#include "desktop/client/gui_log.h"

namespace fenwa::desktop {

QString conflictText(const Conflicts& conflicts) {
  QStringList paragraphs;
  if (!conflicts.vpn.isEmpty()) {
    paragraphs
        << "系统设置中的 VPN「%s」已连接。两个 VPN 同时开启会互相抢占网络，可能无法上网，建议先断开它。"_t(
               conflicts.vpn.join("」「"));
  }
  if (!conflicts.tun.isEmpty()) {
    paragraphs
        << "检测到其他虚拟网卡：%s。它可能接管全部流量，导致无法连接或速度异常，建议先在对应软件中关闭。"_t(
               (conflicts.apps.isEmpty() ? conflicts.tun : conflicts.apps).join("、"));
  }
  if (!conflicts.proxy.isEmpty()) {
    paragraphs << "其他程序正在使用系统代理（%s）。连接后由本软件接管，断开后自动还给它。"_t(conflicts.proxy)
               << "如果其他软件开着「系统代理」自动设置，可能会把设置改回去，请在那边关闭。"_t;
  }
  return paragraphs.join("\n\n");
}

Task<> Connection::toggle() {
  if (state_.busy) co_return;
  if (state_.connected()) {
    co_await runBusy(core_.disconnect());
    co_return;
  }
  emit aboutToConnect();
  // A failed check leaves `conflicts` empty, and the connection goes ahead without a question.
  // `busy` is not held during the check, hence the second test of the state below.
  const auto conflicts = co_await attempt(core_.conflicts());
  if (conflicts && conflicts->any()) {
    emit windowNeeded();
    dialogs_.show(to::Confirm{"检测到其他代理软件"_t, [found = *conflicts] { return conflictText(found); },
                              "仍然连接"_t, [this] { return connectDespiteConflicts(); }},
                  Dialogs::kWideWidth);
  } else if (!state_.busy && !state_.connected()) {
    co_await runBusy(sendConnect());
  }
}

Task<> Connection::autoConnect() {
  if (state_.busy || state_.connected() || state_.nodes.value().nodes.isEmpty()) co_return;
  co_await runBusy(sendConnect());
}

Task<> Connection::applyChoice(QString node, QString mode) {
  if (state_.busy) co_return;
  // Compared before `state_.nodes` is replaced, because `mode()` reads from it and would then see
  // the new mode.
  const bool modeStays = state_.mode() == mode;
  NodeList chosen = state_.nodes;
  chosen.selected = node;
  chosen.mode = mode;
  state_.nodes = chosen;

  if (!state_.connected()) {
    const auto saved = co_await attempt(core_.setPrefs(node, mode));
    if (saved) state_.nodes = *saved;
    co_return;
  }
  // With the mode unchanged, the core may switch the node within the running connection. If it
  // answers that it did not, or fails without ending the session, a full connect follows.
  if (modeStays) {
    try {
      const SelectResult result = co_await core_.selectNode(node);
      if (result.switched) co_return;
    } catch (const CoreError& failure) {
      if (session_.endsOn(failure)) co_return;
    }
    // The user may have disconnected while the core was being asked.
    if (state_.busy || !state_.connected()) co_return;
  }
  co_await runBusy(core_.connect(node, mode, state_.tunMode()));
}

Task<> Connection::setTunMode(bool on) {
  if (state_.busy || state_.tunMode() == on) co_return;
  try {
    const NodeList saved = co_await core_.setPrefs(state_.nodes.value().selected, state_.mode(), on);
    state_.nodes = saved;
  } catch (const CoreError& failure) {
    toasts_.show(failure.message);
    co_return;
  }
  GuiLog::write(GuiLog::info, on ? "连接方式改为 TUN 模式" : "连接方式改为系统代理");
  toasts_.show(on ? "已切换到 TUN 模式"_t : "已切换到系统代理"_t);
  co_await reconnectIfConnected();
}

Task<> Connection::reconnectIfConnected() {
  if (state_.busy) {
    reconnectDue_ = true;
  } else if (state_.connected()) {
    co_await runBusy(sendConnect());
  }
}

Task<CoreStatus> Connection::sendConnect() {
  return core_.connect(state_.nodes.value().selected, state_.mode(), state_.tunMode());
}

// The confirmation dialog shows a failure itself.
Task<> Connection::connectDespiteConflicts() {
  acquire();
  try {
    const CoreStatus status = co_await sendConnect();
    state_.status = status;
  } catch (const CoreError&) {
    // Releases before rethrowing; otherwise `busy` would stay set and turn away later commands.
    release();
    throw;
  }
  release();
}

Task<> Connection::runBusy(Task<CoreStatus> command) {
  acquire();
  std::optional<CoreStatus> status;
  try {
    status = co_await command;
  } catch (const CoreError& failure) {
    if (session_.endsOn(failure)) co_return;
    toasts_.show(failure.message);
  }
  // After a failure the core is asked where it stands, so the state does not keep the status from
  // before the command.
  if (!status) status = co_await attempt(core_.status());
  if (status) state_.status = *status;
  release();
}

void Connection::acquire() {
  state_.busy = true;
  // Drops an earlier request, so a remembered reconnect does not start itself again when its own
  // `release()` comes.
  reconnectDue_ = false;
}

// A command that is dropped never gets here; the sign-out that dropped it clears the flag.
void Connection::release() {
  state_.busy = false;
  // `busy` has to be false by now, or `reconnectIfConnected()` would only set the flag again.
  if (reconnectDue_) reconnectIfConnected();
}

}  // namespace fenwa::desktop
