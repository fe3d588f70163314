// The run's record as JSON, written by Qt's JSON writer.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "flash/RunRecord.h"

#ifndef QUILLON_VERSION
#define QUILLON_VERSION "unknown"
#endif

namespace quillon {

namespace {

QJsonValue TextOrNull(const std::string& text)
{
    return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(text));
}

// "2024-05-17T09:41:07.250Z"; null for no time.
QJsonValue UtcTime(double secondsSinceEpoch)
{
    if (secondsSinceEpoch <= 0) return QJsonValue(QJsonValue::Null);
    const auto ms = static_cast<qint64>(std::llround(secondsSinceEpoch * 1000));
    return QDateTime::fromMSecsSinceEpoch(ms).toUTC().toString(Qt::ISODateWithMs);
}

}  // namespace

std::string RecordJson(const RunRecord& record)
{
    QJsonObject object;
    object["tool_version"] = QUILLON_VERSION;
    object["started"] = UtcTime(record.StartedAt);
    object["ended"] = UtcTime(record.EndedAt);
    object["outcome"] = QString::fromStdString(record.Outcome);
    object["exit_status"] = record.Status;
    object["port"] = TextOrNull(record.Port);
    object["port_by_id"] = TextOrNull(record.PortById);
    object["boot_software"] = TextOrNull(record.BootVersion);
    if (!record.Query) {
        object["file"] = QString::fromStdString(record.File);
        object["sha256"] = QString::fromStdString(record.Sha256);
        object["pages_sent"] = static_cast<qint64>(record.Figures.PagesSent);
        object["pages"] = static_cast<qint64>(record.Figures.Pages);
        object["bytes_sent"] = static_cast<qint64>(record.Figures.BytesSent);
        object["image_bytes"] = static_cast<qint64>(record.Figures.Bytes);
        object["resends"] = static_cast<qint64>(record.Figures.Resends);
        object["not_programmed"] = static_cast<qint64>(record.Figures.NotProgrammed);
    }
    object["seconds"] = std::round(record.Figures.Seconds * 100) / 100;
    object["message"] = QString::fromStdString(record.Message);
    QJsonArray advice;
    for (const std::string& line : record.Advice) advice.append(QString::fromStdString(line));
    object["advice"] = advice;
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace quillon
