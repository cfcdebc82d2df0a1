// What screen readers learn about a control: its name and role. The rest
// (state, place, focus) is what the system's own object for the control says.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace txtseal::ui::win32 {

struct AccessibleDescription {
  std::wstring name;
  long role;  // ROLE_SYSTEM_...
  // For a control that acts (the credit link): the action's name and what it does.
  std::wstring defaultActionName;
  std::function<void()> defaultAction;
};

// The answer to the control's WM_GETOBJECT: for its client object, an object
// with the description; 0 for any other object, or where the system's object
// cannot be had, which leaves the question to the control's own handling.
LRESULT answerGetObject(HWND control, WPARAM flags, LPARAM objectId, const AccessibleDescription& description);

}  // namespace txtseal::ui::win32
