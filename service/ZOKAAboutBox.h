#pragma once
#include "controls/LinkLabel.h"
#include "controls/NativeButton.h"
#include "platform/Picture.h"

#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>

class NativeViewHost;

// The About box's Close button: closes the box.
class ZOKAAboutBoxCloseButton : public NativeButton {
    Q_OBJECT
public:
    using NativeButton::NativeButton;

protected:
    void Event_Action() override;
};

// The About box: the program's icon, name and version, what it does, the maker's website and help desk
// (each opens in the browser), the copyright line and Close.
class ZOKAAboutBox : public QWidget {
    Q_OBJECT
public:
    // The one window: created and shown when none is open.
    static ZOKAAboutBox* instance();
    // The open window, or nullptr; never creates one.
    static ZOKAAboutBox* existing();
    void Show();
    void Close();

    static constexpr int kWidth = 562;
    static constexpr int kHeight = 290;
    QWidget* content() const { return m_content; }

    QLabel* Canvas1 = nullptr;
    QLabel* lAboutAppName = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    LinkLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    LinkLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    NativeViewHost* CocoaControlMBS1 = nullptr;
    QPointer<ZOKAAboutBoxCloseButton> AbouCloseButton;

    void Canvas1_Open();
    void lAboutAppName_Open();
    void Label1_Open();
    bool Label4_MouseDown();
    bool Label6_MouseDown();
    QWidget* CocoaControlMBS1_GetView(NativeViewHost* host);

    // The application icon at width x height with its transparency in the picture's mask; nullptr when
    // the icon cannot be had.
    static std::unique_ptr<Picture> GetIcon(int width, int height);
    // The icon's colours alone, and its coverage alone as a grey mask (black shows, white hides).
    static std::unique_ptr<Picture> GetIconImage(const QIcon& icon, int width, int height);
    static std::unique_ptr<Picture> GetIconMask(const QIcon& icon, int width, int height);
    // The program's own icon file, in the resources folder.
    static QString iconPath();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ZOKAAboutBox();
    void CreateControls();

    QWidget* m_content = nullptr;
    std::unique_ptr<Picture> m_icon;
};
