/*
 * Parses a page's JSON truth file and tallies its grace notes by measure.
 */
#include "tools/classifiers/GraceNoteTruth.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

std::map<int, int> ReadGraceNotesPerMeasure(const std::filesystem::path& truthFile) {
    std::map<int, int> counts;
    QFile file(QString::fromStdString(truthFile.string()));
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue note : document.object().value("notes").toArray()) {
        const QJsonObject object = note.toObject();
        // A missing or non-boolean "grace" counts as false; a grace note without an integer
        // "measure" is tallied under -1.
        if (object.value("grace").toBool())
            ++counts[object.value("measure").toInt(-1)];
    }
    return counts;
}
