// The service center's and the About box's texts: every entry once, plain one-line English by default,
// the service's own spellings, and a translation that has only some of the keys.
#include "service/ServiceLang.h"
#include "service/ZOKAAboutBoxLang.h"

#include <QCoreApplication>
#include <QSet>
#include <QTranslator>
#include <QtTest>

namespace {
// Each Entry pairs an accessor's name as text with a pointer to that accessor and its expected
// English default.
struct Entry {
    const char* name;
    QString (*text)();
    const char* english;
};
// The entries macro applies the given macro to every (name, english) pair. Here each pair becomes
// one Entry initializer, and #name turns the accessor's name into a string literal.
#define RESTOLO_TEST_ENTRY(name, english) Entry{#name, &ServiceLang::name, english},
const Entry kService[] = {RESTOLO_SERVICELANG_ENTRIES(RESTOLO_TEST_ENTRY)};
#undef RESTOLO_TEST_ENTRY
// The macro is defined again after the #undef, so the About box's list expands the same way
// against ZOKAAboutBoxLang.
#define RESTOLO_TEST_ENTRY(name, english) Entry{#name, &ZOKAAboutBoxLang::name, english},
const Entry kAbout[] = {RESTOLO_ABOUTBOXLANG_ENTRIES(RESTOLO_TEST_ENTRY)};
#undef RESTOLO_TEST_ENTRY

// Translates exactly one key, as a partial translation file would.
class OneKeyTranslator : public QTranslator {
public:
    // Only the one context and key pair gets a text. For every other key the empty QString tells
    // Qt there is no translation, so the English source text is used.
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (qstrcmp(context, "ServiceLang") == 0 && qstrcmp(sourceText, "service_sending_bugreport_error") == 0)
            return QStringLiteral("Fehler beim Senden.");
        return QString();
    }
    // A QTranslator with nothing loaded reports itself empty. Overriding this keeps the translator
    // from counting as one without translations.
    bool isEmpty() const override { return false; }
};
} // namespace

class TestServiceLang : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void everyEntryGivesItsEnglishDefault()
    {
        // The counts pin the size of both tables, so adding or dropping an entry fails here until
        // the number is changed too.
        QCOMPARE(int(std::size(kService)), 48);
        QCOMPARE(int(std::size(kAbout)), 5);
        QSet<QString> names;
        for (const Entry& entry : kService) {
            // The set of names catches an accessor listed twice. The name is also the failure
            // message.
            QVERIFY2(!names.contains(entry.name), entry.name);
            names.insert(entry.name);
            const QString text = entry.text();
            // The default must equal the table's English text exactly, read as UTF-8.
            QCOMPARE(text, QString::fromUtf8(entry.english));
            // Each default must be non-empty, have no leading or trailing whitespace and contain
            // no line break.
            QVERIFY2(!text.isEmpty() && text.trimmed() == text && !text.contains(QLatin1Char('\n')), entry.name);
        }
    }

    // Each row pins the exact text as the service spells it, so changing a single letter fails.
    void spellingsAsTheServiceHasThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("feddback item") << ServiceLang::service_list_item_feddback() << "Create a Feedback";
        QTest::newRow("feeback status") << ServiceLang::service_sending_status_feeback() << "Sending Feedback ...";
        QTest::newRow("clasification7") << ServiceLang::service_pop_clasification7() << "Userbility";
        QTest::newRow("clasification2") << ServiceLang::service_pop_clasification2() << "Application freezed";
        QTest::newRow("thank's") << ServiceLang::service_sending_status_bugreport_ok() << "We have received your Bugreport. Thank's.";
        QTest::newRow("leaf") << ServiceLang::service_warning_bugreport()
                              << "Please leaf a detailed Description and write down some Steps. Otherwise we will not be able to find and fix this bug.";
        QTest::newRow("warning feedback") << ServiceLang::service_warning_feedback()
                                          << "Please write a Feedback, so that we know what you think about ZOKA Restolo.";
        QTest::newRow("titel app") << ServiceLang::service_list_titel_app() << "Application Informations";
        QTest::newRow("about close") << ZOKAAboutBoxLang::button_close_titel() << "Close";
        QTest::newRow("about support") << ZOKAAboutBoxLang::label_support_caption() << "Help Desk:";
    }
    void spellingsAsTheServiceHasThem()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void oneTranslatedKeyLeavesItsTwinAlone()
    {
        OneKeyTranslator translator;
        // The translator is installed for this process, and the accessors are called only after
        // that.
        QCoreApplication::installTranslator(&translator);
        QCOMPARE(ServiceLang::service_sending_bugreport_error(), QStringLiteral("Fehler beim Senden."));
        // This key has the same English text as the translated one, yet it stays English.
        // Translations go by key, not by text.
        QCOMPARE(ServiceLang::service_sending_feedback_error(), QStringLiteral("Error while sending, please try it again."));
        // The translator is removed before the last check. Every slot runs in this one process, so
        // leaving it installed would also reach later tests.
        QCoreApplication::removeTranslator(&translator);
        // Nothing is cached: without the translation the English text is back.
        QCOMPARE(ServiceLang::service_sending_bugreport_error(), QStringLiteral("Error while sending, please try it again."));
    }
};

QTEST_MAIN(TestServiceLang)
#include "tst_servicelang.moc"
