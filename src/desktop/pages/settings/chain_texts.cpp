/*
 * Forms the names, subtitles and labels for rules and nodes from the rule itself and from the
 * model's node metadata, coping with tags for which the model has none.
 */
#include "desktop/pages/settings/chain_texts.h"

#include "desktop/design/design.h"
#include "desktop/i18n/format.h"

namespace fenwa::desktop {

QString ruleName(const ChainRule& rule) {
  return rule.exit.name.isEmpty() ? rule.exit.host + ':' + rule.exit.port : rule.exit.name;
}

Text nodeSub(const AppModel& model, const QString& tag) {
  const auto node = model.nodeMeta(tag);
  if (!node) return {};
  return [node] {
    return (node->region.isEmpty() ? "其他"_t.str() : Format::region(node->region)) + " · " +
           Format::proto(node->type);
  };
}

View nodeLabel(const AppModel& model, const QString& tag, Text sub) {
  // A tag without metadata gets a default NodeMeta for its flag, and still shows its name, which
  // comes from the tag.
  return row(10, {FlagView(model.nodeMeta(tag).value_or(NodeMeta()).region, 20, 14),
                  column(1, {label(Format::displayName(tag), Font::medium(13)),
                             label(std::move(sub), Font::regular(11), Theme::secondary)})
                      .grow()});
}

}  // namespace fenwa::desktop
