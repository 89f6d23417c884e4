#pragma once
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QAccessibleInterface;
class QWidget;

// How long a reader waits for the program: generous, the machine is busy with other builds.
constexpr int kReaderWaitMs = 20000;

// AT-SPI's state numbers.
namespace AtspiState {
constexpr int Checked = 4;
constexpr int Editable = 7;
constexpr int Focusable = 11;
constexpr int Focused = 12;
constexpr int Selected = 23;
constexpr int Showing = 25;
constexpr int ReadOnly = 43;
} // namespace AtspiState

// AT-SPI's relation numbers.
namespace AtspiRelation {
constexpr uint LabelFor = 1;
} // namespace AtspiRelation

struct ReaderEvent {
    QString member;  // StateChanged, PropertyChange, TextChanged, ChildrenChanged, Focus...
    QString kind;    // focused, accessible-name, insert, add, remove...
    QString path;
    int detail1 = 0;
    QVariant data;   // the text, or the path of the object the event names (the child come or gone)
};

// A screen reader on the accessibility bus of at-spi2-core (started by tests/run-tests.sh on the
// test's private session bus), in the program's own process: a second connection to the bus that
// registers for events as a reader does, asks the program's objects what they hold and records what
// the program announces. It listens to this process alone, so programs that run side by side on the
// one bus never hear each other.
class BusReader : public QObject {
    Q_OBJECT
public:
    BusReader();
    ~BusReader() override;

    static QString busAddress();

    // Finds the program on the bus and asks for its events, as a reader does when it starts.
    bool start();
    // Waits until the program sends events (it learns of the reader from the registry).
    bool hearsUs(QWidget* widget);

    static QString path(QAccessibleInterface* node);
    static QString path(QObject* object);

    QDBusMessage call(const QString& at, const QString& interface, const QString& method, const QVariantList& args = {});
    QVariant property(const QString& service, const QString& at, const QString& interface, const QString& name);
    QString service() const { return m_app; }
    QString name(const QString& at);
    QString text(const QString& at);
    int caret(const QString& at);
    QList<int> states(const QString& at);
    QStringList children(const QString& at);
    // Every object under a node, down to the given depth.
    QStringList descendants(const QString& at, int depth);
    QString parent(const QString& at);
    // The objects an object stands in a relation of that kind to.
    QStringList related(const QString& at, uint relation);
    // The window an object says it is in: its parents walked up to the application's child.
    QString windowOf(const QString& at);
    // Every object under a node that says it holds the focus.
    QStringList focused(const QString& at, int depth = 0);
    bool press(const QString& at);
    // Does the action of that name, found among the object's actions as a reader finds it.
    bool act(const QString& at, const QString& action);
    // Every object of every window of the program that says it holds the focus, each once (an open
    // menu is met under its title).
    QStringList focusedEverywhere();

    QList<ReaderEvent> events;
    bool heardAny(const std::function<bool(const ReaderEvent&)>& match) const;
    // Waits until the condition holds, looking again whenever something has happened (an event heard,
    // a reply, a key delivered), never later than a short tick after.
    bool waitFor(const std::function<bool()>& condition);
    // What was heard, for a failure's message.
    QString heardLog();
    // The paths that took the focus after the given one last took it, in order.
    QStringList focusTrailAfter(const QString& from) const;
    QString names(const QStringList& paths);
    // The paths that took the focus, in order.
    QStringList focusTrail() const;
    // Waits until every event the program has sent so far has arrived: they come in the order sent, so
    // once a fresh change of the marker's name is heard, so is all that went before it.
    bool heardAllUntilNow(QWidget* marker);

private Q_SLOTS:
    void heard(const QDBusMessage& message);

private:
    // Answers come while the event loop runs: the program answering is this process.
    QDBusMessage send(const QDBusMessage& message);
    // Registers or deregisters this reader for a kind of event with the registry.
    QDBusMessage registry(const QString& method, const QString& kind);
    QString findProgram();

    QDBusConnection m_bus;
    QString m_app;
    // The wait under way, which an event heard ends.
    class QEventLoop* m_wake = nullptr;
};
