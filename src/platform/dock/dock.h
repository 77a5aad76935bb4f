#pragma once

// The Dock and the menu bar. Only the desktop application links this, because on macOS it needs AppKit.
namespace fenwa::platform {

// Whether the menu-bar item may be wider than it is high and is recoloured by the system. A tray takes only a
// square picture, which it shows as it is.
bool HasMenuBarItems();

// Without its Dock icon the application lives in the menu bar alone. Showing it brings the application
// forward.
void ShowDockIcon(bool shown);

}  // namespace fenwa::platform
