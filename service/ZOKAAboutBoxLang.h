#pragma once
#include <QString>

// The About box's texts: the current translation of "ZOKAAboutBoxLang.<entry>" or the English default.
#define RESTOLO_ABOUTBOXLANG_ENTRIES(X) \
    X(button_close_titel, "Close") \
    X(label_description_text, "ZOKA Restolo is a smart Tool which can shutdown, restart, sleep or logout your computer at a given time (e.g. in 1 hour).") \
    X(label_website_caption, "Website:") \
    X(label_support_caption, "Help Desk:") \
    X(label_copyright_text, "Copyright \u00a9 ZOKA Software")

namespace ZOKAAboutBoxLang {
#define RESTOLO_DECLARE_TEXT(name, english) QString name();
RESTOLO_ABOUTBOXLANG_ENTRIES(RESTOLO_DECLARE_TEXT)
#undef RESTOLO_DECLARE_TEXT
} // namespace ZOKAAboutBoxLang
