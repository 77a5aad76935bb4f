#import <AppKit/AppKit.h>

#include "platform/dock/dock.h"

namespace fenwa::platform {

bool HasMenuBarItems() { return true; }

void ShowDockIcon(bool shown) {
  [NSApp setActivationPolicy:shown ? NSApplicationActivationPolicyRegular
                                   : NSApplicationActivationPolicyAccessory];
  if (shown) [NSApp activateIgnoringOtherApps:YES];
}

}  // namespace fenwa::platform
