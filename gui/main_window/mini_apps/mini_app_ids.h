#pragma once
// Ids of the built-in mini-apps and whether an app authorises itself.

#include <QtCore/QString>

namespace Logic::MiniApps
{
    QString vuziAppId();
    QString tasksAppId();

    // True when the app signs itself in: the built-in apps whose product features say so. With
    // group policy on the answer belongs to the mini-app registry, which this build lacks.
    bool hasSelfAuth(const QString& _appId);
}
