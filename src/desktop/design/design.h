#pragma once

// The whole vocabulary of a page.

#include "desktop/design/adaptive.h"
#include "desktop/design/button.h"
#include "desktop/design/canvas.h"
#include "desktop/design/choices.h"
#include "desktop/design/dialog_kit.h"
#include "desktop/design/dynamic.h"
#include "desktop/design/fields.h"
#include "desktop/design/host.h"
#include "desktop/design/indicators.h"
#include "desktop/design/label.h"
#include "desktop/design/page.h"
#include "desktop/design/pictures.h"
#include "desktop/design/pressable.h"
#include "desktop/design/rows.h"
#include "desktop/design/scroll.h"
#include "desktop/design/stack.h"
#include "desktop/design/symbol.h"
#include "desktop/design/toggles.h"
#include "desktop/i18n/l.h"
