#include "platform/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cstdlib>

namespace platform {

namespace {
constexpr const char* KeyRoot = "Software/KVN/Tarvenoli Professional/CurrentVersion";

QString groupOf(std::string_view key)
{
    return QString::fromLatin1(KeyRoot) + '/' + QString::fromLatin1(key.data(), qsizetype(key.size()));
}

QString valueNameOf(std::string_view name)
{
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
}  // namespace

std::string settingsFilePath()
{
    if (const char* file = std::getenv("TARVENOLI_SETTINGS"); file && *file)
        return file;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + "/.config";
    return (folder + "/KVN/Tarvenoli Professional.ini").toStdString();
}

bool settingsKeyExists(std::string_view key)
{
    QSettings settings(QString::fromStdString(settingsFilePath()), QSettings::IniFormat);
    settings.beginGroup(groupOf(key));
    return !settings.childKeys().isEmpty();
}

std::optional<std::string> readSetting(std::string_view key, std::string_view valueName)
{
    QSettings settings(QString::fromStdString(settingsFilePath()), QSettings::IniFormat);
    settings.beginGroup(groupOf(key));
    QVariant value = settings.value(valueNameOf(valueName));
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toLatin1().toStdString();
}

bool writeSetting(std::string_view key, std::string_view valueName, std::string_view text)
{
    QString file = QString::fromStdString(settingsFilePath());
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(groupOf(key));
    settings.setValue(valueNameOf(valueName), QString::fromLatin1(text.data(), qsizetype(text.size())));
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace platform
