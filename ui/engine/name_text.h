#pragma once
// File names and paths are the system's bytes, which are UTF-8; only the texts stored inside
// work, kit and MIDI files are Latin-1. A name that may be either (KitName is a kit file's name
// or a work file's text) is read as UTF-8 when it is valid UTF-8, else as Latin-1, so no byte is
// lost or shown as a replacement character.

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <string>
#include <string_view>

namespace platform {

inline QString nameText(std::string_view bytes)
{
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(view);
    return utf8.hasError() ? QString::fromLatin1(view) : text;
}

// A path or file name for the system: its UTF-8 bytes.
inline std::string nameBytes(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace platform
