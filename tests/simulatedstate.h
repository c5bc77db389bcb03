#pragma once

// Pulls simulated cameras out and puts them back, the way a test of
// `uvcc-helper watch` needs it: the state file's "unplugged" list, replaced
// in one rename as the helper itself writes the file.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cstdio>

// False when the state file could not be read or replaced.
// Replaces one designator list of the state file ("unplugged", "streaming")
// at once, as a program sharing the file would.
inline bool setDesignators(const QString &statePath, const QString &key, const QJsonArray &designators)
{
    QFile file(statePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonObject state = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    state[key] = designators;
    const QString fresh = statePath + QStringLiteral(".new");
    QFile out(fresh);
    if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(state).toJson()) < 0)
        return false;
    out.close();
    return std::rename(qPrintable(fresh), qPrintable(statePath)) == 0;
}

inline bool setUnplugged(const QString &statePath, const QJsonArray &designators)
{
    return setDesignators(statePath, QStringLiteral("unplugged"), designators);
}

inline bool setStreaming(const QString &statePath, const QJsonArray &designators)
{
    return setDesignators(statePath, QStringLiteral("streaming"), designators);
}
