#include "common/log/log_categories.h"

Q_LOGGING_CATEGORY(lcAutoupdates, "autoupdates", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCrash, "crash", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCsatSurvey, "csatSurvey", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCurl, "curl", QtCriticalMsg)
Q_LOGGING_CATEGORY(lcDraft, "draft", QtInfoMsg)
Q_LOGGING_CATEGORY(lcFileLoad, "fileLoad", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "history", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistoryVerbose, "historyVerbose", QtInfoMsg)
Q_LOGGING_CATEGORY(lcLogUpload, "logUpload", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMigration, "migration", QtInfoMsg)
Q_LOGGING_CATEGORY(lcKappel, "kappel", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPtt, "ptt", QtInfoMsg)
Q_LOGGING_CATEGORY(lcScheduledMessages, "scheduled", QtWarningMsg)
Q_LOGGING_CATEGORY(lcSystem, "system", QtInfoMsg)
Q_LOGGING_CATEGORY(lcThreePromo, "3promo", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUrlScheme, "urlScheme", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUloCalls, "ulocalls", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCvxPlugins, "cvxplugins", QtInfoMsg)

QByteArray Utils::makeMiniappLogCategory(const QString& appId, const QString& subName)
{
    QByteArray name("miniapp");
    if (!subName.isEmpty())
        name += '.' + subName.toLatin1();
    if (!appId.isEmpty())
        name += '.' + appId.toLatin1();
    return name;
}

QList<const QLoggingCategory*> unlinkedLogCategories()
{
    return {};
}
