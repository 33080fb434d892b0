#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QPixmap>

#include <functional>

class QTimer;

namespace Logic
{
    using AvatarRequestCallback = std::function<void(const QString& aimId, const QPixmap& avatar)>;

    // The key of an id's picture at one size: "<id or default>/<size>".
    QString avatarKey(const QString& aimId, int size);

    // Contact and chat avatars at every size. A read always answers at once: the cached picture,
    // or a generated default while the real one is asked from the core. Pictures not used for
    // five minutes are forgotten unless the contact list or an open chat shows the contact.
    class AvatarStorage : public QObject
    {
        Q_OBJECT

    Q_SIGNALS:
        void avatarChanged(const QString& aimId, int64_t seq = -1);

    private Q_SLOTS:
        void avatarLoaded(int64_t _seq, const QString& _aimId, QPixmap& _avatar, int _size, bool _result);
        void onFriendlyChanged(const QString& _aimId);
        void cleanup();

    public Q_SLOTS:
        void updateAvatar(const QString& _aimId, bool force = true, Logic::AvatarRequestCallback callback = {});

    private Q_SLOTS:
        void onThemeChange();

    public:
        AvatarStorage();

        QPixmap get(const QString& aimId, const QString& displayName, int size, bool& isDefault, bool force = false,
                    AvatarRequestCallback callback = {});
        QPixmap getRounded(const QString& aimId, const QString& displayName, int size, bool& isDefault, bool flag = false);
        QPixmap getLocal(const QString& aimId, const QString& displayName, int size, bool sip = false);
        void requestAvatar(const QString& aimId, int size, bool force, AvatarRequestCallback callback = {});
        void invalidate(const QString& aimId);
        bool isDefaultAvatar(const QString& aimId) const;
        void setAvatar(const QString& aimId, const QPixmap& avatar);
        void dropRounded(const QString& aimId, int size);

        // The clock of last uses; the local time unless a test sets another.
        using Clock = std::function<QDateTime()>;
        void setClock(Clock clock) { clock_ = std::move(clock); }

    private:
        QDateTime now() const { return clock_ ? clock_() : QDateTime::currentDateTime(); }
        const QPixmap& getSource(const QString& aimId, const QString& displayName, int size, bool sip);
        QPixmap roundedFor(const QPixmap& square, const QString& aimId, bool isDefault, bool flag);
        void drop(const QString& aimId);
        void postShow(const QString& aimId, int size);

        QMap<QString, QPixmap> scaledAvatars;
        QMap<QString, QPixmap> sourceAvatars;
        QMap<QString, QPixmap> roundedAvatars;
        QMap<QString, QDateTime> lastAccess;
        QSet<QString> requestedIds;
        QSet<QString> loadedIds;
        QSet<QString> retriedIds;
        QTimer* cleanupTimer = nullptr;
        QMap<int64_t, AvatarRequestCallback> pendingCallbacks;
        Clock clock_;
    };

    AvatarStorage* getAvatarStorage();
}
