#include "core/Lang.h"
#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

QString langText(const char* table, const char* entry, const char* englishDefault)
{
    // Qt's own lookup: context = table, source text = entry name. It hands the source text back
    // unchanged when no installed translator has the key.
    const QString translated = QCoreApplication::translate(table, entry);
    if (translated.isEmpty() || translated == QLatin1String(entry))
        return QString::fromUtf8(englishDefault);
    return translated;
}

void installTranslations()
{
    const QString folder = AppFolders::resourcesFolder();
    if (folder.isEmpty())
        return;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("zoka-restolo"), QStringLiteral("_"),
                         folder + QStringLiteral("/translations")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
