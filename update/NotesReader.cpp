#include "update/NotesReader.h"

#include <QTimer>

// Interim: answers every read with no notes until the child reader lands.
struct NotesReader::State {
    quint64 generation = 0;
    bool reading = false;
};

NotesReader::NotesReader(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<State>())
{
}

NotesReader::~NotesReader() = default;

void NotesReader::read(const QByteArray&, const QByteArray&, bool)
{
    const quint64 generation = ++d->generation;
    d->reading = true;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != d->generation || !d->reading)
            return;
        d->reading = false;
        Q_EMIT done(ReadNotes{});
    });
}

void NotesReader::cancel()
{
    ++d->generation;
    d->reading = false;
}

bool NotesReader::reading() const
{
    return d->reading;
}
