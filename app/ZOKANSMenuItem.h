#pragma once
#include <QAction>
#include <QString>

class QMenu;

// One entry of the status menu. Its tag says what choosing it does (Event_Action). Titles and tool
// tips are plain text: an "&" is shown, never taken as a shortcut, and markup is shown as typed.
class ZOKANSMenuItem : public QAction {
    Q_OBJECT
public:
    explicit ZOKANSMenuItem(QObject* parent = nullptr);
    // A separator entry (tag 0).
    static ZOKANSMenuItem* CreateSeparator(QObject* parent);

    QString Title() const;
    void setTitle(const QString& title);
    // 64 bits: a template's tag carries its whole quorlin_id, which SQLite keeps as a 64-bit integer.
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    QMenu* submenu() const;
    void setSubmenu(QMenu* submenu);
    // The tool tip as given; what the menu shows is this text, never its markup.
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString& text);

    // Carries out the command of the tag; run when the user chooses the entry.
    virtual void Event_Action();

private:
    qint64 m_tag = 0;
    QString m_toolTip;
};
