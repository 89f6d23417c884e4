/*
 * Checks the text table. kEntries is built from the same entry-list macro that declares each text
 * function, pairing every function with its English default. The tests walk that table to check
 * the count, unique names, the English defaults and the absence of trailing spaces. They also
 * compare a few texts with leading spaces or apostrophes exactly, check that groups of choice
 * texts stay distinct when case-folded, and install a translator for one key to show that only
 * that key changes.
 */
#include "core/AppLang.h"

#include <QtTest>
#include <QTranslator>

namespace {
// One text: its function name as a string, the function itself, and the English text it gives
// without a translation.
struct Entry {
    const char* name;
    QString (*text)();
    const char* english;
};
// Each entry expands to an Entry whose name is the stringised function name, so the name and the
// function come from one token.
#define RESTOLO_TEST_ENTRY(name, english) Entry{#name, &AppLang::name, english},
const Entry kEntries[] = {RESTOLO_APPLANG_ENTRIES(RESTOLO_TEST_ENTRY)};
#undef RESTOLO_TEST_ENTRY

// Translates exactly one key, as a partial translation file would.
class OneKeyTranslator : public QTranslator {
public:
    // Returns an empty string for every other key, which leaves those keys to fall back to
    // English.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "AppLang") == 0 && qstrcmp(sourceText, "menu_item_shutdown") == 0)
            return QStringLiteral("Ausschalten");
        return QString();
    }
    bool isEmpty() const override { return false; }
};
} // namespace

class AppLangTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyEntryGivesItsEnglishDefault()
    {
        // 77 entries, two for the desktop (the close button's name and the note on Wayland hot keys) and
        // four that say a power action did not happen.
        QCOMPARE(int(std::size(kEntries)), 83);
        QSet<QString> names;
        for (const Entry& entry : kEntries) {
            // A repeated name fails the test, and the name is printed.
            QVERIFY2(!names.contains(entry.name), entry.name);
            names.insert(entry.name);
            QCOMPARE(entry.text(), QString::fromUtf8(entry.english));
            // No text may end in a space; the name of the offending entry is printed.
            QVERIFY2(!entry.text().endsWith(QLatin1Char(' ')), entry.name);
        }
    }

    void textsWithUnusualCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The leading spaces are part of these texts and must come through exactly.
        QTest::newRow("button enable") << AppLang::app_button_enable() << "  Start Restolo";
        QTest::newRow("button disable") << AppLang::app_button_disable() << "  Stop Restolo";
        QTest::newRow("question") << AppLang::update_message_description()
                                  << "If you don't want to check for updates, hit the button -Don't check.";
        QTest::newRow("titel") << AppLang::pref_window_titel() << "ZOKA Restolo - Settings";
    }
    void textsWithUnusualCharacters()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    // Texts that callers compare to tell choices apart must differ even with letter case ignored.
    void comparedGroupsAreDistinct_data()
    {
        QTest::addColumn<QStringList>("group");
        QTest::newRow("start/stop") << QStringList{AppLang::app_enable_text(), AppLang::app_disable_text()};
        QTest::newRow("hot keys") << QStringList{AppLang::pref_pop_key_space(), AppLang::pref_pop_key_tab(),
                                                 AppLang::pref_pop_key_up(), AppLang::pref_pop_key_down(),
                                                 AppLang::pref_pop_key_right(), AppLang::pref_pop_key_left(),
                                                 AppLang::pref_pop_key_enter(), AppLang::pref_pop_key_backspace()};
        QTest::newRow("notification") << QStringList{AppLang::pref_pop_not_none(), AppLang::pref_pop_not_not(),
                                                     AppLang::pref_pop_not_notandsound()};
        QTest::newRow("toolbar") << QStringList{AppLang::toolbar_generel(), AppLang::toolbar_templates(),
                                                AppLang::toolbar_updates()};
        QTest::newRow("intervals") << QStringList{AppLang::pref_pop_check_daily(), AppLang::pref_pop_check_weekly(),
                                                  AppLang::pref_pop_check_monthly()};
    }
    // Case-folds every text, then removes duplicates. If two texts differ only in case, such as
    // "Daily" and "daily", the folded list shrinks and the sizes no longer match.
    void comparedGroupsAreDistinct()
    {
        QFETCH(QStringList, group);
        QStringList folded;
        for (const QString& text : group)
            folded << text.toCaseFolded();
        folded.removeDuplicates();
        QCOMPARE(folded.size(), group.size());
    }

    void aTranslationChangesOnlyItsOwnKey()
    {
        // The translator lives on this stack frame, so it is removed before the test returns.
        OneKeyTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        QCOMPARE(AppLang::menu_item_shutdown(), QStringLiteral("Ausschalten"));
        // Same English text, different keys: untouched.
        QCOMPARE(AppLang::app_text_shutdown(), QStringLiteral("Shutdown"));
        QCOMPARE(AppLang::pref_pop_type_shutdown(), QStringLiteral("Shutdown"));
        int changed = 0;
        // Counts every entry that differs from its English default; only the translated key may
        // differ.
        for (const Entry& entry : kEntries)
            changed += entry.text() != QString::fromUtf8(entry.english);
        QCOMPARE(changed, 1);
        QCoreApplication::removeTranslator(&translator);
        // Once the translator is removed, the key is back to its English text.
        QCOMPARE(AppLang::menu_item_shutdown(), QStringLiteral("Shutdown"));
    }
};

QTEST_GUILESS_MAIN(AppLangTest)
#include "tst_applang.moc"
