// Accessible objects of the editor's windows (see accessible.h).
#include "accessible.h"

#include <commctrl.h>

namespace quillet::win32 {

// Answers accessibility queries about a window by layering two sources: the window's own facts
// come first, and the system's standard object for the same window fills in what the facts leave
// open. A window builds an object with createAccessible, turns it into the WM_GETOBJECT result
// with accessibleResult, and then drops its own reference with releaseAccessible. Clients may
// still hold references after that, so an object deletes itself only when the last one goes, and
// disconnectAccessible cuts it off from facts that are about to disappear. At the end of the file,
// a window subclass uses the same path to give a plain control a fixed name and the push button
// role.
class AccessibleObject final : public IAccessible {
public:
    AccessibleObject(IAccessible* standard, AccessibleFacts* facts, std::unique_ptr<AccessibleFacts> owned)
        : m_standard(standard), m_facts(facts), m_owned(std::move(owned)) {
        // Owned facts answer only when no separate facts pointer was passed. The test reads the
        // member because the parameter has already been moved from.
        if (m_owned && !m_facts)
            m_facts = m_owned.get();
    }
    AccessibleObject(const AccessibleObject&) = delete;
    AccessibleObject& operator=(const AccessibleObject&) = delete;

    // Cuts the link to the facts before their owner destroys them. The standard object and any
    // owned facts stay held until the last Release; m_gone alone makes the queries fail from here
    // on.
    void disconnect() {
        m_facts = nullptr;
        m_gone = true;
    }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, IID_IAccessible)) {
            *out = static_cast<IAccessible*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&m_references)); }
    // The new count is kept in a local because no member may be read after `delete this`.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&m_references);
        if (left == 0)
            delete this;
        return ULONG(left);
    }

    // IDispatch: the interface is used through its table; late binding is not offered.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        // A missing standard object is not the same as a disconnected one: it yields S_FALSE and a
        // null parent, while a disconnected object reports an error.
        return m_gone ? gone() : m_standard ? m_standard->get_accParent(parent) : none(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override {
        if (!count)
            return E_POINTER;
        *count = 0;
        // The object presents itself as a leaf, with zero children, and get_accChild accordingly
        // refuses every child id.
        return m_gone ? gone() : S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
        if (child)
            *child = nullptr;
        return m_gone ? gone() : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
        if (!name)
            return E_POINTER;
        *name = nullptr;
        if (m_gone)
            return gone();
        if (!self(child))
            return E_INVALIDARG;
        // The order matters: the facts are asked first, and an engaged optional ends the search
        // even when its string is empty. Only an empty optional passes the question to the
        // standard object.
        if (auto own = m_facts ? m_facts->name() : std::nullopt)
            return text(*own, name);
        return m_standard ? m_standard->get_accName(child, name) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
        if (!value)
            return E_POINTER;
        *value = nullptr;
        if (m_gone)
            return gone();
        if (!self(child))
            return E_INVALIDARG;
        // This does not go through text(), which would turn an empty string into S_FALSE with no
        // string at all.
        if (auto own = m_facts ? m_facts->value() : std::nullopt) {
            // A value is given even when empty: an empty text box has the value "".
            *value = SysAllocStringLen(own->data(), UINT(own->size()));
            return *value ? S_OK : E_OUTOFMEMORY;
        }
        return m_standard ? m_standard->get_accValue(child, value) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
        return forward(text, [&] { return m_standard->get_accDescription(child, text); });
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
        if (!role)
            return E_POINTER;
        VariantInit(role);
        if (m_gone)
            return gone();
        if (!self(child))
            return E_INVALIDARG;
        // The facts' number is returned as a VT_I4 variant; the standard object fills the same
        // variant when the facts have no role.
        if (auto own = m_facts ? m_facts->role() : std::nullopt) {
            role->vt = VT_I4;
            role->lVal = *own;
            return S_OK;
        }
        return m_standard ? m_standard->get_accRole(child, role) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
        if (!state)
            return E_POINTER;
        VariantInit(state);
        if (m_gone)
            return gone();
        if (!self(child))
            return E_INVALIDARG;
        if (auto own = m_facts ? m_facts->state() : std::nullopt) {
            state->vt = VT_I4;
            state->lVal = *own;
            return S_OK;
        }
        return m_standard ? m_standard->get_accState(child, state) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
        return forward(text, [&] { return m_standard->get_accHelp(child, text); });
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override {
        return forward(file, [&] { return m_standard->get_accHelpTopic(file, child, topic); });
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
        return forward(text, [&] { return m_standard->get_accKeyboardShortcut(child, text); });
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        if (!focus)
            return E_POINTER;
        VariantInit(focus);
        if (m_gone)
            return gone();
        return m_standard ? m_standard->get_accFocus(focus) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        if (!selection)
            return E_POINTER;
        VariantInit(selection);
        // No selection is ever reported: the variant stays VT_EMPTY and the standard object is not
        // asked.
        return m_gone ? gone() : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* text) override {
        return forward(text, [&] { return m_standard->get_accDefaultAction(child, text); });
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override {
        if (m_gone)
            return gone();
        return m_standard ? m_standard->accSelect(flags, child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* x, long* y, long* width, long* height, VARIANT child) override {
        if (!x || !y || !width || !height)
            return E_POINTER;
        *x = *y = *width = *height = 0;
        if (m_gone)
            return gone();
        if (!self(child))
            return E_INVALIDARG;
        // The facts give edges, but the interface wants a corner and a size: left 10, right 110,
        // top 20, bottom 50 becomes x 10, y 20, width 100, height 30.
        if (auto own = m_facts ? m_facts->location() : std::nullopt) {
            *x = own->left;
            *y = own->top;
            *width = own->right - own->left;
            *height = own->bottom - own->top;
            return S_OK;
        }
        return m_standard ? m_standard->accLocation(x, y, width, height, child) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (!end)
            return E_POINTER;
        VariantInit(end);
        if (m_gone)
            return gone();
        return m_standard ? m_standard->accNavigate(direction, start, end) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override {
        if (!child)
            return E_POINTER;
        VariantInit(child);
        if (m_gone)
            return gone();
        return m_standard ? m_standard->accHitTest(x, y, child) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
        if (m_gone)
            return gone();
        return m_standard ? m_standard->accDoDefaultAction(child) : E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // Private, so that Release is the only way to destroy the object; it cannot live on the stack
    // or be deleted from outside.
    ~AccessibleObject() {
        if (m_standard)
            m_standard->Release();
    }
    // Queries answered from the facts accept only CHILDID_SELF in a VT_I4 variant, since the
    // object has no child elements.
    static bool self(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }
    static HRESULT gone() { return RPC_E_DISCONNECTED; }
    template <class T> static HRESULT none(T** out) {
        if (out)
            *out = nullptr;
        return S_FALSE;
    }
    // An empty string becomes S_FALSE with the output left null, so callers must have nulled `out`
    // first, as get_accName does.
    static HRESULT text(const std::wstring& value, BSTR* out) {
        if (value.empty())
            return S_FALSE;
        *out = SysAllocStringLen(value.data(), UINT(value.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    // Shared guard for string queries that the facts never answer. The lambdas dereference
    // m_standard unchecked, so they may run only after the null test here; they capture by
    // reference and are called before this returns.
    template <class Call> HRESULT forward(BSTR* out, Call&& call) {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (m_gone)
            return gone();
        return m_standard ? call() : S_FALSE;
    }

    // Starts at 1 for the creator, who must balance it with releaseAccessible.
    LONG m_references = 1;
    // Holds one reference, released in the destructor; null when the system could not supply a
    // standard object.
    IAccessible* m_standard;
    // Borrowed from the window, or pointing into m_owned; null after disconnect().
    AccessibleFacts* m_facts;
    std::unique_ptr<AccessibleFacts> m_owned;
    bool m_gone = false;
};

AccessibleObject* createAccessible(HWND window, LONG objectId, AccessibleFacts* facts,
                                   std::unique_ptr<AccessibleFacts> owned) {
    IAccessible* standard = nullptr;
    // Failure here is not fatal: the object is still made and answers from its facts alone.
    if (FAILED(CreateStdAccessibleObject(window, objectId, IID_IAccessible, reinterpret_cast<void**>(&standard))))
        standard = nullptr;
    return new AccessibleObject(standard, facts, std::move(owned));
}

void disconnectAccessible(AccessibleObject* object) {
    if (object)
        object->disconnect();
}

void releaseAccessible(AccessibleObject* object) {
    if (object)
        object->Release();
}

// LresultFromObject takes whatever reference it needs for the client, so the caller keeps its own
// and still has to release it. A null object gives 0, the reply for no object.
LRESULT accessibleResult(AccessibleObject* object, WPARAM wParam) {
    return object ? LresultFromObject(IID_IAccessible, wParam, static_cast<IAccessible*>(object)) : 0;
}

namespace {

// Together with the procedure's address this identifies the subclass, so setting and removing it
// must use the same value.
constexpr UINT_PTR kNamedControl = 0x51A1;

// Supplies only role and name; value, state and location fall through to the standard object.
class NamedControl final : public AccessibleFacts {
public:
    explicit NamedControl(std::wstring name) : m_name(std::move(name)) {}
    std::optional<long> role() const override { return ROLE_SYSTEM_PUSHBUTTON; }
    std::optional<std::wstring> name() const override { return m_name; }

private:
    std::wstring m_name;
};

// Subclass procedure whose `data` is a heap string owned by the subclass. It answers requests for
// the client object and passes everything else on.
LRESULT CALLBACK namedControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* name = reinterpret_cast<std::wstring*>(data);
    if (message == WM_GETOBJECT && accessibleObjectId(lParam) == OBJID_CLIENT) {
        AccessibleObject* object = nullptr;
        // Allocation can throw, and an exception must not leave a window procedure; on failure the
        // request is answered with 0.
        try {
            // The facts get a copy of the name and belong to the object, so a client that keeps
            // the object does not depend on the string freed at WM_NCDESTROY.
            object = createAccessible(hwnd, OBJID_CLIENT, nullptr, std::make_unique<NamedControl>(*name));
        } catch (...) {
            object = nullptr;
        }
        const LRESULT result = accessibleResult(object, wParam);
        // Drops the creation reference, after the result has been made; a client's references keep
        // the object alive.
        releaseAccessible(object);
        return result;
    }
    // WM_NCDESTROY is the last message a window receives, so the string is freed here. The
    // subclass is removed first so that nothing can reach the freed pointer, and the message still
    // travels on to the original procedure.
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(hwnd, namedControlProc, kNamedControl);
        delete name;
    }
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace

void setAccessibleName(HWND control, std::u16string_view name) {
    // wchar_t is 16 bits wide on Windows, so the UTF-16 units are copied unchanged. The length is
    // passed because a view need not end in a null.
    auto* kept = new std::wstring(reinterpret_cast<const wchar_t*>(name.data()), name.size());
    // On success the subclass owns the string until WM_NCDESTROY; on failure no one else would
    // free it.
    if (!SetWindowSubclass(control, namedControlProc, kNamedControl, reinterpret_cast<DWORD_PTR>(kept)))
        delete kept;
}

} // namespace quillet::win32
