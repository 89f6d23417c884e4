#pragma once
#include <QString>

// The one place where the program compares displayed texts: whole texts, letter case ignored.
inline bool textEquals(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}
