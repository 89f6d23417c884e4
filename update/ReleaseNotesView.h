#pragma once
#include <QString>
#include <QTextBrowser>
#include <memory>

#include "update/NotePictures.h"

class QUrl;
class RebuiltNotes;

// The release notes, rebuilt from an allow-list (RebuiltNotes): nothing read but the notes themselves.
// A picture is shown only when the notes carry it in a data: address, within one budget of pixels for
// the whole notes, kept under a name of our own; every name asked of the view is answered with
// nothing. The view hands out only text (a selection, a drag) and shows no tool tip.
class ReleaseNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);
    ~ReleaseNotesView() override;

    // What the pictures of one page of notes may take in all.
    static constexpr qint64 kPictureBudget = NotePictures::kBudget;

    QVariant loadResource(int type, const QUrl& name) override;

    // New notes, HTML or plain text (links resolved against base): the view empties, and the notes go
    // in a part at a time through addNotesPart().
    void startNotes(const QString& notes, bool html, const QUrl& base);
    // The next part of the notes; false once they are all in (or there are none).
    bool addNotesPart();
    // Whether the next part waits for the notes to be parsed: worth asking for a little later.
    bool notesParsing() const;
    // No notes, and none on their way.
    void clearNotes();

protected:
    QMimeData* createMimeDataFromSelection() const override;
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    // Keeps the picture of a data: address under a name of our own, within the budget; the name.
    QString addPicture(const QString& address);

    std::unique_ptr<RebuiltNotes> m_pending;
    qsizetype m_partsIn = 0;
    qint64 m_pictureBudgetLeft = kPictureBudget;
    int m_pictures = 0;
};
