#pragma once
#include <QString>
#include <QTextBrowser>

#include "update/NotePictures.h"

class QUrl;

// The release notes as rich text: no scripts, and nothing read but the notes themselves. A picture is
// shown only when the notes carry it in a data: address, within one budget of pixels for the whole
// notes; every other name (a path, relative or absolute, file:, qrc:, http:, a style sheet) is answered
// with nothing. The view's document and its picture handler are its own, so that neither Qt's document
// nor Qt's picture handler falls back to opening the name as a file.
class ReleaseNotesView : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReleaseNotesView(QWidget* parent = nullptr);

    // What the pictures of one page of notes may take in all.
    static constexpr qint64 kPictureBudget = NotePictures::kBudget;

    QVariant loadResource(int type, const QUrl& name) override;

    // The notes without what the view cannot show: control characters (tab and the line ends aside),
    // and in HTML also the character references that name one. References 128 to 159 stay, as the
    // view shows them as Windows-1252 characters (&#146; as a right quote), save the five that
    // Windows-1252 leaves undefined. What is left names nothing that would be dropped again.
    static QString withoutUnshowable(QString text, bool html);
};
