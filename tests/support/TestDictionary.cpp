/*
 * Copies the test's en_US Hunspell files into a hunspell folder under the given folder and writes
 * an Enchant ordering file there. It then points ENCHANT_CONFIG_DIR at that folder and sets the
 * default locale.
 */
#include "support/TestDictionary.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QtTest>

bool useTestDictionary(const QString& configFolder)
{
    const QDir config(configFolder);
    if (!config.mkpath(QStringLiteral("hunspell")))
        return false;
    for (const char* file : {"en_US.aff", "en_US.dic"}) {
        // QFINDTESTDATA looks in the test's source and build folders and gives an empty string
        // when none holds the file.
        const QString source = QFINDTESTDATA(QStringLiteral("../spellcheck/") + QLatin1String(file));
        // QFile::copy returns false when the target already exists, so reusing a prepared folder
        // fails here.
        if (source.isEmpty() || !QFile::copy(source, config.filePath(QStringLiteral("hunspell/")) + QLatin1String(file)))
            return false;
    }
    // Hunspell before any other provider, whatever the machine's ordering says.
    QFile ordering(config.filePath(QStringLiteral("enchant.ordering")));
    if (!ordering.open(QIODevice::WriteOnly))
        return false;
    ordering.write("*:hunspell\nen_US:hunspell\nen_GB:hunspell\nen:hunspell\n");
    ordering.close();
    qputenv("ENCHANT_CONFIG_DIR", QFile::encodeName(configFolder));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return true;
}
