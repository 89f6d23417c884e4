#pragma once
#include <QString>
#include <QTextBrowser>
#include <memory>

#include "update/NotePictures.h"
#include "update/NotesReader.h"

class QTextDocument;
class QUrl;

// The release notes as NotesReader read them: their document is built by Qt's importer on a thread of
// its own, with the pictures kept under names of our own, and the view takes it whole and lays it out
// a step at a time. Every name asked of the view is answered with nothing; the view hands out only
// text (a selection, a drag) and shows no tool tip.
class ReleaseNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);
    ~ReleaseNotesView() override;

    // What the pictures of one page of notes may take in all.
    static constexpr qint64 kPictureBudget = NotePictures::kBudget;
    // Longer notes show their start first, this much markup cut between elements, while the whole is
    // built (a list of thousands of items takes Qt's importer seconds). It is also all that is built
    // on the window's thread when no thread can be started, one short step: a screenful and more.
    static constexpr qsizetype kFirstPart = 8 * 1024;

    QVariant loadResource(int type, const QUrl& name) override;

    // New notes: the view empties, and shows them once their document is built. Notes still being
    // built are dropped.
    void showNotes(const ReadNotes& notes);
    // Whether notes are on their way to the view.
    bool building() const;
    // No notes, and none on their way.
    void clearNotes();
    // The line, ours, that notes shown only in part end with.
    void setCutNotice(const QString& notice);

    // Builds under way in the whole program, the dropped ones too, until their thread is done.
    static int buildsRunning();

Q_SIGNALS:
    // The view has taken the whole document of the notes last given.
    void notesShown();

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Builder;
    // A thread's loop: builds the notes queued last, until none are.
    static void runBuilds(const std::shared_ptr<Builder>& builder);
    // Takes the document built for this generation of notes (their start, or the whole), or drops it
    // when newer ones came since.
    void take(QTextDocument* built, quint64 generation, bool whole);

    std::shared_ptr<Builder> m_builder;
    QString m_cutNotice;
    quint64 m_generation = 0;
    bool m_building = false;
};
