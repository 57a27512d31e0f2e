#pragma once

// The resource list of the program's pictures, written by every tool that draws into resources/bitmaps: it
// names every PNG of the folder and of its cursors folder, in name order, so a tool that runs again never
// drops the pictures another one drew.

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

inline bool WriteBitmapResourceList(const QString& folder) {
    QStringList files = QDir(folder).entryList({"*.png"}, QDir::Files, QDir::Name);
    for (const QString& cursor : QDir(folder + "/cursors").entryList({"*.png"}, QDir::Files, QDir::Name))
        files << "cursors/" + cursor;
    std::sort(files.begin(), files.end());
    QFile list(folder + "/bitmaps.qrc");
    if (!list.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(list.fileName()));
        return false;
    }
    QTextStream out(&list);
    out << "<RCC>\n  <qresource prefix=\"/bitmaps\">\n";
    for (const QString& file : files)
        out << "    <file>" << file << "</file>\n";
    out << "  </qresource>\n</RCC>\n";
    return true;
}
