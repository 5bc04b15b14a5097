#pragma once

#include <QDir>
#include <QList>
#include <QString>

// One family of pictures that artgen writes, each into its own folder below resources/.
struct ArtGenerator {
    QString name;   // as given on the command line
    QString folder; // below the resources folder
    bool (*run)(const QDir& folder, QString* error);
};

const QList<ArtGenerator>& Generators();
