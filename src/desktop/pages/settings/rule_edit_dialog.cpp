/*
 * Edits one custom rule in fields bound to properties and stores it as an edit of the advanced
 * settings. A given rule keeps its id and a new one gets a fresh id, so save() can use putById()
 * for both: it replaces the first and appends the second. Saving and deleting meet in send(),
 * which runs one request at a time, shows a failure in the dialog and closes it on success.
 */
#include "desktop/pages/settings/rule_edit_dialog.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"
#include "desktop/pages/settings/edits.h"

namespace fenwa::desktop {
namespace {

QString exampleFor(const QString& type) {
  return type == "DOMAIN" ? "www.example.com" : type == "IP-CIDR" ? "192.168.1.0/24" : "example.com";
}

}  // namespace

RuleEditDialog::RuleEditDialog(AppModel& model, const std::optional<CustomRule>& rule) : model_(model) {
  // The new id is drawn here and not in save(), so that trying again after a failure puts the same
  // rule and not a second one.
  const CustomRule start = rule.value_or(CustomRule{newRecordId(), "DOMAIN-SUFFIX", {}, "direct"});
  id_ = start.id;
  type_ = start.type;
  value_ = start.value;
  target_ = start.target;

  const Options types{
      {"DOMAIN-SUFFIX", "域名后缀（含子域名）"_t}, {"DOMAIN", "完整域名"_t}, {"IP-CIDR", "IP / 网段"_t}};
  const Options targets{{"direct", "直连"_t}, {"proxy", "代理"_t}, {"block", "拒绝访问"_t}};
  const auto remove = [this] {
    // The edit carries its own copy of the id and does not need the dialog when it runs.
    send([id = id_](AdvancedSettings& settings) { removeById(settings.custom_rules, id); });
  };
  const auto idle = [this] { return !working_; };
  const View form =
      groupedForm(false, {formSection({}, {
                                              formRow("匹配方式"_t, menuPicker(types, type_).named("type")),
                                              formField(
                                                  "内容"_t, [this] { return exampleFor(type_); }, value_)
                                                  .named("value")
                                                  .focused(),
                                              formRow("动作"_t, Segmented(targets, target_, 78)),
                                          })});
  const View buttons =
      row(10, {
                  rule ? button("删除规则"_t, GhostButtonStyle.color(Theme::danger), remove)
                             .named("delete")
                             .enabled(idle)
                       : View(),
                  spacer(),
                  button("取消"_t, LookDialogSecondary, [this] { closeDialog(this); }).named("cancel"),
                  button("保存"_t, LookDialogPrimary, [this] { save(); })
                      .named("confirm")
                      .defaultButton()
                      .enabled(idle),
              });
  column(this,
         {label(rule ? "编辑规则"_t : "添加规则"_t, Font::semibold(17))
              .named("dialogTitle")
              .padding(24, 22, 24, 0),
          form, errorText(error_).named("error").padding(24, 0, 24, 14), buttons.padding(24, 0, 24, 20)});
}

void RuleEditDialog::save() {
  // The edges are trimmed before the test, so a value of nothing but spaces counts as empty.
  const CustomRule rule{id_, type_, Format::withoutEdgeSpaces(value_), target_};
  if (rule.value.isEmpty()) {
    error_ = "规则内容不能为空"_t.str();
  } else {
    send([rule](AdvancedSettings& settings) { putById(settings.custom_rules, rule); });
  }
}

void RuleEditDialog::send(AdvancedStore::Edit edit) {
  // The buttons are disabled by the same flag; this check holds for whatever other way leads here,
  // and drops a second edit while one is running.
  if (working_) return;
  // The reload captures the model and not the dialog, so it does not depend on the dialog still
  // being open. Closing is left to the last step, which does need it.
  model_.request(this, model_.advanced().save(std::move(edit)))
      .busy(working_)
      .errorTo(error_)
      .commit([&model = model_] { model.advanced().load(true); })
      .then([this] { closeDialog(this); });
}

}  // namespace fenwa::desktop
