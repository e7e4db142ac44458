// What assistive technology is told about the editor's own windows (Microsoft Active
// Accessibility): an accessible object that answers what the window knows (its role, name, value,
// state, place) and leaves the rest (parent, navigation, hit tests, keyboard shortcut) to the
// system's standard object of the same window, so that a screen reader walks the window tree as
// usual. A window hands its object out on WM_GETOBJECT through LresultFromObject.
//
// A client may keep an object longer than its window lives: the window disconnects the facts it
// gave before it goes, and the object then answers that it is gone.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::win32 {

// What a window says of itself; an empty optional leaves the answer to the standard object.
class AccessibleFacts {
public:
    virtual ~AccessibleFacts() = default;
    virtual std::optional<long> role() const { return std::nullopt; }
    // A name of "" is no name at all (the standard object would take the window's text).
    virtual std::optional<std::wstring> name() const { return std::nullopt; }
    virtual std::optional<std::wstring> value() const { return std::nullopt; }
    virtual std::optional<long> state() const { return std::nullopt; }
    // In screen pixels.
    virtual std::optional<RECT> location() const { return std::nullopt; }
};

class AccessibleObject;

// The object of `window` for `objectId` (OBJID_CLIENT, OBJID_CARET), answering from `facts`
// first; `owned` facts live as long as the object does. Reference count 1; nullptr when the
// system cannot make objects.
AccessibleObject* createAccessible(HWND window, LONG objectId, AccessibleFacts* facts,
                                   std::unique_ptr<AccessibleFacts> owned = nullptr);
// The facts given to createAccessible go away: every later call says the object is gone.
void disconnectAccessible(AccessibleObject* object);
void releaseAccessible(AccessibleObject* object);
// The answer to WM_GETOBJECT with this object.
LRESULT accessibleResult(AccessibleObject* object, WPARAM wParam);
// The object id a WM_GETOBJECT asks for (its lParam is a 32-bit id in every width).
inline LONG accessibleObjectId(LPARAM lParam) {
    return static_cast<LONG>(static_cast<DWORD>(lParam));
}

// A control that shows only a picture (a character button) gets `name` as its accessible name,
// and the push button role.
void setAccessibleName(HWND control, std::u16string_view name);

} // namespace quillet::win32
