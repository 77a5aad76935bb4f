/*
 * Edits a copy of one exit rule and writes it to the advanced settings on save. The constructor
 * splits the nodes into free ones and ones bound to other rules, and the form's fields then read
 * and write exit_ and picked_. save() trims and checks that copy, shows the first problem in
 * error_, or else sends the change and closes the dialog.
 */
#include "desktop/pages/settings/chain_edit_dialog.h"

#include "desktop/design/design.h"
#include "desktop/pages/settings/chain_texts.h"
#include "desktop/pages/settings/edits.h"
#include "desktop/pages/settings/port.h"

namespace fenwa::desktop {
namespace {

// By node tag, the name of the rule that lists it, leaving out the rule with `id`.
QHash<QString, QString> ownersBeside(const QList<ChainRule>& rules, const QString& id) {
  QHash<QString, QString> owners;
  for (const ChainRule& rule : rules) {
    // The edited rule's own nodes must not count as taken, or they could not be unpicked and
    // picked again.
    if (rule.id == id) continue;
    for (const QString& tag : rule.entries) owners[tag] = ruleName(rule);
  }
  return owners;
}

}  // namespace

ChainEditDialog::ChainEditDialog(AppModel& model, const AdvancedState& state,
                                 const std::optional<ChainRule>& rule)
    : model_(model), isNew_(!rule), original_(rule.value_or(ChainRule())), exit_(original_.exit) {
  const auto owners = ownersBeside(state.settings.chains, original_.id);
  QStringList bound;
  // Both lists keep the order of state.nodes. Bound nodes are shown for information and get no
  // checkbox.
  for (const QString& tag : state.nodes) (owners.contains(tag) ? bound : free_).append(tag);
  QSet<QString> picked(original_.entries.begin(), original_.entries.end());
  // Drops nodes that another rule lists too, so that saving cannot keep a double binding from the
  // old entries.
  picked.removeIf([&](const QString& tag) { return owners.contains(tag); });
  picked_ = picked;

  Views nodes = each(free_, [this](const QString& tag) { return freeRow(tag); });
  nodes.insert(nodes.begin(), nodesHeader());
  if (!bound.isEmpty()) {
    const auto boundRow = [&](const QString& tag) {
      return nodeLabel(model, tag, "已绑定：%s"_t(owners[tag])).opacity(0.55);
    };
    nodes.push_back(formContent(disclosure("已绑定其他规则"_t + "  " + QString::number(bound.size()),
                                           showBound_, column(10, each(bound, boundRow)))
                                    .named("bound")));
  }
  const View form = groupedForm(
      false,
      {exitSection(),
       formSection(
           {}, nodes,
           "已绑定节点需先从原规则移除，停用规则不会解除绑定。连接顺序：设备 → 订阅节点 → 出口代理 → 网站。"_t)});
  const View title =
      column(4, {label(isNew_ ? "添加出口规则"_t : "编辑出口规则"_t, Font::semibold(17)).named("dialogTitle"),
                 paragraph("选中的节点通过同一个出口访问网络"_t, Font::regular(12), Theme::secondary)});
  // The message stands by the buttons: under a long list of nodes it would be out of sight.
  const View buttons =
      row(10, {
                  paragraph(error_, Font::regular(12), Theme::danger).named("error").grow(),
                  button("取消"_t, LookDialogSecondary, [this] { closeDialog(this); }).named("cancel"),
                  button("保存设置"_t, LookDialogPrimary, [this] { save(); })
                      .named("confirm")
                      .defaultButton()
                      .enabled([this] { return !working_; }),
              });
  column(this, {title.padding(24, 22, 24, 8), scrollingUpTo(440, form), buttons.padding(24, 12, 24, 20)});
}

// One accessor for fields of different types: the member pointer selects the field, which is how
// texts and switches share it.
template <class T>
TwoWay<T> ChainEditDialog::exitField(T ExitProxy::* member) {
  return {[this, member] { return exit_.value().*member; },
          [this, member](const T& value) {
            // A QProperty tells its observers of a change on assignment, so the whole struct is
            // copied, changed and put back. Writing to a member in place would leave the dependent
            // fields, such as the password row, as they were.
            ExitProxy changed = exit_;
            changed.*member = value;
            exit_ = changed;
          }};
}

View ChainEditDialog::exitSection() {
  // Turning the switch off hides the name and password but does not erase them, so turning it on
  // again brings them back.
  const auto auth = [this] { return exit_.value().auth; };
  const auto switchRow = [this](const Text& title, bool ExitProxy::* member) {
    return formRow(title, toggleSwitch(title, exitField(member)));
  };
  return formSection(
      "出口代理"_t,
      {
          formField("名称（选填）"_t, "例如 家宽出口"_t, exitField(&ExitProxy::name)).named("name").focused(),
          formRow("类型"_t,
                  Segmented({{"socks5", "SOCKS5"}, {"http", "HTTP"}}, exitField(&ExitProxy::type), 80)),
          formField("地址"_t, "1.2.3.4", exitField(&ExitProxy::host)).named("host"),
          formField("端口"_t, "1080", exitField(&ExitProxy::port)).named("port"),
          switchRow("需要用户名和密码"_t, &ExitProxy::auth).named("auth"),
          formField("用户名"_t, {}, exitField(&ExitProxy::username)).named("username").visible(auth),
          formField("密码"_t, {}, exitField(&ExitProxy::password), true).named("password").visible(auth),
          switchRow("HTTPS 代理（TLS）"_t, &ExitProxy::tls).named("tls").visible([this] {
            return exit_.value().type == "http";
          }),
      });
}

View ChainEditDialog::nodesHeader() {
  // Counts entries() and not picked_, which may hold tags that the subscription no longer has.
  // With 3 free nodes, 2 of them picked and 1 vanished tag, picked_ has 3 members but entries()
  // has 2, so this is not yet all. An empty list never counts as all picked.
  const auto all = [this] { return !free_.isEmpty() && entries().size() == free_.size(); };
  const auto counts = [this] {
    return "已选 %d"_t(picked_.value().size()) + " · " + "%d 个可选"_t(free_.size());
  };
  return formContent(row({
      column(2, {label("订阅节点"_t, Font::medium(13)),
                 label(counts, Font::regular(12), Theme::secondary).named("counts")})
          .grow(),
      button([all] { return all() ? "取消全选"_t : "全选可用"_t; }, LinkButtonStyle,
             [this, all] { picked_ = all() ? QSet<QString>() : QSet<QString>(free_.begin(), free_.end()); })
          .named("all"),
  }));
}

View ChainEditDialog::freeRow(const QString& tag) {
  const auto pick = [this, tag](bool on) {
    // Builds a new set and assigns it, so that the checkboxes and the counter are told.
    picked_ = on ? picked_.value() + QSet{tag} : picked_.value() - QSet{tag};
  };
  return formContent(checkRow(nodeLabel(model_, tag, nodeSub(model_, tag)),
                              {[this, tag] { return picked_.value().contains(tag); }, pick})
                         .named("node-" + tag));
}

// The picked nodes that still exist.
QStringList ChainEditDialog::entries() const {
  // Filters free_ instead of listing the set, which has no order of its own, so the saved entries
  // follow the subscription.
  QStringList tags = free_;
  tags.removeIf([picked = picked_.value()](const QString& tag) { return !picked.contains(tag); });
  return tags;
}

void ChainEditDialog::save() {
  // Keeps the id and the enabled flag, which this dialog does not edit. The clean-up below works
  // on this copy and leaves the typed text in the fields.
  ChainRule rule{original_.id, entries(), exit_, original_.enabled};
  const auto port = parsePort(rule.exit.port);
  rule.exit.name = Format::withoutEdgeSpaces(rule.exit.name);
  rule.exit.host = Format::withoutEdgeSpaces(rule.exit.host);
  // Writes the parsed number back as text. The 0 for an unreadable port is not saved, since the
  // checks below stop there.
  rule.exit.port = QString::number(port.value_or(0));
  // The TLS switch is hidden for SOCKS5 but keeps its value, so a leftover true has to be cleared
  // here.
  rule.exit.tls = rule.exit.tls && rule.exit.type == "http";

  // Runs after the trimming, so a host of spaces counts as empty. One message shows at a time, in
  // the order host, port, nodes.
  if (rule.exit.host.isEmpty()) {
    error_ = "请填写出口代理地址"_t.str();
  } else if (!port) {
    error_ = "端口应为 1–65535"_t.str();
  } else if (rule.entries.isEmpty()) {
    // A call while a request is still running falls through and does nothing.
    error_ = "请至少选择一个节点"_t.str();
  } else if (!working_) {
    // Captures values and not the dialog, so the edit does not depend on the dialog's lifetime.
    const auto edit = [rule, isNew = isNew_](AdvancedSettings& settings) {
      putById(settings.chains, rule);
      // A new rule also turns the master switch on. Changing an old one leaves that switch alone.
      if (isNew) settings.chain_enabled = true;
    };
    // Failures of the request land in the same error_ as the checks above, and closing waits for
    // then().
    model_.request(this, model_.advanced().save(edit)).busy(working_).errorTo(error_).then([this] {
      closeDialog(this);
    });
  }
}

}  // namespace fenwa::desktop
