#pragma once

#include "desktop/design/view.h"

namespace fenwa::desktop {

// Where the items of a stack sit across it.
enum class Align {
  standard,  // Centred in a row. In a column: as wide as it, or at its leading edge when of fixed width.
  start,
  center,
  end,
  baseline,  // Rows only: the first lines of the labels share a baseline.
};

struct StackOptions {
  int spacing = Theme::spacing;
  Align align = Align::standard;
};

// Items side by side. Each has its natural width; when room is short the widest texts give way first.
View row(const Views& items);
View row(int spacing, const Views& items);
View row(const StackOptions& options, const Views& items);

// Items from top to bottom.
View column(const Views& items);
View column(int spacing, const Views& items);
View column(const StackOptions& options, const Views& items);

// Makes `items` the content of `widget`, with no space between them: the body of a page's constructor.
void column(QWidget* widget, const Views& items);

// A column with a hairline between the items that are visible: the rows of a card.
View dividedColumn(const Views& items);

// Takes the room that no other item of its stack wants.
View spacer(int minimum = 0);
// A fixed space along its stack.
View gap(int length);

View CardDivider();
View ShopDivider(int top, int bottom);
View verticalDivider();

// `content` on the card surface, with no inset of its own.
View card(View content, double radius = Theme::cardRadius);
// A full-width card with an inset.
View shopCard(View content, int horizontal = 22, int vertical = 20);

}  // namespace fenwa::desktop
