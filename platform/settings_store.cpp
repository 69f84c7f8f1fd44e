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

// Values are bytes: paths in the system's UTF-8, or kit names that may hold a work file's
// Latin-1. UTF-8 is stored as readable text, anything else as a byte array, so every byte
// comes back as it was written.
QVariant storedValue(std::string_view text)
{
    const QByteArray bytes(text.data(), qsizetype(text.size()));
    const QString utf8 = QString::fromUtf8(bytes);
    if (utf8.toUtf8() == bytes)
        return utf8;
    return bytes;
}

std::string valueBytes(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    return value.toString().toUtf8().toStdString();
}
}  // namespace

std::string settingsFilePath()
{
    if (const char* file = std::getenv("TARVENOLI_SETTINGS"); file && *file)
        return file;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (folder.isEmpty())
        folder = QDir::homePath() + "/.config";
    return (folder + "/KVN/Tarvenoli Professional.ini").toUtf8().toStdString();
}

bool settingsKeyExists(std::string_view key)
{
    QSettings settings(QString::fromUtf8(settingsFilePath()), QSettings::IniFormat);
    settings.beginGroup(groupOf(key));
    return !settings.childKeys().isEmpty();
}

std::optional<std::string> readSetting(std::string_view key, std::string_view valueName)
{
    QSettings settings(QString::fromUtf8(settingsFilePath()), QSettings::IniFormat);
    settings.beginGroup(groupOf(key));
    QVariant value = settings.value(valueNameOf(valueName));
    if (!value.isValid())
        return std::nullopt;
    return valueBytes(value);
}

bool writeSetting(std::string_view key, std::string_view valueName, std::string_view text)
{
    QString file = QString::fromUtf8(settingsFilePath());
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSettings settings(file, QSettings::IniFormat);
    settings.beginGroup(groupOf(key));
    settings.setValue(valueNameOf(valueName), storedValue(text));
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

}  // namespace platform
