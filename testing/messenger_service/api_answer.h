#pragma once
// A JSON-API answer of the service's request handlers: the status code, its text and the
// "results" when there are any.

#include <QJsonObject>
#include <QString>

#include <optional>

namespace messenger_service {

struct api_answer {
    int code = 20000;
    QString reason = QStringLiteral("Ok");
    std::optional<QJsonObject> results;
};

}
