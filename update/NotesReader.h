#pragma once
#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

// What the release notes came to once read: markup of our own (escaped text, the allowed elements,
// http and https links, pictures named "notes-picture:<n>", n counting from 1 into pictures), ready
// for Qt's importer. No name in it comes from the notes.
struct ReadNotes {
    QString markup;
    QList<QImage> pictures;
    // The notes went on past a bound: what is shown is their start.
    bool cut = false;
};

// Reads untrusted release notes in a child process of their own, bounded in processor time and
// memory by the system, so that no parser fault and no input reaches the program itself. One read
// at a time: a new one ends the one under way.
class NotesReader : public QObject {
    Q_OBJECT
public:
    explicit NotesReader(QObject* parent = nullptr);
    ~NotesReader() override;

    // The notes as the server sent them: the body, its Content-Type header (for the charset and
    // whether it is HTML), whether the body was cut short at the download's bound, and the address they
    // came from (their links are resolved against it).
    void read(const QByteArray& body, const QByteArray& contentType, bool cutShort, const QUrl& base = QUrl());
    // Ends a read under way; done() does not come for it.
    void cancel();
    bool reading() const;

Q_SIGNALS:
    // Once per read that was not cancelled: what the notes came to; empty markup when they show nothing
    // (past a bound, the child failed or could not be started).
    void done(const ReadNotes& notes);

private:
    struct State;
    std::unique_ptr<State> d;
};
