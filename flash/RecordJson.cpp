// The run's record as JSON, written by Qt's JSON writer.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "flash/RunRecord.h"

namespace quillon {

namespace {

QJsonValue TextOrNull(const std::string& text)
{
    return text.empty() ? QJsonValue(QJsonValue::Null) : QJsonValue(QString::fromStdString(text));
}

}  // namespace

std::string RecordJson(const RunRecord& record)
{
    QJsonObject object;
    object["outcome"] = QString::fromStdString(std::string(OutcomeName(record.Status)));
    object["exit_status"] = record.Status;
    object["port"] = TextOrNull(record.Port);
    object["port_by_id"] = TextOrNull(record.PortById);
    object["boot_software"] = TextOrNull(record.BootVersion);
    object["file"] = QString::fromStdString(record.File);
    object["sha256"] = QString::fromStdString(record.Sha256);
    object["pages_sent"] = static_cast<qint64>(record.Figures.PagesSent);
    object["pages"] = static_cast<qint64>(record.Figures.Pages);
    object["bytes"] = static_cast<qint64>(record.Figures.BytesSent);
    object["resends"] = static_cast<qint64>(record.Figures.Resends);
    object["not_programmed"] = static_cast<qint64>(record.Figures.NotProgrammed);
    object["seconds"] = std::round(record.Figures.Seconds * 100) / 100;
    object["message"] = QString::fromStdString(record.Message);
    QJsonArray advice;
    for (const std::string& line : record.Advice) advice.append(QString::fromStdString(line));
    object["advice"] = advice;
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace quillon
