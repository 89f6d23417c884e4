/*
 * Grabs a key combination on every X root window through xcb and keeps a process-wide list of the
 * hot keys whose grab took, so that find can map a key event's keycode and state back to its
 * HotKey. AddKey turns the key code and modifiers into a keysym and modifier mask, looks up the
 * server's keycode for that keysym, and grabs the combination in each Caps Lock and Num Lock
 * state. The key is recorded and listed only when every grab succeeds. RemoveKey, also run by the
 * destructor, undoes the grabs and drops the key from the list. Without an X11 connection from the
 * Gui application, AddKey does nothing.
 */
#include "platform/HotKey.h"

#include <QGuiApplication>
#include <QList>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <cstdlib>
#include <vector>

namespace {

// Never destroyed: hot keys held in globals are destroyed at exit in no fixed order.
QList<const HotKey*>& registered()
{
    static auto* list = new QList<const HotKey*>();
    return *list;
}

// The modifiers a combination is told apart by; lock keys are left out.
constexpr quint16 kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// Null when there is no Gui application or it does not run on X11, so every caller checks it
// first.
xcb_connection_t* connection()
{
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::vector<xcb_window_t> rootWindows(xcb_connection_t* c)
{
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it))
        roots.push_back(it.data->root);
    return roots;
}

// The modifier bit that Num Lock sets on this server (0 when it has none).
quint16 numLockMask(xcb_connection_t* c, xcb_key_symbols_t* symbols)
{
    xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols, XK_Num_Lock);
    if (!numLock)
        return 0;
    quint16 mask = 0;
    if (auto* reply = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr)) {
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        // Every slot of all eight modifiers is checked against every keycode bound to Num Lock;
        // when several match, the highest modifier wins.
        for (int modifier = 0; modifier < 8; ++modifier)
            for (int k = 0; k < perModifier; ++k)
                for (const xcb_keycode_t* code = numLock; *code != XCB_NO_SYMBOL; ++code)
                    if (map[modifier * perModifier + k] == *code)
                        mask = quint16(1 << modifier);
        std::free(reply);
    }
    std::free(numLock);
    return mask;
}

// The combination with every state of Caps Lock and Num Lock, so that the lock keys do not disable it.
std::vector<quint16> lockVariants(quint16 modifiers, quint16 numLock)
{
    // For example, Control with Num Lock on the second modifier gives the four masks Control,
    // Control+Lock, Control+Num Lock, and Control+Num Lock+Lock.
    std::vector<quint16> variants = {modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK)};
    if (numLock) {
        variants.push_back(modifiers | numLock);
        variants.push_back(modifiers | numLock | XCB_MOD_MASK_LOCK);
    }
    return variants;
}

void ungrab(xcb_connection_t* c, quint8 keycode, quint16 modifiers, quint16 numLock)
{
    for (xcb_window_t root : rootWindows(c))
        for (quint16 variant : lockVariants(modifiers, numLock))
            xcb_ungrab_key(c, keycode, root, variant);
    xcb_flush(c);
}

} // namespace

HotKey::~HotKey()
{
    RemoveKey();
}

// Only the codes listed have a keysym; any other code gives 0, and AddKey then grabs nothing.
quint32 HotKey::keysymForKeyCode(qint32 keyCode)
{
    switch (keyCode) {
    case 122: return XK_F1;
    case 120: return XK_F2;
    case 99: return XK_F3;
    case 118: return XK_F4;
    case 96: return XK_F5;
    case 97: return XK_F6;
    case 98: return XK_F7;
    case 100: return XK_F8;
    case 101: return XK_F9;
    case 109: return XK_F10;
    case 103: return XK_F11;
    case 111: return XK_F12;
    case 105: return XK_F13;
    case 107: return XK_F14;
    case 113: return XK_F15;
    case 106: return XK_F16;
    case 49: return XK_space;
    case 48: return XK_Tab;
    case 126: return XK_Up;
    case 125: return XK_Down;
    case 124: return XK_Right;
    case 123: return XK_Left;
    case 36: return XK_Return;
    case 51: return XK_BackSpace;
    case 0: return XK_a;
    default: return 0;
    }
}

// Other bits are dropped; for example, 0x1100 gives Control plus the fourth modifier.
quint16 HotKey::xModifiersFor(quint32 carbonModifiers)
{
    quint16 mask = 0;
    if (carbonModifiers & 0x100)
        mask |= XCB_MOD_MASK_4;
    if (carbonModifiers & 0x800)
        mask |= XCB_MOD_MASK_1;
    if (carbonModifiers & 0x1000)
        mask |= XCB_MOD_MASK_CONTROL;
    return mask;
}

void HotKey::AddKey(qint32 keyCode, quint32 modifiers, quint32 signature, qint32 identifier)
{
    // A HotKey holds at most one combination, so any earlier grab is released first.
    RemoveKey();
    xcb_connection_t* c = connection();
    const quint32 keysym = keysymForKeyCode(keyCode);
    if (!c || !keysym)
        return;

    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const quint8 keycode = codes ? codes[0] : 0;
    std::free(codes);
    const quint16 numLock = numLockMask(c, symbols);
    xcb_key_symbols_free(symbols);
    if (keycode == 0)
        return;

    const quint16 mask = xModifiersFor(modifiers);
    std::vector<xcb_void_cookie_t> cookies;
    for (xcb_window_t root : rootWindows(c))
        for (quint16 variant : lockVariants(mask, numLock))
            cookies.push_back(xcb_grab_key_checked(c, 0, root, variant, keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
    bool granted = true;
    for (xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    // Another program holds the combination: take none of it, so that its owner keeps it whole.
    if (!granted) {
        // Ungrabs every variant on every root, including the ones that were granted.
        ungrab(c, keycode, mask, numLock);
        return;
    }
    m_keycode = keycode;
    m_modifiers = mask;
    // Kept so that RemoveKey ungrabs the same lock variants even if the Num Lock mapping changes
    // later.
    m_numLock = numLock;
    m_signature = signature;
    m_identifier = identifier;
    registered().append(this);
}

void HotKey::RemoveKey()
{
    // A keycode of 0 means no grab is held, so a second call, or a call after a failed AddKey,
    // does nothing.
    if (!m_keycode)
        return;
    registered().removeAll(this);
    if (xcb_connection_t* c = connection())
        ungrab(c, m_keycode, m_modifiers, m_numLock);
    m_keycode = 0;
    m_modifiers = 0;
}

const HotKey* HotKey::find(quint8 keycode, quint16 state)
{
    for (const HotKey* key : std::as_const(registered()))
        if (key->m_keycode == keycode && (state & kRelevantModifiers) == key->m_modifiers)
            return key;
    return nullptr;
}

quint32 OSTypeFromStringMBS(const char* text)
{
    quint32 code = 0;
    // Packs up to four characters, the first in the highest byte, and stops at a NUL; for example,
    // "ab" gives 0x6162.
    for (int i = 0; i < 4 && text[i]; ++i)
        code = (code << 8) | quint8(text[i]);
    return code;
}
