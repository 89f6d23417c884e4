#pragma once
#include <QtGlobal>

// A system-wide key combination, registered as X11 key grabs on the root window. Keys and modifiers
// are given as the Mac's virtual key codes and Carbon modifier masks (cmdKey 0x100 = Super,
// optionKey 0x800 = Alt, controlKey 0x1000 = Control). Only X11 sessions have it: elsewhere
// registering does nothing.
class HotKey {
public:
    HotKey() = default;
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    // Registers the combination in place of any earlier one of this object. Nothing is registered
    // when the key has no X key here or another program holds the combination.
    void AddKey(qint32 keyCode, quint32 modifiers, quint32 signature, qint32 identifier);
    // Removes this object's registration.
    void RemoveKey();
    bool isRegistered() const { return m_keycode != 0; }

    // The X key code and modifier mask of a registered combination (0 when none): for tests.
    quint8 xKeyCode() const { return m_keycode; }
    quint16 xModifiers() const { return m_modifiers; }

    // Which registered hot key a key press on the root window is, if any.
    static const HotKey* find(quint8 keycode, quint16 state);
    quint32 signature() const { return m_signature; }
    qint32 identifier() const { return m_identifier; }

    // The X keysym that stands for a Mac virtual key code (0 for codes without one).
    static quint32 keysymForKeyCode(qint32 keyCode);
    // The X modifier mask for Carbon modifier masks.
    static quint16 xModifiersFor(quint32 carbonModifiers);

private:
    quint8 m_keycode = 0;
    quint16 m_modifiers = 0;
    quint16 m_numLock = 0;
    quint32 m_signature = 0;
    qint32 m_identifier = 0;
};

// The four-character code of a text's first four characters, as hot-key signatures use it.
quint32 OSTypeFromStringMBS(const char* text);
