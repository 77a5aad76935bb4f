#pragma once

#include "desktop/design/view.h"
#include "desktop/model/app_model.h"

// How the chain page and its dialogs name rules and nodes.
namespace fenwa::desktop {

// The exit's name, else its address.
QString ruleName(const ChainRule& rule);
// The node's region and protocol; empty for a node that is no longer listed.
Text nodeSub(const AppModel& model, const QString& tag);
// The node's flag and name over `sub`.
View nodeLabel(const AppModel& model, const QString& tag, Text sub);

}  // namespace fenwa::desktop
