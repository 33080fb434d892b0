#pragma once

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QString>

// The main client's shared logging categories; each is enabled from its own default level.
Q_DECLARE_LOGGING_CATEGORY(lcAutoupdates)
Q_DECLARE_LOGGING_CATEGORY(lcCrash)
Q_DECLARE_LOGGING_CATEGORY(lcCsatSurvey)
Q_DECLARE_LOGGING_CATEGORY(lcCurl)
Q_DECLARE_LOGGING_CATEGORY(lcDraft)
Q_DECLARE_LOGGING_CATEGORY(lcFileLoad)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcHistoryVerbose)
Q_DECLARE_LOGGING_CATEGORY(lcLogUpload)
Q_DECLARE_LOGGING_CATEGORY(lcMigration)
Q_DECLARE_LOGGING_CATEGORY(lcKappel)
Q_DECLARE_LOGGING_CATEGORY(lcPtt)
Q_DECLARE_LOGGING_CATEGORY(lcScheduledMessages)
Q_DECLARE_LOGGING_CATEGORY(lcSystem)
Q_DECLARE_LOGGING_CATEGORY(lcThreePromo)
Q_DECLARE_LOGGING_CATEGORY(lcUrlScheme)
Q_DECLARE_LOGGING_CATEGORY(lcUloCalls)
Q_DECLARE_LOGGING_CATEGORY(lcCvxPlugins)

namespace Utils
{
// "miniapp", then ".<subName>" and ".<appId>" for those that are not empty.
QByteArray makeMiniappLogCategory(const QString& appId, const QString& subName = QString());
} // namespace Utils

// Categories whose messages stay out of the global logger's general appenders.
QList<const QLoggingCategory*> unlinkedLogCategories();
