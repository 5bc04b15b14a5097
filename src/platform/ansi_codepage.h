#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the 8-bit code page that Windows uses for "ANSI" text in western locales.
// Characters it cannot hold become '?', as the Windows conversion does by default.
QByteArray ToAnsi(const QString& text);
QString FromAnsi(const QByteArray& bytes);
