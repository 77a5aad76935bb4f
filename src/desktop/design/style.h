#pragma once

namespace fenwa::desktop {

// Gives the application its font, its palette, the look of its menus, tooltips and scroll bars, and its
// keyboard conventions. Called once, before the first widget is made.
void installDesign();

}  // namespace fenwa::desktop
