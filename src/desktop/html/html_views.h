#pragma once

#include "desktop/design/text_block.h"
#include "desktop/design/view.h"

namespace fenwa::desktop {

struct HTMLLook {
  double size = 13;
  Color color = Theme::text;
  double lineHeight = 0;  // A multiple of the size; 0 for the font's own.
  double gap = 0;         // Below paragraphs, lists and headings.
  bool selectable = false;
};

struct HTMLLinks {
  Text website = {};  // What relative links are relative to.
  std::function<void(const QString&)> open = {};
};

// A panel's document, drawn by ordinary views: nothing in it is loaded or run. It follows `html` and the
// website.
View HTMLBlockView(Text html, const HTMLLook& look, const HTMLLinks& links);

// A short fragment as one label, whose links do nothing.
View HTMLInlineText(Text html, const Font& font, const Color& color, const TextOptions& options = {});

}  // namespace fenwa::desktop
